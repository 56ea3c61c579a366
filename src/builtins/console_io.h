// The interpreter's console: the single path for output and the two ways of
// reading input.
//
// Everything the interpreter and its scripts write goes through C stdio's
// `stdout`, so it stays in order with the lines the window library writes
// there itself. Writing never flushes on its own; print flushes after a
// line end and every read flushes first, so a prompt written without a line
// end is on the screen before the program waits.
//
// Input is read byte by byte from C stdio's `stdin`, the line reader and the
// key reader sharing its buffer, so keys typed ahead are never lost between
// them. The end of input is answered once with an empty result, as the
// language defines; a program that reads again after that empty answer
// would otherwise spin for ever on empty lines (the resident REPL does
// exactly that), so the next read ends the process normally by throwing
// ProcessExit with status 0.
#pragma once

#include <string>
#include <string_view>

#include "builtins/line_editor.h"

namespace drav {

// Writes the bytes as they are (zero bytes included). A failed write does
// not stop the script: it is remembered for finish_output.
void write_output(std::string_view bytes);
void flush_output();

// The last flush, at the end of the process. When writing standard output
// failed at any time (a full disk, a closed descriptor, an I/O error), says
// so once on standard error, with the first failure's reason, and returns
// false: the process then ends with a failure status. A closed pipe is not
// such a failure (the process ends by SIGPIPE, or the reader simply left).
bool finish_output();

// `drav: warning: <message>` on standard error, after standard output is
// flushed. Warnings never change what a script writes or its exit status.
void write_warning(const std::string& message);

// One line of standard input without its newline. A last line without a
// newline is returned whole; at the end of input the first read returns ""
// and a read after that throws ProcessExit{0}.
std::string read_input_line();

// At a terminal (standard input and output both terminals) lines are read
// through the line editor, and a line read while an `exec` evaluates its
// operand (the resident REPL's `exec ($input)`) is a typed line: the exec
// takes it with take_typed_line() and runs it as a console entry.
// Elsewhere nothing of this applies and reads are plain.

// Marks the evaluation of an exec operand for as long as it lives.
class ReadingForExec {
public:
    ReadingForExec();
    ~ReadingForExec();
    ReadingForExec(const ReadingForExec&) = delete;
    ReadingForExec& operator=(const ReadingForExec&) = delete;

private:
    bool saved_;
};

// A further line of a console entry, read through the line editor after
// the prompt is written.
EditedLine read_continuation(std::string_view prompt);

// True once for the text of a line just typed at the terminal for an exec.
bool take_typed_line(std::string_view text);
// True once for the text of a line just read from a pipe or file for an
// exec (the console fed by a pipe): it runs like any exec text, but is
// placed as a typed line.
bool take_piped_line(std::string_view text);
// Whether a read found the end of input.
bool input_has_ended();

// One key, read without echo and without waiting for Enter when standard
// input is a terminal (one byte otherwise). Returns a one-byte string, or ""
// at the end of input, which counts like the empty line of
// read_input_line: a read after it throws ProcessExit{0}. At a terminal a
// Ctrl-C while it waits is answered at once (see interrupt.h), with the
// terminal's settings put back.
std::string read_key();

}  // namespace drav
