// Tab at the console: which word before the cursor is completed, with
// which names (keywords only at the start of a line, only callables after
// a `$`), and what follows a lone candidate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/completion.h"
#include "value/scope.h"
#include "value/value.h"

namespace {

using drav::make_value;
using drav::Scope;
using drav::Type;
using drav::Value;

Value of_type(Type type) {
    Value v;
    v.type = type;
    return v;
}

Scope visible() {
    Scope s;
    s.bind("print", make_value(of_type(Type::CFunc)));
    s.bind("printer", make_value(of_type(Type::Func)));
    s.bind("counter", make_value(Value::integer(1)));
    s.bind("compass", make_value(of_type(Type::Scaffold)));
    s.bind("1", make_value(Value::integer(3)));   // a number-named binding is never offered
    s.bind("=", make_value(of_type(Type::List)));  // nor a name that is no name
    return s;
}

TEST(Completion, WordsAtTheCursor) {
    struct Case {
        const char* before;
        const char* after;
        size_t typed;
        std::vector<std::string> words;
        const char* suffix;
    };
    const Case cases[] = {
        // At the start of a line: keywords and every name.
        {"com", "", 3, {"compare", "compass"}, ""},
        {"  compa", "", 5, {"compare", "compass"}, ""},
        {"compar", "", 6, {"compare"}, " "},
        {"cou", "", 3, {"counter"}, ""},
        // After a `$`: callables only, and a lone one gets its `$`.
        {"$pr", "", 2, {"print", "printer"}, ""},
        {"$co", "", 2, {"compass"}, "$"},
        {"$f$($cou", "", 3, {}, ""},
        {"$print$($printe", "", 6, {"printer"}, "$"},
        {"$printe", "$(1)", 6, {"printer"}, ""},  // between the `$` signs
        {"$", "", 0, {"compass", "print", "printer"}, ""},
        // Inside an expression: every name, no keywords.
        {"x = (1 + co", "", 2, {"compass", "counter"}, ""},
        {"x = (1 + cou", ")", 3, {"counter"}, ""},
        // Nothing to complete.
        {"", "", 0, {}, ""},
        {"x = ", "", 0, {}, ""},
        {"x = (1", "", 1, {}, ""},
        {"zz", "", 2, {}, ""},
    };
    const Scope names = visible();
    for (const Case& c : cases) {
        const drav::Completions found = drav::complete_typed(c.before, c.after, names);
        EXPECT_EQ(found.typed, c.typed) << c.before;
        EXPECT_EQ(found.words, c.words) << c.before;
        EXPECT_EQ(found.suffix, c.suffix) << c.before;
    }
}

}  // namespace
