#include "interp/typed_entry.h"

#include <array>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "builtins/console_io.h"
#include "builtins/interrupt.h"
#include "builtins/line_editor.h"
#include "interp/compiled.h"
#include "interp/error_context.h"
#include "split/markers.h"
#include "split/splitter.h"
#include "value/convert.h"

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

// The built-ins the console's own script needs to go on: what it reads
// lines with, and what it builds and writes its prompt with.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kConsoleNeeds{{
    {"input", "to read your lines"},
    {"print", "to show its prompt"},
    {"_whereami", "to build its prompt"},
    {"_exists", "to build its prompt"},
}};

// Says so on standard error when a statement of the entry replaces or
// destroys a built-in the console needs (an assignment to it, `delete`).
// A rebinding by `list`, `index` or `where` only lasts for the line.
void notice_console_needs(const CompiledBody& body) {
    for (const CompiledStatement& statement : body.statements) {
        const bool assigns = statement.keyword == Keyword::None && statement.tokens.size() >= 2;
        if (!assigns && statement.keyword != Keyword::Delete) continue;
        if (statement.tokens.empty()) continue;
        const std::string_view name = statement.tokens[0].text;
        for (const auto& [needed, what] : kConsoleNeeds) {
            if (name != needed) continue;
            flush_output();
            std::fprintf(stderr,
                         "drav: this line replaces the built-in %s, which the console uses %s; the "
                         "console will not work as before (Ctrl-C leaves it)\n",
                         std::string(name).c_str(), std::string(what).c_str());
        }
    }
}

// The entry's one statement when it is a single expression or call token
// (a brace block is left to the statement rules), else null.
const Token* single_token(const CompiledBody& body) {
    const Token* found = nullptr;
    for (const CompiledStatement& statement : body.statements) {
        if (statement.tokens.empty() && statement.keyword == Keyword::None) continue;
        if (found || statement.keyword != Keyword::None || statement.tokens.size() != 1) return nullptr;
        found = &statement.tokens[0];
    }
    if (found && found->text[0] == '{') return nullptr;
    return found;
}

// Runs a single-token entry as its own statement would run, and shows the
// value: an expression always (as print writes it), a call when it gave
// something.
void run_and_show(Run& run, const CompiledBody& body, const Token& token) {
    NestingGuard depth;
    if (g_interrupt_requested) take_interrupt();
    Run inner(&run.outer, &run.local);
    Value value;
    const bool call = token.text[0] == '$';
    try {
        normalise_visible(inner.lookup_view());
        if (call) {
            if (!token.call) token.call = compile_call(token.text);
            value = call_compiled(*token.call, inner.lookup_view());
        } else {
            value = evaluate(token, inner.lookup_view(), true);
        }
    } catch (const std::exception& error) {
        size_t index = 0;
        while (index < body.statements.size() && body.statements[index].tokens.empty()) ++index;
        note_failed_statement(error, body, index);
        throw;
    }
    run.outer = std::move(inner.outer);
    run.local = std::move(inner.local);
    if (call && value.type == Type::Unspecified) return;
    write_output(text_form(value));
    write_output("\n");
    flush_output();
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
        notice_console_needs(*body);
        if (const Token* token = single_token(*body)) {
            run_and_show(run, *body, *token);
        } else {
            run_body(*body, &run.outer, &run.outer, &run.local);
        }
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
