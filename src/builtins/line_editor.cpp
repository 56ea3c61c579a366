#include "builtins/line_editor.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "builtins/console_io.h"
#include "builtins/interrupt.h"

#if DRAV_HAVE_LIBEDIT
#include <histedit.h>
#endif

namespace drav {

bool line_editing() {
    static const bool terminal = isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
    return terminal;
}

#if DRAV_HAVE_LIBEDIT

namespace {

constexpr int kHistoryLines = 1000;
// Marks the bytes of the prompt that take no room on the screen.
constexpr char kInvisible = '\1';

struct Editor {
    EditLine* el = nullptr;
    History* history = nullptr;
    std::string history_path;
    std::string prompt;  // with the invisible stretches marked
};

std::string history_file() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return std::string();
    return std::string(home) + "/.drav_history";
}

const char* current_prompt(EditLine* el) {
    void* data = nullptr;
    el_get(el, EL_CLIENTDATA, &data);
    return static_cast<Editor*>(data)->prompt.c_str();
}

// Ctrl-D ends the input on an empty line without echoing "^D", and deletes
// the character under the cursor otherwise.
unsigned char end_or_delete(EditLine* el, int) {
    const LineInfo* line = el_line(el);
    if (line->buffer == line->lastchar) return CC_EOF;
    if (line->cursor < line->lastchar) {
        el_cursor(el, 1);
        el_deletestr(el, 1);
        return CC_REFRESH;
    }
    return CC_NORM;
}

Editor& editor() {
    static Editor ed;
    if (ed.el) return ed;
    ed.el = el_init("drav", stdin, stdout, stderr);
    el_set(ed.el, EL_CLIENTDATA, &ed);
    el_set(ed.el, EL_EDITOR, "emacs");
    el_set(ed.el, EL_SIGNAL, 1);
    el_set(ed.el, EL_PROMPT_ESC, current_prompt, kInvisible);
    el_set(ed.el, EL_ADDFN, "drav-end-or-delete", "end of input or delete", end_or_delete);
    el_set(ed.el, EL_BIND, "^D", "drav-end-or-delete", nullptr);
    // Word moves as most terminals send them (Ctrl and Alt with arrows).
    el_set(ed.el, EL_BIND, "\033[1;5C", "em-next-word", nullptr);
    el_set(ed.el, EL_BIND, "\033[1;5D", "ed-prev-word", nullptr);
    el_set(ed.el, EL_BIND, "\033[1;3C", "em-next-word", nullptr);
    el_set(ed.el, EL_BIND, "\033[1;3D", "ed-prev-word", nullptr);
    el_set(ed.el, EL_BIND, "^R", "em-inc-search-prev", nullptr);
    el_source(ed.el, nullptr);  // the user's ~/.editrc, if any

    HistEvent event;
    ed.history = history_init();
    if (ed.history) {
        history(ed.history, &event, H_SETSIZE, kHistoryLines);
        history(ed.history, &event, H_SETUNIQUE, 1);
        ed.history_path = history_file();
        if (!ed.history_path.empty()) history(ed.history, &event, H_LOAD, ed.history_path.c_str());
        el_set(ed.el, EL_HIST, history, ed.history);
    }
    return ed;
}

// The prompt with every escape sequence and control byte marked invisible,
// so the editor knows where the cursor really is.
std::string mark_invisible(const std::string& prompt) {
    std::string out;
    for (size_t i = 0; i < prompt.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(prompt[i]);
        if (c == 27) {
            size_t end = i + 1;
            if (end < prompt.size() && prompt[end] == '[') {
                ++end;
                while (end < prompt.size() && !(prompt[end] >= '@' && prompt[end] <= '~')) ++end;
            }
            end = end < prompt.size() ? end + 1 : prompt.size();
            out += kInvisible;
            out.append(prompt, i, end - i);
            out += kInvisible;
            i = end - 1;
        } else if (c < 32 || c == 127 || c == static_cast<unsigned char>(kInvisible)) {
            if (c == static_cast<unsigned char>(kInvisible)) continue;
            out += kInvisible;
            out += static_cast<char>(c);
            out += kInvisible;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

EditedLine edit_line(const std::string& prompt) {
    Editor& ed = editor();
    // A prompt too long for one screen line is left where it is.
    // Nothing is flushed here: the editor writes to the same stream and
    // flushes once the terminal is in its mode, so a Ctrl-C typed as soon as
    // the prompt shows reaches the editor.
    constexpr size_t kMaxPrompt = 200;
    if (prompt.size() <= kMaxPrompt) {
        ed.prompt = mark_invisible(prompt);
        if (!prompt.empty()) std::fputs("\r", stdout);
    } else {
        ed.prompt.clear();
    }
    int count = 0;
    errno = 0;
    const char* line = el_gets(ed.el, &count);
    EditedLine result;
    if (line && count > 0) {
        result.text.assign(line, static_cast<size_t>(count));
        if (!result.text.empty() && result.text.back() == '\n') result.text.pop_back();
        return result;
    }
    if (count < 0 && errno == EINTR && g_interrupt_requested) {
        result.end = EditEnd::Interrupted;
    } else {
        result.end = EditEnd::EndOfInput;
    }
    std::fputs("\n", stdout);
    std::fflush(stdout);
    return result;
}

void add_to_history(const std::string& line) {
    Editor& ed = editor();
    if (!ed.history || line.find_first_not_of(" \t") == std::string::npos) return;
    HistEvent event;
    history(ed.history, &event, H_ENTER, line.c_str());
    if (!ed.history_path.empty()) history(ed.history, &event, H_SAVE, ed.history_path.c_str());
}

#else  // no libedit: plain reads, the console still survives errors

EditedLine edit_line(const std::string&) {
    flush_output();
    EditedLine result;
    int c = std::getc(stdin);
    if (c == EOF) {
        std::clearerr(stdin);
        result.end = g_interrupt_requested ? EditEnd::Interrupted : EditEnd::EndOfInput;
        std::fputs("\n", stdout);
        return result;
    }
    while (c != EOF && c != '\n') {
        result.text += static_cast<char>(c);
        c = std::getc(stdin);
    }
    return result;
}

void add_to_history(const std::string&) {}

#endif

}  // namespace drav
