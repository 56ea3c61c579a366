// The resident REPL's read-and-run step at a terminal.
//
// The REPL is a script whose prompt loop ends in `exec ($input)`. When that
// exec runs a line just typed at a terminal, the line is a console entry:
// while it leaves a brace, parenthesis or quote open, continuation lines
// are read with the prompt "... "; the whole entry then runs in place like
// any exec text, but an uncaught error is reported exactly as for a script
// and the console goes on, Ctrl-C stops it at the next statement
// ("interrupted"), and the end of input at an empty prompt ends the process
// with status 0. An entry that is one expression or call token shows its
// value, and one that replaces a built-in the console's script needs
// (input, print, _whereami, _exists) gets a notice on standard error first.
// Scripts, and the console fed by a pipe, never get here.
#pragma once

#include <string>

#include "interp/run.h"

namespace drav {

void run_typed_entry(Run& run, std::string line);

}  // namespace drav
