// The resident REPL script and its Base64 form, generated at build time
// from src/host/repl.drav.
#pragma once

#include <cstddef>

namespace drav {

extern const char kResidentRepl[];
extern const std::size_t kResidentReplSize;
extern const char kResidentReplBase64[];

}  // namespace drav
