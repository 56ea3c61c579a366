// Type and introspection built-ins. Most are thin wrappers over
// convert_value on a copy of arg0; setargmap and _getvars reach into the
// interpreter's own structures (a function's parameter names and the
// built-in's copy of the call scope).
#include <algorithm>
#include <string>
#include <vector>

#include "builtins/args.h"
#include "builtins/builtins.h"
#include "value/convert.h"

namespace drav {

namespace {

// The conversion of a copy of arg0 to `target`, with all its other fields.
void convert_arg0(Value& result, Scope& scope, Type target, const char* builtin) {
    result = convert_value(required_arg(scope, 0, builtin), target);
}

}  // namespace

void builtin_str(Value& result, Scope& scope) { convert_arg0(result, scope, Type::String, "str"); }
void builtin_int(Value& result, Scope& scope) { convert_arg0(result, scope, Type::Integer, "int"); }
void builtin_float(Value& result, Scope& scope) { convert_arg0(result, scope, Type::Float, "float"); }
void builtin_func(Value& result, Scope& scope) { convert_arg0(result, scope, Type::Func, "func"); }
void builtin_list(Value& result, Scope& scope) { convert_arg0(result, scope, Type::List, "list"); }
void builtin_bytes(Value& result, Scope& scope) { convert_arg0(result, scope, Type::Bytes, "bytes"); }

// turn: the conversion named by arg1's text form; a name that is no
// conversion target returns arg0 unchanged.
void builtin_turn(Value& result, Scope& scope) {
    const Value& value = required_arg(scope, 0, "turn");
    const std::string target = text_form(required_arg(scope, 1, "turn"));
    result = convert_value(value, std::string_view(target));
}

void builtin_typeof(Value& result, Scope& scope) {
    result = Value::string(std::string(type_name(required_arg(scope, 0, "typeof").type)));
}

// size: bytes of a "string", elements of anything else. Only a list
// normally has elements, so numbers, byte arrays and objects give 0.
void builtin_size(Value& result, Scope& scope) {
    const Value& value = required_arg(scope, 0, "size");
    const size_t count = value.type == Type::String ? value.text().size() : value.items().size();
    give_integer(result, static_cast<int32_t>(static_cast<uint32_t>(count)));
}

// linvert: a copy whose element order is reversed; the elements are shared
// and the argument keeps its order.
void builtin_linvert(Value& result, Scope& scope) {
    result = required_arg(scope, 0, "linvert");
    std::reverse(result.items_mut().begin(), result.items_mut().end());
}

// setargmap: gives the function bound to "arg0" the parameter names listed
// in arg1 (their text forms) and returns a copy of it. The Value changed in
// place is the argument the call created, not the caller's variable.
void builtin_setargmap(Value& result, Scope& scope) {
    Value& function = required_arg(scope, 0, "setargmap");
    const Value& names = required_arg(scope, 1, "setargmap");
    std::vector<std::string> param_names;
    param_names.reserve(names.items().size());
    for (const ValueRef& name : names.items()) param_names.push_back(text_form(*name));
    function.param_names_mut() = std::move(param_names);
    result = function;
}

// _getvars: [names, values] of the built-in's copy of the call scope, in
// ascending byte order of names. The values are the bound Values
// themselves, so writing into one writes into the variable.
void builtin_getvars(Value& result, Scope& scope) {
    Value names;
    names.type = Type::List;
    Value values;
    values.type = Type::List;
    names.items_mut().reserve(scope.size());
    values.items_mut().reserve(scope.size());
    for (const Scope::Entry& entry : scope) {
        names.items_mut().push_back(make_value(Value::string(entry.name)));
        values.items_mut().push_back(entry.value ? ValueRef(entry.value) : make_value());
    }
    result = Value();
    result.type = Type::List;
    result.items_mut() = {make_value(std::move(names)), make_value(std::move(values))};
}

}  // namespace drav
