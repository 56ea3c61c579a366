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
            out += e->text;
            out += '"';
        } else if (e->type == Type::List) {
            encode_into(out, e->items, depth + 1);
        } else {
            out += text_form(*e);
        }
        out += ' ';
    }
    if (!elements.empty()) out.pop_back();
    out += ')';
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
    const ViewLines lines = split_views(inner);
    std::vector<ValueRef> elements;
    const Scope empty;
    for (std::string_view token : lines.front()) {
        ValueRef e = make_value();
        if (!token.empty() && token[0] == '(') {
            e->type = Type::List;
            e->items = decode_nested(token);
        } else {
            *e = evaluate_expression(token, empty, true);
        }
        elements.push_back(std::move(e));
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
