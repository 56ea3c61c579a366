// The statement loop: scopes of a run, dispatch by the first token, and the
// statements that are not keywords (assignment, call, end).
//
// Kept here and what voids it: the decoded shape of an assignment or call
// (CompiledStatement::shape, read off its texts after its first run, so
// nothing voids it; each short path proves its case every time and hands
// over to the general path otherwise); the bindings a kept round of
// `until` replaced, with where their entries lay in the outer scope and the
// view (used only while Scope::rebind_at finds the entry still the name's
// own), left to the next round while the body's leading `index` and
// `where` statements rebind every one of those names before anything reads
// it (CompiledBody::leading_rebinds, from the texts; a round that adds a
// note asks again, one with as many notes as a refused one puts back, and
// a round starting while the normalise list names a Value puts back
// first); the bindings a compare body run inside its parent's run rebinds
// with `index` and `where`, put back when it ends; where a kept round of
// `each` last found "element" (ElementCaches, the rule of Scope::HeadCache);
// the layer a compare body binds its first new name in, run on its own
// or inside its parent's run (CompiledBody::block_layer, the rule of
// Scope::bind_kept); the new names of a compare body run inside its
// parent's run, bound in the view alone, which is given back as it was
// when the body ends; where such a body last found its names in the view
// around it (CompiledBody::around_lookups, used while binds_new_names
// says its last run found new names, and end_lookups: the rules of the
// lookup caches); the names a kept round of `each` leaves bound for the
// next round's leading `index` and `where` statements (every name its
// local scope binds is one of their targets; a round starting with a hook
// or while the normalise list names a Value starts afresh);
// the members a class body of literals gives its objects, with their
// shared layout and the functions of its block literals
// (CompiledBody::class_members, from the texts; a function is used only
// while no name of its text is bound), and the layout id of the last call
// scope found to bind none of its targets (a name bound changes the id).
// An exec text run inside its run (run_exec_inline) voids none of the
// run's kept state: it binds through the Run as the run's own statements do.

#include <algorithm>
#include <vector>

#include "builtins/interrupt.h"
#include "interp/error_context.h"
#include "interp/run.h"
#include "split/splitter.h"
#include "value/names.h"
#include "value/nesting.h"
#include "value/convert.h"

namespace drav {

namespace {

void statement_end(Run& run, Operands ops) {
    if (!ops.empty()) run.block_result = evaluate(ops[0], run.lookup_view(), true);
    run.ended = true;
    run.stopped = true;
}

void statement_call(Run& run, const Token& call) {
    if (!call.call) call.call = compile_call(call.text);
    call_compiled(*call.call, run.lookup_view());
}

// The target of an assignment: a name, or a parenthesised path of names
// leading through object members.
ValueRef assignment_target(Run& run, const CompiledStatement& statement) {
    const Token& target_token = statement.tokens[0];
    const std::string_view token = target_token.text;
    if (token[0] != '(') {
        // The lookup view binds every name as its binding scope does.
        if (const ValueRef* bound = run.lookup_view().find(token, target_token.lookup)) return *bound;
        ValueRef fresh = make_value();
        run.bind_new(token, fresh);
        return fresh;
    }
    const ViewLines& path = body_of(target_token).split->lines;
    ValueRef target;
    bool first_member = true;
    for (std::string_view name : path.front()) {
        if (name.empty()) continue;
        if (!target) {
            // The view finds what the binding scopes find (outer first).
            const ValueRef* bound = run.lookup_view().find(name, target_token.lookup);
            if (!bound) script_error("assignment to " + std::string(token) + ": no variable named " + std::string(name));
            target = *bound;
        } else {
            const Scope& members = target->members();
            const ValueRef* member = first_member ? members.find(name, statement.member_lookup) : members.find(name);
            first_member = false;
            if (!member) script_error("assignment to " + std::string(token) + ": no member named " + std::string(name));
            target = *member;
        }
    }
    if (!target) script_error("assignment to an empty path " + std::string(token));
    return target;
}

// Whether a Value is a plain integer (see Value::is_plain): writing another
// integer into it in place equals assigning a fresh integer Value.
[[gnu::always_inline]] inline bool plain_integer(const Value& v) { return v.type == Type::Integer && v.is_plain(); }

// `op` is one of Add, Sub, Mul, Div; each case with its operator known, so
// the shared rule folds.
[[gnu::always_inline]] inline int64_t combine_integers(Op code, int64_t a, int64_t b) {
    switch (code) {
        case Op::Add: return integer_arithmetic(Op::Add, a, b);
        case Op::Sub: return integer_arithmetic(Op::Sub, a, b);
        case Op::Mul: return integer_arithmetic(Op::Mul, a, b);
        default: return integer_arithmetic(Op::Div, a, b);
    }
}

// Compound assignment of numbers, and `+=` of two strings, written into a
// plain target in place: the same result as computing the operator and
// assigning the fresh Value, without building it (and appending to a long
// text costs only the appended part). False when the case is not one of
// these.
bool combine_in_place(Value& target, const Value& value, Op code) {
    const bool numbers = (target.type == Type::Integer || target.type == Type::Float) &&
                         (value.type == Type::Integer || value.type == Type::Float);
    if (numbers) {
        if (!is_arithmetic(code) || !target.is_plain()) return false;
        if (target.type == Type::Integer && value.type == Type::Integer) {
            target.set_int(combine_integers(code, target.int_value(), value.int_value()));
            return true;
        }
        const long double out = float_arithmetic(code, float_form(target), float_form(value));
        target.type = Type::Float;
        target.set_int(0);
        target.set_float(out);
        return true;
    }
    if (code == Op::Add && target.type == Type::String && value.type == Type::String && target.is_plain()) {
        target.text_mut() += value.text();
        return true;
    }
    return false;
}

// Assigns a fresh Value; an integer into a plain integer is written in place.
[[gnu::always_inline]] inline void assign_value(Value& target, Value&& value) {
    if (plain_integer(value) && plain_integer(target)) return target.set_int(value.int_value());
    target = std::move(value);
}

CompiledStatement::Shape decode_shape(const CompiledStatement& statement) {
    using Shape = CompiledStatement::Shape;
    const std::vector<Token>& tokens = statement.tokens;
    if (tokens[0].text[0] == '$') return Shape::Call;
    if (tokens.size() < 3 || !tokens[2].expr) return Shape::General;
    const CompiledExpr& expr = *tokens[2].expr;
    if (tokens.size() == 3 && tokens[1].text.size() == 1 && tokens[0].text[0] != '(' &&
        !(expr.single && expr.tokens[0].kind == ExprToken::Kind::Name)) {
        return Shape::Assign;
    }
    if (!expr.single) return Shape::General;
    const ExprToken::Kind kind = expr.tokens[0].kind;
    if (tokens[0].text[0] == '(') {
        // A path of two names, split when the statement first ran.
        if (!tokens[0].body || tokens[1].text.size() != 1 || kind != ExprToken::Kind::Name) return Shape::General;
        const ViewLines& path = tokens[0].body->split->lines;
        const bool two = path.size() == 1 && path[0].size() == 2 && !path[0][0].empty() && !path[0][1].empty();
        return two ? Shape::CopyMember : Shape::General;
    }
    if (tokens[1].text.size() > 1) {
        if (!is_arithmetic(statement.compound)) return Shape::General;
        return kind == ExprToken::Kind::Integer ? Shape::Step
             : kind == ExprToken::Kind::Name    ? Shape::StepName
                                                : Shape::General;
    }
    return kind == ExprToken::Kind::Name ? Shape::CopyName : Shape::General;
}

void statement_assign(Run& run, const CompiledStatement& statement) {
    const Operands ops(statement.tokens);
    ValueRef target = assignment_target(run, statement);
    std::string_view op = operand(ops, 1, "assignment", "operator").text;
    const Token& expression = operand(ops, 2, "assignment", "value after the operator");
    const CompiledExpr& expr = expr_of(expression);
    if (op.size() == 1) {
        // `x = y`: the Value y is bound to is copied straight in.
        if (const Value* bound = bound_single_name(expr, run.lookup_view())) {
            if (plain_integer(*bound) && plain_integer(*target)) return target->set_int(bound->int_value());
            *target = *bound;
            return;
        }
    }
    Value value = evaluate_compiled(expr, run.lookup_view(), false);
    if (op.size() > 1) {
        if (combine_in_place(*target, value, statement.compound)) return;
        value = apply_operator(*target, value, op.substr(0, 1));
    }
    assign_value(*target, std::move(value));
}

// The short paths of the decoded shapes: each does what statement_assign
// does in the one case it checks for, and is false, with nothing done, in
// any other.

// `name += 5` on a plain integer bound already.
[[gnu::always_inline]] inline bool run_step(Run& run, const CompiledStatement& statement) {
    const Token& target = statement.tokens[0];
    const ExprToken& literal = statement.tokens[2].expr->tokens[0];
    if (literal.odd.bound_now(literal.text)) return false;
    const ValueRef* bound = run.lookup_view().find(target.text, target.lookup);
    if (!bound) return false;
    Value& value = **bound;
    if (!plain_integer(value)) return false;
    value.set_int(combine_integers(statement.compound, value.int_value(), literal.value));
    return true;
}

// The two names of `name = other` and `name += other`: the target's Value,
// a plain integer, and the other's, an integer; false unless both are bound
// and so.
[[gnu::always_inline]] inline bool integer_names(Run& run, const CompiledStatement& statement, Value*& target,
                                                 const Value*& source) {
    const Token& name = statement.tokens[0];
    const Scope& view = run.lookup_view();
    const ValueRef* bound = view.find(name.text, name.lookup);
    if (!bound) return false;
    const ExprToken& other = statement.tokens[2].expr->tokens[0];
    source = view.get(other.text, other.lookup);
    target = bound->get();
    return source && source->type == Type::Integer && plain_integer(*target);
}

// `name += other` on a plain integer, `other` bound to an integer.
bool run_step_name(Run& run, const CompiledStatement& statement) {
    Value* target;
    const Value* source;
    if (!integer_names(run, statement, target, source)) return false;
    target->set_int(combine_integers(statement.compound, target->int_value(), source->int_value()));
    return true;
}

// `name = other` of a plain integer into a plain integer, both bound.
[[gnu::always_inline]] inline bool run_copy_name(Run& run, const CompiledStatement& statement) {
    Value* target;
    const Value* source;
    if (!integer_names(run, statement, target, source) || !source->is_plain()) return false;
    target->set_int(source->int_value());
    return true;
}

// `(name member) = other` of a plain integer into a plain integer, all
// bound, the member found as assignment_target finds it.
bool run_copy_member(Run& run, const CompiledStatement& statement) {
    const Token& target = statement.tokens[0];
    const std::vector<std::string_view>& path = target.body->split->lines[0];
    const Scope& view = run.lookup_view();
    const ValueRef* object = view.find(path[0], target.lookup);
    if (!object) return false;
    const ValueRef* member = (*object)->members().find(path[1], statement.member_lookup);
    const Value* source = bound_single_name(*statement.tokens[2].expr, view);
    if (!member || !source || !plain_integer(*source) || !plain_integer(**member)) return false;
    (*member)->set_int(source->int_value());
    return true;
}

// Assigns the result of a built-in called straight on (see direct_call).
[[gnu::noinline]] void assign_direct_call(Value& target, const CompiledCall& call, const Scope& view,
                                          Value* const* arguments) {
    assign_value(target, run_direct_call(call, view, arguments));
}

// `name = expression` of a name bound already, assigned as
// statement_assign assigns it.
[[gnu::always_inline]] inline bool run_assign(Run& run, const CompiledStatement& statement) {
    const Token& name = statement.tokens[0];
    const Scope& view = run.lookup_view();
    const ValueRef* bound = view.find(name.text, name.lookup);
    if (!bound) return false;
    const CompiledExpr& expr = *statement.tokens[2].expr;
    Value* arguments[CompiledCall::kDirectArguments];
    if (expr.shape == CompiledExpr::Shape::Call) {
        // A built-in called straight on runs no script code: the binding
        // found stays.
        if (const CompiledCall* call = direct_call(expr, view, arguments)) {
            assign_direct_call(**bound, *call, view, arguments);
            return true;
        }
    }
    const ValueRef target = *bound;  // whatever the expression rebinds
    assign_value(*target, evaluate_compiled(expr, view, false));
    return true;
}

void statement_plain(Run& run, const CompiledStatement& statement) {
    using Shape = CompiledStatement::Shape;
    if (statement.shape == Shape::Empty) return;
    if (statement.shape == Shape::Unknown) {
        if (statement.tokens[0].text[0] == '$') {
            statement_call(run, statement.tokens[0]);
        } else {
            statement_assign(run, statement);
        }
        statement.shape = decode_shape(statement);
        return;
    }
    if (statement.shape == Shape::Call) return statement_call(run, statement.tokens[0]);
    if (statement.shape == Shape::StepName && run_step_name(run, statement)) return;
    if (statement.shape == Shape::CopyMember && run_copy_member(run, statement)) return;
    statement_assign(run, statement);
}

void execute_keyword(Run& run, const CompiledStatement& statement) {
    const Operands ops(statement.tokens);
    switch (statement.keyword) {
        case Keyword::None: return statement_plain(run, statement);
        case Keyword::End: return statement_end(run, ops);
        case Keyword::Compare: return statement_compare(run, ops);
        case Keyword::Each: return statement_each(run, ops);
        case Keyword::Until: return statement_until(run, ops);
        case Keyword::List: return statement_list(run, ops);
        case Keyword::Add: return statement_add(run, ops);
        case Keyword::Index: return statement_index(run, ops);
        case Keyword::Where: return statement_where(run, ops);
        case Keyword::Remove: return statement_remove(run, ops);
        case Keyword::Exec: return statement_exec(run, ops);
        case Keyword::Also: return statement_also(run, ops);
        case Keyword::Class: return statement_class(run, ops);
        case Keyword::Delete: return statement_delete(run, ops);
    }
}

// The commonest statements, `i += 1` and `x = y`, first; then calls and
// assignments, then the keywords.
[[gnu::always_inline]] inline void execute(Run& run, const CompiledStatement& statement) {
    if (statement.shape == CompiledStatement::Shape::Step) {
        if (run_step(run, statement)) return;
    } else if (statement.shape == CompiledStatement::Shape::CopyName) {
        if (run_copy_name(run, statement)) return;
    }
    if (statement.keyword == Keyword::None) {
        if (statement.shape == CompiledStatement::Shape::Assign && run_assign(run, statement)) return;
        return statement_plain(run, statement);
    }
    execute_keyword(run, statement);
}

}  // namespace

Run::Run(const Scope* outer_in, const Scope* local_in) {
    if (outer_in) outer = *outer_in;
    if (!outer.globals_intact()) outer.overlay_globals(global_scope());
    if (local_in) local = *local_in;
}

void Run::build_view() {
    // Over an empty local scope (a call's run, most often) the view is the
    // outer scope as it stands.
    if (local.empty()) {
        view_ = outer;
    } else {
        view_ = local;
        view_.overlay(outer);
    }
    view_valid_ = true;
}

Scope Run::block_scope() { return lookup_view(); }

const ValueRef* Run::find(std::string_view name) const {
    if (const ValueRef* r = outer.find(name)) return r;
    if (const ValueRef* r = local.find(name)) return r;
    // A name bound in the view alone (see open_view_names).
    return view_names_ ? view_.find(name) : nullptr;
}

void Run::bind(std::string_view name, ValueRef value, bool alias) {
    bind_at(name, outer.entry(name), std::move(value), alias, nullptr);
}

namespace {

// Whether the entry binds its name to this very Value in this way, so that
// binding it again changes nothing (a global Value is left to the general
// binding, which notes global names).
bool binds_already(const Scope::Entry& entry, const ValueRef& value, bool alias) {
    return entry.value.get() == value.get() && entry.alias == alias && !detail::is_global(value.get());
}

}  // namespace

void Run::bind_target(const Token& target, const ValueRef& value, bool alias) {
    // Binding a name to the Value it is bound to changes nothing, and
    // needs nothing put back.
    const Scope::Entry* old = outer.find(target.text, target.lookup) ? target.lookup.entry : nullptr;
    if (old && binds_already(*old, value, alias)) {
        if (!view_valid_) return;
        const bool in_view = view_.find(target.text, target.view_lookup) != nullptr;
        if (in_view && binds_already(*target.view_lookup.entry, value, alias)) return;
    }
    bind_at(target.text, old, value, alias, &target.view_lookup);
}

void Run::bind_at(std::string_view name, const Scope::Entry* old, ValueRef value, bool alias,
                  Scope::HeadCache* view_cache) {
    Replaced* noted = nullptr;
    if (old) {
        if (undo_rebinds_) {
            // Names are noted once each; most differ in length or early.
            for (size_t i = 0; i < replaced_live_; ++i) {
                const std::string& noted_name = replaced_[i].old.name;
                if (noted_name.size() == name.size() && Scope::compare_names(noted_name, name) == 0) {
                    noted = &replaced_[i];
                    break;
                }
            }
            if (!noted) {
                if (replaced_live_ < replaced_.size()) {
                    noted = &replaced_[replaced_live_];
                    noted->old.name.assign(old->name);
                    noted->old.value = old->value;
                    noted->old.alias = old->alias;
                    noted->view_at = nullptr;
                } else {
                    noted = &replaced_.emplace_back(Replaced{*old, nullptr});
                }
                ++replaced_live_;
            }
        }
        ValueRef v = value;
        if (binds_already(*old, value, alias) || outer.rebind_found(old, v, alias)) {
            if (noted) noted->at = old;
        } else {
            outer.bind(name, std::move(v), alias);
            if (noted) noted->at = nullptr;
        }
    } else {
        // A name the view does not bind is bound in neither scope. One the
        // local scope binds already (as one a kept round of `each` left
        // bound, see run_each_round) is rebound where it lies: no name is
        // added. With view names open, a name neither scope binds goes into
        // the view alone.
        const bool in_view = !view_valid_ || !view_cache || view_.find(name, *view_cache);
        const Scope::Entry* mine = !in_view || local.empty() ? nullptr : local.entry(name);
        if (mine) {
            ValueRef v = value;
            if (!local.rebind_found(mine, v, alias)) {
                local.bind(name, value, alias);
                ++changes;
            }
        } else if (!view_names_) {
            local.bind(name, value, alias);
            ++changes;
        }
    }
    if (!view_valid_) return;
    // A binding replaced where it lies keeps the view's entry, and the
    // round's undo finds it there again.
    const Scope::Entry* at = nullptr;
    if (view_cache && view_.find(name, *view_cache)) at = view_cache->entry;
    if (at && binds_already(*at, value, alias)) {
        // The view binds the name so already.
    } else if (!at || !view_.rebind_found(at, value, alias)) {
        if (!old && !at) {
            bind_view_new(name, std::move(value), alias);
        } else {
            view_.bind(name, std::move(value), alias);
        }
        at = nullptr;
    }
    if (noted) noted->view_at = at;
}

bool Run::overwrite_unseen(std::string_view name, Scope::HeadCache& outer_cache, Scope::HeadCache& view_cache,
                           Value&& fresh) {
    if (!view_valid_ || !view_.find(name, view_cache)) return false;
    const Scope::Entry* seen = view_cache.entry;
    Value* v = seen->value.get();
    if (v->handles() != 2 || seen->alias) return false;
    Scope* binding = &outer;
    const Scope::Entry* bound = outer.find(name, outer_cache) ? outer_cache.entry : nullptr;
    if (!bound && !local.empty()) {
        binding = &local;
        bound = local.entry(name);
    }
    if (!bound || bound == seen || bound->value.get() != v || bound->alias || detail::is_global(v)) return false;
    if (!binding->holds_entry(bound) || !view_.holds_entry(seen)) return false;
    // A plain Value of the same kind takes the new payload as it is.
    if (v->type == fresh.type && v->is_plain()) {
        if (fresh.type == Type::Integer) {
            v->set_int(fresh.int_value());
            return true;
        }
        if (fresh.type == Type::String && fresh.text().size() == 1 && v->text().size() == 1) {
            v->text_mut()[0] = fresh.text()[0];
            return true;
        }
    }
    *v = std::move(fresh);
    return true;
}

void Run::rebind_outer(std::string_view name, ValueRef value, Scope::HeadCache& outer_cache,
                       Scope::HeadCache& view_cache) {
    ValueRef v = value;
    const Scope::Entry* at = outer.find(name, outer_cache) ? outer_cache.entry : nullptr;
    if (!at || !outer.rebind_at(at, name, v, false)) outer.bind(name, std::move(v));
    if (!view_valid_) return;
    at = view_.find(name, view_cache) ? view_cache.entry : nullptr;
    if (!at || !view_.rebind_at(at, name, value, false)) view_.bind(name, std::move(value));
}

bool Run::rebinds_among(std::span<const std::string_view> names) const {
    for (size_t i = 0; i < replaced_live_; ++i) {
        const std::string_view name = replaced_[i].old.name;
        auto same = [name](std::string_view other) { return Scope::compare_names(name, other) == 0; };
        if (std::find_if(names.begin(), names.end(), same) == names.end()) return false;
    }
    return true;
}

void Run::put_back_replaced() {
    for (size_t i = 0; i < replaced_live_; ++i) {
        Replaced& r = replaced_[i];
        ValueRef v = r.old.value;
        if (!r.at || !outer.rebind_at(r.at, r.old.name, v, r.old.alias)) outer.bind(r.old.name, std::move(v), r.old.alias);
        // Copied, then let go as a NamedRef: a move into a plain handle
        // would keep the Value counted as named.
        ValueRef w = r.old.value;
        r.old.value = NamedRef();
        if (view_valid_ && (!r.view_at || !view_.rebind_at(r.view_at, r.old.name, w, r.old.alias))) {
            view_.bind(r.old.name, std::move(w), r.old.alias);
        }
    }
    replaced_live_ = 0;
    left_live_ = 0;
}

namespace {

// The end of a run whose local scope is dropped: only the Values the run
// made are destroyed; names that `index` bound to an element of a list are
// just unbound.
void destroy_made_values(const Scope& local) {
    if (local.empty()) return;
    for (const auto& entry : local) {
        if (!entry.alias) entry.value->destroy();
    }
}

// The end of a block of the outermost run (the boot text's), whose Values
// are a whole program's data, may be left for the end of the process
// (leave_outermost_blocks_to_exit): its local scope is held here as it
// stands, and its Values destroyed as the block's end would have
// destroyed them only when the run's next block or a condition that may
// run script code starts (statement_compare). The process ends without
// destroying them one by one; nothing could tell the difference. (The
// block's kept layer lets go of its Values as ever: the local scope binds
// them too.)
std::vector<Scope> g_left_for_exit;
bool g_leave_outermost_blocks = false;
// The nesting of a block of the outermost run: its run_body and the
// block's run_block_kept count one each.
constexpr int kOutermostBlockNesting = 2;

bool leaves_block_for_exit() { return g_leave_outermost_blocks && detail::g_nesting == kOutermostBlockNesting; }

// Called in a catch block: the report of the error on its way out says
// which statement of the body it left.
[[gnu::noinline]] void note_statement_left(const CompiledBody& body, const CompiledStatement* at) noexcept {
    const size_t index = static_cast<size_t>(at - body.statements.data());
    try {
        throw;
    } catch (const std::exception& error) {
        note_failed_statement(error, body, index);
    } catch (const ProcessExit& exit) {
        note_exit_statement(exit, body, index);
    } catch (...) {
    }
}

// Before every statement, empty ones included, the statement hook is
// called and the visible Values are normalised. An empty statement does
// nothing else (statement_plain), so without a hook the empty statements
// at a body's start and end are skipped: the normalising before the first
// of them is the one before the statement after them, or one more at the
// end of the body. `Hooked`: the loop calls the hook, over every statement.
template <bool Hooked>
[[gnu::always_inline]] inline void run_statement_range(Run& run, const CompiledBody& body,
                                                       const CompiledStatement* statement,
                                                       const CompiledStatement* last) {
    try {
        for (; statement != last; ++statement) {
            if constexpr (Hooked) {
                if (g_statement_hook) g_statement_hook();
            }
            // As normalise_visible, with the view made only when needed.
            if (detail::g_named_abnormal != 0) [[unlikely]] normalise_listed(run.lookup_view());
            execute(run, *statement);
            if (run.stopped) return;
        }
        if (detail::g_named_abnormal != 0) [[unlikely]] {
            if (last != body.statements.data() + body.statements.size()) normalise_listed(run.lookup_view());
        }
    } catch (...) {
        // The report of an uncaught error says which statements it left.
        note_statement_left(body, statement);
        throw;
    }
}

[[gnu::noinline]] void run_statements_hooked(Run& run, const CompiledBody& body) {
    const CompiledStatement* first = body.statements.data();
    run_statement_range<true>(run, body, first, first + body.statements.size());
}

[[gnu::always_inline]] inline void run_statements_inline(Run& run, const CompiledBody& body) {
    if (g_statement_hook) [[unlikely]] return run_statements_hooked(run, body);
    run_statement_range<false>(run, body, body.trimmed_begin, body.trimmed_end);
}

void run_statements_in(Run& run, const CompiledBody& body) { run_statements_inline(run, body); }

// The names a compare body run inside its parent's run binds new: the
// targets it names that the view does not bind when it starts, a few at
// most.
struct NewNames {
    static constexpr size_t kMost = 8;
    const Token* tokens[kMost];
    // Each one's place in CompiledBody::end_lookups.
    size_t places[kMost];
    size_t count = 0;
    bool holds(const Token* target) const { return std::find(tokens, tokens + count, target) != tokens + count; }
};

// A body run of its own would rebind the targets of its `index` and
// `where` statements in its own copy of the scopes, which is dropped at its
// end: run inside the run around it, the bindings those targets had are
// put back when it ends, however it ends. The new names are not put back:
// they go with the view (see run_block_new_names).
void run_rebinding_block(Run& run, const CompiledBody& body, const NewNames& fresh) {
    struct Saved {
        const Token* target;
        ValueRef value;
        bool alias;
    };
    std::vector<Saved> saved;
    saved.reserve(body.rebound.size());
    for (const Token* target : body.rebound) {
        if (fresh.count != 0 && fresh.holds(target)) continue;
        // The binding scope's entry: the outer scope's, else the local one's,
        // else the view's for a name bound in the view alone (see
        // Run::open_view_names).
        const Scope::Entry* entry =
            run.outer.find(target->text, target->lookup) ? target->lookup.entry : run.local.entry(target->text);
        if (!entry && run.lookup_view().find(target->text, target->view_lookup)) entry = target->view_lookup.entry;
        saved.push_back(Saved{target, entry->value, entry->alias});
    }
    // Latest first, so a target named twice ends with its first binding.
    auto put_back = [&run, &saved] {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            run.bind_target(*it->target, std::move(it->value), it->alias);
        }
    };
    try {
        run_statements_in(run, body);
    } catch (...) {
        put_back();
        throw;
    }
    put_back();
}

// As run_rebinding_block, with the new names bound in the view alone; when
// the body ends, the Values they are bound to are destroyed, unless bound
// as a second name for a list element, as the end of the body's own run
// would, and the view is given back as it was. Not when the body fails:
// its own run would not have destroyed them either.
void run_block_new_names(Run& run, const CompiledBody& body, const NewNames& fresh) {
    struct DropAfter {
        Scope::KeptLayer& layer;
        ~DropAfter() { layer.drop_values(); }
    } drop{body.block_layer};
    Run::ViewNames saved = run.open_view_names(body.block_layer);
    // With only new names rebound, nothing is put back.
    bool rebinds = false;
    for (const Token* target : body.rebound) rebinds = rebinds || !fresh.holds(target);
    try {
        if (rebinds) {
            run_rebinding_block(run, body, fresh);
        } else {
            run_statements_in(run, body);
        }
    } catch (...) {
        run.close_view_names(saved);
        throw;
    }
    const Scope& view = run.lookup_view();
    for (size_t k = 0; k < fresh.count; ++k) {
        Scope::HeadCache& cache = body.end_lookups[fresh.places[k]];
        // (Named twice, the second finds it destroyed already.)
        if (view.find(fresh.tokens[k]->text, cache) && !cache.entry->alias) cache.entry->value->destroy();
    }
    run.close_view_names(saved);
}

// The names of `targets` the view does not bind, added to `fresh` with
// their places from `place` on; false when there are too many. `cache`
// gives the cache each lookup goes through.
template <class Cache>
[[gnu::always_inline]] inline bool note_new_names(const Scope& view, const std::vector<const Token*>& targets,
                                                  size_t place, NewNames& fresh, Cache cache) {
    for (const Token* target : targets) {
        if (!view.find(target->text, cache(target, place))) [[unlikely]] {
            if (fresh.count == NewNames::kMost) return false;
            fresh.tokens[fresh.count] = target;
            fresh.places[fresh.count++] = place;
        }
        ++place;
    }
    return true;
}

}  // namespace

bool run_block_inline(Run& run, const CompiledBody& body) {
    if (!body.may_run_inline || run.ended) return false;
    const Scope& view = run.lookup_view();
    if (!view.globals_intact()) return false;
    NewNames fresh;
    // Targets of `index` are the likelier to be new names: looked at first.
    // The tokens' own caches serve the lookups of the body's statements in
    // the same view, unless the body binds new names, which it then does
    // in a view of its own: the body's caches of the view around serve
    // those bodies (the last run tells).
    bool known = true;
    if (body.binds_new_names) {
        Scope::LookupCache* around = body.around_lookups.data();
        auto cache = [around](const Token*, size_t place) -> Scope::LookupCache& { return around[place]; };
        known = note_new_names(view, body.rebound, 0, fresh, cache) &&
                note_new_names(view, body.assigned, body.rebound.size(), fresh, cache);
    } else {
        known = note_new_names(view, body.rebound, 0, fresh,
                               [](const Token* t, size_t) -> Scope::HeadCache& { return t->view_lookup; }) &&
                note_new_names(view, body.assigned, body.rebound.size(), fresh,
                               [](const Token* t, size_t) -> Scope::HeadCache& { return t->lookup; });
    }
    if (!known) return false;
    body.binds_new_names = fresh.count != 0;
    NestingGuard depth;
    if (g_interrupt_requested) [[unlikely]] take_interrupt();
    if (fresh.count != 0) {
        run_block_new_names(run, body, fresh);
    } else if (body.rebound.empty()) {
        run_statements_in(run, body);
    } else {
        run_rebinding_block(run, body, fresh);
    }
    // A body that ended ends the run around it.
    if (run.ended) run.stopped = true;
    return true;
}

namespace {

// Whether a block, compiled already, is one `end` with a value, with
// nothing around it but empty statements.
bool ends_with_value(const Token& block) {
    const CompiledBody* body = block.body.get();
    return body && body->trimmed_end - body->trimmed_begin == 1 && body->trimmed_begin->keyword == Keyword::End &&
           !body->trimmed_begin->tokens.empty();
}

// Whether a statement is a call statement: a call, and nothing bound.
bool calls_only(const CompiledStatement& statement) {
    return statement.keyword == Keyword::None && !statement.tokens.empty() && statement.tokens[0].text[0] == '$';
}

// Whether the statements of a body are compare statements and call
// statements, ending with one `end` or a call, with nothing else but empty
// statements.
CompiledBody::CallShape call_shape(const CompiledBody& body) {
    using Shape = CompiledBody::CallShape;
    if (body.trimmed_begin == body.trimmed_end) return Shape::General;
    // The last statement is an `end` or a call (so it has no block).
    const CompiledStatement* last = body.trimmed_end - 1;
    if (last->keyword != Keyword::End && !calls_only(*last)) return Shape::General;
    bool blocks = false;
    for (const CompiledStatement* s = body.trimmed_begin; s != last; ++s) {
        if (s->shape == CompiledStatement::Shape::Empty || calls_only(*s)) continue;
        if (s->keyword != Keyword::Compare || s->tokens.size() < 2) return Shape::General;
        blocks = true;
    }
    return blocks ? Shape::EndsAtOnce : Shape::Straight;
}

// Whether a call body can run in its call scope as it stands (see
// run_call_body): `compare (condition) { end value }` and call statements,
// with nothing else but empty statements and one `end` at the end.
bool ends_at_once(const CompiledBody& body, const Scope& scope) {
    using Shape = CompiledBody::CallShape;
    if (body.call_shape == Shape::Unknown) [[unlikely]] body.call_shape = call_shape(body);
    if (body.call_shape == Shape::General || !scope.globals_intact() || g_statement_hook) return false;
    if (body.call_shape == Shape::Straight) return true;
    // (The last statement, an `end` or a call, has no block: see call_shape.)
    for (const CompiledStatement* s = body.trimmed_begin; s + 1 != body.trimmed_end; ++s) {
        if (s->keyword == Keyword::Compare && !ends_with_value(s->tokens[1])) return false;
    }
    return true;
}

// The value of a block that ends at once, run inside the run around it.
Value end_block_value(const CompiledBody& block, const Scope& scope) {
    NestingGuard depth;
    if (g_interrupt_requested) [[unlikely]] take_interrupt();
    const CompiledStatement& statement = *block.trimmed_begin;
    try {
        normalise_visible(scope);
        return evaluate(statement.tokens[0], scope, true);
    } catch (...) {
        note_statement_left(block, &statement);
        throw;
    }
}

}  // namespace

namespace {

// A call statement of a body run without a Run.
[[gnu::noinline]] void run_call_statement(const Token& call, const Scope& scope) {
    if (!call.call) call.call = compile_call(call.text);
    call_compiled(*call.call, scope);
}

}  // namespace

Value run_call_run(const CompiledBody& body, const Scope& scope) {
    NestingGuard depth;
    if (g_interrupt_requested) [[unlikely]] take_interrupt();
    Run run(&scope, nullptr);
    run_statements_in(run, body);
    Value result = std::move(run.block_result);
    destroy_made_values(run.local);
    return result;
}

Value run_call_body_checked(const CompiledBody& body, const Scope& scope) {
    if (!ends_at_once(body, scope)) return run_call_run(body, scope);
    NestingGuard depth;
    if (g_interrupt_requested) [[unlikely]] take_interrupt();
    // A run of it would work on a copy of the scope (the globals stand in
    // it already) and an empty local scope: its view is the scope itself,
    // nothing is bound or written back (a call binds nothing in the run
    // that makes it), and a compare body that ends runs inside it
    // (run_block_inline) and ends it.
    const CompiledStatement* statement = body.trimmed_begin;
    try {
        for (; statement != body.trimmed_end; ++statement) {
            normalise_visible(scope);
            if (statement->shape == CompiledStatement::Shape::Empty) continue;
            const std::vector<Token>& tokens = statement->tokens;
            if (statement->keyword == Keyword::Compare) {
                if (condition_true(tokens[0], scope)) return end_block_value(*tokens[1].body, scope);
            } else if (statement->keyword == Keyword::End) {
                return tokens.empty() ? Value::integer(0) : evaluate(tokens[0], scope, true);
            } else {
                run_call_statement(tokens[0], scope);
            }
        }
        // As the run would, once more before the empty statements it skips.
        if (body.trimmed_end != body.statements.data() + body.statements.size()) normalise_visible(scope);
    } catch (...) {
        note_statement_left(body, statement);
        throw;
    }
    return Value::integer(0);
}

namespace {

// Whether a statement is `name = literal`: a target that starts like a name
// and a value that is a number, a quoted string or a block, none of which
// can read a name that starts like one.
bool assigns_literal(const CompiledStatement& statement) {
    if (statement.keyword != Keyword::None || statement.tokens.size() != 3) return false;
    if (statement.tokens[1].text != "=" || !starts_like_name(statement.tokens[0].text)) return false;
    const CompiledExpr& expr = expr_of(statement.tokens[2]);
    // (A quoted string is split as an expression of one token.)
    if (expr.tokens.size() != 1) return false;
    const ExprToken& t = expr.tokens[0];
    if (t.kind == ExprToken::Kind::Integer || t.kind == ExprToken::Kind::Float) return true;
    const char c = t.kind == ExprToken::Kind::Other && !t.text.empty() ? t.text[0] : ' ';
    return c == '"' || c == '\'' || c == '{';
}

// The view a run of a class body over `scope` would have: its local scope
// (the members bound so far) under the outer one.
void normalise_members_view(const Scope& members, const Scope& scope) {
    Scope view = members;
    view.overlay(scope);
    normalise_listed(view);
}

}  // namespace

namespace {

// The members of the objects of a class body made only of `name = literal`
// statements, none binding "origin"; null for any other body.
const CompiledBody::ClassMembers* class_members_of(const CompiledBody& body) {
    using Shape = CompiledBody::ClassShape;
    if (body.class_shape != Shape::Unknown) [[likely]] return body.class_members.get();
    body.class_shape = Shape::General;
    std::vector<std::string> names{"origin"};
    for (const CompiledStatement* s = body.trimmed_begin; s != body.trimmed_end; ++s) {
        if (s->shape == CompiledStatement::Shape::Empty) continue;
        if (!assigns_literal(*s) || s->tokens[0].text == "origin") return nullptr;
        names.emplace_back(s->tokens[0].text);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::vector<CompiledBody::ClassMembers::Target> targets;
    for (const CompiledStatement* s = body.trimmed_begin; s != body.trimmed_end; ++s) {
        const bool empty = s->shape == CompiledStatement::Shape::Empty;
        const std::string_view name = empty ? "origin" : s->tokens[0].text;
        targets.emplace_back();
        targets.back().slot =
            static_cast<uint32_t>(std::lower_bound(names.begin(), names.end(), name) - names.begin());
        const CompiledExpr* expr = empty ? nullptr : &expr_of(s->tokens[2]);
        if (expr && expr->shape == CompiledExpr::Shape::Operand && !expr->tokens[0].is_not &&
            expr->tokens[0].text[0] == '{') {
            // As the evaluator reads a block literal it does not run.
            targets.back().function.type = Type::Func;
            targets.back().function.set_text(std::string(expr->tokens[0].text));
        }
    }
    const auto origin_slot =
        static_cast<uint32_t>(std::lower_bound(names.begin(), names.end(), "origin") - names.begin());
    body.class_members = std::make_unique<const CompiledBody::ClassMembers>(
        CompiledBody::ClassMembers{Scope::NameSet(std::move(names)), std::move(targets), origin_slot});
    body.class_shape = Shape::Literals;
    return body.class_members.get();
}

// The statements of such a body, run into fresh member Values that are
// bound, with "origin", in one layer of the layout all objects of the body
// share. No Value made here is named before the end, and a literal makes
// no Value that needs normalising: nothing visible needs normalising
// before any statement, as none did before the first.
void bind_class_literals(const CompiledBody& body, const CompiledBody::ClassMembers& shape, const Scope& scope,
                         const ValueRef& origin, Scope& members) {
    const size_t count = shape.names.names().size();
    constexpr size_t kInline = 4;
    ValueRef inline_values[kInline];
    std::unique_ptr<ValueRef[]> more;
    if (count > kInline) more = std::make_unique<ValueRef[]>(count);
    const std::span<ValueRef> values(count > kInline ? more.get() : inline_values, count);
    const CompiledStatement* statement = body.trimmed_begin;
    try {
        for (const auto* t = shape.targets.data(); statement != body.trimmed_end; ++statement, ++t) {
            if (statement->shape == CompiledStatement::Shape::Empty) continue;
            const CompiledExpr& expr = expr_of(statement->tokens[2]);
            const Value& function = t->function;
            // A block literal is read as its function while no name of
            // its text is bound: a copy shares the text.
            const bool block = function.type == Type::Func && !expr.tokens[0].odd.bound_now(expr.tokens[0].text);
            ValueRef& target = values[t->slot];
            if (!target) {
                // A number the last object let go of, which nothing can
                // reach, serves as a fresh Value.
                Value* kept = Scope::kept_value(shape.names, t->slot);
                if (!kept) {
                    target = block ? make_value(function) : make_value(evaluate_compiled(expr, scope, false));
                    continue;
                }
                target = ValueRef(kept);
            }
            assign_value(*target, block ? Value(function) : evaluate_compiled(expr, scope, false));
        }
    } catch (...) {
        note_statement_left(body, statement);
        throw;
    }
    values[shape.origin_slot] = origin;
    members.bind_set(shape.names, values);
}

}  // namespace

bool run_class_body(const CompiledBody& body, const Scope& scope, const ValueRef& origin, Scope& members) {
    if (g_statement_hook || detail::g_named_abnormal != 0 || !scope.globals_intact() || !members.empty()) return false;
    const CompiledBody::ClassMembers* shape = class_members_of(body);
    const uint64_t layout = scope.layout_id();
    if (!shape || layout == 0 || shape->unbound_under != layout) {
        for (const CompiledStatement* s = body.trimmed_begin; s != body.trimmed_end; ++s) {
            if (s->shape == CompiledStatement::Shape::Empty) continue;
            if ((!shape && !assigns_literal(*s)) || scope.find(s->tokens[0].text, s->tokens[0].lookup)) return false;
        }
        if (shape) shape->unbound_under = layout;
    }
    NestingGuard depth;
    if (g_interrupt_requested) [[unlikely]] take_interrupt();
    if (shape) {
        bind_class_literals(body, *shape, scope, origin, members);
        return true;
    }
    // A run of the body would find no target in its view but the members
    // it bound itself, bind each new one in its local scope, and read
    // values that look no name up: the members are bound straight away,
    // in the order the run would bind them.
    const CompiledStatement* statement = body.trimmed_begin;
    try {
        for (; statement != body.trimmed_end; ++statement) {
            if (detail::g_named_abnormal != 0) [[unlikely]] normalise_members_view(members, scope);
            if (statement->shape == CompiledStatement::Shape::Empty) continue;
            const std::string_view name = statement->tokens[0].text;
            ValueRef target;
            if (const ValueRef* bound = members.find(name)) {
                target = *bound;
            } else {
                target = make_value();
                members.bind(name, target);
            }
            assign_value(*target, evaluate_compiled(expr_of(statement->tokens[2]), scope, false));
        }
        if (detail::g_named_abnormal != 0 && body.trimmed_end != body.statements.data() + body.statements.size()) {
            normalise_members_view(members, scope);
        }
    } catch (...) {
        note_statement_left(body, statement);
        throw;
    }
    members.bind("origin", origin);
    return true;
}

RunResult run_block_kept(const CompiledBody& body, const Scope& view) {
    // Declared before the Run, so that it lets go after the Run has.
    struct DropAfter {
        Scope::KeptLayer& layer;
        ~DropAfter() { layer.drop_values(); }
    } drop{body.block_layer};
    NestingGuard depth;
    if (g_interrupt_requested) [[unlikely]] take_interrupt();
    Run run(&view, nullptr);
    run.block_layer = &body.block_layer;
    run_statements_in(run, body);
    RunResult result{std::move(run.block_result), run.ended};
    if (leaves_block_for_exit()) {
        g_left_for_exit.push_back(std::move(run.local));
        detail::g_blocks_left_for_exit = true;
    } else {
        destroy_made_values(run.local);
    }
    return result;
}

void leave_outermost_blocks_to_exit() { g_leave_outermost_blocks = true; }

void release_blocks_left_for_exit() {
    std::vector<Scope> left = std::move(g_left_for_exit);
    g_left_for_exit.clear();
    detail::g_blocks_left_for_exit = false;
    for (const Scope& local : left) destroy_made_values(local);
}

bool run_exec_inline(Run& run, const CompiledBody& body) {
    if (!body.may_exec_inline || run.ended) return false;
    // A run of its own would write the globals over the outer scope, and
    // back with it.
    if (!run.outer.globals_intact() || !run.lookup_view().globals_intact()) return false;
    NestingGuard depth;
    if (g_interrupt_requested) [[unlikely]] take_interrupt();
    run_statements_in(run, body);
    return true;
}

RunResult run_body(const CompiledBody& body, const Scope* outer_in, Scope* outer_out, Scope* local) {
    NestingGuard depth;
    // Ctrl-C at the console stops a typed line when its next body or call
    // starts (every loop iteration is one).
    if (g_interrupt_requested) [[unlikely]] take_interrupt();
    Run run(outer_in, local);
    run_statements_in(run, body);
    RunResult result{std::move(run.block_result), run.ended};
    if (outer_out) *outer_out = std::move(run.outer);
    if (local) {
        *local = std::move(run.local);
    } else {
        destroy_made_values(run.local);
    }
    return result;
}

namespace {

// The tokens a leading `index` or `where` statement reads before it binds
// its target (the list name and the names and literals of its
// expression); false when the expression is not compiled yet or may run
// code.
bool leading_reads(const CompiledStatement& statement, std::vector<std::string_view>& reads) {
    const Token& expression = statement.tokens[1];
    if (!expression.expr || !expression.expr->numbers_only) return false;
    reads.push_back(statement.tokens[0].text);
    const std::vector<ExprToken>& tokens = expression.expr->tokens;
    for (size_t k = 0; k < tokens.size(); k += 2) {
        if (tokens[k].kind == ExprToken::Kind::Other) return false;
        reads.push_back(tokens[k].text);
    }
    return true;
}

// See CompiledBody::leading_rebinds. A statement reading a name that it or
// a later leading statement binds ends the leading ones before it: what it
// reads is the binding of before, which a put-back left to later would not
// give.
[[gnu::noinline]] const std::vector<std::string_view>& leading_rebinds(const CompiledBody& body) {
    if (body.leading_rebinds_known) return body.leading_rebinds;
    body.leading_rebinds_known = true;
    std::vector<std::string_view> targets;
    std::vector<std::vector<std::string_view>> reads;
    for (const CompiledStatement* s = body.trimmed_begin; s != body.trimmed_end; ++s) {
        if (s->shape == CompiledStatement::Shape::Empty) continue;
        if (s->keyword != Keyword::Index && s->keyword != Keyword::Where) break;
        if (s->tokens.size() != 3 || !leading_reads(*s, reads.emplace_back())) break;
        targets.push_back(s->tokens[2].text);
    }
    size_t kept_statements = targets.size();
    for (size_t k = 0; k < kept_statements; ++k) {
        for (std::string_view read : reads[k]) {
            if (std::find(targets.begin() + static_cast<std::ptrdiff_t>(k), targets.end(), read) != targets.end()) {
                kept_statements = k;
            }
        }
    }
    targets.resize(kept_statements);
    body.leading_rebinds = std::move(targets);
    return body.leading_rebinds;
}

// The put-back at the end of a kept round that replaced outer bindings.
[[gnu::noinline]] void end_rebinding_round(Run& kept, const CompiledBody& body) {
    if (kept.rebinds_refused_before() || g_statement_hook || !kept.rebinds_among(leading_rebinds(body))) {
        kept.refuse_rebinds();
        kept.undo_round_rebinds();
    } else {
        kept.leave_rebinds();
    }
}

}  // namespace

bool run_loop_round(const CompiledBody& body, Scope& loop, std::optional<Run>& kept) {
    NestingGuard depth;
    if (g_interrupt_requested) [[unlikely]] take_interrupt();
    if (detail::g_named_abnormal != 0) [[unlikely]] {
        // The last round may have left its put-back to the statements this
        // one begins with; the normalising walk before them sees the
        // bindings as they were.
        if (kept) kept->undo_round_rebinds();
    }
    if (!kept) {
        kept.emplace(&loop, &loop);
        kept->keep_rounds();
    }
    // A kept Run has not ended (else the loop would have stopped), so its
    // block result is still the fresh one.
    const uint64_t changes = kept->changes;
    // The loop round, the commonest run, gets the statement loop inline.
    run_statements_inline(*kept, body);
    if (kept->ended) return true;
    if (kept->changes != changes) {
        // As run_body writes back with the loop scope as outer and local:
        // the local scope is written last and wins.
        loop = std::move(kept->local);
        kept.reset();
    } else {
        // The local scope is the loop scope as it was; a fresh Run would
        // start from it, with the round's rebindings of outer names lost.
        // When the statements the body begins with rebind every one of
        // those names before anything reads it, the put-back is left to
        // them: they replace the bindings where the put-back would have
        // put them.
        // (Not with a statement hook, which is called before them.)
        // A round that replaced no binding but those of the round before
        // leaves the put-back to the next as that one did.
        if (kept->rebinds_pending() && !kept->rebinds_left_as_before()) [[unlikely]] {
            end_rebinding_round(*kept, body);
        }
    }
    return false;
}

namespace {

// Whether a kept round of `each` that bound new names may still keep its
// Run for the next round: every name its local scope binds is the target
// of one of the `index` and `where` statements the body begins with
// (CompiledBody::leading_rebinds), so the next round binds each of them
// again before anything can read it, and a fresh Run, whose local scope
// would be empty, would show the same. Not with a statement hook (called
// before those statements) nor after a working scope was replaced.
bool leaves_leading_names(Run& kept, const CompiledBody& body, uint64_t replacements) {
    if (g_statement_hook || kept.replacements != replacements) return false;
    const std::vector<std::string_view>& leading = leading_rebinds(body);
    if (leading.empty()) return false;
    // Every entry, shadowed ones too (they bear the names of visible ones),
    // walked without merging the layers.
    bool all = true;
    kept.local.visit_visible(
        [&leading, &all](const Scope::Entry& entry) {
            if (std::find(leading.begin(), leading.end(), std::string_view(entry.name)) == leading.end()) all = false;
            return false;
        },
        [](const Scope::Entry&) {});
    return all;
}

}  // namespace

namespace {

// A round of `each`, its element made by `make_element` (given the kept
// Run, or null), which may instead write it into the element the kept Run
// binds and give null.
template <class MakeElement>
[[gnu::always_inline]] inline RunResult each_round(const CompiledBody& body, Scope& block, std::optional<Run>& kept,
                                                   ElementCaches& caches, MakeElement make_element) {
    NestingGuard depth;
    if (g_interrupt_requested) [[unlikely]] take_interrupt();
    if (kept && !kept->local.empty() && (detail::g_named_abnormal != 0 || g_statement_hook)) [[unlikely]] {
        // The names the last round left bound (destroyed already) would be
        // seen by the normalising walk or the hook before the statements
        // that bind them again: the round starts from a fresh Run.
        block = std::move(kept->outer);
        kept.reset();
    }
    if (kept) {
        // The kept Run's outer scope is what `block` would be now.
        if (ValueRef element = make_element(&*kept)) {
            kept->rebind_outer("element", std::move(element), caches.outer, caches.view);
        }
    } else {
        block.bind("element", make_element(nullptr));
        kept.emplace(&block, nullptr);
    }
    const uint64_t changes = kept->changes;
    const uint64_t replacements = kept->replacements;
    run_statements_in(*kept, body);
    if (kept->ended || kept->changes != changes || !kept->local.empty()) {
        if (!kept->ended && leaves_leading_names(*kept, body, replacements)) {
            // As run_body, the Values the round made are destroyed; their
            // names stay bound for the next round to bind again.
            destroy_made_values(kept->local);
            return RunResult{};
        }
        // As run_body: the outer scope is written back and the Values the
        // round made are destroyed.
        RunResult result{std::move(kept->block_result), kept->ended};
        block = std::move(kept->outer);
        destroy_made_values(kept->local);
        kept.reset();
        return result;
    }
    return RunResult{};
}

}  // namespace

RunResult run_each_round(const CompiledBody& body, Scope& block, ValueRef element, std::optional<Run>& kept,
                         ElementCaches& caches) {
    return each_round(body, block, kept, caches, [&element](Run*) { return std::move(element); });
}

RunResult run_each_character(const CompiledBody& body, Scope& block, char character, std::optional<Run>& kept,
                             ElementCaches& caches) {
    return each_round(body, block, kept, caches, [character, &caches](Run* run) -> ValueRef {
        Value text = Value::string(std::string(1, character));
        if (run && run->overwrite_unseen("element", caches.outer, caches.view, std::move(text))) return ValueRef();
        return make_value(std::move(text));
    });
}

RunResult run_statements(const StatementList& lines, Scope* outer, Scope* local) {
    auto split = std::make_shared<SplitText>();
    split->strings = std::make_shared<const StatementList>(lines);
    for (const TokenLine& line : *split->strings) split->lines.emplace_back(line.begin(), line.end());
    auto body = compile_lines(std::move(split));
    return run_body(*body, outer, outer, local);
}

bool is_true(const Value& v) { return integer_form(v) != 0; }

}  // namespace drav
