// The expression evaluator: one token in, one Value out.
//
// A parenthesised token is opened, split into tokens and folded strictly
// from left to right: operand, operator, operand, operator, ... with no
// precedence. An operand is, in this order: a name bound in the scope, a
// quoted string, a call ("$"), a nested group, a brace block (run at once or
// kept as a "func"), or a number literal. There is no escape processing and
// no unary minus; a leading "not" negates.
//
// Operands never bind names in the caller's scope; the one construct that
// could (a brace block run at once) runs on a copy of it.

#include "interp/run.h"
#include "split/splitter.h"
#include "value/convert.h"

namespace drav {

namespace {

Value number_literal(std::string_view token) {
    if (token.find('.') != std::string_view::npos) return Value::floating(read_float_text(std::string(token)));
    return Value::integer(read_integer_text(token));
}

Value run_block_operand(std::string_view token, const Scope& scope) {
    Scope copy = scope;  // receives the block's rebindings, then dropped
    auto lines = split_body(token);
    return run_body(*lines, &copy, nullptr, nullptr).block_result;
}

// The negation of a lone first operand: only the integer payload flips.
void flip_payload(Value& v) { v.int_value = v.int_value == 0 ? 1 : 0; }

// Whether splitting the text would give back the text as its one token:
// nothing in it ends a token or opens a marker.
bool is_single_token(std::string_view text) {
    return text.find_first_of(" \t\n\"'{(") == std::string_view::npos && text != "not";
}

[[noreturn]] void missing_operand(std::string_view text, std::string_view op) {
    script_error("expression (" + std::string(text) + "): operator \"" + std::string(op) +
                 "\" has no operand after it");
}

}  // namespace

Value evaluate_operand(std::string_view token, const Scope& scope, bool run_blocks) {
    if (const Value* bound = scope.get(token)) return *bound;
    if (token.empty()) return number_literal(token);
    switch (token[0]) {
        case '"':
        case '\'':
            return Value::string(std::string(token.size() >= 2 ? token.substr(1, token.size() - 2) : ""));
        case '$': return call_value(token, scope);
        case '(': {
            NestingGuard depth;
            return evaluate_expression(token, scope, true);
        }
        case '{':
            if (run_blocks) return run_block_operand(token, scope);
            {
                Value f;
                f.type = Type::Func;
                f.text = std::string(token);
                return f;
            }
        default: return number_literal(token);
    }
}

namespace {

// Folds the tokens of one expression, left to right.
template <typename Tokens>
Value fold(const Tokens& tokens, std::string_view text, const Scope& scope, bool run_blocks) {
    Value result = Value::integer(0);
    std::string_view pending;  // the operator between this pass and the last
    size_t pos = 0;
    bool first_pass = true;
    while (pos < tokens.size()) {
        bool negate = false;
        bool negate_operand = false;
        if (tokens[pos] == "not") {
            ++pos;
            if (first_pass) negate = true;
            else negate_operand = true;  // a later "not" negates the operand after it
            if (pos == tokens.size()) missing_operand(text, "not");
        }
        Value x = evaluate_operand(tokens[pos++], scope, run_blocks);
        if (negate_operand) x = Value::integer(is_true(x) ? 0 : 1);
        if (!first_pass) x = apply_operator(result, x, pending);
        first_pass = false;

        if (pos == tokens.size()) {
            result = std::move(x);
            if (negate) flip_payload(result);
            break;
        }
        std::string_view op = tokens[pos++];
        if (pos == tokens.size()) missing_operand(text, op);
        Value y = evaluate_operand(tokens[pos++], scope, run_blocks);
        result = apply_operator(x, y, op);
        if (negate) result = Value::integer(result.int_value <= 0 ? 1 : 0);
        if (pos == tokens.size()) break;
        pending = tokens[pos++];
    }
    return result;
}

// Long expressions are split into views of their own text, which outlives
// their evaluation: a group nested thousands of levels deep then costs no
// copy of its inner text per level, and one-off long texts stay out of the
// split cache.
constexpr size_t kViewSplitLength = 256;

}  // namespace

Value evaluate_expression(std::string_view text, const Scope& scope, bool run_blocks) {
    if (!text.empty() && text[0] == '(') text = text.substr(1, text.size() >= 2 ? text.size() - 2 : 0);
    if (is_single_token(text)) return evaluate_operand(text, scope, run_blocks);
    if (text.size() >= kViewSplitLength) return fold(split_views(text).front(), text, scope, run_blocks);
    auto lines = split_cached(text);
    return fold(lines->front(), text, scope, run_blocks);
}

}  // namespace drav
