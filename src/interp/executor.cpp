// The statement loop: scopes of a run, dispatch by the first token, and the
// statements that are not keywords (assignment, call, end).

#include <array>
#include <vector>

#include "interp/run.h"
#include "split/splitter.h"
#include "value/nesting.h"
#include "value/convert.h"

namespace drav {

namespace {

// Keyword statements, tested in this order.
using KeywordStatement = void (*)(Run&, Operands);
struct Keyword {
    std::string_view name;
    KeywordStatement run;
};
const std::array<Keyword, 12> kKeywords = {{
    {"compare", statement_compare},
    {"each", statement_each},
    {"until", statement_until},
    {"list", statement_list},
    {"add", statement_add},
    {"index", statement_index},
    {"where", statement_where},
    {"remove", statement_remove},
    {"exec", statement_exec},
    {"also", statement_also},
    {"class", statement_class},
    {"delete", statement_delete},
}};

void statement_end(Run& run, Operands ops) {
    if (!ops.empty()) run.block_result = evaluate_expression(ops[0], run.lookup_view(), true);
    run.ended = true;
    run.stopped = true;
}

void statement_call(Run& run, std::string_view call_text) {
    call_value(call_text, run.lookup_view());
}

// The target of an assignment: a name, or a parenthesised path of names
// leading through object members.
ValueRef assignment_target(Run& run, std::string_view token) {
    if (token[0] != '(') {
        if (const ValueRef* bound = run.find(token)) return *bound;
        ValueRef fresh = make_value();
        run.local.bind(token, fresh);
        run.scopes_changed();
        return fresh;
    }
    auto path = split_body(token);
    ValueRef target;
    for (const std::string& name : path->front()) {
        if (name.empty()) continue;
        if (!target) {
            const ValueRef* bound = run.find(name);
            if (!bound) script_error("assignment to " + std::string(token) + ": no variable named " + name);
            target = *bound;
        } else {
            const ValueRef* member = target->members.find(name);
            if (!member) script_error("assignment to " + std::string(token) + ": no member named " + name);
            target = *member;
        }
    }
    if (!target) script_error("assignment to an empty path " + std::string(token));
    return target;
}

void statement_assign(Run& run, Operands ops) {
    ValueRef target = assignment_target(run, ops[0]);
    std::string_view op = operand(ops, 1, "assignment", "operator");
    std::string_view expression = operand(ops, 2, "assignment", "value after the operator");
    Value value = evaluate_expression(expression, run.lookup_view(), false);
    if (op.size() > 1) value = apply_operator(*target, value, op.substr(0, 1));
    *target = std::move(value);
}

void execute(Run& run, const TokenLine& line) {
    // Empty tokens carry no meaning to statements. Most statements have a
    // few tokens; only long ones need the heap.
    size_t count = 0;
    for (const std::string& t : line) count += t.empty() ? 0 : 1;
    if (count == 0) return;
    std::string_view inline_tokens[8];
    std::vector<std::string_view> heap_tokens;
    std::string_view* tokens = inline_tokens;
    if (count > std::size(inline_tokens)) {
        heap_tokens.resize(count);
        tokens = heap_tokens.data();
    }
    size_t i = 0;
    for (const std::string& t : line) {
        if (!t.empty()) tokens[i++] = t;
    }

    const std::string_view first = tokens[0];
    const Operands rest(tokens + 1, count - 1);
    if (first == "end") return statement_end(run, rest);
    for (const Keyword& k : kKeywords) {
        if (first == k.name) return k.run(run, rest);
    }
    if (first[0] == '$') return statement_call(run, first);
    statement_assign(run, Operands(tokens, count));
}

}  // namespace

// Levels of runs, groups and nested list texts open now; see value/nesting.h.
static int g_nesting = 0;

NestingGuard::NestingGuard() {
    if (++g_nesting > max_nesting()) {
        --g_nesting;
        script_error("nesting too deep: more than " + std::to_string(max_nesting()) +
                     " blocks, calls and groups are running at once (endless recursion?)");
    }
}

NestingGuard::~NestingGuard() { --g_nesting; }

Run::Run(const Scope* outer_in, const Scope* local_in) {
    if (outer_in) outer = *outer_in;
    outer.overlay_globals(global_scope());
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

Scope Run::block_scope() const {
    Scope block = outer;
    block.overlay(local);
    return block;
}

const ValueRef* Run::find(std::string_view name) const {
    if (const ValueRef* r = outer.find(name)) return r;
    return local.find(name);
}

void Run::bind(std::string_view name, ValueRef value) {
    if (outer.contains(name)) outer.bind(name, std::move(value));
    else local.bind(name, std::move(value));
    scopes_changed();
}

RunResult run_body(const StatementList& lines, const Scope* outer_in, Scope* outer_out, Scope* local) {
    NestingGuard depth;
    Run run(outer_in, local);
    for (const TokenLine& line : lines) {
        if (g_statement_hook) g_statement_hook();
        normalise_visible(run.lookup_view());
        execute(run, line);
        if (run.stopped) break;
    }
    RunResult result{std::move(run.block_result), run.ended};
    if (outer_out) *outer_out = std::move(run.outer);
    if (local) {
        *local = std::move(run.local);
    } else {
        for (const auto& entry : run.local) entry.value->destroy();
    }
    return result;
}

RunResult run_statements(const StatementList& lines, Scope* outer, Scope* local) {
    return run_body(lines, outer, outer, local);
}

std::shared_ptr<const StatementList> split_body(std::string_view token) {
    std::string_view inner = token.size() >= 2 ? token.substr(1, token.size() - 2) : std::string_view();
    return split_cached(inner);
}

bool is_true(const Value& v) { return integer_form(v) != 0; }

}  // namespace drav
