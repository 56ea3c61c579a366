// Native forms of stdlib/random.DRAV: the generator's steps on the state
// kept as the one element of _random_state, through the operators.
#include <numeric>
#include <string>
#include <vector>

#include "interp/interp.h"
#include "interp/library_form_support.h"
#include "interp/library_forms.h"

namespace drav {

namespace {

using forms::arg;

using forms::holds;
using forms::op;

// `(a - ((a / b) * b))`, the bodies' remainder.
Value remainder(const Value& a, const Value& b) { return op(a, "-", op(op(a, "/", b), "*", b)); }

// The generator's next state from `x`: (x * 48271) mod 2147483647.
Value next_state(const Value& x) { return remainder(op(x, "*", 48271), Value::integer(2147483647)); }

// The Value holding the state, when the module's list is there; every
// caller writes the next state into it.
Value* state_of(const NativeCall& call) {
    const Value* list = call.scope.get("_random_state");
    if (!list || list->type != Type::List || list->items().empty()) return nullptr;
    Value* state = list->items()[0].get();
    forms::note_element_write(*list, *state);
    return state;
}

// Element p of a list or character p of a string, as `index` gives it;
// nothing when p is outside.
std::optional<Value> element(const Value& l, const Value& p) {
    const int64_t i = integer_form(p);
    if (i < 0 || i >= forms::size_of(l)) return std::nullopt;
    if (l.type == Type::List) return *l.items()[static_cast<size_t>(i)];
    if (l.type == Type::String) return Value::string(std::string(1, l.text()[static_cast<size_t>(i)]));
    return std::nullopt;
}

std::optional<Value> seed(const NativeCall& call) {
    Value s = convert_value(arg(call, 0), Type::Integer);
    s = remainder(s, Value::integer(2147483647));
    if (holds(op(s, "<", 0))) s = op(s, "+", 2147483647);
    if (holds(op(s, "==", 0))) s = Value::integer(1);
    Value* state = state_of(call);
    if (!state) return std::nullopt;
    *state = s;
    return Value::integer(0);
}

std::optional<Value> random(const NativeCall& call) {
    const Value n = convert_value(arg(call, 0), Type::Integer);
    if (!holds(op(n, ">", 0))) return Value::integer(0);
    Value* state = state_of(call);
    if (!state) return std::nullopt;
    const Value s = next_state(*state);
    *state = s;
    return remainder(s, n);
}

std::optional<Value> choice(const NativeCall& call) {
    const Value& l = arg(call, 0);
    const Value n = Value::integer(forms::size_of(l));
    Value* state = state_of(call);
    if (!state) return std::nullopt;
    const Value s = next_state(*state);
    std::optional<Value> picked = element(l, remainder(s, n));
    if (!picked) return std::nullopt;
    *state = s;
    normalise(*picked);
    return picked;
}

std::optional<Value> shuffle(const NativeCall& call) {
    const Value& l = arg(call, 0);
    const int64_t n = forms::size_of(l);
    if (l.type != Type::List && l.type != Type::String && n != 0) return std::nullopt;
    std::vector<int64_t> perm(static_cast<size_t>(n));
    std::iota(perm.begin(), perm.end(), int64_t{0});
    Value* state = state_of(call);
    if (!state) return std::nullopt;
    Value s = *state;
    for (int64_t i = n - 1; i > 0; --i) {
        s = next_state(s);
        const int64_t j = integer_form(remainder(s, Value::integer(i + 1)));
        if (j < 0 || j >= n) return std::nullopt;
        std::swap(perm[static_cast<size_t>(i)], perm[static_cast<size_t>(j)]);
    }
    normalise(s);
    *state = s;
    std::vector<Value> out;
    out.reserve(perm.size());
    for (int64_t p : perm) out.push_back(*element(l, Value::integer(p)));
    return forms::list_of(std::move(out));
}

constexpr LibraryForm kForms[] = {
    {"random", "seed", 0xf76ae22458dc168eull, seed},
    {"random", "random", 0x6d5c8bdf1f33a8b7ull, random},
    {"random", "choice", 0x2976e24bf6935bd2ull, choice},
    {"random", "shuffle", 0xf0d8c89cc66094b4ull, shuffle},
};

}  // namespace

std::span<const LibraryForm> random_forms() { return kForms; }

}  // namespace drav
