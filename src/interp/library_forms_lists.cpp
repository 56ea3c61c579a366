// Native forms of stdlib/lists.DRAV.
#include <algorithm>
#include <iterator>
#include <memory>
#include <numeric>
#include <string>
#include <unordered_set>
#include <vector>

#include "interp/compiled.h"
#include "interp/interp.h"
#include "interp/library_form_support.h"
#include "interp/library_forms.h"

namespace drav {

namespace {

using forms::arg;
using forms::is_number;

std::optional<std::vector<Value>> elements_of(const Value& v);

// The order of sort: numbers (by value), nan, strings, anything else (by
// its text form); texts by their bytes.
struct SortKey {
    int rank;
    long double number = 0;
    std::string text;
};

SortKey key_of(const Value& e) {
    if (is_number(e)) {
        const long double x = float_form(e);
        return {x != x ? 1 : 0, x, {}};
    }
    if (e.type == Type::String) return {2, 0, e.text()};
    return {3, 0, text_form(e)};
}

bool sorts_before(const SortKey& a, const SortKey& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.rank == 0) return a.number < b.number;
    if (a.rank == 1) return false;
    return a.text < b.text;
}

// The elements of `l` in the order of the positions, each a new Value.
Value copies_in_order(const Value& l, const std::vector<size_t>& order) {
    Value out;
    out.type = Type::List;
    std::vector<ValueRef>& items = out.items_mut();
    items.reserve(order.size());
    for (size_t p : order) items.push_back(make_value(*l.items()[p]));
    return out;
}

// _lists_cmp of two Values without unwrapping lists: -1, 0 or 1, or
// nothing when it would read a changed byte table.
std::optional<int> compare_values(const Scope& scope, const Value& a, const Value& b) {
    const SortKey ka = key_of(a);
    const SortKey kb = key_of(b);
    if (ka.rank != kb.rank) return ka.rank < kb.rank ? -1 : 1;
    if (ka.rank == 0) return (ka.number > kb.number) - (ka.number < kb.number);
    if (ka.rank == 1 || ka.text == kb.text) return 0;
    if (!forms::byte_table(scope, "_lists_chars")) return std::nullopt;
    return ka.text < kb.text ? -1 : 1;
}

std::optional<Value> lists_cmp(const NativeCall& call) {
    const Value* a0 = call.arg(0);
    const Value* b0 = call.arg(1);
    const Value* unwrap = call.arg(2);
    if (!a0 || !b0 || !unwrap || unwrap->type != Type::Integer) return std::nullopt;
    Value a = *a0;
    Value b = *b0;
    if (unwrap->int_value() != 0) {
        if (a.type == Type::List && !a.items().empty()) a = Value(*a.items()[0]);
        if (b.type == Type::List && !b.items().empty()) b = Value(*b.items()[0]);
    }
    std::optional<int> c = compare_values(call.scope, a, b);
    if (!c) return std::nullopt;
    return Value::integer(*c);
}

// The merge sort of _lists_order as the body runs it for sortby: bottom-up,
// widths 1, 2, 4, ...; for positions pa and pb, `compare(pa, pb)` gives
// the comparison's value R. Position pb is taken when R holds as a
// condition (its integer form is not 0), else pa.
template <class Compare>
std::vector<size_t> merge_order(size_t n, Compare compare) {
    std::vector<size_t> src(n);
    std::iota(src.begin(), src.end(), size_t{0});
    std::vector<size_t> dst;
    for (size_t w = 1; w < n; w *= 2) {
        dst.clear();
        for (size_t lo = 0; lo < n;) {
            const size_t mid = std::min(lo + w, n);
            const size_t hi = std::min(mid + w, n);
            size_t i = lo;
            size_t j = mid;
            while (i < mid && j < hi) {
                const size_t pa = src[i];
                const size_t pb = src[j];
                Value r = compare(pa, pb);
                normalise(r);
                if (integer_form(r) != 0) {
                    dst.push_back(pb);
                    ++j;
                } else {
                    dst.push_back(pa);
                    ++i;
                }
            }
            while (i < mid) dst.push_back(src[i++]);
            while (j < hi) dst.push_back(src[j++]);
            lo = hi;
        }
        src.swap(dst);
    }
    return src;
}

// sort's own order, when nothing it relies on was changed.
std::optional<std::vector<size_t>> sort_order(const NativeCall& call, const Value& l) {
    const std::vector<ValueRef>& items = l.items();
    const size_t n = items.size();
    bool all_integers = true;
    for (const ValueRef& e : items) all_integers = all_integers && e->type == Type::Integer;
    if (!forms::shipped_function(call.scope, "lists", "_lists_order")) return std::nullopt;
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t{0});
    if (all_integers) {
        std::vector<std::pair<int64_t, size_t>> keyed(n);
        for (size_t i = 0; i < n; ++i) keyed[i] = {items[i]->int_value(), i};
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < n; ++i) order[i] = keyed[i].second;
        return order;
    }
    std::vector<SortKey> keys;
    keys.reserve(n);
    bool texts = false;
    for (const ValueRef& e : items) {
        keys.push_back(key_of(*e));
        texts = texts || keys.back().rank >= 2;
    }
    if (texts && (!forms::byte_table(call.scope, "_lists_chars") ||
                  !forms::shipped_function(call.scope, "lists", "_lists_cmp"))) {
        return std::nullopt;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&keys](size_t a, size_t b) { return sorts_before(keys[a], keys[b]); });
    return order;
}

std::optional<Value> sort(const NativeCall& call) {
    const Value& l = arg(call, 0);
    if (l.type != Type::List) return std::nullopt;
    std::optional<std::vector<size_t>> order = sort_order(call, l);
    if (!order) return std::nullopt;
    return copies_in_order(l, *order);
}

// Whether a comparison function sees nothing of sortby's and _lists_order's
// own names: its text names none of them (no "_"), runs no text (exec,
// also, class, eval) and calls only built-ins and library functions by
// plain names.
bool keeps_to_its_arguments(const Value& f, const Scope& scope) {
    if (f.type != Type::Func || f.is_method || !f.param_names().empty()) return false;
    // A library function binds every name it uses first.
    if (native_form_for(f.text(), nullptr)) return true;
    const std::string_view t = f.text();
    if (t.find('_') != std::string_view::npos) return false;
    for (std::string_view word : {"exec", "also", "class", "eval"}) {
        if (t.find(word) != std::string_view::npos) return false;
    }
    for (size_t at = t.find('$'); at != std::string_view::npos; at = t.find('$', at + 1)) {
        size_t end = at + 1;
        while (end < t.size() && ((t[end] >= 'a' && t[end] <= 'z') || (t[end] >= 'A' && t[end] <= 'Z') ||
                                  (t[end] >= '0' && t[end] <= '9'))) {
            ++end;
        }
        if (end == at + 1) {
            // "$" before "(" of an argument section, or a "$" in a string.
            if (end < t.size() && t[end] == '(' && at > 0 && t[at - 1] != ' ' && t[at - 1] != '(') continue;
            return false;
        }
        const Value* callee = scope.get(t.substr(at + 1, end - at - 1));
        if (!callee) return false;
        if (callee->type == Type::CFunc) continue;
        if (callee->type != Type::Func || !native_form_for(callee->text(), nullptr)) return false;
        at = end - 1;
    }
    return true;
}

std::optional<Value> sortby(const NativeCall& call) {
    const Value& l = arg(call, 0);
    const Value& cmp = arg(call, 1);
    if (l.type != Type::List || !keeps_to_its_arguments(cmp, call.scope) ||
        !forms::shipped_function(call.scope, "lists", "_lists_order")) {
        return std::nullopt;
    }
    // The names the comparison is called with, as _lists_order has them;
    // `_x` and `_y` are bound to the two elements.
    Scope scope = call.scope;
    ValueRef list = make_value(l);
    scope.bind("arg0", list);
    scope.bind("arg1", make_value(cmp));
    for (const char* name : {"arg2", "arg3", "arg4"}) scope.bind(name, make_value(Value::integer(0)));
    static const std::shared_ptr<const CompiledCall> compare_call = compile_call("$arg1$(_y _x)");
    const std::vector<ValueRef> items = list->items();
    scope.bind("_x", items.empty() ? make_value() : items[0]);
    scope.bind("_y", items.empty() ? make_value() : items[0]);
    std::vector<size_t> order = merge_order(items.size(), [&](size_t pa, size_t pb) {
        scope.bind("_x", list->items()[pa], true);
        scope.bind("_y", list->items()[pb], true);
        return call_compiled(*compare_call, scope);
    });
    return copies_in_order(*list, order);
}

// map and filter: the function called for each element as the body
// calls it, `$arg1$(element)`, in a scope holding what the body's holds
// that the function can read: the caller's names, arg0, arg1, element.
template <class Each>
bool for_each_call(const NativeCall& call, Each each) {
    const Value& l = arg(call, 0);
    std::optional<std::vector<Value>> elements = elements_of(l);
    if (!elements) return false;
    // The function is read when the first element calls it.
    if (elements->empty()) return true;
    const Value& f = arg(call, 1);
    if (!keeps_to_its_arguments(f, call.scope)) return false;
    Scope scope = call.scope;
    scope.bind("arg0", make_value(l));
    scope.bind("arg1", make_value(f));
    static const std::shared_ptr<const CompiledCall> element_call = compile_call("$arg1$(element)");
    const std::vector<ValueRef> items = l.type == Type::List ? l.items() : std::vector<ValueRef>();
    for (size_t i = 0; i < elements->size(); ++i) {
        ValueRef element = l.type == Type::List ? items[i] : make_value((*elements)[i]);
        scope.bind("element", element, l.type == Type::List);
        each(*element, call_compiled(*element_call, scope));
    }
    return true;
}

std::optional<Value> map(const NativeCall& call) {
    Value out;
    out.type = Type::List;
    if (!for_each_call(call, [&out](const Value&, Value r) { out.items_mut().push_back(make_value(std::move(r))); })) {
        return std::nullopt;
    }
    return out;
}

std::optional<Value> filter(const NativeCall& call) {
    Value out;
    out.type = Type::List;
    auto keep = [&out](const Value& element, const Value& r) {
        if (integer_form(r) != 0) out.items_mut().push_back(make_value(element));
    };
    if (!for_each_call(call, keep)) return std::nullopt;
    return out;
}

std::optional<Value> bsearch(const NativeCall& call) {
    const Value& l = arg(call, 0);
    // Each step reads one element, as `index` does: no copy of the list.
    if (l.type != Type::List && l.type != Type::String) return Value::integer(0);
    size_t lo = 0;
    size_t hi = static_cast<size_t>(forms::size_of(l));
    if (lo < hi) {
        // _lists_cmp is called with the variable list (_lists_chars).
        if (!forms::shipped_function(call.scope, "lists", "_lists_cmp") || !call.scope.get("_lists_chars")) {
            return std::nullopt;
        }
    }
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const Value& v = arg(call, 1);
        const Value element = l.type == Type::List ? Value(*l.items()[mid]) : Value::string(std::string(1, l.text()[mid]));
        std::optional<int> c = compare_values(call.scope, element, v);
        if (!c) return std::nullopt;
        if (*c < 0) lo = mid + 1;
        if (lo <= mid) hi = mid;
    }
    return Value::integer(static_cast<int64_t>(lo));
}

// The list variable insert, heappush and heappop are given by name, as
// their bodies find it among what _getvars lists: nothing when the name
// is not a string, names no visible list, or could name one of the
// bodies' own variables (those begin with "_lists_", and the arguments).
Value* named_list(const NativeCall& call) {
    const Value& name = arg(call, 0);
    if (name.type != Type::String) return nullptr;
    const std::string& n = name.text();
    if (n.rfind("_lists_", 0) == 0 || n.rfind("arg", 0) == 0) return nullptr;
    Value* v = call.scope.get(n);
    return v && v->type == Type::List ? v : nullptr;
}

// _lists_cmp(a, b, 1) < 0, the heap's order: a pair by its first element.
// The byte table is checked before the heap is changed, so this cannot
// decline then.
bool heap_before(const Scope& scope, const Value& a, const Value& b) {
    auto first = [](const Value& v) { return v.type == Type::List && !v.items().empty() ? Value(*v.items()[0]) : v; };
    return compare_values(scope, first(a), first(b)).value_or(0) < 0;
}

bool heap_order_shipped(const NativeCall& call) {
    return forms::shipped_function(call.scope, "lists", "_lists_cmp") && forms::byte_table(call.scope, "_lists_chars");
}

std::optional<Value> insert(const NativeCall& call) {
    Value* list = named_list(call);
    if (!list) return std::nullopt;
    const int64_t n = forms::size_of(*list);
    int64_t i = integer_form(arg(call, 1));
    if (i < 0) i += n;
    i = std::clamp<int64_t>(i, 0, n);
    Value v = arg(call, 2);
    normalise(v);
    std::vector<ValueRef>& items = list->items_mut();
    items.push_back(make_value(v));
    // The elements keep their places; their Values move up by one.
    for (int64_t k = n; k > i; --k) {
        forms::note_element_write(*list, *items[static_cast<size_t>(k)]);
        *items[static_cast<size_t>(k)] = Value(*items[static_cast<size_t>(k - 1)]);
    }
    forms::note_element_write(*list, *items[static_cast<size_t>(i)]);
    *items[static_cast<size_t>(i)] = std::move(v);
    return Value::integer(0);
}

std::optional<Value> heappush(const NativeCall& call) {
    Value* heap = named_list(call);
    if (!heap || !heap_order_shipped(call)) return std::nullopt;
    Value v = arg(call, 1);
    normalise(v);
    size_t k = heap->items().size();
    std::vector<ValueRef>& items = heap->items_mut();
    items.push_back(make_value(v));
    while (k > 0) {
        const size_t p = (k - 1) / 2;
        if (!heap_before(call.scope, v, *items[p])) break;
        forms::note_element_write(*heap, *items[k]);
        *items[k] = Value(*items[p]);
        k = p;
    }
    forms::note_element_write(*heap, *items[k]);
    *items[k] = std::move(v);
    return Value::integer(0);
}

std::optional<Value> heappop(const NativeCall& call) {
    Value* heap = named_list(call);
    if (!heap || !heap_order_shipped(call)) return std::nullopt;
    size_t n = heap->items().size();
    if (n == 0) return Value();
    std::vector<ValueRef>& items = heap->items_mut();
    Value top = *items[0];
    normalise(top);
    --n;
    Value last = *items[n];
    normalise(last);
    items.pop_back();
    size_t k = 0;
    while (true) {
        size_t c = 2 * k + 1;
        if (c >= n) break;
        if (c + 1 < n && heap_before(call.scope, *items[c + 1], *items[c])) ++c;
        if (!heap_before(call.scope, *items[c], last)) break;
        forms::note_element_write(*heap, *items[k]);
        *items[k] = Value(*items[c]);
        k = c;
    }
    if (n > 0) {
        forms::note_element_write(*heap, *items[k]);
        *items[k] = std::move(last);
    }
    return top;
}

// unique: the first of each run of elements whose Base64 texts (the
// built-in's, as the body names its variables by them) are equal.
std::optional<Value> unique(const NativeCall& call) {
    std::optional<std::vector<Value>> elements = elements_of(arg(call, 0));
    if (!elements) return forms::list_of({});
    Scope scope = call.scope;
    static const std::shared_ptr<const CompiledCall> encode = compile_call("$_base64encode$(_x)");
    std::vector<std::string> keys;
    keys.reserve(elements->size());
    for (const Value& e : *elements) {
        scope.bind("_x", make_value(e));
        keys.push_back(text_form(call_compiled(*encode, scope)));
    }
    std::unordered_set<std::string> seen;
    std::vector<Value> out;
    for (size_t i = 0; i < elements->size(); ++i) {
        if (seen.insert(keys[i]).second) out.push_back((*elements)[i]);
    }
    return forms::list_of(std::move(out));
}

std::optional<Value> reverse(const NativeCall& call) {
    const Value& l = arg(call, 0);
    std::vector<Value> out;
    if (std::optional<std::vector<Value>> elements = elements_of(l)) {
        out.assign(std::make_move_iterator(elements->rbegin()), std::make_move_iterator(elements->rend()));
    }
    return forms::list_of(std::move(out));
}

std::optional<Value> lists_order(const NativeCall& call) {
    const Value* l = call.arg(0);
    const Value* user = call.arg(1);
    const Value* ranks = call.arg(2);
    const Value* keys = call.arg(3);
    const Value* texts = call.arg(4);
    // Only sort's use: the list and its ranks, keys and texts as sort
    // makes them.
    if (!l || !user || !ranks || !keys || !texts || l->type != Type::List || user->type != Type::Integer ||
        ranks->type != Type::List || keys->type != Type::List || texts->type != Type::List) {
        return std::nullopt;
    }
    const size_t n = l->items().size();
    if (ranks->items().size() != n || keys->items().size() != n || texts->items().size() != n) return std::nullopt;
    std::vector<SortKey> k(n);
    for (size_t i = 0; i < n; ++i) {
        const Value& r = *ranks->items()[i];
        const Value& key = *keys->items()[i];
        const Value& t = *texts->items()[i];
        if (r.type != Type::Integer || r.int_value() < 0 || r.int_value() > 3 || t.type != Type::String) {
            return std::nullopt;
        }
        k[i].rank = static_cast<int>(r.int_value());
        if (k[i].rank == 0 && (!is_number(key) || float_form(key) != float_form(key))) return std::nullopt;
        if (k[i].rank >= 2 && key.type != Type::Integer) return std::nullopt;
        k[i].number = k[i].rank == 0 ? float_form(key) : 0;
        k[i].text = t.text();
    }
    // The keys of texts must be their seven-byte prefixes for the texts'
    // order to stand for theirs.
    for (size_t i = 0; i < n; ++i) {
        if (k[i].rank < 2) continue;
        if (keys->items()[i]->int_value() != forms::seven_byte_prefix(k[i].text)) return std::nullopt;
    }
    bool texts_compared = false;
    for (size_t i = 0; i < n; ++i) texts_compared = texts_compared || k[i].rank >= 2;
    if (texts_compared && (!forms::byte_table(call.scope, "_lists_chars") ||
                           !forms::shipped_function(call.scope, "lists", "_lists_cmp"))) {
        return std::nullopt;
    }
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&k](size_t a, size_t b) { return sorts_before(k[a], k[b]); });
    std::vector<Value> positions;
    positions.reserve(n);
    for (size_t p : order) positions.push_back(Value::integer(static_cast<int64_t>(p)));
    return forms::list_of(std::move(positions));
}

std::optional<Value> slice(const NativeCall& call) {
    const Value& l = arg(call, 0);
    const int64_t n = forms::size_of(l);
    int64_t b = integer_form(arg(call, 1));
    if (b < 0) b += n;
    b = std::clamp<int64_t>(b, 0, n);
    const int64_t e = std::min(b + integer_form(arg(call, 2)), n);
    std::vector<Value> out;
    for (int64_t i = b; i < e; ++i) {
        if (l.type == Type::List) out.push_back(*l.items()[static_cast<size_t>(i)]);
        else out.push_back(Value::string(std::string(1, l.text()[static_cast<size_t>(i)])));
    }
    return forms::list_of(std::move(out));
}

// The elements `each` walks: a list's, or a string's characters.
std::optional<std::vector<Value>> elements_of(const Value& v) {
    std::vector<Value> out;
    if (v.type == Type::List) {
        out.reserve(v.items().size());
        for (const ValueRef& e : v.items()) out.push_back(*e);
    } else if (v.type == Type::String) {
        for (char c : v.text()) out.push_back(Value::string(std::string(1, c)));
    } else {
        return std::nullopt;
    }
    return out;
}

std::optional<Value> contains(const NativeCall& call) {
    const Value& v = arg(call, 1);
    const bool vnum = is_number(v);
    std::optional<std::vector<Value>> elements = elements_of(arg(call, 0));
    if (!elements) return std::nullopt;
    for (const Value& e : *elements) {
        const bool found = is_number(e) == vnum ? values_equal(e, v) : text_form(e) == text_form(v);
        if (found) return Value::integer(1);
    }
    return Value::integer(0);
}

std::optional<Value> sum(const NativeCall& call) {
    std::optional<std::vector<Value>> elements = elements_of(arg(call, 0));
    if (!elements) return std::nullopt;
    Value t = Value::integer(0);
    for (const Value& e : *elements) t = apply_operator(t, e, "+");
    return t;
}

constexpr LibraryForm kForms[] = {
    {"lists", "_lists_cmp", 0x1995a962b2baf679ull, lists_cmp},
    {"lists", "_lists_order", 0xa3c357490d80d6baull, lists_order},
    {"lists", "sort", 0xe7a9a847d58b844bull, sort},
    {"lists", "sortby", 0x6dbd40449706956bull, sortby},
    {"lists", "slice", 0x65d3e4e347570cdeull, slice},
    {"lists", "contains", 0x3aed81ada0636f24ull, contains},
    {"lists", "sum", 0xefa5a94a5941a773ull, sum},
    {"lists", "map", 0xe5e8e01ccf1347b4ull, map},
    {"lists", "filter", 0xb71219c4b51dcdb9ull, filter},
    {"lists", "reverse", 0x1aa28643031f812full, reverse},
    {"lists", "unique", 0x288395f863ab266dull, unique},
    {"lists", "insert", 0xd0c82ed42e609726ull, insert},
    {"lists", "heappush", 0x9007571718371c32ull, heappush},
    {"lists", "heappop", 0xeb0928b36fee5322ull, heappop},
    {"lists", "bsearch", 0x823be4adca77a968ull, bsearch},
};

}  // namespace

std::span<const LibraryForm> lists_forms() { return kForms; }

}  // namespace drav
