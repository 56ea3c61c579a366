// The statement loop: scopes of a run, dispatch by the first token, and the
// statements that are not keywords (assignment, call, end).

#include <vector>

#include "builtins/interrupt.h"
#include "interp/error_context.h"
#include "interp/run.h"
#include "split/splitter.h"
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
ValueRef assignment_target(Run& run, const Token& target_token) {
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
    for (std::string_view name : path.front()) {
        if (name.empty()) continue;
        if (!target) {
            const ValueRef* bound = run.find(name);
            if (!bound) script_error("assignment to " + std::string(token) + ": no variable named " + std::string(name));
            target = *bound;
        } else {
            const ValueRef* member = target->members().find(name);
            if (!member) script_error("assignment to " + std::string(token) + ": no member named " + std::string(name));
            target = *member;
        }
    }
    if (!target) script_error("assignment to an empty path " + std::string(token));
    return target;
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
            const int64_t a = target.int_value(), b = value.int_value();
            // The operator known in each case, so the shared rule folds.
            switch (code) {
                case Op::Add: target.set_int(integer_arithmetic(Op::Add, a, b)); break;
                case Op::Sub: target.set_int(integer_arithmetic(Op::Sub, a, b)); break;
                case Op::Mul: target.set_int(integer_arithmetic(Op::Mul, a, b)); break;
                default: target.set_int(integer_arithmetic(Op::Div, a, b)); break;
            }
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

void statement_assign(Run& run, Operands ops, Op compound) {
    ValueRef target = assignment_target(run, ops[0]);
    std::string_view op = operand(ops, 1, "assignment", "operator").text;
    const Token& expression = operand(ops, 2, "assignment", "value after the operator");
    const CompiledExpr& expr = expr_of(expression);
    if (op.size() == 1 && expr.single && expr.tokens[0].kind == ExprToken::Kind::Name) {
        // `x = y`: the Value y is bound to is copied straight in.
        const ExprToken& name = expr.tokens[0];
        if (const Value* bound = run.lookup_view().get(name.text, name.lookup)) {
            *target = *bound;
            return;
        }
    }
    Value value = evaluate_compiled(expr, run.lookup_view(), false);
    if (op.size() > 1) {
        if (combine_in_place(*target, value, compound)) return;
        value = apply_operator(*target, value, op.substr(0, 1));
    }
    *target = std::move(value);
}

void execute(Run& run, const CompiledStatement& statement) {
    const Operands ops(statement.tokens);
    switch (statement.keyword) {
        case Keyword::None:
            if (ops.empty()) return;
            if (ops[0].text[0] == '$') return statement_call(run, ops[0]);
            return statement_assign(run, ops, statement.compound);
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

}  // namespace

Run::Run(const Scope* outer_in, const Scope* local_in) {
    if (outer_in) outer = *outer_in;
    if (!outer.globals_intact()) outer.overlay_globals(global_scope());
    if (local_in) local = *local_in;
}

const Scope& Run::lookup_view() {
    if (!view_valid_) {
        view_ = local;
        view_.overlay(outer);
        view_valid_ = true;
    }
    return view_;
}

Scope Run::block_scope() { return lookup_view(); }

const ValueRef* Run::find(std::string_view name) const {
    if (const ValueRef* r = outer.find(name)) return r;
    return local.find(name);
}

void Run::bind(std::string_view name, ValueRef value, bool alias) {
    if (const Scope::Entry* old = outer.entry(name)) {
        Replaced* noted = nullptr;
        if (undo_rebinds_) {
            for (Replaced& r : replaced_) {
                if (r.old.name == name) noted = &r;
            }
            if (!noted) noted = &replaced_.emplace_back(Replaced{*old, nullptr});
        }
        ValueRef v = value;
        if (outer.rebind_at(old, name, v, alias)) {
            if (noted) noted->at = old;
        } else {
            outer.bind(name, std::move(v), alias);
            if (noted) noted->at = nullptr;
        }
    } else {
        local.bind(name, value, alias);
        ++changes;
    }
    if (view_valid_) view_.bind(name, std::move(value), alias);
}

void Run::put_back_replaced() {
    for (Replaced& r : replaced_) {
        ValueRef v = r.old.value;
        if (!r.at || !outer.rebind_at(r.at, r.old.name, v, r.old.alias)) outer.bind(r.old.name, std::move(v), r.old.alias);
        if (view_valid_) view_.bind(r.old.name, std::move(r.old.value), r.old.alias);
    }
    replaced_.clear();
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

void run_statements_in(Run& run, const CompiledBody& body) {
    const CompiledStatement* statement = body.statements.data();
    const CompiledStatement* const last = statement + body.statements.size();
    try {
        for (; statement != last; ++statement) {
            if (g_statement_hook) g_statement_hook();
            normalise_visible(run.lookup_view());
            execute(run, *statement);
            if (run.stopped) break;
        }
    } catch (const std::exception& error) {
        // The report of an uncaught error says which statements it left.
        note_failed_statement(error, body, static_cast<size_t>(statement - body.statements.data()));
        throw;
    } catch (const ProcessExit& exit) {
        note_exit_statement(exit, body, static_cast<size_t>(statement - body.statements.data()));
        throw;
    }
}

}  // namespace

bool run_block_inline(Run& run, const CompiledBody& body) {
    if (!body.may_run_inline || run.ended) return false;
    const Scope& view = run.lookup_view();
    if (!view.globals_intact()) return false;
    for (const Token* target : body.assigned) {
        if (!view.find(target->text, target->lookup)) return false;
    }
    NestingGuard depth;
    if (g_interrupt_requested) [[unlikely]] take_interrupt();
    run_statements_in(run, body);
    // A body that ended ends the run around it.
    if (run.ended) run.stopped = true;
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

bool run_loop_round(const CompiledBody& body, Scope& loop, std::optional<Run>& kept) {
    NestingGuard depth;
    if (g_interrupt_requested) [[unlikely]] take_interrupt();
    if (!kept) {
        kept.emplace(&loop, &loop);
        kept->keep_rounds();
    }
    // A kept Run has not ended (else the loop would have stopped), so its
    // block result is still the fresh one.
    const uint64_t changes = kept->changes;
    run_statements_in(*kept, body);
    if (kept->ended) return true;
    if (kept->changes != changes) {
        // As run_body writes back with the loop scope as outer and local:
        // the local scope is written last and wins.
        loop = std::move(kept->local);
        kept.reset();
    } else {
        // The local scope is the loop scope as it was; a fresh Run would
        // start from it, with the round's rebindings of outer names lost.
        kept->undo_round_rebinds();
    }
    return false;
}

RunResult run_each_round(const CompiledBody& body, Scope& block, ValueRef element, std::optional<Run>& kept) {
    NestingGuard depth;
    if (g_interrupt_requested) [[unlikely]] take_interrupt();
    if (kept) {
        // The kept Run's outer scope is what `block` would be now.
        kept->rebind_outer("element", std::move(element));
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
