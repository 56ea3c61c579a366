// The first start in a folder: besides the console script that the boot
// text writes into main.DRAV, the standard library goes into lib/, so the
// next start finds it (and snapshots it) instead of asking to restore it.
#pragma once

namespace drav {

// When the current folder has neither main.DRAV nor lib, writes every
// module of the built-in standard library into lib/NAME.DRAV. A folder
// that cannot be written gets one warning on standard error.
void write_library_on_first_start();

}  // namespace drav
