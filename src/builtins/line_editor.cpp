#include "builtins/line_editor.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "builtins/console_io.h"
#include "builtins/interrupt.h"

#if DRAV_HAVE_LIBEDIT
#include <dlfcn.h>
#include <histedit.h>
#endif

namespace drav {

namespace {

Completer g_completer;

// Without the editor: the bytes up to the next line end, as the plain
// reader takes them.
EditedLine plain_line() {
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

}  // namespace

OfferingCompletions::OfferingCompletions(Completer completer) : saved_(std::move(g_completer)) {
    g_completer = std::move(completer);
}
OfferingCompletions::~OfferingCompletions() { g_completer = std::move(saved_); }

bool line_editing() {
    static const bool terminal = isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
    return terminal;
}

#if DRAV_HAVE_LIBEDIT

namespace {

// libedit is opened with the dynamic loader at the first read at a
// terminal, so that programs that never read there start without it.
struct EditApi {
    decltype(&::el_init) init = nullptr;
    decltype(&::el_set) set = nullptr;
    decltype(&::el_get) get = nullptr;
    decltype(&::el_gets) gets = nullptr;
    decltype(&::el_line) line = nullptr;
    decltype(&::el_cursor) cursor = nullptr;
    decltype(&::el_deletestr) deletestr = nullptr;
    decltype(&::el_insertstr) insertstr = nullptr;
    decltype(&::el_source) source = nullptr;
    decltype(&::history_init) history_init = nullptr;
    decltype(&::history) history = nullptr;
};

template <typename Function>
bool find(void* library, const char* name, Function& slot) {
    void* address = dlsym(library, name);
    slot = reinterpret_cast<Function>(address);
    return address != nullptr;
}

// The table, or null when libedit cannot be loaded (plain reads then).
const EditApi* edit_api() {
    static EditApi api;
    static const bool loaded = [] {
        void* lib = nullptr;
        for (const char* name : {"libedit.so.2", "libedit.so"}) {
            if ((lib = dlopen(name, RTLD_NOW | RTLD_LOCAL))) break;
        }
        if (!lib) return false;
        const bool all = find(lib, "el_init", api.init) && find(lib, "el_set", api.set) &&
                         find(lib, "el_get", api.get) && find(lib, "el_gets", api.gets) &&
                         find(lib, "el_line", api.line) && find(lib, "el_cursor", api.cursor) &&
                         find(lib, "el_deletestr", api.deletestr) &&
                         find(lib, "el_insertstr", api.insertstr) && find(lib, "el_source", api.source) &&
                         find(lib, "history_init", api.history_init) && find(lib, "history", api.history);
        if (!all) dlclose(lib);
        return all;
    }();
    return loaded ? &api : nullptr;
}

const EditApi* g_api = nullptr;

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
    g_api->get(el, EL_CLIENTDATA, &data);
    return static_cast<Editor*>(data)->prompt.c_str();
}

// Ctrl-D ends the input on an empty line without echoing "^D", and deletes
// the character under the cursor otherwise.
unsigned char end_or_delete(EditLine* el, int) {
    const LineInfo* line = g_api->line(el);
    if (line->buffer == line->lastchar) return CC_EOF;
    if (line->cursor < line->lastchar) {
        g_api->cursor(el, 1);
        g_api->deletestr(el, 1);
        return CC_REFRESH;
    }
    return CC_NORM;
}

// The line and cursor a Tab left, so that the Tab right after it lists
// the candidates.
struct TabState {
    bool valid = false;
    std::string line;
    size_t cursor = 0;
};
TabState g_last_tab;

std::string common_start(const std::vector<std::string>& words) {
    std::string common = words.front();
    for (const std::string& word : words) {
        size_t n = 0;
        while (n < common.size() && n < word.size() && common[n] == word[n]) ++n;
        common.resize(n);
    }
    return common;
}

// The candidates in columns under the line, as wide as the terminal.
void list_candidates(const std::vector<std::string>& words) {
    size_t width = 80;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) width = size.ws_col;
    size_t longest = 0;
    for (const std::string& word : words) longest = std::max(longest, word.size());
    const size_t column = longest + 2;
    const size_t columns = std::max<size_t>(1, width / column);
    const size_t rows = (words.size() + columns - 1) / columns;
    std::string out = "\n";
    for (size_t r = 0; r < rows; ++r) {
        for (size_t c = 0; c < columns; ++c) {
            const size_t i = c * rows + r;
            if (i >= words.size()) break;
            out += words[i];
            if ((c + 1) * rows + r < words.size()) out.append(column - words[i].size(), ' ');
        }
        out += '\n';
    }
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
}

// Tab: the one candidate, or the candidates' common start; a second Tab
// that could add nothing lists them.
unsigned char complete_word(EditLine* el, int) {
    const LineInfo* info = g_api->line(el);
    const std::string_view before(info->buffer, static_cast<size_t>(info->cursor - info->buffer));
    const std::string_view after(info->cursor, static_cast<size_t>(info->lastchar - info->cursor));
    const Completions found = g_completer ? g_completer(before, after) : Completions();
    // No word begun and nothing to offer: the Tab is typed, as without
    // completion (an indent, or a tab a script reads).
    if (found.typed == 0 && found.words.empty()) {
        g_last_tab.valid = false;
        return g_api->insertstr(el, "\t") == 0 ? CC_REFRESH : CC_ERROR;
    }
    const bool again = g_last_tab.valid && g_last_tab.cursor == before.size() &&
                       g_last_tab.line.size() == before.size() + after.size() &&
                       g_last_tab.line.compare(0, before.size(), before) == 0 &&
                       g_last_tab.line.compare(before.size(), std::string::npos, after) == 0;
    g_last_tab.valid = false;
    if (found.words.empty()) return CC_ERROR;
    std::string insert;
    if (found.words.size() == 1) {
        insert = found.words.front().substr(std::min(found.typed, found.words.front().size())) + found.suffix;
    } else {
        const std::string common = common_start(found.words);
        if (common.size() > found.typed) insert = common.substr(found.typed);
    }
    if (!insert.empty()) {
        if (g_api->insertstr(el, insert.c_str()) != 0) return CC_ERROR;
        if (found.words.size() > 1) {
            g_last_tab = {true, std::string(before) + insert + std::string(after), before.size() + insert.size()};
        }
        return CC_REFRESH;
    }
    g_last_tab = {true, std::string(before) + std::string(after), before.size()};
    if (!again) return CC_ERROR;  // a beep; the next Tab lists
    list_candidates(found.words);
    return CC_REDISPLAY;
}

// The editor, set up at the first use; null without libedit.
Editor* editor() {
    static Editor ed;
    if (ed.el) return &ed;
    g_api = edit_api();
    if (!g_api) return nullptr;
    ed.el = g_api->init("drav", stdin, stdout, stderr);
    g_api->set(ed.el, EL_CLIENTDATA, &ed);
    g_api->set(ed.el, EL_EDITOR, "emacs");
    g_api->set(ed.el, EL_SIGNAL, 1);
    g_api->set(ed.el, EL_PROMPT_ESC, current_prompt, kInvisible);
    g_api->set(ed.el, EL_ADDFN, "drav-end-or-delete", "end of input or delete", end_or_delete);
    g_api->set(ed.el, EL_BIND, "^D", "drav-end-or-delete", nullptr);
    g_api->set(ed.el, EL_ADDFN, "drav-complete", "complete the word", complete_word);
    g_api->set(ed.el, EL_BIND, "^I", "drav-complete", nullptr);
    // Word moves as most terminals send them (Ctrl and Alt with arrows).
    g_api->set(ed.el, EL_BIND, "\033[1;5C", "em-next-word", nullptr);
    g_api->set(ed.el, EL_BIND, "\033[1;5D", "ed-prev-word", nullptr);
    g_api->set(ed.el, EL_BIND, "\033[1;3C", "em-next-word", nullptr);
    g_api->set(ed.el, EL_BIND, "\033[1;3D", "ed-prev-word", nullptr);
    g_api->set(ed.el, EL_BIND, "^R", "em-inc-search-prev", nullptr);
    g_api->source(ed.el, nullptr);  // the user's ~/.editrc, if any

    HistEvent event;
    ed.history = g_api->history_init();
    if (ed.history) {
        g_api->history(ed.history, &event, H_SETSIZE, kHistoryLines);
        g_api->history(ed.history, &event, H_SETUNIQUE, 1);
        ed.history_path = history_file();
        if (!ed.history_path.empty()) g_api->history(ed.history, &event, H_LOAD, ed.history_path.c_str());
        g_api->set(ed.el, EL_HIST, g_api->history, ed.history);
    }
    return &ed;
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

bool editor_draws_prompt() { return editor() != nullptr; }

EditedLine edit_line(const std::string& prompt) {
    Editor* editor_or_null = editor();
    if (!editor_or_null) return plain_line();
    Editor& ed = *editor_or_null;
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
    const char* line = g_api->gets(ed.el, &count);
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
    Editor* ed_or_null = editor();
    if (!ed_or_null) return;
    Editor& ed = *ed_or_null;
    if (!ed.history || line.find_first_not_of(" \t") == std::string::npos) return;
    HistEvent event;
    g_api->history(ed.history, &event, H_ENTER, line.c_str());
    if (!ed.history_path.empty()) g_api->history(ed.history, &event, H_SAVE, ed.history_path.c_str());
}

#else  // built without libedit: plain reads, the console still survives errors

bool editor_draws_prompt() { return false; }

EditedLine edit_line(const std::string&) { return plain_line(); }

void add_to_history(const std::string&) {}

#endif

}  // namespace drav
