// The operators: logic, equality, numeric ordering, arithmetic and member
// access. Apart from joining two strings, equality and "->", every operator
// works on the numeric forms of its operands, so numeric strings take part
// in arithmetic; the number rules themselves are in arithmetic.h. An
// unknown operator gives "unspecified".

#include <cstdint>

#include "interp/arithmetic.h"
#include "interp/error_context.h"
#include "interp/interp.h"
#include "value/convert.h"
#include "value/error.h"

namespace drav {

namespace {

Value truth(bool b) { return Value::integer(b ? 1 : 0); }

bool either_float(const Value& a, const Value& b) { return a.type == Type::Float || b.type == Type::Float; }

Value arithmetic(const Value& left, const Value& right, Op op) {
    if (either_float(left, right)) return Value::floating(float_arithmetic(op, float_form(left), float_form(right)));
    return Value::integer(integer_arithmetic(op, integer_form(left), integer_form(right)));
}

// Ordering is numeric in extended precision.
Value ordering(const Value& left, const Value& right, Op op) {
    return truth(float_comparison(op, float_form(left), float_form(right)));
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
                    return arithmetic(left, right, Op::Add);
                case '-': return arithmetic(left, right, Op::Sub);
                case '*': return arithmetic(left, right, Op::Mul);
                case '/': return arithmetic(left, right, Op::Div);
                case '>': return ordering(left, right, Op::Gt);
                case '<': return ordering(left, right, Op::Lt);
                default: break;
            }
            break;
        case 2:
            if (op == "==") return truth(values_equal(left, right));
            if (op == "!=") return truth(!values_equal(right, left));
            if (op == ">=") return ordering(left, right, Op::Ge);
            if (op == "<=") return ordering(left, right, Op::Le);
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
