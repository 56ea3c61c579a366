// The number rules of the operators, written once. Every place that
// computes an operator on plain numbers (apply_operator on Values, the
// evaluator's number folds, compound assignment in place) calls these.
//
// Integers are signed 64-bit and wrap around modulo 2^64 (computed in
// unsigned arithmetic, which is defined to wrap). Division truncates toward
// zero; a zero on either side gives 0, and INT64_MIN / -1, the one quotient
// that does not fit, wraps to INT64_MIN. Floats are extended precision with
// the same zero rule for division. Ordering of floats is false when either
// side is not a number; equality of numbers is equality of their values.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>

namespace drav {

// The operators, as the folds dispatch them; Member is "->", the one that
// is not on numbers.
enum class Op : uint8_t { Add, Sub, Mul, Div, Gt, Lt, Ge, Le, Eq, Ne, Or, And, Member, Other };
constexpr bool is_number_operator(Op op) { return op < Op::Member; }
Op op_code(std::string_view op);

constexpr bool is_arithmetic(Op op) { return op <= Op::Div; }
constexpr bool is_comparison(Op op) { return op >= Op::Gt && op <= Op::Ne; }
// The arithmetic operator written as one character, or Other.
constexpr Op arithmetic_op(char c) {
    return c == '+' ? Op::Add : c == '-' ? Op::Sub : c == '*' ? Op::Mul : c == '/' ? Op::Div : Op::Other;
}

// `op` is one of Add, Sub, Mul, Div.
inline int64_t integer_arithmetic(Op op, int64_t a, int64_t b) {
    const uint64_t ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
    switch (op) {
        case Op::Add: return static_cast<int64_t>(ua + ub);
        case Op::Sub: return static_cast<int64_t>(ua - ub);
        case Op::Mul: return static_cast<int64_t>(ua * ub);
        default:
            if (a == 0 || b == 0) return 0;
            if (a == INT64_MIN && b == -1) return INT64_MIN;
            return a / b;
    }
}

// `op` is one of Add, Sub, Mul, Div.
inline long double float_arithmetic(Op op, long double a, long double b) {
    switch (op) {
        case Op::Add: return a + b;
        case Op::Sub: return a - b;
        case Op::Mul: return a * b;
        default: return a == 0 || b == 0 ? 0.0L : a / b;
    }
}

// `op` is one of Gt, Lt, Ge, Le, Eq, Ne.
inline bool integer_comparison(Op op, int64_t a, int64_t b) {
    switch (op) {
        case Op::Gt: return a > b;
        case Op::Lt: return a < b;
        case Op::Ge: return a >= b;
        case Op::Le: return a <= b;
        case Op::Eq: return a == b;
        default: return a != b;
    }
}

// `op` is one of Gt, Lt, Ge, Le, Eq, Ne.
inline bool float_comparison(Op op, long double a, long double b) {
    if (op == Op::Eq) return a == b;
    if (op == Op::Ne) return !(b == a);
    if (std::isnan(a) || std::isnan(b)) return false;
    switch (op) {
        case Op::Gt: return a > b;
        case Op::Lt: return a < b;
        case Op::Ge: return a >= b;
        default: return a <= b;
    }
}

// `op` is Or or And, on the integer forms of the operands.
constexpr bool integer_logic(Op op, int64_t a, int64_t b) { return op == Op::Or ? (a != 0 || b != 0) : (a != 0 && b != 0); }

}  // namespace drav
