// Native forms of stdlib/maps.DRAV, on the module's own representation:
// a map is the list "map", count, buckets; each bucket a list of key texts
// and values one after the other. The search of a key (_maps_find) and
// the gathering of the entries (_maps_entries), which work in their
// caller's names, are done inline where the bodies call them.
// The forms read and change exactly the elements the bodies read and
// change, in place, so a map is the same list whichever runs. A map whose
// lists do not hold what mapset makes (a bucket that is not a list of
// strings and values, a count that is not an integer, no buckets) is left
// to the body, which reports what it finds.
#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "interp/arithmetic.h"
#include "interp/interp.h"
#include "interp/library_form_support.h"
#include "interp/library_forms.h"

namespace drav {

namespace {

bool is_int(const Value& v) { return v.type == Type::Integer; }

// The highest byte of a text (0 for none): how far `where` on the byte
// table reads for it.
unsigned char highest_byte(std::string_view k) {
    unsigned char h = 0;
    for (char c : k) h = std::max(h, static_cast<unsigned char>(c));
    return h;
}

// _maps_hash: the bucket of `k` among `b`, by the operators' integer rules.
int64_t bucket_of(std::string_view k, int64_t b) {
    constexpr int64_t p = 2147483647;
    int64_t h = 0;
    for (char c : k) {
        h = integer_arithmetic(Op::Add, h, static_cast<unsigned char>(c) + 1);
        h = integer_arithmetic(Op::Mul, h, 1000003);
    }
    h = integer_arithmetic(Op::Sub, h, integer_arithmetic(Op::Mul, integer_arithmetic(Op::Div, h, p), p));
    if (h < 0) h += p;
    return integer_arithmetic(Op::Sub, h, integer_arithmetic(Op::Mul, integer_arithmetic(Op::Div, h, b), b));
}

// Whether a bucket is as the bodies read it: a list of an even number of
// elements, every key a string.
bool bucket_readable(const Value& bucket) {
    if (bucket.type != Type::List || bucket.items().size() % 2 != 0) return false;
    const std::vector<ValueRef>& e = bucket.items();
    for (size_t i = 0; i < e.size(); i += 2) {
        if (e[i]->type != Type::String) return false;
    }
    return true;
}

// The parts of a map, checked as far as a call reads them.
struct MapParts {
    Value* count = nullptr;
    Value* buckets = nullptr;

    size_t size() const { return buckets->items().size(); }
};

std::optional<MapParts> parts_of(const Value* m) {
    if (!m || m->type != Type::List || m->items().size() < 3) return std::nullopt;
    MapParts p{m->items()[1].get(), m->items()[2].get()};
    if (p.buckets->type != Type::List || p.buckets->items().empty()) return std::nullopt;
    return p;
}

// Where _maps_find finds a key: its bucket, and its place there or -1.
struct Found {
    Value* bucket = nullptr;
    int64_t at = -1;
};

// Where the search of a key goes: its bucket among the map's. In a large
// map the Values from the list of buckets down to a bucket's keys lie far
// apart in memory, each found through the one before, so the search
// starts to fetch them one link at a time (`warm`) while the checks that
// the form applies run; reading them changes nothing.
class Search {
public:
    Search(const MapParts& p, std::string_view k) : k_(k) {
        const int64_t b = bucket_of(k, static_cast<int64_t>(p.size()));
        if (b < 0 || static_cast<size_t>(b) >= p.size()) return;
        bucket_ = p.buckets->items()[static_cast<size_t>(b)].get();
        __builtin_prefetch(bucket_);
    }
    // Fetches the next link: the bucket's list, its elements, its first key.
    void warm() {
        if (!bucket_) return;
        const std::vector<ValueRef>& e = bucket_->items();
        switch (links_++) {
            case 0: __builtin_prefetch(&e); break;
            case 1:
                if (!e.empty()) __builtin_prefetch(e.data());
                break;
            case 2:
                if (!e.empty()) __builtin_prefetch(e.front().get());
                break;
            default: break;
        }
    }

    // The body reads the keys of the bucket up to the one it finds, so the
    // bucket is checked as far as that (bucket_readable, in one pass).
    std::optional<Found> find() const {
        if (!bucket_ || bucket_->type != Type::List) return std::nullopt;
        Found f{bucket_};
        const std::vector<ValueRef>& e = bucket_->items();
        if (e.size() % 2 != 0) return std::nullopt;
        for (size_t i = 0; i < e.size(); i += 2) {
            const Value& key = *e[i];
            if (key.type != Type::String) return std::nullopt;
            if (key.text() == k_) {
                f.at = static_cast<int64_t>(i);
                break;
            }
        }
        return f;
    }

private:
    std::string_view k_;
    Value* bucket_ = nullptr;
    int links_ = 0;
};

// The text of a key as the bodies search with it: the key's own for a
// string, else made in `made`.
std::string_view key_text(const Value& key, std::string& made) {
    if (key.type == Type::String) return key.text();
    made = text_form(key);
    return made;
}

// Whether what the bodies search with is as shipped: _maps_find and
// _maps_hash, and the byte table as far as the key's bytes need it. The
// search fetches its bucket meanwhile.
bool search_shipped(const NativeCall& call, std::string_view k, Search& search) {
    static const forms::ShippedHelper find_helper("maps", "_maps_find");
    static const forms::ShippedHelper hash_helper("maps", "_maps_hash");
    static const forms::ByteTableHelper chars("_maps_chars");
    if (!find_helper.visible_in(call.scope)) return false;
    search.warm();
    if (!hash_helper.visible_in(call.scope)) return false;
    search.warm();
    if (!k.empty() && !chars.visible_upto(call.scope, highest_byte(k))) return false;
    search.warm();
    return true;
}

// A key's search, when the checks hold (`checked`: the caller has found
// them so, the table whole, since the last script code ran).
std::optional<Found> find(const NativeCall& call, const MapParts& p, std::string_view k, bool checked = false) {
    Search search(p, k);
    if (!checked && !search_shipped(call, k, search)) return std::nullopt;
    return search.find();
}

// A Value stored as the body stores it: normalised, as the argument was
// when the body's first statement ran.
Value stored(const Value& v) {
    Value copy = v;
    normalise(copy);
    return copy;
}

Value empty_list() {
    Value l;
    l.type = Type::List;
    return l;
}

Value new_map() {
    // Every map's first element shares one text.
    static const Value tag = Value::string("map");
    Value buckets = empty_list();
    for (int i = 0; i < 4; ++i) buckets.items_mut().push_back(make_value(empty_list()));
    Value m = empty_list();
    std::vector<ValueRef>& items = m.items_mut();
    items.reserve(3);
    items.push_back(make_value(tag));
    items.push_back(make_value(Value::integer(0)));
    items.push_back(make_value(std::move(buckets)));
    return m;
}

std::optional<Value> mapnew(const NativeCall&) { return new_map(); }

// mapset's doubling of the buckets: every entry, bucket by bucket, to its
// bucket among twice as many, the new entry last in its old bucket. The
// plan reads the whole map first (each key's new bucket, each new
// bucket's size), so a map the body's walk would not read as it expects
// is left to the body before anything changes.
struct Doubling {
    int64_t buckets = 0;
    std::vector<uint32_t> to;     // the new bucket of each entry, in order
    std::vector<uint32_t> sizes;  // the elements of each new bucket
    // Whether the old buckets can become the new ones: see split_buckets.
    bool in_place = false;
};

// Whether nothing but its list reaches a heap Value, nor its elements
// but through it.
bool held_once(const Value& v) { return v.handles() == 1 && !v.items_shared() && v.is_plain(); }

// A walk over all buckets in order fetches the buckets ahead of it a link
// further the nearer they are (the bucket's Value, its list, its elements,
// and with `keys` its keys' Values and their texts), so that each is at
// hand when its turn comes instead of each link waiting for the one before.
void fetch_ahead(const std::vector<ValueRef>& buckets, size_t i, bool keys) {
    const size_t n = buckets.size();
    if (i + 20 < n) __builtin_prefetch(buckets[i + 20].get());
    if (i + 14 < n) __builtin_prefetch(&buckets[i + 14]->items());
    if (i + 8 < n && !buckets[i + 8]->items().empty()) __builtin_prefetch(buckets[i + 8]->items().data());
    if (!keys) return;
    if (i + 4 < n) {
        for (const ValueRef& v : buckets[i + 4]->items()) __builtin_prefetch(v.get());
    }
    if (i + 2 < n) {
        const std::vector<ValueRef>& e = buckets[i + 2]->items();
        for (size_t j = 0; j < e.size(); j += 2) __builtin_prefetch(&e[j]->text());
    }
}

std::optional<Doubling> plan_doubling(const MapParts& p, const Value* target, std::string_view k) {
    Doubling d;
    const size_t n = p.size();
    d.buckets = integer_arithmetic(Op::Mul, static_cast<int64_t>(n), 2);
    d.sizes.assign(static_cast<size_t>(d.buckets), 0);
    d.in_place = !p.buckets->items_shared() && p.buckets->is_plain();
    for (size_t i = 0; i < n; ++i) {
        fetch_ahead(p.buckets->items(), i, true);
        const Value& b = *p.buckets->items()[i];
        if (!bucket_readable(b)) return std::nullopt;
        d.in_place = d.in_place && held_once(b);
        const std::vector<ValueRef>& e = b.items();
        const size_t count = e.size() / 2 + (&b == target);
        for (size_t j = 0; j < count; ++j) {
            const bool added = 2 * j == e.size();
            const uint32_t to = static_cast<uint32_t>(bucket_of(added ? k : e[2 * j]->text(), d.buckets));
            d.in_place = d.in_place && (to == i || to == i + n) &&
                         (added || (e[2 * j]->handles() == 1 && e[2 * j + 1]->handles() == 1));
            d.to.push_back(to);
            d.sizes[to] += 2;
        }
    }
    return d;
}

// An empty bucket with room for `size` elements.
ValueRef new_bucket(uint32_t size) {
    Value bucket = empty_list();
    if (size > 0) bucket.items_mut().reserve(size);
    return make_value(std::move(bucket));
}

// The body copies every entry into its new bucket, a fresh list. Where
// nothing but the old buckets reaches the entries (the list of buckets,
// each bucket and each entry held by one handle), the old buckets go away
// with the doubling and no one can tell the copies from the Values
// themselves. Then, as a key's new bucket is its old one or that plus
// the old number of buckets, each bucket keeps in order the entries that
// stay, and hands the others in order to its new partner.
void split_buckets(const MapParts& p, const Doubling& d) {
    std::vector<ValueRef>& nb = p.buckets->items_mut();
    const size_t n = nb.size();
    nb.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        nb.push_back(new_bucket(d.sizes[n + i]));
    }
    size_t at = 0;
    for (size_t i = 0; i < n; ++i) {
        fetch_ahead(nb, i, false);
        std::vector<ValueRef>& e = nb[i]->items_mut();
        std::vector<ValueRef>& partner = nb[n + i]->items_mut();
        size_t kept = 0;
        for (size_t j = 0; j < e.size(); j += 2) {
            if (d.to[at++] == i) {
                if (kept != j) {
                    e[kept] = std::move(e[j]);
                    e[kept + 1] = std::move(e[j + 1]);
                }
                kept += 2;
            } else {
                partner.push_back(std::move(e[j]));
                partner.push_back(std::move(e[j + 1]));
            }
        }
        e.resize(kept);
    }
}

void double_buckets(const MapParts& p, const Doubling& d) {
    if (d.in_place) return split_buckets(p, d);
    Value fresh = empty_list();
    std::vector<ValueRef>& nb = fresh.items_mut();
    nb.reserve(static_cast<size_t>(d.buckets));
    for (uint32_t size : d.sizes) {
        nb.push_back(new_bucket(size));
    }
    size_t at = 0;
    for (const ValueRef& b : p.buckets->items()) {
        const std::vector<ValueRef>& e = b->items();
        for (size_t j = 0; j < e.size(); j += 2) {
            std::vector<ValueRef>& to = nb[d.to[at++]]->items_mut();
            to.push_back(make_value(*e[j]));
            to.push_back(make_value(*e[j + 1]));
        }
    }
    *p.buckets = std::move(fresh);
}

std::optional<Value> mapset_checked(const NativeCall& call, bool checked) {
    const Value* key = call.arg(1);
    const Value* value = call.arg(2);
    std::optional<MapParts> parts = parts_of(call.arg(0));
    if (!parts || !key || !value || !is_int(*parts->count)) return std::nullopt;
    const MapParts& p = *parts;
    std::string made;
    const std::string_view k = key_text(*key, made);
    std::optional<Found> found = find(call, p, k, checked);
    if (!found) return std::nullopt;
    if (found->at != -1) {
        Value& at = *found->bucket->items()[static_cast<size_t>(found->at) + 1];
        forms::note_element_write(*found->bucket, at);
        at = stored(*value);
        return Value::integer(0);
    }
    const int64_t count = integer_arithmetic(Op::Add, p.count->int_value(), 1);
    std::optional<Doubling> doubling;
    if (count > static_cast<int64_t>(p.size()) * 2) {
        if (!checked && !forms::byte_table(call.scope, "_maps_chars")) return std::nullopt;
        doubling = plan_doubling(p, found->bucket, k);
        if (!doubling) return std::nullopt;
    }
    // The key, the text `$str$(arg1)` gives: a plain string is that text
    // already, and a copy shares it.
    Value key_value = key->type == Type::String && key->is_plain() ? *key : Value::string(std::string(k));
    std::vector<ValueRef>& e = found->bucket->items_mut();
    // Most buckets hold one or two entries.
    if (e.capacity() == 0) e.reserve(4);
    e.push_back(make_value(std::move(key_value)));
    e.push_back(make_value(stored(*value)));
    *p.count = Value::integer(count);
    if (doubling) double_buckets(p, *doubling);
    return Value::integer(0);
}

std::optional<Value> mapset(const NativeCall& call) { return mapset_checked(call, false); }

std::optional<Value> maphas(const NativeCall& call) {
    const Value* key = call.arg(1);
    std::optional<MapParts> parts = parts_of(call.arg(0));
    if (!parts || !key) return std::nullopt;
    std::string made;
    std::optional<Found> found = find(call, *parts, key_text(*key, made));
    if (!found) return std::nullopt;
    return Value::integer(found->at != -1);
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
    std::optional<MapParts> parts = parts_of(named(0));
    if (!parts || !key) return std::nullopt;
    std::string made;
    std::optional<Found> found = find(call, *parts, key_text(*key, made));
    if (!found) return std::nullopt;
    if (found->at != -1) return stored(*found->bucket->items()[static_cast<size_t>(found->at) + 1]);
    if (const Value* fallback = named(2)) return stored(*fallback);
    return Value();
}

std::optional<Value> mapdel(const NativeCall& call) {
    const Value* key = call.arg(1);
    std::optional<MapParts> parts = parts_of(call.arg(0));
    if (!parts || !key || !is_int(*parts->count)) return std::nullopt;
    std::string made;
    std::optional<Found> found = find(call, *parts, key_text(*key, made));
    if (!found) return std::nullopt;
    if (found->at != -1) {
        std::vector<ValueRef>& e = found->bucket->items_mut();
        e.erase(e.begin() + found->at, e.begin() + found->at + 2);
        *parts->count = Value::integer(integer_arithmetic(Op::Sub, parts->count->int_value(), 1));
    }
    return Value::integer(0);
}

// _maps_sort's order of positions of texts: stable, by bytes.
std::vector<size_t> byte_order(const std::vector<const Value*>& texts) {
    std::vector<size_t> order(texts.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&texts](size_t a, size_t b) { return texts[a]->text() < texts[b]->text(); });
    return order;
}

// What _maps_sort and its own form rely on: keys ordered by bytes.
bool sorts_by_bytes(const Scope& scope) {
    return forms::shipped_function(scope, "maps", "_maps_before") && forms::byte_table(scope, "_maps_chars");
}

bool sorts_as_shipped(const Scope& scope) {
    return forms::shipped_function(scope, "maps", "_maps_sort") && sorts_by_bytes(scope);
}

// mapkeys and mapvalues: the keys (part 0) or the values (part 1) of the
// entries, bucket by bucket, in the byte order of their keys.
std::optional<Value> in_key_order(const NativeCall& call, size_t part) {
    std::optional<MapParts> parts = parts_of(call.arg(0));
    if (!parts || !forms::shipped_function(call.scope, "maps", "_maps_entries") || !sorts_as_shipped(call.scope)) {
        return std::nullopt;
    }
    std::vector<const Value*> keys;
    std::vector<const Value*> vals;
    for (const ValueRef& b : parts->buckets->items()) {
        if (!bucket_readable(*b)) return std::nullopt;
        const std::vector<ValueRef>& e = b->items();
        for (size_t j = 0; j < e.size(); j += 2) {
            keys.push_back(e[j].get());
            vals.push_back(e[j + 1].get());
        }
    }
    const std::vector<const Value*>& from = part == 0 ? keys : vals;
    std::vector<Value> out;
    out.reserve(from.size());
    for (size_t i : byte_order(keys)) out.push_back(*from[i]);
    return forms::list_of(std::move(out));
}

std::optional<Value> mapkeys(const NativeCall& call) { return in_key_order(call, 0); }
std::optional<Value> mapvalues(const NativeCall& call) { return in_key_order(call, 1); }

std::optional<Value> mapsize(const NativeCall& call) {
    const Value* m = call.arg(0);
    if (!m || m->type != Type::List || m->items().size() < 2 || !is_int(*m->items()[1])) return std::nullopt;
    return Value::integer(m->items()[1]->int_value());
}

std::optional<Value> maps_hash(const NativeCall& call) {
    const Value* k = call.arg(0);
    const Value* b = call.arg(1);
    if (!k || !b || k->type != Type::String || !is_int(*b)) return std::nullopt;
    const std::string& t = k->text();
    if (!t.empty() && !forms::byte_table_upto(call.scope, "_maps_chars", highest_byte(t))) return std::nullopt;
    return Value::integer(bucket_of(t, b->int_value()));
}

std::optional<Value> maps_before(const NativeCall& call) {
    const Value* a = call.arg(0);
    const Value* b = call.arg(1);
    if (!a || !b || a->type != Type::String || b->type != Type::String) return std::nullopt;
    const std::string& x = a->text();
    const std::string& y = b->text();
    const auto [ix, iy] = std::mismatch(x.begin(), x.end(), y.begin(), y.end());
    if (ix == x.end() || iy == y.end()) return Value::integer(x.size() < y.size());
    const unsigned char p = static_cast<unsigned char>(*ix);
    const unsigned char q = static_cast<unsigned char>(*iy);
    if (!forms::byte_table_upto(call.scope, "_maps_chars", std::max(p, q))) return std::nullopt;
    return Value::integer(p < q);
}

std::optional<Value> maps_sort(const NativeCall& call) {
    const Value* l = call.arg(0);
    if (!l || l->type != Type::List || !sorts_by_bytes(call.scope)) return std::nullopt;
    std::vector<const Value*> texts;
    for (const ValueRef& e : l->items()) {
        if (e->type != Type::String) return std::nullopt;
        texts.push_back(e.get());
    }
    std::vector<Value> out;
    for (size_t i : byte_order(texts)) out.push_back(Value::integer(static_cast<int64_t>(i)));
    return forms::list_of(std::move(out));
}

// _maps_find and _maps_entries work in the names of the function that
// calls them, whose form does their work itself; their own forms decline,
// so a call of either runs its text. They are registered so that the
// forms can tell the helpers a body would call are the shipped ones.
std::optional<Value> in_callers_names(const NativeCall&) { return std::nullopt; }

constexpr LibraryForm kForms[] = {
    {"maps", "_maps_hash", 0xf0a9974387793800ull, maps_hash},
    {"maps", "_maps_find", 0xfed9d1d9401cc739ull, in_callers_names},
    {"maps", "_maps_before", 0xfbe9ef92e2e2321eull, maps_before},
    {"maps", "_maps_sort", 0x68f91b28574a3f77ull, maps_sort},
    {"maps", "_maps_entries", 0xf4ac58c18664155cull, in_callers_names},
    {"maps", "mapnew", 0x520d77540f66a56bull, mapnew},
    {"maps", "mapset", 0xb560dc3c613b6377ull, mapset},
    {"maps", "mapget", 0x9e697cf7d891edc3ull, mapget, true},
    {"maps", "maphas", 0xab2182c556dfb701ull, maphas},
    {"maps", "mapsize", 0x43b665facaaffc31ull, mapsize},
    {"maps", "mapdel", 0x4f200477b4997fa1ull, mapdel},
    {"maps", "mapkeys", 0x3823b97f304ff5d8ull, mapkeys},
    {"maps", "mapvalues", 0x177bb8dbf4a8cf58ull, mapvalues},
};

}  // namespace

Value forms::map_new() { return new_map(); }

std::optional<Value> forms::map_set(const NativeCall& call, bool checked) {
    return mapset_checked(call, checked);
}

std::span<const LibraryForm> maps_forms() { return kForms; }

}  // namespace drav
