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
// the layer a compare body run on its own binds its first new name in
// (CompiledBody::block_layer, the rule of Scope::bind_kept).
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
bool plain_integer(const Value& v) { return v.type == Type::Integer && v.is_plain(); }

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
    if (statement.keyword == Keyword::None) return statement_plain(run, statement);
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
    return local.find(name);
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
        if (binds_already(*old, value, alias) || outer.rebind_at(old, name, v, alias)) {
            if (noted) noted->at = old;
        } else {
            outer.bind(name, std::move(v), alias);
            if (noted) noted->at = nullptr;
        }
    } else {
        local.bind(name, value, alias);
        ++changes;
    }
    if (!view_valid_) return;
    // A binding replaced where it lies keeps the view's entry, and the
    // round's undo finds it there again.
    const Scope::Entry* at = nullptr;
    if (view_cache && view_.find(name, *view_cache)) at = view_cache->entry;
    if (at && binds_already(*at, value, alias)) {
        // The view binds the name so already.
    } else if (!at || !view_.rebind_at(at, name, value, alias)) {
        if (!old && !at) {
            bind_view_new(name, std::move(value), alias);
        } else {
            view_.bind(name, std::move(value), alias);
        }
        at = nullptr;
    }
    if (noted) noted->view_at = at;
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

// A body run of its own would rebind the targets of its `index` and
// `where` statements in its own copy of the scopes, which is dropped at its
// end: run inside the run around it, the bindings those targets had are
// put back when it ends, however it ends.
void run_rebinding_block(Run& run, const CompiledBody& body) {
    struct Saved {
        const Token* target;
        ValueRef value;
        bool alias;
    };
    std::vector<Saved> saved;
    saved.reserve(body.rebound.size());
    for (const Token* target : body.rebound) {
        // The binding scope's entry: the outer scope's, else the local one's
        // (the view found the name, so one of them holds it).
        const Scope::Entry* entry =
            run.outer.find(target->text, target->lookup) ? target->lookup.entry : run.local.entry(target->text);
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

}  // namespace

bool run_block_inline(Run& run, const CompiledBody& body) {
    if (!body.may_run_inline || run.ended) return false;
    const Scope& view = run.lookup_view();
    if (!view.globals_intact()) return false;
    // Targets of `index` are the likelier to be new names: looked at first.
    for (const Token* target : body.rebound) {
        if (!view.find(target->text, target->view_lookup)) return false;
    }
    for (const Token* target : body.assigned) {
        if (!view.find(target->text, target->lookup)) return false;
    }
    NestingGuard depth;
    if (g_interrupt_requested) [[unlikely]] take_interrupt();
    if (body.rebound.empty()) {
        run_statements_in(run, body);
    } else {
        run_rebinding_block(run, body);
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

bool run_class_body(const CompiledBody& body, const Scope& scope, Scope& members) {
    if (g_statement_hook || detail::g_named_abnormal != 0 || !scope.globals_intact() || !members.empty()) return false;
    for (const CompiledStatement* s = body.trimmed_begin; s != body.trimmed_end; ++s) {
        if (s->shape == CompiledStatement::Shape::Empty) continue;
        if (!assigns_literal(*s) || scope.find(s->tokens[0].text, s->tokens[0].lookup)) return false;
    }
    NestingGuard depth;
    if (g_interrupt_requested) [[unlikely]] take_interrupt();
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
    destroy_made_values(run.local);
    return result;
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

RunResult run_each_round(const CompiledBody& body, Scope& block, ValueRef element, std::optional<Run>& kept,
                         ElementCaches& caches) {
    NestingGuard depth;
    if (g_interrupt_requested) [[unlikely]] take_interrupt();
    if (kept) {
        // The kept Run's outer scope is what `block` would be now.
        kept->rebind_outer("element", std::move(element), caches.outer, caches.view);
    } else {
        block.bind("element", std::move(element));
        kept.emplace(&block, nullptr);
    }
    const uint64_t changes = kept->changes;
    run_statements_in(*kept, body);
    if (kept->ended || kept->changes != changes) {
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

RunResult run_statements(const StatementList& lines, Scope* outer, Scope* local) {
    auto split = std::make_shared<SplitText>();
    split->strings = std::make_shared<const StatementList>(lines);
    for (const TokenLine& line : *split->strings) split->lines.emplace_back(line.begin(), line.end());
    auto body = compile_lines(std::move(split));
    return run_body(*body, outer, outer, local);
}

bool is_true(const Value& v) { return integer_form(v) != 0; }

}  // namespace drav
