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

#include <string>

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

// Adds a line typed at the console to the history and saves the history in
// ~/.drav_history (at most 1000 lines); a history file that cannot be read
// or written is ignored.
void add_to_history(const std::string& line);

}  // namespace drav
