// The operators: logic, equality, numeric ordering, arithmetic and member
// access. Apart from joining two strings, equality and "->", every operator
// works on the numeric forms of its operands, so numeric strings take part
// in arithmetic. Integer arithmetic wraps around in 64 bits (computed in
// unsigned arithmetic, which is defined to wrap); an unknown operator gives
// "unspecified".

#include <cmath>
#include <cstdint>

#include "interp/error_context.h"
#include "interp/interp.h"
#include "value/convert.h"
#include "value/error.h"

namespace drav {

namespace {

Value truth(bool b) { return Value::integer(b ? 1 : 0); }

int64_t wrap(uint64_t u) { return static_cast<int64_t>(u); }

bool either_float(const Value& a, const Value& b) { return a.type == Type::Float || b.type == Type::Float; }

Value arithmetic(const Value& left, const Value& right, char op) {
    if (either_float(left, right)) {
        long double l = float_form(left), r = float_form(right);
        switch (op) {
            case '+': return Value::floating(l + r);
            case '-': return Value::floating(l - r);
            case '*': return Value::floating(l * r);
            default: return Value::floating(l == 0 || r == 0 ? 0.0L : l / r);
        }
    }
    int64_t l = integer_form(left), r = integer_form(right);
    uint64_t ul = static_cast<uint64_t>(l), ur = static_cast<uint64_t>(r);
    switch (op) {
        case '+': return Value::integer(wrap(ul + ur));
        case '-': return Value::integer(wrap(ul - ur));
        case '*': return Value::integer(wrap(ul * ur));
        default:
            if (l == 0 || r == 0) return Value::integer(0);
            // The one quotient that does not fit wraps to itself.
            if (l == INT64_MIN && r == -1) return Value::integer(INT64_MIN);
            return Value::integer(l / r);
    }
}

// Ordering is numeric in extended precision; a not-a-number compares false.
Value ordering(const Value& left, const Value& right, std::string_view op) {
    long double l = float_form(left), r = float_form(right);
    if (std::isnan(l) || std::isnan(r)) return truth(false);
    if (op == ">") return truth(l > r);
    if (op == ">=") return truth(l >= r);
    if (op == "<") return truth(l < r);
    return truth(l <= r);
}

Value member(const Value& object, const Value& key) {
    // A string key is its own text form: looked up where it lies.
    if (key.type == Type::String || key.type == Type::Func) {
        if (const Value* found = object.members().get(key.text())) return *found;
    }
    std::string name = text_form(key);
    const Value* found = object.members().get(name);
    if (!found) script_error("\"->\": no member named \"" + name + "\"");
    return *found;
}

Value apply_to_values(const Value& left, const Value& right, std::string_view op) {
    switch (op.size()) {
        case 1:
            switch (op[0]) {
                case '+':
                    if (left.type == Type::String && right.type == Type::String) {
                        return Value::string(left.text() + right.text());
                    }
                    return arithmetic(left, right, '+');
                case '-':
                case '*':
                case '/': return arithmetic(left, right, op[0]);
                case '>':
                case '<': return ordering(left, right, op);
                default: break;
            }
            break;
        case 2:
            if (op == "==") return truth(values_equal(left, right));
            if (op == "!=") return truth(!values_equal(right, left));
            if (op == ">=" || op == "<=") return ordering(left, right, op);
            if (op == "or") return truth(integer_form(left) != 0 || integer_form(right) != 0);
            if (op == "->") return member(left, right);
            break;
        case 3:
            if (op == "and") return truth(integer_form(left) != 0 && integer_form(right) != 0);
            break;
        default: break;
    }
    return Value();
}

}  // namespace

// A string that does not read as a number fails in arithmetic or ordering;
// the error report then gets a hint naming it (the handler costs nothing
// until an error passes).
Value apply_operator(const Value& left, const Value& right, std::string_view op) try {
    return apply_to_values(left, right, op);
} catch (const std::exception& error) {
    hint_operands(error, left, right, op);
    throw;
}

}  // namespace drav
