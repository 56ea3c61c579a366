// `help` and `help NAME` typed at the console.
//
// `help` alone shows a short page: how to leave, the traps everyone meets
// first, how to load a library module and where the reference is. `help
// NAME` shows the reference entry of a keyword, built-in or library
// function (interp/help_table.h), or says there is none and names the
// entries closest to it. Only a whole typed line counts, so a variable
// named help is untouched anywhere else.
#pragma once

#include <string>
#include <string_view>

namespace drav {

// The page for a typed line when it asks for help, else nothing is written
// and false returned.
bool show_help(std::string_view line);

// What `help NAME` shows (exposed for the tests).
std::string help_for(std::string_view name);

}  // namespace drav
