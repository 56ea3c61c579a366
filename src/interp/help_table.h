// The entries `help NAME` shows at the console, made at build time from
// docs/language.md and docs/stdlib.md (tools/help_table.cpp): keywords,
// built-ins and library functions, sorted by name.
#pragma once

#include <span>
#include <string_view>

namespace drav {

struct HelpEntry {
    std::string_view name;
    std::string_view text;  // as the terminal shows it, ending with a line end
};

std::span<const HelpEntry> help_entries();

// The library's modules, as "strings, math, ...".
std::string_view help_modules();

}  // namespace drav
