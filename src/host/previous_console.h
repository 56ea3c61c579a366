// The console script's snapshot functions as the previous release wrote
// them into main.DRAV. A console folder made by that release keeps its own
// main.DRAV (a start never replaces one), so their bodies are still called
// there; console_snapshot.cpp registers native forms for them too.
#pragma once

#include <string_view>

namespace drav {

// The two assignments `savelib = {...}` and `extractlib = {...}`, byte for
// byte as that release's console script holds them.
std::string_view previous_console_functions();

}  // namespace drav
