// Control flow: compare (run once if), each (run per element) and until
// (run while). Their bodies see the enclosing run's variables through a
// block scope; an `end` inside a body is recorded in the enclosing run.

#include "interp/run.h"

namespace drav {

void statement_compare(Run& run, Operands ops) {
    std::string_view condition = operand(ops, 0, "compare", "condition");
    std::string_view body = operand(ops, 1, "compare", "block");
    if (!is_true(evaluate_expression(condition, run.lookup_view(), true))) return;
    Scope block = run.block_scope();
    auto lines = split_body(body);
    RunResult result = run_body(*lines, &block, nullptr, nullptr);
    if (result.ended) {
        // An ended compare body ends the run around it.
        run.take_ended_body(result);
        run.stopped = true;
    }
}

void statement_each(Run& run, Operands ops) {
    std::string_view list_expression = operand(ops, 0, "each", "list");
    std::string_view body = operand(ops, 1, "each", "block");
    Value subject = evaluate_expression(list_expression, run.lookup_view(), true);
    Scope block = run.block_scope();

    std::vector<ValueRef> elements;
    if (subject.type == Type::String) {
        elements.reserve(subject.text.size());
        for (char c : subject.text) elements.push_back(make_value(Value::string(std::string(1, c))));
    } else if (subject.type == Type::List) {
        elements = subject.items;
    }

    for (const ValueRef& element : elements) {
        block.bind("element", element);
        auto lines = split_body(body);
        // Each iteration writes its outer scope back into the block scope,
        // so a rebinding is seen by the later iterations of this loop.
        RunResult result = run_body(*lines, &block, &block, nullptr);
        if (result.ended) {
            run.take_ended_body(result);
            break;
        }
    }
}

void statement_until(Run& run, Operands ops) {
    std::string_view condition = operand(ops, 0, "until", "condition");
    std::string_view body = operand(ops, 1, "until", "block");
    // The loop scope is both outer and local scope of every iteration: names
    // the body creates persist between iterations, rebindings of names that
    // existed when the iteration began are lost at its end.
    Scope loop = run.block_scope();
    while (is_true(evaluate_expression(condition, run.lookup_view(), true))) {
        auto lines = split_body(body);
        RunResult result = run_body(*lines, &loop, &loop, &loop);
        if (result.ended) {
            run.take_ended_body(result);
            break;
        }
    }
}

}  // namespace drav
