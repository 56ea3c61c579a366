// The resident REPL's read-and-run step at a terminal.
//
// The REPL is a script whose prompt loop ends in `exec ($input)`. When that
// exec runs a line just typed at a terminal, the line is a console entry:
// `exit` and `quit` end the process with status 0, `help` and `help NAME`
// show help (interp/console_help.h); otherwise, while it leaves a brace,
// parenthesis or quote open, continuation lines are read with the prompt
// "... " (joined with a blank inside parentheses, with a line end
// elsewhere); the whole entry then runs in place like any exec text, but
// an error is reported as for a script (as `drav: error: ...`, since the
// console caught it) and the console goes on, Ctrl-C stops it at the next
// statement ("interrupted"), and the end of input at an empty prompt ends
// the process with status 0. An entry that is one expression or call token
// shows its value; one that would bind a name that reads as a number
// (`1 + 2`) is shown as the expression it looks like; one that replaces a
// built-in the console's script needs (input, print, _whereami, _exists)
// gets a notice on standard error first. Scripts, and the console fed by a
// pipe, never get here.
#pragma once

#include <string>

#include "interp/run.h"

namespace drav {

void run_typed_entry(Run& run, std::string line);

}  // namespace drav
