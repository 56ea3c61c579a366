// Line editing at a terminal, over libedit (opened at the first read
// there, plain reads when it cannot be): cursor keys, Home/End, word
// moves, history with Up/Down and Ctrl-R search. Used by `input` when both
// standard input and standard output are terminals; everything else reads
// plain bytes exactly as before.
//
// The program writes its own prompt before it reads (print with "nah"), so
// the editor is handed the text written since the last line end as its
// prompt, and redraws it over the same place; long lines and edits then
// wrap and redraw correctly.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace drav {

enum class EditEnd { Line, EndOfInput, Interrupted };

struct EditedLine {
    EditEnd end = EditEnd::Line;
    std::string text;  // without its line end
};

// Whether reads go through the editor.
bool line_editing();

// Whether edit_line draws its prompt itself (libedit could be opened), so
// that a line read again after Ctrl-C shows it; a plain read does not.
bool editor_draws_prompt();

// Reads one line with `prompt` shown; the prompt is already on the screen.
// At the end of input (Ctrl-D on an empty line) a line end is written so the
// next output starts on a fresh line.
EditedLine edit_line(const std::string& prompt);

// What Tab offers at the cursor: the words that may stand where the last
// `typed` bytes before the cursor are (each starts with them), and what
// follows a word that is the only one.
struct Completions {
    size_t typed = 0;
    std::vector<std::string> words;  // sorted, no word twice
    std::string suffix;
};
using Completer = std::function<Completions(std::string_view before_cursor, std::string_view after_cursor)>;

// Tab completes with `completer` while this lives (the innermost one
// wins). A Tab with one candidate puts it in; with several, their common
// start, and a second Tab lists them. Where no word is begun and nothing
// is offered (and without a completer) the Tab is typed as a character.
class OfferingCompletions {
public:
    explicit OfferingCompletions(Completer completer);
    ~OfferingCompletions();
    OfferingCompletions(const OfferingCompletions&) = delete;
    OfferingCompletions& operator=(const OfferingCompletions&) = delete;

private:
    Completer saved_;
};

// Adds a line typed at the console to the history and saves the history in
// ~/.drav_history (at most 1000 lines); a history file that cannot be read
// or written is ignored.
void add_to_history(const std::string& line);

}  // namespace drav
