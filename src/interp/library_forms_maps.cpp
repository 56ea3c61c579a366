// Native forms of stdlib/maps.DRAV, on the module's own representation:
// a map is the list "map", keys, values, prefixes, left, right,
// priorities, free nodes, root, generator state; the nodes form a treap.
// The search (_maps_seek) and the linking of a node (_maps_link) are done
// inline, where the bodies call those helpers.
// The forms walk and change exactly the elements the bodies walk and
// change, in place, so a map is the same list whichever runs. A map whose
// lists do not hold what mapset makes along the way a call goes (a node
// out of range, a prefix that is not its key's, lists of unequal length)
// is left to the body, which reports what it finds.
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "interp/arithmetic.h"
#include "interp/interp.h"
#include "interp/library_form_support.h"
#include "interp/library_forms.h"

namespace drav {

namespace {

using forms::is_number;

// The parts of a map, checked as far as a call reads them.
struct MapParts {
    const Value* map = nullptr;
    Value* keys = nullptr;
    Value* vals = nullptr;
    Value* pre = nullptr;
    Value* left = nullptr;
    Value* right = nullptr;
    Value* prio = nullptr;
    Value* free = nullptr;
    Value* root = nullptr;

    size_t nodes() const { return keys->items().size(); }
    int64_t at(const Value* list, int64_t n) const { return list->items()[static_cast<size_t>(n)]->int_value(); }
    void set(Value* list, int64_t n, int64_t v) const { *list->items()[static_cast<size_t>(n)] = Value::integer(v); }
};

bool is_int(const Value& v) { return v.type == Type::Integer; }

std::optional<MapParts> parts_of(const Value* m, size_t least) {
    if (!m || m->type != Type::List || m->items().size() < least) return std::nullopt;
    MapParts p;
    p.map = m;
    Value** lists[] = {&p.keys, &p.vals, &p.pre, &p.left, &p.right, &p.prio, &p.free};
    for (size_t i = 0; i < 7; ++i) {
        *lists[i] = m->items()[i + 1].get();
        if ((*lists[i])->type != Type::List) return std::nullopt;
    }
    p.root = m->items()[8].get();
    if (!is_int(*p.root)) return std::nullopt;
    const size_t n = p.nodes();
    for (const Value* l : {p.vals, p.pre, p.left, p.right, p.prio}) {
        if (l->items().size() != n) return std::nullopt;
    }
    return p;
}

// The search of the bodies: the node holding `k`, or -1, with the nodes
// passed on the way and the side taken at each (-1 left, 1 right). Like
// the bodies it goes by the nodes' prefixes and compares the bytes after
// the seventh only where the prefixes are equal; it gives nothing where
// the body would read past a list or a key, or a value not an integer.
struct Search {
    int64_t node = -1;
    std::vector<int64_t> path;
    std::vector<int> dirs;
};

// What the bodies read of the byte table _maps_chars: `where` on it gives
// the position of a byte, which needs the elements up to that byte only,
// so the table is checked as far as the highest byte read so far.
struct ByteTable {
    const Scope* scope = nullptr;  // null: found whole by the caller
    int checked_upto = -1;

    bool reads(unsigned char byte) {
        if (!scope || byte <= checked_upto) return true;
        if (!forms::byte_table_upto(*scope, "_maps_chars", byte)) return false;
        checked_upto = byte;
        return true;
    }
};

// The result is kept in one buffer, reused by the next search (no form
// searches while it still uses the last one's), so that a search makes
// no allocation once the buffer has grown to the map's depth.
Search* search(const MapParts& p, const std::string& k, ByteTable& table) {
    static Search s;
    s.node = -1;
    s.path.clear();
    s.dirs.clear();
    const int64_t kp = forms::seven_byte_prefix(k);
    const int64_t nodes = static_cast<int64_t>(p.nodes());
    const ValueRef* prefixes = p.pre->items().data();
    const ValueRef* lefts = p.left->items().data();
    const ValueRef* rights = p.right->items().data();
    for (int64_t n = p.root->int_value(); n != -1;) {
        if (n < 0 || n >= nodes) return nullptr;
        // Both links are read while the prefix is compared: one of them
        // is the next step.
        __builtin_prefetch(lefts[n].get());
        __builtin_prefetch(rights[n].get());
        const Value& pre = *prefixes[n];
        if (!is_int(pre)) return nullptr;
        int c = (kp > pre.int_value()) - (kp < pre.int_value());
        if (c == 0) {
            const Value& y = *p.keys->items()[static_cast<size_t>(n)];
            if (y.type != Type::String) return nullptr;
            const std::string& t = y.text();
            if (t != k) {
                for (size_t i = 7; c == 0; ++i) {
                    if (i == k.size()) c = -1;
                    else if (i == t.size()) c = 1;
                    else if (i > k.size() || i > t.size()) return nullptr;
                    else if (k[i] != t[i]) {
                        const unsigned char a = static_cast<unsigned char>(k[i]);
                        const unsigned char b = static_cast<unsigned char>(t[i]);
                        if (!table.reads(a) || !table.reads(b)) return nullptr;
                        c = a < b ? -1 : 1;
                    }
                }
            }
        }
        if (c == 0) {
            s.node = n;
            return &s;
        }
        const Value& next = *(c < 0 ? lefts : rights)[n];
        if (!is_int(next)) return nullptr;
        s.path.push_back(n);
        s.dirs.push_back(c);
        n = next.int_value();
    }
    return &s;
}

// The key as the bodies read it, when what they search with is as
// shipped: the search _maps_seek, for a function that links nodes
// _maps_link, and the table of bytes as far as the key's first seven
// bytes (its prefix) need it; `table` then checks the rest as the search
// reads it. `checked` when the caller has found all of them so since the
// last script code ran.
std::optional<std::string> key_text(const NativeCall& call, const Value& key, bool links, ByteTable& table,
                                    bool checked = false) {
    std::string k = text_form(key);
    if (checked) return k;
    if (!forms::shipped_function(call.scope, "maps", "_maps_seek")) return std::nullopt;
    if (links && !forms::shipped_function(call.scope, "maps", "_maps_link")) return std::nullopt;
    table.scope = &call.scope;
    unsigned char highest = 0;
    for (size_t i = 0; i < k.size() && i < 7; ++i) highest = std::max(highest, static_cast<unsigned char>(k[i]));
    if (!k.empty() && !table.reads(highest)) return std::nullopt;
    return k;
}

// A Value stored as the body stores it: normalised, as the argument was
// when the body's first statement ran.
Value stored(const Value& v) {
    Value copy = v;
    normalise(copy);
    return copy;
}

Value new_map() {
    // Every map's first element shares one text.
    static const Value tag = Value::string("map");
    Value m;
    m.type = Type::List;
    std::vector<ValueRef>& items = m.items_mut();
    items.reserve(10);
    items.push_back(make_value(tag));
    Value empty;
    empty.type = Type::List;
    for (int i = 0; i < 7; ++i) items.push_back(make_value(empty));
    items.push_back(make_value(Value::integer(-1)));
    items.push_back(make_value(Value::integer(1)));
    return m;
}

std::optional<Value> mapnew(const NativeCall&) { return new_map(); }

std::optional<Value> mapset_checked(const NativeCall& call, bool checked) {
    const Value* m = call.arg(0);
    const Value* key = call.arg(1);
    const Value* value = call.arg(2);
    std::optional<MapParts> parts = parts_of(m, 10);
    if (!parts || !key || !value || !is_int(*m->items()[9])) return std::nullopt;
    const MapParts& p = *parts;
    ByteTable table;
    std::optional<std::string> k = key_text(call, *key, true, table, checked);
    if (!k) return std::nullopt;
    Search* found = search(p, *k, table);
    if (!found) return std::nullopt;
    if (found->node != -1) {
        *p.vals->items()[static_cast<size_t>(found->node)] = stored(*value);
        return Value::integer(0);
    }
    // Everything the insertion reads is checked before anything changes:
    // the free node, the priorities and links of the nodes passed.
    for (int64_t up : found->path) {
        for (const Value* l : {p.prio, p.left, p.right}) {
            if (!is_int(*l->items()[static_cast<size_t>(up)])) return std::nullopt;
        }
    }
    const std::vector<ValueRef>& free = p.free->items();
    if (!free.empty() && (!is_int(*free.back()) || free.back()->int_value() < 0 ||
                          static_cast<size_t>(free.back()->int_value()) >= p.nodes())) {
        return std::nullopt;
    }
    // The node's key, the text `$str$(arg1)` gives: a plain string is
    // that text already, and a copy shares it.
    Value key_value = key->type == Type::String && key->is_plain() ? *key : Value::string(*k);
    // The body's generator step on the integer state, by the operators'
    // integer rules.
    Value& state = *m->items()[9];
    const int64_t w = integer_arithmetic(Op::Mul, state.int_value(), 48271);
    const int64_t priority = integer_arithmetic(
        Op::Sub, w, integer_arithmetic(Op::Mul, integer_arithmetic(Op::Div, w, 2147483647), 2147483647));
    state = Value::integer(priority);
    int64_t n;
    if (!free.empty()) {
        n = free.back()->int_value();
        p.free->items_mut().pop_back();
        *p.keys->items()[static_cast<size_t>(n)] = key_value;
        *p.vals->items()[static_cast<size_t>(n)] = stored(*value);
        p.set(p.pre, n, forms::seven_byte_prefix(*k));
        p.set(p.left, n, -1);
        p.set(p.right, n, -1);
        p.set(p.prio, n, priority);
    } else {
        n = static_cast<int64_t>(p.nodes());
        // Most maps are small: room for a few nodes at once.
        if (n == 0) {
            for (Value* l : {p.keys, p.vals, p.pre, p.left, p.right, p.prio}) l->items_mut().reserve(8);
        }
        p.keys->items_mut().push_back(make_value(std::move(key_value)));
        p.vals->items_mut().push_back(make_value(stored(*value)));
        p.pre->items_mut().push_back(make_value(Value::integer(forms::seven_byte_prefix(*k))));
        p.left->items_mut().push_back(make_value(Value::integer(-1)));
        p.right->items_mut().push_back(make_value(Value::integer(-1)));
        p.prio->items_mut().push_back(make_value(Value::integer(priority)));
    }
    std::vector<int64_t>& path = found->path;
    std::vector<int>& dirs = found->dirs;
    // Hangs node n below the last node of the path, or makes it the root.
    auto link = [&]() {
        if (path.empty()) *p.root = Value::integer(n);
        else p.set(dirs.back() < 0 ? p.left : p.right, path.back(), n);
    };
    link();
    while (!path.empty()) {
        const int64_t up = path.back();
        if (!(p.at(p.prio, up) > priority)) break;
        if (dirs.back() < 0) {
            p.set(p.left, up, p.at(p.right, n));
            p.set(p.right, n, up);
        } else {
            p.set(p.right, up, p.at(p.left, n));
            p.set(p.left, n, up);
        }
        path.pop_back();
        dirs.pop_back();
        link();
    }
    return Value::integer(0);
}

std::optional<Value> mapset(const NativeCall& call) { return mapset_checked(call, false); }

std::optional<Value> maphas(const NativeCall& call) {
    const Value* key = call.arg(1);
    std::optional<MapParts> parts = parts_of(call.arg(0), 9);
    if (!parts || !key) return std::nullopt;
    ByteTable table;
    std::optional<std::string> k = key_text(call, *key, false, table);
    if (!k) return std::nullopt;
    Search* found = search(*parts, *k, table);
    if (!found) return std::nullopt;
    return Value::integer(found->node != -1);
}

// mapget's parameters, as the module names them.
constexpr const char* kMapgetNames[] = {"_mapget_map", "_mapget_key", "_mapget_default"};

std::optional<Value> mapget(const NativeCall& call) {
    const std::vector<std::string>& names = call.callee ? call.callee->param_names() : std::vector<std::string>();
    if (names.size() != 3 || names[0] != kMapgetNames[0] || names[1] != kMapgetNames[1] ||
        names[2] != kMapgetNames[2]) {
        return std::nullopt;
    }
    // Argument i, by position or else by its parameter name.
    auto named = [&call](size_t i) { return i < call.count ? call.values[i] : call.scope.get(kMapgetNames[i]); };
    const Value* key = named(1);
    std::optional<MapParts> parts = parts_of(named(0), 9);
    if (!parts || !key) return std::nullopt;
    ByteTable table;
    std::optional<std::string> k = key_text(call, *key, false, table);
    if (!k) return std::nullopt;
    Search* found = search(*parts, *k, table);
    if (!found) return std::nullopt;
    if (found->node != -1) return stored(*parts->vals->items()[static_cast<size_t>(found->node)]);
    if (const Value* fallback = named(2)) return stored(*fallback);
    return Value();
}

// mapdel: the node of the key is rotated down below the child of lower
// priority until it has one child at most, which then takes its place;
// the node's key and value are emptied and its number goes on the free
// list. The walk is made first on a record of the links it would set, so
// a map whose lists do not hold what it reads is left to the body before
// anything changes.
std::optional<Value> mapdel(const NativeCall& call) {
    const Value* key = call.arg(1);
    std::optional<MapParts> parts = parts_of(call.arg(0), 9);
    if (!parts || !key) return std::nullopt;
    const MapParts& p = *parts;
    ByteTable table;
    std::optional<std::string> k = key_text(call, *key, true, table);
    if (!k) return std::nullopt;
    Search* found = search(p, *k, table);
    if (!found) return std::nullopt;
    if (found->node == -1) return Value::integer(0);
    const int64_t nodes = static_cast<int64_t>(p.nodes());
    // The links as the walk has set them so far: (list, node) -> value.
    std::vector<std::tuple<Value*, int64_t, int64_t>> writes;
    std::optional<int64_t> root;  // set when the walk sets the root
    auto read = [&](Value* list, int64_t n) -> std::optional<int64_t> {
        for (auto it = writes.rbegin(); it != writes.rend(); ++it) {
            if (std::get<0>(*it) == list && std::get<1>(*it) == n) return std::get<2>(*it);
        }
        if (n < 0 || n >= nodes) return std::nullopt;
        const Value& v = *list->items()[static_cast<size_t>(n)];
        if (!is_int(v)) return std::nullopt;
        return v.int_value();
    };
    std::vector<int64_t> path = found->path;
    std::vector<int> dirs = found->dirs;
    auto relink = [&](int64_t t) {
        if (path.empty()) root = t;
        else writes.emplace_back(dirs.back() < 0 ? p.left : p.right, path.back(), t);
    };
    const int64_t n = found->node;
    std::optional<int64_t> lc;
    std::optional<int64_t> rc;
    for (int64_t steps = 0;; ++steps) {
        lc = read(p.left, n);
        rc = read(p.right, n);
        if (!lc || !rc || steps > nodes) return std::nullopt;
        if (*lc == -1 || *rc == -1) break;
        const std::optional<int64_t> pl = read(p.prio, *lc);
        const std::optional<int64_t> pr = read(p.prio, *rc);
        if (!pl || !pr) return std::nullopt;
        const bool left_up = *pl < *pr;
        const int64_t t = left_up ? *lc : *rc;
        const std::optional<int64_t> inner = read(left_up ? p.right : p.left, t);
        if (!inner) return std::nullopt;
        writes.emplace_back(left_up ? p.left : p.right, n, *inner);
        writes.emplace_back(left_up ? p.right : p.left, t, n);
        relink(t);
        path.push_back(t);
        dirs.push_back(left_up ? 1 : -1);
    }
    relink(*lc == -1 ? *rc : *lc);
    for (const auto& [list, node, value] : writes) p.set(list, node, value);
    if (root) *p.root = Value::integer(*root);
    *p.keys->items()[static_cast<size_t>(n)] = Value::string(std::string());
    *p.vals->items()[static_cast<size_t>(n)] = Value::integer(0);
    p.free->items_mut().push_back(make_value(Value::integer(n)));
    return Value::integer(0);
}

// mapkeys and mapvalues: the elements of the map's list `part` (1 keys,
// 2 values) in the order of the keys, by the bodies' walk with a stack.
std::optional<Value> in_key_order(const NativeCall& call, size_t part) {
    std::optional<MapParts> parts = parts_of(call.arg(0), 9);
    if (!parts) return std::nullopt;
    const MapParts& p = *parts;
    const Value* items = part == 1 ? p.keys : p.vals;
    const int64_t nodes = static_cast<int64_t>(p.nodes());
    auto link = [&](const Value* list, int64_t n) -> std::optional<int64_t> {
        if (n < 0 || n >= nodes) return std::nullopt;
        const Value& v = *list->items()[static_cast<size_t>(n)];
        if (!is_int(v)) return std::nullopt;
        return v.int_value();
    };
    std::vector<int64_t> stack;
    std::vector<Value> out;
    // A walk longer than the nodes allow goes round in circles: the body's
    // would not end either.
    size_t steps = 0;
    for (int64_t n = p.root->int_value(); n != -1 || !stack.empty();) {
        while (n != -1) {
            if (++steps > 2 * p.nodes() + 2) return std::nullopt;
            stack.push_back(n);
            std::optional<int64_t> next = link(p.left, n);
            if (!next) return std::nullopt;
            n = *next;
        }
        n = stack.back();
        stack.pop_back();
        out.push_back(*items->items()[static_cast<size_t>(n)]);
        std::optional<int64_t> next = link(p.right, n);
        if (!next) return std::nullopt;
        n = *next;
    }
    return forms::list_of(std::move(out));
}

std::optional<Value> mapkeys(const NativeCall& call) { return in_key_order(call, 1); }
std::optional<Value> mapvalues(const NativeCall& call) { return in_key_order(call, 2); }

std::optional<Value> mapsize(const NativeCall& call) {
    const Value* m = call.arg(0);
    if (!m || m->type != Type::List || m->items().size() < 8) return std::nullopt;
    return Value::integer(forms::size_of(*m->items()[1]) - forms::size_of(*m->items()[7]));
}

// _maps_seek and _maps_link work in the names of the function that calls
// them, whose form does their work itself; their own forms decline, so a
// call of either runs its text. They are registered so that the forms can
// tell the helpers a body would call are the shipped ones.
std::optional<Value> in_callers_names(const NativeCall&) { return std::nullopt; }

constexpr LibraryForm kForms[] = {
    {"maps", "_maps_seek", 0xbeec75455a2f5466ull, in_callers_names},
    {"maps", "_maps_link", 0x2b568fba2d52b511ull, in_callers_names},
    {"maps", "mapnew", 0xf7dbf7e794ae2431ull, mapnew},
    {"maps", "mapset", 0x33dd6af907ec578cull, mapset},
    {"maps", "mapget", 0xf6990037023d7b1aull, mapget, true},
    {"maps", "maphas", 0x53b221e0285e72e1ull, maphas},
    {"maps", "mapsize", 0x4bb46dfc05a1fb00ull, mapsize},
    {"maps", "mapdel", 0x363666fa5b9b6697ull, mapdel},
    {"maps", "mapkeys", 0xae46aeed20d56462ull, mapkeys},
    {"maps", "mapvalues", 0x9bebefa0859c8389ull, mapvalues},
};

}  // namespace

Value forms::map_new() { return new_map(); }

std::optional<Value> forms::map_set(const NativeCall& call, bool checked) {
    return mapset_checked(call, checked);
}

std::span<const LibraryForm> maps_forms() { return kForms; }

}  // namespace drav
