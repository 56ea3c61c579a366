#include "codec/list_text.h"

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

// A number element: a float when a point stands anywhere in it, otherwise
// an integer; the longest number prefix counts, and a text without one is
// the "stoi" or "stold" error, as for a number literal in an expression.
Value read_number(std::string_view token) {
    if (token.find('.') != std::string_view::npos) return Value::floating(read_float_text(std::string(token)));
    return Value::integer(read_integer_text(token));
}

[[noreturn]] void lone_not() {
    script_error("expression (not): operator \"not\" has no operand after it");
}

// One element that is not a nested list, read by its form. Reading data
// never runs code: a brace block stays the "func" holding its text (what
// the writer writes for a function), and a call is never made.
Value read_element(std::string_view token) {
    if (token.empty()) return read_number(token);  // the "stoi" error
    switch (token[0]) {
        case '{': {
            Value f;
            f.type = Type::Func;
            f.set_text(std::string(token));
            return f;
        }
        // A quoted string: the characters between the first and the last
        // quote.
        case '"':
        case '\'':
            return Value::string(std::string(token.size() >= 2 ? token.substr(1, token.size() - 2) : ""));
        case '$': {
            // A call. Its callee would be looked up among no variables: a
            // plain callee reads as a number, which is not callable and
            // gives nothing ("unspecified"), or fails as a bare word. A call
            // whose callee is a block or a group, or that has arguments,
            // fails as a bare word does.
            const std::string_view callee = token.substr(1);
            if (callee.empty()) script_error("call \"$\" names nothing to call");
            if (callee.find_first_of("$\"'{(") != std::string_view::npos) read_integer_text(token);
            if (callee == "not") lone_not();
            read_number(callee);
            return Value();
        }
        default:
            if (token == "not") lone_not();
            return read_number(token);
    }
}
}  // namespace

std::string encode_list_text(const std::vector<ValueRef>& elements) {
    std::string out;
    encode_into(out, elements, 0);
    return out;
}

namespace {

// `text` is a part of the whole list text that `index` indexes, so nested
// lists are read without copying their texts level by level, and each
// level's split steps over the lists nested in it: the whole text is
// scanned once, however deep it nests.
std::vector<ValueRef> decode_nested(std::string_view text, const TextIndex& index) {
    NestingGuard depth;
    // "()" is the empty list. Any other text with nothing between its
    // first and last character (a text shorter than two) reads one empty
    // element below and fails as a bare word does.
    if (text.size() == 2) return {};
    std::string_view inner = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string_view();
    // Data is split once, into views of the caller's text, and not
    // remembered: unlike code, it is not run again and again.
    const ViewLines lines = split_views(inner, &index);
    std::vector<ValueRef> elements;
    elements.reserve(lines.front().size());
    for (std::string_view token : lines.front()) {
        if (!token.empty() && token[0] == '(') {
            ValueRef e = make_value();
            e->type = Type::List;
            e->items_mut() = decode_nested(token, index);
            elements.push_back(std::move(e));
        } else {
            elements.push_back(make_value(read_element(token)));
        }
    }
    return elements;
}

}  // namespace

std::vector<ValueRef> decode_list_text(std::string_view text) {
    const TextIndex index(text);
    return decode_nested(text, index);
}

}  // namespace drav
