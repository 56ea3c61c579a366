#include "interp/typed_entry.h"

#include <algorithm>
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
#include "interp/completion.h"
#include "interp/console_help.h"
#include "interp/error_context.h"
#include "interp/warnings.h"
#include "split/markers.h"
#include "split/splitter.h"
#include "value/convert.h"

namespace drav {

namespace {

// Adds a continuation line to the entry. Inside parentheses (and no
// brace block opened in them) a line end would end the statement, so the
// line is joined with one blank, as if typed on one line: `y = (1 +` and
// `2)` are `y = (1 + 2)`. Braces and quotes keep the line end.
void join_continuation(std::string& entry, const MarkerCount& markers, std::string_view more) {
    const std::string_view open_part = std::string_view(entry).substr(markers.opened_at);
    const bool in_parentheses =
        markers.opener == '(' && std::count(open_part.begin(), open_part.end(), '{') <=
                                     std::count(open_part.begin(), open_part.end(), '}');
    if (!in_parentheses) {
        entry += '\n';
        entry += more;
        return;
    }
    // One blank between the two, none just inside a parenthesis.
    while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t')) entry.pop_back();
    while (!more.empty() && (more.front() == ' ' || more.front() == '\t')) more.remove_prefix(1);
    if (more.empty()) return;
    if (entry.back() != '(' && more.front() != ')') entry += ' ';
    entry += more;
}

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
        join_continuation(entry, markers, more.text);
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

// `exit` and `quit`, alone on the line, leave the console as Ctrl-D does.
bool leaves_console(std::string_view line) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return false;
    line = line.substr(start, line.find_last_not_of(" \t\r") + 1 - start);
    return line == "exit" || line == "quit";
}

// A line that would bind a name that reads as a number (`1 + 2`, `3 * x`)
// is no assignment a user means: it is shown as the expression it looks
// like, `(1 + 2)`, and the number keeps its meaning. One with an
// assignment's operator (`5 = 7`) is not run at all. False when nothing is
// to run.
bool as_expression(std::string& line) {
    if (line.find('\n') != std::string::npos) return true;
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) return true;
    const size_t first_end = line.find(' ', start);
    if (first_end == std::string::npos) return true;
    const std::string_view target = std::string_view(line).substr(start, first_end - start);
    const size_t op_start = line.find_first_not_of(' ', first_end);
    if (op_start == std::string::npos || !names_a_number(target)) return true;
    const std::string_view op = std::string_view(line).substr(op_start, line.find(' ', op_start) - op_start);
    std::string shown = line.substr(start, line.find_last_not_of(' ') + 1 - start);
    flush_output();
    if (assigns(op)) {
        std::fprintf(stderr, "drav: %s reads as a number and cannot name a variable: this line is not run\n",
                     std::string(target).c_str());
        return false;
    }
    shown = "(" + shown + ")";
    std::fprintf(stderr,
                 "drav: %s reads as a number, so this line is shown as %s instead of binding a variable named %s\n",
                 std::string(target).c_str(), shown.c_str(), std::string(target).c_str());
    line = std::move(shown);
    return true;
}

}  // namespace

void run_typed_entry(Run& run, std::string line) {
    if (input_has_ended()) throw ProcessExit{0};
    catch_interrupts();
    add_to_history(line);
    if (leaves_console(line)) throw ProcessExit{0};
    if (show_help(line)) return;
    {
        OfferingNames completing(run.lookup_view());
        if (!complete_entry(line)) return;
    }
    try {
        TypedLineRunning running;
        if (!as_expression(line)) return;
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
        std::fputs("drav: error: out of memory\n", stderr);
    } catch (const std::exception& error) {
        flush_output();
        report_uncaught(error, "error");
    }
    g_interrupt_requested = 0;
    run.scopes_changed();
}

}  // namespace drav
