// Native forms of stdlib/math.DRAV: the bodies' steps, each on Values
// through the operators themselves, without statements or scopes.
#include <string>
#include <utility>

#include "interp/interp.h"
#include "interp/library_form_support.h"
#include "interp/library_forms.h"

namespace drav {

namespace {

using forms::arg;

using forms::holds;
using forms::op;
Value to_float(const Value& v) { return convert_value(v, Type::Float); }
Value to_int(const Value& v) { return convert_value(v, Type::Integer); }
// 2 to the power 31. Dividing a float by it splits the value into a high and a low half, each
// converted to an integer on its own.
const Value kTwo31 = Value::floating(2147483648.0L);

// What `end name` gives: the variable's Value as the next statement sees it.
std::optional<Value> result(Value v) {
    normalise(v);
    return v;
}

// A float unless it is an integer.
Value as_number(const Value& v) { return v.type == Type::Integer ? v : to_float(v); }

// `_a = arg0`, `_b = arg1`, then each made a number.
std::pair<Value, Value> number_args(const NativeCall& call) {
    Value a = arg(call, 0);
    Value b = arg(call, 1);
    return {as_number(a), as_number(b)};
}

// The floor of a float as the bodies compute it: in two halves, so that a
// value beyond 32 bits still floors.
Value floor_float(const Value& q) {
    // h counts whole multiples of 2^31 in q, and r is what remains, so both conversions to an
    // integer stay small even when q is large.
    Value h = to_int(op(q, "/", kTwo31));
    Value r = op(q, "-", op(h, "*", kTwo31));
    Value t = to_int(r);
    // Converting a negative fraction towards zero lands above r, so one is taken off. For q =
    // -2.5, h is 0, r is -2.5, t is first -2 and then -3. A whole r is left alone.
    if (holds(op(t, ">", r))) t = op(t, "-", 1);
    // 65536 * 32768 is 2^31, so this puts h back at its weight in integer arithmetic before the
    // low half is added.
    return op(op(op(h, "*", 65536), "*", 32768), "+", t);
}

// The remainder takes the sign of the divisor: it is a minus the floored quotient times b. A zero
// divisor returns a itself rather than dividing.
std::optional<Value> mod(const NativeCall& call) {
    auto [a, b] = number_args(call);
    if (holds(op(b, "==", 0))) return result(a);
    Value q = op(a, "/", b);
    // A float quotient is floored here, before the remainder is taken. An integer quotient stays
    // as the division gave it, and the sign test below makes up for the difference.
    if (q.type == Type::Float) q = floor_float(q);
    Value r = op(a, "-", op(q, "*", b));
    // A nonzero remainder whose sign differs from b's comes from a quotient cut towards zero. For
    // -7 and 3 the quotient is -2 and r is -1, so adding b gives 2.
    if (holds(op(r, "!=", 0)) && holds(op(op(r, "<", 0), "!=", op(b, "<", 0)))) r = op(r, "+", b);
    return result(r);
}

// The floored quotient that goes with mod, but a zero divisor gives the integer 0 here, not a.
std::optional<Value> div(const NativeCall& call) {
    auto [a, b] = number_args(call);
    if (holds(op(b, "==", 0))) return Value::integer(0);
    Value q = op(a, "/", b);
    if (q.type == Type::Float) return result(floor_float(q));
    Value r = op(a, "-", op(q, "*", b));
    // Reached with an integer quotient, the float one having returned above. A remainder of the
    // wrong sign means the quotient was cut upwards: -7 by 2 gives -3 with remainder -1, corrected
    // to -4.
    if (holds(op(r, "!=", 0)) && holds(op(op(r, "<", 0), "!=", op(b, "<", 0)))) q = op(q, "-", 1);
    return result(q);
}

std::optional<Value> abs(const NativeCall& call) {
    Value x = as_number(arg(call, 0));
    if (holds(op(x, "<", 0))) return result(op(Value::integer(0), "-", x));
    return result(x);
}

// The second argument wins only when it is strictly smaller. On a tie, or when the comparison
// fails because of a NaN, the first one is returned; max follows the same rule.
std::optional<Value> min(const NativeCall& call) {
    auto [a, b] = number_args(call);
    return result(holds(op(b, "<", a)) ? b : a);
}

std::optional<Value> max(const NativeCall& call) {
    auto [a, b] = number_args(call);
    return result(holds(op(b, ">", a)) ? b : a);
}

// Raises by repeated squaring: the exponent is halved each round, and b holds the base to the
// powers 1, 2, 4 and so on. For 3 to the 5th, r becomes 3, b goes to 9 and then 81, and r ends as
// 243. An exponent of 0 skips the loop and gives 1.
std::optional<Value> pow(const NativeCall& call) {
    Value b = arg(call, 0);
    Value e = to_int(arg(call, 1));
    Value r = Value::integer(1);
    bool negative = false;
    // The start value fixes the kind of arithmetic: an integer base multiplies from integer 1, any
    // other base is made a float and multiplies from 1.0.
    if (b.type != Type::Integer) {
        b = to_float(b);
        r = Value::floating(1.0L);
    }
    if (holds(op(e, "<", 0))) {
        negative = true;
        e = op(Value::integer(0), "-", e);
    }
    while (holds(op(e, ">", 0))) {
        // e - (e / 2) * 2 is the lowest bit of e by integer division; when it is 1, the current
        // power of the base belongs in the product.
        if (holds(op(op(e, "-", op(op(e, "/", 2), "*", 2)), "==", 1))) r = op(r, "*", b);
        e = op(e, "/", 2);
        // The base is squared only while exponent bits remain, as one more squaring would be
        // unused and could go out of range.
        if (holds(op(e, ">", 0))) b = op(b, "*", b);
    }
    // A negative exponent was worked out as a positive one, so the reciprocal is taken in floats
    // even for an integer base: 2 to the -3 is 1.0 / 8, or 0.125.
    if (negative) return result(op(Value::floating(1.0L), "/", r));
    return result(r);
}

// Euclid's method on the absolute values, t being the remainder of a by b. For 12 and 18 the pairs
// run (18, 12), (12, 6), (6, 0), giving 6. If one argument is 0 the result is the other's
// magnitude, and two zeros give 0.
std::optional<Value> gcd(const NativeCall& call) {
    Value a = to_int(arg(call, 0));
    Value b = to_int(arg(call, 1));
    if (holds(op(a, "<", 0))) a = op(Value::integer(0), "-", a);
    if (holds(op(b, "<", 0))) b = op(Value::integer(0), "-", b);
    while (holds(op(b, "!=", 0))) {
        Value t = op(a, "-", op(op(a, "/", b), "*", b));
        a = b;
        b = t;
    }
    return result(a);
}

// sqrt of any Value, as the body of sqrt computes it.
Value square_root(const Value& arg0) {
    Value x = to_float(arg0);
    if (holds(op(x, "<", 0))) return to_float(Value::string("nan"));
    if (holds(op(x, "==", 0))) return Value::floating(0.0L);
    Value y = x;
    // Newton's steps must start at or above the root. x itself is that when x is at least 1; below
    // 1 the root is larger than x, so 1.0 is used.
    if (holds(op(y, "<", 1))) y = Value::floating(1.0L);
    Value z = op(op(y, "+", op(x, "/", y)), "/", 2);
    // From above, the steps fall towards the root, and the first one that fails to fall ends the
    // loop, with rounding as the stopping rule. For x = 9 the values go 9, 5, 3.4, 3.02 and on to
    // 3. A NaN or infinite x makes the first test fail, so y is returned as it is.
    while (holds(op(z, "<", y))) {
        y = z;
        z = op(op(y, "+", op(x, "/", y)), "/", 2);
    }
    normalise(y);
    return y;
}

std::optional<Value> sqrt(const NativeCall& call) { return square_root(arg(call, 0)); }

std::optional<Value> floor(const NativeCall& call) {
    Value x = arg(call, 0);
    if (x.type == Type::Integer) return result(x);
    return result(floor_float(to_float(x)));
}

std::optional<Value> ceil(const NativeCall& call) {
    Value x = arg(call, 0);
    if (x.type == Type::Integer) return result(x);
    // The ceiling is the negated floor of the negated value: 2.3 becomes -2.3, floors to -3 and
    // gives 3.
    return result(op(Value::integer(0), "-", floor_float(op(Value::integer(0), "-", to_float(x)))));
}

std::optional<Value> round(const NativeCall& call) {
    Value x = arg(call, 0);
    if (x.type == Type::Integer) return result(x);
    x = to_float(x);
    const bool negative = holds(op(x, "<", 0));
    if (negative) x = op(Value::integer(0), "-", x);
    x = op(x, "+", Value::floating(0.5L));
    // The same two halves as in floor_float. No step down is needed, because x is not negative
    // here and cutting its fraction already floors it.
    Value h = to_int(op(x, "/", kTwo31));
    Value r = op(x, "-", op(h, "*", kTwo31));
    Value t = op(op(op(h, "*", 65536), "*", 32768), "+", to_int(r));
    if (negative) return result(op(Value::integer(0), "-", t));
    return result(t);
}

// `_a = argI`, made an integer unless it is one.
int64_t integer_arg(const NativeCall& call, size_t i) {
    const Value& v = arg(call, i);
    return v.type == Type::Integer ? v.int_value() : integer_form(v);
}

// _math_bits: the body goes through the two's complement bits of both
// numbers, combining them by the operation arg2 names (1 and, 2 or,
// 3 exclusive or); its sums wrap as 64-bit integers do, so it gives the
// 64-bit operation.
int64_t combine_bits(int64_t a, int64_t b, const Value& operation) {
    const bool both = values_equal(operation, Value::integer(1));
    const bool either = values_equal(operation, Value::integer(2));
    const bool one = values_equal(operation, Value::integer(3));
    // The operation can match at most one of the three numbers, so at most one term is nonzero.
    // With any other operation the result is 0.
    return (both ? a & b : 0) | (either ? a | b : 0) | (one ? a ^ b : 0);
}

std::optional<Value> math_bits(const NativeCall& call) {
    const int64_t a = integer_arg(call, 0);
    const int64_t b = integer_arg(call, 1);
    return Value::integer(combine_bits(a, b, arg(call, 2)));
}

// band, bor and bxor: `$_math_bits$(arg0 arg1 N)$L()`.
std::optional<Value> bit_operation(const NativeCall& call, int64_t operation) {
    const Value& a = arg(call, 0);
    const Value& b = arg(call, 1);
    // The result is computed here in place of a nested call to _math_bits, so that function must
    // be the shipped one; otherwise the call is left to the body. The arguments are converted
    // after this check, since in the body the conversion happens inside the nested call.
    if (!forms::shipped_function(call.scope, "math", "_math_bits")) return std::nullopt;
    const int64_t x = a.type == Type::Integer ? a.int_value() : integer_form(a);
    const int64_t y = b.type == Type::Integer ? b.int_value() : integer_form(b);
    return Value::integer(combine_bits(x, y, Value::integer(operation)));
}

std::optional<Value> band(const NativeCall& call) { return bit_operation(call, 1); }
std::optional<Value> bor(const NativeCall& call) { return bit_operation(call, 2); }
std::optional<Value> bxor(const NativeCall& call) { return bit_operation(call, 3); }

// In two's complement this equals -a - 1, so 5 gives -6.
std::optional<Value> bnot(const NativeCall& call) { return Value::integer(~integer_arg(call, 0)); }

// _math_shift: by powers of two that wrap as 64-bit integers do, and a
// division that rounds down: the 64-bit shifts.
int64_t shift(int64_t a, int64_t k) {
    // C++ leaves shifts by 64 or more undefined, so large counts are settled first. To the left no
    // bit remains; to the right, from 63 places on, only the sign does, giving -1 or 0.
    if (k >= 64) return 0;
    if (k <= -63) return a < 0 ? -1 : 0;
    // Shifting as unsigned drops the bits that leave at the top, which matches the wrapping
    // products of the body.
    if (k >= 0) return static_cast<int64_t>(static_cast<uint64_t>(a) << k);
    // k lies between -62 and -1 here, so -k is a valid count. The right shift keeps the sign and
    // so rounds down: -5 by -1 gives -3, not -2.
    return a >> -k;
}

std::optional<Value> math_shift(const NativeCall& call) {
    const int64_t a = integer_arg(call, 0);
    return Value::integer(shift(a, integer_arg(call, 1)));
}

std::optional<Value> shl(const NativeCall& call) {
    const Value& a = arg(call, 0);
    const Value& k = arg(call, 1);
    if (!forms::shipped_function(call.scope, "math", "_math_shift")) return std::nullopt;
    const int64_t x = a.type == Type::Integer ? a.int_value() : integer_form(a);
    return Value::integer(shift(x, k.type == Type::Integer ? k.int_value() : integer_form(k)));
}

// A right shift is shift with the count negated. The count is converted before the check for
// _math_shift and the value after it, whereas shl converts both after the check.
std::optional<Value> shr(const NativeCall& call) {
    const int64_t k = integer_arg(call, 1);
    const Value& a = arg(call, 0);
    if (!forms::shipped_function(call.scope, "math", "_math_shift")) return std::nullopt;
    const int64_t x = a.type == Type::Integer ? a.int_value() : integer_form(a);
    // Negating as unsigned wraps for the smallest 64-bit integer, where a signed negation would
    // overflow. A call with 20 and 2 becomes shift(20, -2), which is 5.
    return Value::integer(shift(x, static_cast<int64_t>(0 - static_cast<uint64_t>(k))));
}

// A float literal of a body, read as the evaluator reads it.
Value literal(const char* text) { return Value::floating(read_float_text(text)); }

// The literals several bodies share.
struct Literals {
    Value one = literal("1.0");
    Value half = literal("0.5");
    Value two32 = literal("4294967296.0");
    // The two parts add up to the natural logarithm of 2. The first has few significant bits, so
    // its product with a small integer is exact, and the second supplies the rest; exp and
    // natural_log rely on this.
    Value ln2_a = literal("0.69314718036912381649017333984375");
    Value ln2_b = literal("1.908214929270587700021993387130e-10");
};
const Literals& literals() {
    // Built on the first call and kept for the life of the program, so the references the callers
    // hold stay valid.
    static const Literals shared;
    return shared;
}

// _math_sincos: the sine and cosine of arg0, by the body's reduction to a
// quarter turn and its series, step by step on Values.
std::pair<Value, Value> sincos(const Value& arg0) {
    const Value x = to_float(arg0);
    // Only a NaN differs from itself, and only an infinity is nonzero and equal to its double.
    // Neither can be reduced to a quarter turn, so both results are NaN.
    if (holds(op(x, "!=", x)) || (holds(op(x, "!=", 0)) && holds(op(x, "==", op(x, "*", 2))))) {
        return {to_float(Value::string("nan")), to_float(Value::string("nan"))};
    }
    static const Value two_over_pi = literal("0.63661977236758134307553505349005744813");
    const Value& half = literals().half;
    static const Value pi_a = literal("1.570796326734125614166259765625");
    static const Value pi_b = literal("6.0771004981724496829542658815626055002213e-11");
    static const Value pi_c = literal("8.333742918520878807215660374733e-20");
    const Value& one = literals().one;
    const Value t = op(op(x, "*", two_over_pi), "+", half);
    // k is the number of quarter turns nearest to x, which leaves r within about pi/4 of zero,
    // where the series converge fast. For x = 3, t is about 2.41, k is 2 and r about -0.1416.
    const Value k = floor_float(t);
    // A quarter turn is subtracted in three parts, largest first. One rounded product k * pi/2
    // would spoil the low bits of r when x lies close to a multiple of it.
    Value r = op(x, "-", op(k, "*", pi_a));
    r = op(r, "-", op(k, "*", pi_b));
    r = op(r, "-", op(k, "*", pi_c));
    const Value z = op(r, "*", r);
    Value sine = one;
    Value cosine = one;
    // Both series are evaluated from their innermost term outwards, in powers of z = r * r. The
    // last round, n = 1, applies the divisors 2 * 3 for the sine and 1 * 2 for the cosine.
    for (int64_t n = 12; n > 0; --n) {
        const Value twice = Value::integer(2 * n);
        sine = op(one, "-", op(op(sine, "*", z), "/", op(twice, "*", op(twice, "+", 1))));
        cosine = op(one, "-", op(op(cosine, "*", z), "/", op(op(twice, "-", 1), "*", twice)));
    }
    // Until this point the variable holds the sine divided by r.
    sine = op(sine, "*", r);
    // The quadrant is k modulo 4, moved up by 4 when the remainder is negative: k = -1 gives 3,
    // for which the sine is minus the cosine of r and the cosine is the sine of r.
    Value q = op(k, "-", op(op(k, "/", 4), "*", 4));
    if (holds(op(q, "<", 0))) q = op(q, "+", 4);
    const Value zero = Value::integer(0);
    if (holds(op(q, "==", 0))) return {sine, cosine};
    if (holds(op(q, "==", 1))) return {cosine, op(zero, "-", sine)};
    if (holds(op(q, "==", 2))) return {op(zero, "-", sine), op(zero, "-", cosine)};
    if (holds(op(q, "==", 3))) return {op(zero, "-", cosine), sine};
    // An unspecified pair signals that no quadrant matched. math_sincos turns it into an empty
    // list, and sincos_call leaves the call to the body.
    return {Value(), Value()};
}

std::optional<Value> math_sincos(const NativeCall& call) {
    auto [s, c] = sincos(arg(call, 0));
    if (s.type == Type::Unspecified) return forms::list_of({});
    return forms::list_of({std::move(s), std::move(c)});
}

// sin, cos and tan: `$_math_sincos$(arg0)$L()`, then its elements.
std::optional<std::pair<Value, Value>> sincos_call(const NativeCall& call) {
    const Value& x = arg(call, 0);
    if (!forms::shipped_function(call.scope, "math", "_math_sincos")) return std::nullopt;
    auto r = sincos(x);
    if (r.first.type == Type::Unspecified) return std::nullopt;
    // The pair bypasses the list the body would read its elements from, so each Value is
    // normalised here before sin, cos and tan use it.
    normalise(r.first);
    normalise(r.second);
    return r;
}

std::optional<Value> sin(const NativeCall& call) {
    auto r = sincos_call(call);
    if (!r) return std::nullopt;
    return r->first;
}

std::optional<Value> cos(const NativeCall& call) {
    auto r = sincos_call(call);
    if (!r) return std::nullopt;
    return r->second;
}

std::optional<Value> tan(const NativeCall& call) {
    auto r = sincos_call(call);
    if (!r) return std::nullopt;
    return op(r->first, "/", r->second);
}

// Writes x as k * ln 2 + r with k an integer, sums the series for e to the r, then scales by 2 to
// the k. For x = 2, k is 3, r about -0.0794, the series about 0.9236, and times 8 that is 7.389.
std::optional<Value> exp(const NativeCall& call) {
    Value x = to_float(arg(call, 0));
    if (holds(op(x, "!=", x))) return result(x);
    // These two limits also bound k, and with it the number of rounds in the scaling loops below.
    if (holds(op(x, ">", literal("11357.3")))) return to_float(Value::string("inf"));
    if (holds(op(x, "<", literal("-11400.0")))) return Value::floating(0.0L);
    static const Value log2e = literal("1.4426950408889634073599246810018921374");
    const Value& ln2_a = literals().ln2_a;
    const Value& ln2_b = literals().ln2_b;
    const Value& two32 = literals().two32;
    const Value& one = literals().one;
    const Value& half = literals().half;
    const Value t = op(x, "*", log2e);
    Value k = to_int(t);
    // Together with the next test this makes k the integer nearest to t, whichever side the
    // conversion fell on: t = 2.885 goes from 2 to 3, and t = -2.885 from -2 to -3.
    if (holds(op(op(t, "-", k), ">", half))) k = op(k, "+", 1);
    if (holds(op(op(t, "-", k), "<", literal("-0.5")))) k = op(k, "-", 1);
    // Subtracting the exact product with ln2_a first keeps the low bits of r; the small correction
    // follows.
    const Value r = op(op(x, "-", op(k, "*", ln2_a)), "-", op(k, "*", ln2_b));
    Value p = one;
    // Sums the powers of r over factorials up to the 22nd, innermost first. As r is at most about
    // 0.35 in size, the terms shrink quickly.
    for (int64_t n = 22; n > 0; --n) p = op(one, "+", op(op(p, "*", r), "/", Value::integer(n)));
    // The power of two is applied to p in steps of 2^32 and then of 2, so 2^k is not formed by
    // itself, where it could overflow although the product fits. For k = 35 that is one large step
    // and three small ones.
    while (holds(op(k, ">=", 32))) {
        p = op(p, "*", two32);
        k = op(k, "-", 32);
    }
    while (holds(op(k, "<=", -32))) {
        p = op(p, "/", two32);
        k = op(k, "+", 32);
    }
    while (holds(op(k, ">", 0))) {
        p = op(p, "*", 2);
        k = op(k, "-", 1);
    }
    while (holds(op(k, "<", 0))) {
        p = op(p, "/", 2);
        k = op(k, "+", 1);
    }
    return result(p);
}

// log of a float, as the body of log computes it from `_x = $float$(arg0)`.
Value natural_log(Value x) {
    if (holds(op(x, "!=", x)) || holds(op(x, "<", 0))) return to_float(Value::string("nan"));
    if (holds(op(x, "==", 0))) return to_float(Value::string("-inf"));
    // NaN, negatives and zero are gone by now, so only positive infinity equals its double; the
    // reduction loops would not end on it.
    if (holds(op(x, "==", op(x, "*", 2)))) {
        normalise(x);
        return x;
    }
    const Value& two32 = literals().two32;
    static const Value tiny = literal("2.3283064365386962890625e-10");
    static const Value root2 = literal("1.4142135623730950488016887242096980786");
    static const Value half_root2 = literal("0.70710678118654752440084436210484903928");
    const Value& one = literals().one;
    const Value& ln2_a = literals().ln2_a;
    const Value& ln2_b = literals().ln2_b;
    // From here the original argument equals x times 2 to the e. Each loop changes both together,
    // first by 2^32 for speed and then by single doublings, until x lies from half_root2 up to
    // root2.
    Value e = Value::integer(0);
    while (holds(op(x, ">=", two32))) {
        x = op(x, "/", two32);
        e = op(e, "+", 32);
    }
    while (holds(op(x, "<", tiny))) {
        x = op(x, "*", two32);
        e = op(e, "-", 32);
    }
    while (holds(op(x, ">=", root2))) {
        x = op(x, "/", 2);
        e = op(e, "+", 1);
    }
    while (holds(op(x, "<", half_root2))) {
        x = op(x, "*", 2);
        e = op(e, "-", 1);
    }
    // The logarithm of x is twice the sum of s, s^3/3, s^5/5 and so on. The reduced x keeps s
    // below about 0.172 in size, so the terms up to the 33rd power are enough.
    const Value s = op(op(x, "-", one), "/", op(x, "+", one));
    const Value z = op(s, "*", s);
    Value a = op(one, "/", 33);
    for (int64_t n = 16; n > 0;) {
        --n;
        a = op(op(one, "/", Value::integer(2 * n + 1)), "+", op(z, "*", a));
    }
    // The small terms are added together before the large e * ln2_a, which loses less to rounding.
    // For 10, x is 1.25 and e is 3: about 2.07944 + 0.22314 = 2.30259.
    return op(op(e, "*", ln2_a), "+", op(op(e, "*", ln2_b), "+", op(op(Value::integer(2), "*", s), "*", a)));
}

std::optional<Value> log(const NativeCall& call) { return natural_log(to_float(arg(call, 0))); }

std::optional<Value> log10(const NativeCall& call) {
    const Value x = to_float(arg(call, 0));
    if (!forms::shipped_function(call.scope, "math", "log")) return std::nullopt;
    Value r = op(natural_log(x), "/", literal("2.3025850929940456840179914546843642076"));
    // Looks for exact powers of ten, which the division may miss by a rounding error. The range
    // covers 10^0 to 10^27, the last power that a 64-bit significand holds exactly, and a NaN
    // fails the first test.
    if (holds(op(r, "==", r)) & holds(op(r, ">", literal("-0.5"))) & holds(op(r, "<", literal("27.5")))) {
        const Value n = to_int(op(r, "+", literal("0.5")));
        Value p = literal("1.0");
        for (Value k = Value::integer(0); holds(op(k, "<", n)); k = op(k, "+", 1)) p = op(p, "*", 10);
        // The logarithm is replaced only if the rebuilt power equals x. For 1000, n is 3 and p is
        // 1000.0, so the result is exactly 3.0; for 1001 the quotient stands.
        if (holds(op(p, "==", x))) r = op(n, "*", literal("1.0"));
    }
    return result(r);
}

// atan2 of two Values, as the body of atan2 computes it.
Value arc_tangent(const Value& arg0, const Value& arg1) {
    const Value y = to_float(arg0);
    const Value x = to_float(arg1);
    if (holds(op(y, "!=", y)) || holds(op(x, "!=", x))) return to_float(Value::string("nan"));
    const Value& one = literals().one;
    const Value zero = Value::integer(0);
    const Value ay = holds(op(y, "<", 0)) ? op(zero, "-", y) : y;
    const Value ax = holds(op(x, "<", 0)) ? op(zero, "-", x) : x;
    const bool swap = holds(op(ay, ">", ax));
    Value t = Value::floating(0.0L);
    // t becomes the smaller magnitude over the larger, so it lies from 0 to 1. With both zero it
    // stays 0.0, and two infinities give a NaN that is turned into 1, the diagonal.
    if (holds(op(ax, "!=", 0))) t = op(ay, "/", ax);
    if (swap) t = op(ax, "/", ay);
    if (holds(op(t, "!=", t))) t = one;
    // Each round halves the angle by t / (1 + sqrt(1 + t * t)), with the root found as in
    // square_root. From t = 1 it goes to about 0.4142 and 0.1989, small enough for a short series;
    // the factor 4 below undoes both halvings.
    for (int i = 0; i < 2; ++i) {
        const Value v = op(one, "+", op(t, "*", t));
        Value w = v;
        Value z = op(op(w, "+", op(v, "/", w)), "/", 2);
        while (holds(op(z, "<", w))) {
            w = z;
            z = op(op(w, "+", op(v, "/", w)), "/", 2);
        }
        t = op(t, "/", op(one, "+", w));
    }
    const Value z = op(t, "*", t);
    Value a = op(one, "/", 33);
    for (int64_t n = 16; n > 0;) {
        --n;
        a = op(op(one, "/", Value::integer(2 * n + 1)), "-", op(z, "*", a));
    }
    a = op(op(Value::integer(4), "*", t), "*", a);
    // The reflections must run in this order: undo the swap, then account for a negative x, then
    // for a negative y. For y = -2 and x = -1 the angle goes 0.4636, 1.1071, 2.0344, -2.0344.
    if (swap) a = op(literal("1.570796326794896619231321691639751442"), "-", a);
    if (holds(op(x, "<", 0))) a = op(literal("3.141592653589793238462643383279502884"), "-", a);
    if (holds(op(y, "<", 0))) a = op(zero, "-", a);
    normalise(a);
    return a;
}

std::optional<Value> atan2(const NativeCall& call) {
    // arg0 is made a float before arg1 is read.
    const Value y = to_float(arg(call, 0));
    return arc_tangent(y, arg(call, 1));
}

std::optional<Value> atan(const NativeCall& call) {
    const Value& y = arg(call, 0);
    if (!forms::shipped_function(call.scope, "math", "atan2")) return std::nullopt;
    return arc_tangent(y, literal("1.0"));
}

// asin and acos: atan2 of the argument and sqrt((1 - x) * (1 + x)).
std::optional<Value> arc_of(const NativeCall& call, bool sine) {
    const Value x = to_float(arg(call, 0));
    if (!forms::shipped_function(call.scope, "math", "sqrt") || !forms::shipped_function(call.scope, "math", "atan2")) {
        return std::nullopt;
    }
    const Value& one = literals().one;
    // The product form keeps precision near 1 and -1, where 1 - x * x would cancel. An x outside
    // that range makes the product negative, so the root and the angle both come out as NaN.
    Value c = square_root(op(op(one, "-", x), "*", op(one, "+", x)));
    normalise(c);
    // x and c are the sine and cosine of the wanted angle, and swapping them gives the other
    // function: 0.5 yields about 0.5236 for asin and 1.0472 for acos.
    return sine ? arc_tangent(x, c) : arc_tangent(c, x);
}

std::optional<Value> asin(const NativeCall& call) { return arc_of(call, true); }
std::optional<Value> acos(const NativeCall& call) { return arc_of(call, false); }

// The functions above have internal linkage, so outside code reaches them through this table. It
// has static storage, which keeps the span from math_forms valid.
constexpr LibraryForm kForms[] = {
    {"math", "mod", 0xd1bd9d515cec6982ull, mod},     {"math", "div", 0x6ded1c10b26775baull, div},
    {"math", "abs", 0x9943453fdfa4a66eull, abs},     {"math", "min", 0x46e60ba39572d35full, min},
    {"math", "max", 0x5ff4e64f0261f0d5ull, max},     {"math", "pow", 0x2a999ce1bed80801ull, pow},
    {"math", "gcd", 0x4eeeba3f32ee8171ull, gcd},     {"math", "sqrt", 0x823b76da07f94ce4ull, sqrt},
    {"math", "floor", 0x6fda9810bc59b3faull, floor}, {"math", "round", 0x6807786c3cda96feull, round},
    {"math", "_math_sincos", 0x49ce744591f41e77ull, math_sincos},
    {"math", "sin", 0x07802fbccbaf3213ull, sin},
    {"math", "cos", 0x658034aac6d4689aull, cos},
    {"math", "tan", 0xc0bf51dbd4928b7dull, tan},
    {"math", "atan2", 0x9ad34bfca082bd43ull, atan2},
    {"math", "atan", 0x657d6ecf6d0eae15ull, atan},
    {"math", "asin", 0xdbb4e5e2d07e1ca3ull, asin},
    {"math", "acos", 0x826f9811c0c3a621ull, acos},
    {"math", "exp", 0x4a32e3300ccabcd3ull, exp},
    {"math", "log", 0x6224e1598e540c21ull, log},
    {"math", "log10", 0x569294e4135db48eull, log10},
    {"math", "_math_bits", 0xa348fec67d7ffc6bull, math_bits},
    {"math", "band", 0x049b344abf1fb740ull, band},
    {"math", "bor", 0x86f08017e04ad839ull, bor},
    {"math", "bxor", 0x8fa02d8a9dd44de6ull, bxor},
    {"math", "bnot", 0x4ec35ebcbc2562e2ull, bnot},
    {"math", "_math_shift", 0xdefb2110d396811dull, math_shift},
    {"math", "shl", 0x91b356586d8fbe23ull, shl},
    {"math", "shr", 0x96b0c34a270b56caull, shr},
    {"math", "ceil", 0x7615881019e2b116ull, ceil},
};

}  // namespace

std::span<const LibraryForm> math_forms() { return kForms; }

}  // namespace drav
