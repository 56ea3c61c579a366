#include "codec/list_text.h"

#include "interp/interp.h"
#include "interp/run.h"
#include "split/splitter.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/nesting.h"

namespace drav {

namespace {

void encode_into(std::string& out, const std::vector<ValueRef>& elements, int depth) {
    // Lists can contain themselves; their text would never end.
    if (depth > max_nesting()) script_error("encodelist: list nests too deeply (does it contain itself?)");
    out += '(';
    for (const ValueRef& e : elements) {
        if (e->type == Type::String) {
            out += '"';
            out += e->text();
            out += '"';
        } else if (e->type == Type::List) {
            encode_into(out, e->items(), depth + 1);
        } else {
            out += text_form(*e);
        }
        out += ' ';
    }
    if (!elements.empty()) out.pop_back();
    out += ')';
}

// One element that is not a nested list. Reading data never runs code: a
// brace block stays the "func" holding its text (what the writer writes for
// a function), and a call is never made. Every other token reads exactly as
// an operand in an empty scope: a quoted string, a number, or the "stoi"
// error of a bare word or an empty token.
Value read_element(std::string_view token) {
    // Plain digits, with at most one point among them, read as the number
    // literal they are (the common case, without building an expression).
    if (!token.empty() && token[0] >= '0' && token[0] <= '9') {
        size_t points = 0;
        bool plain = true;
        for (char c : token) {
            if (c == '.') {
                ++points;
            } else if (c < '0' || c > '9') {
                plain = false;
                break;
            }
        }
        if (plain && points == 0) return Value::integer(read_integer_text(token));
        if (plain && points == 1) return Value::floating(read_float_text(std::string(token)));
    }
    if (!token.empty() && token[0] == '{') {
        Value f;
        f.type = Type::Func;
        f.set_text(std::string(token));
        return f;
    }
    // A quoted string: the characters between the first and the last quote
    // (what evaluating the token gives, without splitting it again).
    if (!token.empty() && (token[0] == '"' || token[0] == '\'')) {
        return Value::string(std::string(token.size() >= 2 ? token.substr(1, token.size() - 2) : ""));
    }
    // A call of a plain name cannot reach anything in an empty scope: its
    // callee reads as a number or fails as a bare word, exactly as before.
    // A call whose callee is a block or a group, or that has arguments,
    // could run code; it fails as a bare word does.
    if (!token.empty() && token[0] == '$' &&
        token.find_first_of("$\"'{(", 1) != std::string_view::npos) {
        read_integer_text(token);  // throws the "stoi" error: no digits
    }
    return evaluate_expression(token, Scope(), false);
}

}  // namespace

std::string encode_list_text(const std::vector<ValueRef>& elements) {
    std::string out;
    encode_into(out, elements, 0);
    return out;
}

namespace {

// `text` is a view into the caller's own copy of the whole list text, so
// nested lists are read without copying their texts level by level.
std::vector<ValueRef> decode_nested(std::string_view text) {
    NestingGuard depth;
    std::string_view inner = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string_view();
    // Data is split once, into views of the caller's text, and not
    // remembered: unlike code, it is not run again and again.
    const ViewLines lines = split_views(inner);
    std::vector<ValueRef> elements;
    elements.reserve(lines.front().size());
    for (std::string_view token : lines.front()) {
        if (!token.empty() && token[0] == '(') {
            ValueRef e = make_value();
            e->type = Type::List;
            e->items_mut() = decode_nested(token);
            elements.push_back(std::move(e));
        } else {
            elements.push_back(make_value(read_element(token)));
        }
    }
    return elements;
}

}  // namespace

std::vector<ValueRef> decode_list_text(std::string_view text) {
    // Elements are evaluated as expressions and may run code; the text they
    // are read from must not change under them.
    const std::string own(text);
    return decode_nested(own);
}

}  // namespace drav
