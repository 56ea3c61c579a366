#include "interp/typed_entry.h"

#include <cstdio>
#include <new>

#include "builtins/console_io.h"
#include "builtins/interrupt.h"
#include "builtins/line_editor.h"
#include "interp/compiled.h"
#include "interp/error_context.h"
#include "split/markers.h"
#include "split/splitter.h"

namespace drav {

namespace {

// Reads continuation lines until the entry's markers close. False when the
// entry is abandoned: Ctrl-C, the end of input, or an empty line while a
// quote is open.
bool complete_entry(std::string& entry) {
    for (;;) {
        const MarkerCount markers = count_markers(entry);
        if (!markers.open()) return true;
        EditedLine more = read_continuation("... ");
        if (more.end == EditEnd::Interrupted) g_interrupt_requested = 0;
        if (more.end != EditEnd::Line) return false;
        if (more.text.empty() && markers.quote_open()) return false;
        add_to_history(more.text);
        entry += '\n';
        entry += more.text;
    }
}

}  // namespace

void run_typed_entry(Run& run, std::string line) {
    if (input_has_ended()) throw ProcessExit{0};
    catch_interrupts();
    add_to_history(line);
    if (!complete_entry(line)) return;
    try {
        TypedLineRunning running;
        auto body = compile_placed(line, typed_place());
        run_body(*body, &run.outer, &run.outer, &run.local);
    } catch (const Interrupted&) {
        report_interrupt("interrupted");
    } catch (const ProcessExit& exit) {
        if (exit.status != 51) throw;
        // The splitter refused a text inside the entry: its message is on
        // the screen without a line end.
        write_output("\n");
        flush_output();
        report_exit(exit.status);
    } catch (const std::bad_alloc&) {
        flush_output();
        std::fputs("drav: uncaught error: out of memory\n", stderr);
    } catch (const std::exception& error) {
        flush_output();
        report_uncaught(error);
    }
    g_interrupt_requested = 0;
    run.scopes_changed();
}

}  // namespace drav
