// The native-form registry: a function whose body is a registered text
// byte for byte runs the native form; a text differing by one blank, or a
// call made while a built-in the body calls is replaced, runs the body.
#include <gtest/gtest.h>

#include "interp/interp.h"
#include "interp/native_forms.h"
#include "value/value.h"

namespace {

using drav::Scope;
using drav::Type;
using drav::Value;

int g_probe_calls = 0;

// The built-in the registered body calls: counts its calls.
void probe(Value& result, Scope&) {
    ++g_probe_calls;
    result = Value::integer(7);
}

Value native_answer(Scope& call_scope) {
    const Value* x = call_scope.get("x");
    return Value::integer(x ? x->int_value() + 40 : -1);
}

constexpr const char* kBody = "\n    end $native_probe$(x)\n";

class NativeForms : public testing::Test {
protected:
    static void SetUpTestSuite() {
        drav::ValueRef v = drav::make_value();
        v->type = Type::CFunc;
        v->set_native_fn(probe);
        drav::global_scope().bind("native_probe", v);
        drav::register_native_form(drav::NativeForm{kBody, native_answer, {}});
    }

    // Calls a function of the given text with x = 2 visible.
    Value call(const std::string& text) {
        Scope scope;
        drav::ValueRef f = drav::make_value();
        f->type = Type::Func;
        f->set_text(text);
        scope.bind("f", f);
        scope.bind("x", drav::make_value(Value::integer(2)));
        g_probe_calls = 0;
        return drav::evaluate_expression("$f", scope, true);
    }

    static Value& probe_value() { return *drav::global_scope().get("native_probe"); }
};

TEST_F(NativeForms, TheExactTextRunsNatively) {
    EXPECT_EQ(call(std::string("{") + kBody + "}").int_value(), 42);
    EXPECT_EQ(g_probe_calls, 0);
}

TEST_F(NativeForms, AnEditedCopyRunsAsWritten) {
    EXPECT_EQ(call("{\n    end $native_probe$(x) \n}").int_value(), 7);
    EXPECT_EQ(g_probe_calls, 1);
}

TEST_F(NativeForms, AReplacedBuiltinVoidsTheFormUntilItIsBack) {
    const std::string text = std::string("{") + kBody + "}";
    const Value saved = probe_value();
    probe_value() = Value::integer(5);
    // The body calls the integer, which gives "unspecified".
    EXPECT_EQ(call(text).type, Type::Unspecified);
    probe_value() = saved;
    EXPECT_EQ(call(text).int_value(), 42);
    probe_value().param_names_mut().push_back("a");
    EXPECT_EQ(call(text).int_value(), 7);
    EXPECT_EQ(g_probe_calls, 1);
    probe_value() = saved;
}

}  // namespace
