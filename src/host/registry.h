// The built-in registry: fills the global scope, once at start-up, with the
// 45 native built-ins and the 5 colour constants.
#pragma once

namespace drav {

void register_builtins();

}  // namespace drav
