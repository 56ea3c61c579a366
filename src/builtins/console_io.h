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

namespace drav {

// Writes the bytes as they are (zero bytes included); errors are ignored.
void write_output(std::string_view bytes);
void flush_output();

// One line of standard input without its newline. A last line without a
// newline is returned whole; at the end of input the first read returns ""
// and a read after that throws ProcessExit{0}.
std::string read_input_line();

// One key, read without echo and without waiting for Enter when standard
// input is a terminal (one byte otherwise). Returns a one-byte string, or ""
// at the end of input, which counts like the empty line of
// read_input_line: a read after it throws ProcessExit{0}.
std::string read_key();

}  // namespace drav
