#include "builtins/console_io.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "builtins/interrupt.h"
#include "builtins/line_editor.h"
#include "value/error.h"

namespace drav {

namespace {

// Set once a read found nothing more to read and answered with "".
bool g_input_ended = false;

// What was written since the last line end, kept only when reads go
// through the line editor: it is the prompt the editor redraws.
constexpr size_t kMaxTail = 1024;

// The line editor reads the terminal itself, so standard input is left
// unbuffered there: keys typed ahead of a line (after getchar) stay with the
// terminal for the editor instead of in a stdio buffer.
bool start_line_editing() {
    if (!line_editing()) return false;
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    return true;
}

const bool g_keep_tail = start_line_editing();
std::string g_tail;
bool g_tail_too_long = false;

void keep_tail(std::string_view bytes) {
    const size_t cut = bytes.find_last_of("\r\n");
    if (cut != std::string_view::npos) {
        g_tail.clear();
        g_tail_too_long = false;
        bytes.remove_prefix(cut + 1);
    }
    if (g_tail_too_long) return;
    if (g_tail.size() + bytes.size() > kMaxTail) {
        g_tail.clear();
        g_tail_too_long = true;
        return;
    }
    g_tail.append(bytes);
}

// The line typed last for an exec operand, until an exec takes it.
bool g_reading_for_exec = false;
bool g_typed_waiting = false;
std::string g_typed;
// The same for a line read from a pipe or file.
bool g_piped_waiting = false;
std::string g_piped;

// A line from the line editor. Ctrl-C while typing discards the line at the
// console's prompt; anywhere else it is answered at once (take_interrupt):
// a line typed at the console stops, a script ends.
std::string edited_line() {
    catch_interrupts();
    const bool for_exec = g_reading_for_exec;
    const bool at_prompt = for_exec && !typed_line_running();
    std::string prompt = g_tail_too_long ? std::string(kMaxTail + 1, ' ') : g_tail;
    for (;;) {
        // A Ctrl-C that came while no typed line ran is answered now.
        if (g_interrupt_requested) take_interrupt();
        EditedLine line;
        {
            std::optional<EditingPrompt> editing;
            if (at_prompt) editing.emplace();
            line = edit_line(prompt);
        }
        g_tail.clear();
        g_tail_too_long = false;
        if (line.end == EditEnd::Interrupted) {
            if (!at_prompt) take_interrupt();
            g_interrupt_requested = 0;
            // A plain read left the prompt behind on the line it ended.
            if (!editor_draws_prompt()) write_output(prompt);
            continue;
        }
        if (line.end == EditEnd::EndOfInput) g_input_ended = true;
        g_typed_waiting = for_exec;
        if (for_exec) g_typed = line.text;
        return std::move(line.text);
    }
}

// A read after the empty end-of-input answer ends the process.
void check_input_open() {
    if (g_input_ended) throw ProcessExit{0};
}

// The next byte of standard input, or EOF at its end or on a read error.
// A read interrupted by a signal is retried.
int next_byte() {
    for (;;) {
        int c = std::getc(stdin);
        if (c != EOF || !std::ferror(stdin) || errno != EINTR) return c;
        std::clearerr(stdin);
    }
}

// Switches the terminal on standard input to single-key reads without echo
// and puts the previous settings back when it goes out of scope, however the
// read in between ends. Signal keys (Ctrl-C) keep working.
class SingleKeyMode {
public:
    SingleKeyMode() {
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios raw = saved_;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        active_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    ~SingleKeyMode() {
        if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
    SingleKeyMode(const SingleKeyMode&) = delete;
    SingleKeyMode& operator=(const SingleKeyMode&) = delete;

private:
    termios saved_{};
    bool active_ = false;
};

// The first failure to write standard output: its errno value, 0 while
// none was seen. The stream's own error flag is tested after each write and
// flush here; one set by a write elsewhere (the line editor, the window
// library's lines) is found at the next of these or at the end, its reason
// then unknown (-1).
int g_output_error = 0;

void note_output_result(bool had_error_before) {
    if (g_output_error != 0 || !std::ferror(stdout)) return;
    g_output_error = had_error_before || errno == 0 ? -1 : errno;
}

}  // namespace

void write_output(std::string_view bytes) {
    if (bytes.empty()) return;
    const bool had_error = std::ferror(stdout) != 0;
    errno = 0;
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    note_output_result(had_error);
    if (g_keep_tail) keep_tail(bytes);
}

ReadingForExec::ReadingForExec() : saved_(g_reading_for_exec) { g_reading_for_exec = true; }
ReadingForExec::~ReadingForExec() { g_reading_for_exec = saved_; }

bool take_typed_line(std::string_view text) {
    if (!g_typed_waiting) return false;
    g_typed_waiting = false;
    return text == g_typed;
}

bool take_piped_line(std::string_view text) {
    if (!g_piped_waiting) return false;
    g_piped_waiting = false;
    return text == g_piped;
}

bool input_has_ended() { return g_input_ended; }

EditedLine read_continuation(std::string_view prompt) {
    write_output(prompt);
    EditedLine line;
    {
        EditingPrompt editing;
        line = edit_line(g_tail);
    }
    g_tail.clear();
    g_tail_too_long = false;
    return line;
}

void flush_output() {
    const bool had_error = std::ferror(stdout) != 0;
    errno = 0;
    std::fflush(stdout);
    note_output_result(had_error);
}

bool finish_output() {
    flush_output();
    // A reader that went away ends drav by SIGPIPE at the write; a failed
    // write with EPIPE means the signal was ignored where drav was started,
    // and is reported like any other failure.
    if (g_output_error == 0) return true;
    if (g_output_error > 0) {
        std::fprintf(stderr, "drav: cannot write standard output: %s\n", std::strerror(g_output_error));
    } else {
        std::fprintf(stderr, "drav: cannot write standard output\n");
    }
    return false;
}

void write_warning(const std::string& message) {
    flush_output();
    std::fprintf(stderr, "drav: warning: %s\n", message.c_str());
}

std::string read_input_line() {
    check_input_open();
    if (g_keep_tail) return edited_line();
    flush_output();
    std::string line;
    int c = next_byte();
    if (c == EOF) {
        g_input_ended = true;
        return line;
    }
    while (c != EOF && c != '\n') {
        line += static_cast<char>(c);
        c = next_byte();
    }
    g_piped_waiting = g_reading_for_exec;
    if (g_reading_for_exec) g_piped = line;
    return line;
}

std::string read_key() {
    check_input_open();
    flush_output();
    // At a terminal Ctrl-C answers here too, with the terminal's settings
    // put back first.
    if (line_editing()) catch_interrupts();
    int c;
    bool interrupted = false;
    {
        SingleKeyMode mode;
        for (;;) {
            c = std::getc(stdin);
            if (c != EOF || !std::ferror(stdin) || errno != EINTR) break;
            std::clearerr(stdin);
            if (g_interrupt_requested && interrupts_caught()) {
                interrupted = true;
                break;
            }
        }
    }
    if (interrupted) take_interrupt();
    if (c == EOF) {
        g_input_ended = true;
        return std::string();
    }
    return std::string(1, static_cast<char>(c));
}

}  // namespace drav
