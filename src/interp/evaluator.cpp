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

#include "interp/error_context.h"
#include "interp/run.h"
#include "split/splitter.h"
#include "value/convert.h"

namespace drav {

namespace {

Value read_number(std::string_view token) {
    if (token.find('.') != std::string_view::npos) return Value::floating(read_float_text(std::string(token)));
    return Value::integer(read_integer_text(token));
}

// A literal that does not start with a digit may be a mistyped name; when
// it does not read as a number, the error report gets a hint.
[[gnu::noinline]] Value unusual_number_literal(std::string_view token) {
    try {
        return read_number(token);
    } catch (const std::exception& error) {
        hint_not_a_number(error, token);
        throw;
    }
}

Value number_literal(std::string_view token) {
    if (!token.empty() && token[0] >= '0' && token[0] <= '9') return read_number(token);
    return unusual_number_literal(token);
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

Value evaluate_expression(std::string_view text, const Scope& scope, bool run_blocks) {
    if (!text.empty() && text[0] == '(') text = text.substr(1, text.size() >= 2 ? text.size() - 2 : 0);
    if (is_single_token(text)) return evaluate_operand(text, scope, run_blocks);
    auto lines = split_cached(text);
    const TokenLine& tokens = lines->front();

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

}  // namespace drav
