// The eval built-in: evaluates a text as an expression, with the caller's
// variables or with only the names of a list of (name, value) pairs.

#include "builtins/args.h"
#include "builtins/builtins.h"
#include "interp/interp.h"
#include "value/convert.h"

namespace drav {

void builtin_eval(Value& result, Scope& scope) {
    const Value& expression = required_arg(scope, 0, "eval");
    if (has_arg(scope, 1)) {
        // Only the pairs' names are visible, bound to the pairs' second
        // items themselves. A pair without two items binds nothing.
        Scope pairs_scope;
        const Value& pairs = *scope.get("arg1");
        if (pairs.type == Type::List) {
            for (const ValueRef& pair : pairs.items()) {
                if (pair->type != Type::List || pair->items().size() < 2) continue;
                pairs_scope.bind(text_form(*pair->items()[0]), pair->items()[1]);
            }
        }
        result = evaluate_expression(text_form(expression), pairs_scope, true);
        return;
    }
    result = evaluate_expression(text_form(expression), scope, true);
}

}  // namespace drav
