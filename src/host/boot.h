// The boot text: the short DRAV script compiled into the interpreter and
// run first. It runs main.DRAV, or restores it from the resident REPL
// script (carried in Base64) when it is missing.
#pragma once

#include <string>
#include <string_view>

namespace drav {

std::string boot_text();

// The resident REPL script, as kept in src/host/repl.drav.
std::string_view resident_repl_script();

}  // namespace drav
