// List statements: list, add, index, where and remove. Name operands are
// plain tokens; values and positions are expressions.

#include <cstring>
#include <optional>
#include <span>

#include "interp/error_context.h"
#include "interp/run.h"
#include "value/convert.h"

namespace drav {

namespace {

[[gnu::always_inline]] inline Value& named_value(Run& run, Operands ops, const char* statement) {
    const Token& token = operand(ops, 0, statement, "list name");
    const std::string_view name = token.text;
    // The lookup view binds every name as its binding scope does.
    const ValueRef* bound = run.lookup_view().find(name, token.lookup);
    if (!bound) script_error(std::string(statement) + ": no variable named " + std::string(name));
    return **bound;
}

// A position must lie inside the list or text; anything else is an
// orderly error rather than a walk past the end.
[[noreturn, gnu::cold, gnu::noinline]] void position_outside(int64_t position, size_t size, const char* statement) {
    script_error(std::string(statement) + ": position " + std::to_string(position) + " is outside 0.." +
                 std::to_string(static_cast<int64_t>(size) - 1));
}

[[gnu::always_inline]] inline size_t checked_position(int64_t position, size_t size, const char* statement) {
    if (position < 0 || static_cast<uint64_t>(position) >= size) [[unlikely]] {
        position_outside(position, size, statement);
    }
    return static_cast<size_t>(position);
}

[[gnu::always_inline]] inline int64_t evaluate_position(Run& run, const Token& token) {
    const CompiledExpr& expr = expr_of(token);
    // An integer literal that is no bound name is its own position.
    if (expr.single) {
        const ExprToken& first = expr.tokens[0];
        if (first.kind == ExprToken::Kind::Integer && !first.odd.bound_now(first.text)) return first.value;
    }
    if (const Value* bound = bound_single_name(expr, run.lookup_view())) return integer_form(*bound);
    return integer_form(evaluate_compiled(expr, run.lookup_view(), true));
}

// Room for one more element: twice the room as usual, but near the end of
// memory a smaller step, so that a list can fill most of what is left
// before the add fails.
void make_room(std::vector<ValueRef>& items) {
    const size_t size = items.size();
    try {
        items.reserve(size < 8 ? 8 : 2 * size);
    } catch (const std::bad_alloc&) {
        items.reserve(size + size / 8 + 1);
    }
}

// The first position of a text element equal to the text `w` (a "string"
// or "func"), or the position of the first element of another type, or
// the list's size: values_equal compares two texts byte for byte, and
// says nothing of other elements without converting them.
[[gnu::always_inline]] inline size_t first_text_match(std::span<const ValueRef> items, std::string_view w) {
    const size_t n = items.size();
    const size_t length = w.size();
    if (length == 0) {
        for (size_t i = 0; i < n; ++i) {
            const Value& element = *items[i];
            if (element.type != Type::String && element.type != Type::Func) return i;
            if (element.text().empty()) return i;
        }
        return n;
    }
    const char first = w[0];
    for (size_t i = 0; i < n; ++i) {
        const Value& element = *items[i];
        if (element.type != Type::String && element.type != Type::Func) [[unlikely]] return i;
        const std::string& e = element.text();
        // The length and the first byte first, which tell most apart.
        if (e.size() == length && e[0] == first && std::memcmp(e.data() + 1, w.data() + 1, length - 1) == 0) {
            return i;
        }
    }
    return n;
}

}  // namespace

void statement_list(Run& run, Operands ops) {
    std::string_view name = operand(ops, 0, "list", "name").text;
    ValueRef fresh = make_value();
    fresh->type = Type::List;
    run.bind(name, std::move(fresh));
}

void statement_add(Run& run, Operands ops) {
    Value& list = named_value(run, ops, "add");
    ValueRef keep(&list);
    const Token& expression = operand(ops, 1, "add", "value");
    const CompiledExpr& expr = expr_of(expression);
    const Value* bound = bound_single_name(expr, run.lookup_view());
    Value element = bound ? Value(*bound) : evaluate_compiled(expr, run.lookup_view(), true);
    std::vector<ValueRef>& items = list.items_mut();
    if (items.size() == items.capacity()) make_room(items);
    items.push_back(make_value(std::move(element)));
    // Items on a non-list go at the next statement; a list holding items
    // is as normal as it was.
    if (list.type != Type::List) note_if_abnormal(list);
}

void statement_index(Run& run, Operands ops) {
    Value& source = named_value(run, ops, "index");
    ValueRef keep(&source);
    const Token& position_token = operand(ops, 1, "index", "position");
    const Token& target = operand(ops, 2, "index", "target name");
    int64_t position = evaluate_position(run, position_token);
    if (source.type == Type::List) {
        size_t p = checked_position(position, source.items().size(), "index");
        run.bind_target(target, source.items()[p], true);
    } else {
        size_t p = checked_position(position, source.text().size(), "index");
        run.bind_target(target, make_value(Value::string(std::string(1, source.text()[p]))));
    }
}

void statement_where(Run& run, Operands ops) {
    Value& source = named_value(run, ops, "where");
    ValueRef keep(&source);
    const Token& expression = operand(ops, 1, "where", "value");
    const Token& target = operand(ops, 2, "where", "target name");
    // A name or a literal is compared where it lies (the search runs no
    // script code); anything else is evaluated first.
    const Scope& view = run.lookup_view();
    const CompiledExpr& wanted_expr = expr_of(expression);
    std::optional<Value> computed;
    const Value* in_place = value_in_place(wanted_expr, view);
    if (!in_place) computed.emplace(evaluate_compiled(wanted_expr, view, true));
    const Value& wanted = in_place ? *in_place : *computed;
    int64_t found = -1;
    if (source.type == Type::List) {
        // Comparing runs no script code and never changes the list (it may
        // fail converting a string): the elements are read where they lie.
        const std::vector<ValueRef>& items = source.items();
        // Two texts compare as values_equal compares them: byte for byte
        // (the length and the first byte first, which tell most apart).
        const bool wanted_text = wanted.type == Type::String || wanted.type == Type::Func;
        const std::string_view w = wanted.text();
        for (size_t i = 0; i < items.size(); ++i) {
            if (wanted_text) {
                // Texts are skipped over in a tight loop up to a match or
                // an element of another type.
                i += first_text_match(std::span(items).subspan(i), w);
                if (i == items.size()) break;
                const Value& element = *items[i];
                if (element.type == Type::String || element.type == Type::Func) {
                    found = static_cast<int64_t>(i);
                    break;
                }
            }
            const Value& element = *items[i];
            bool equal = false;
            try {
                equal = values_equal(element, wanted);
            } catch (const std::exception& error) {
                hint_where(error, element, i, wanted);
                throw;
            }
            if (equal) {
                found = static_cast<int64_t>(i);
                break;
            }
        }
    }
    if (!run.overwrite_unseen(target.text, target.lookup, target.view_lookup, Value::integer(found))) {
        run.bind_target(target, make_value(Value::integer(found)));
    }
}

void statement_remove(Run& run, Operands ops) {
    Value& source = named_value(run, ops, "remove");
    ValueRef keep(&source);
    const Token& position_token = operand(ops, 1, "remove", "position");
    int64_t position = evaluate_position(run, position_token);
    size_t p = checked_position(position, source.items().size(), "remove");
    source.items_mut().erase(source.items_mut().begin() + static_cast<std::ptrdiff_t>(p));
}

}  // namespace drav
