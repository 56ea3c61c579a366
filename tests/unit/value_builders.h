// Small builders of Values for the unit tests.
#pragma once

#include <utility>
#include <vector>

#include "value/value.h"

namespace drav::testing {

inline Value float_value(long double f) { return Value::floating(f); }

// A "list" Value whose elements are new heap Values holding the given ones.
inline Value list_of(std::vector<Value> elements) {
    Value v;
    v.type = Type::List;
    for (Value& e : elements) v.items_mut().push_back(make_value(std::move(e)));
    return v;
}

}  // namespace drav::testing
