// Control flow: compare (run once if), each (run per element) and until
// (run while). Their bodies see the enclosing run's variables through a
// block scope; an `end` inside a body is recorded in the enclosing run.

#include "interp/run.h"
#include "value/names.h"

namespace drav {

void statement_compare(Run& run, Operands ops) {
    const Token& condition = operand(ops, 0, "compare", "condition");
    const Token& body = operand(ops, 1, "compare", "block");
    // The Values of a boot block left for the end of the process
    // (leave_outermost_blocks_to_exit) go before the boot's next compare
    // runs script code: its condition calls only built-ins, which see none
    // of them, while the globals are unchanged; its body may.
    if (detail::g_blocks_left_for_exit && !run.lookup_view().globals_intact()) [[unlikely]] {
        release_blocks_left_for_exit();
    }
    if (!condition_true(condition, run.lookup_view())) return;
    if (detail::g_blocks_left_for_exit) [[unlikely]] release_blocks_left_for_exit();
    if (run_block_inline(run, body_of(body))) return;
    // The body's run starts from a copy of the block scope, which is the
    // lookup view.
    RunResult result = run_block_kept(body_of(body), run.lookup_view());
    if (result.ended) {
        // An ended compare body ends the run around it.
        run.take_ended_body(result);
        run.stopped = true;
    }
}

void statement_each(Run& run, Operands ops) {
    const Token& list_expression = operand(ops, 0, "each", "list");
    const Token& body = operand(ops, 1, "each", "block");
    Value subject = evaluate(list_expression, run.lookup_view(), true);
    Scope block = run.block_scope();

    // Over a string, each character becomes a new one-character string
    // when its turn comes (the text is this statement's own copy, so the
    // characters are the same as if they were all made up front).
    std::vector<ValueRef> elements;
    size_t count = 0;
    if (subject.type == Type::String) {
        count = subject.text().size();
    } else if (subject.type == Type::List) {
        elements = subject.items();
        count = elements.size();
    }

    std::optional<Run> kept;
    ElementCaches caches;
    for (size_t i = 0; i < count; ++i) {
        // Each iteration writes its outer scope back into the block scope,
        // so a rebinding is seen by the later iterations of this loop.
        RunResult result = subject.type == Type::String
                               ? run_each_character(body_of(body), block, subject.text()[i], kept, caches)
                               : run_each_round(body_of(body), block, elements[i], kept, caches);
        if (result.ended) {
            run.take_ended_body(result);
            break;
        }
    }
}

void statement_until(Run& run, Operands ops) {
    const Token& condition = operand(ops, 0, "until", "condition");
    const Token& body = operand(ops, 1, "until", "block");
    // The loop scope is both outer and local scope of every iteration: names
    // the body creates persist between iterations, rebindings of names that
    // existed when the iteration began are lost at its end.
    Scope loop = run.block_scope();
    std::optional<Run> kept;
    while (condition_true(condition, run.lookup_view())) {
        if (run_loop_round(body_of(body), loop, kept)) {
            run.block_result = std::move(kept->block_result);
            run.ended = true;
            break;
        }
    }
}

}  // namespace drav
