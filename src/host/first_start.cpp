/*
 * Unpacks the library modules held in memory into files under lib. It has to run before the boot
 * text, which creates main.DRAV and would make a first start look like a later one.
 */
#include "host/first_start.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "builtins/console_io.h"
#include "interp/library_modules.h"

namespace drav {

void write_library_on_first_start() {
    namespace fs = std::filesystem;
    // A failed lookup lands in ec instead of throwing, and then nothing is written.
    std::error_code ec;
    // The boot text restores main.DRAV exactly when it is missing here.
    if (fs::exists("main.DRAV", ec) || ec) return;
    if (fs::exists("lib", ec) || ec) return;
    if (!fs::create_directory("lib", ec)) {
        write_warning("cannot write the standard library into lib: " + ec.message());
        return;
    }
    for (const LibraryModule& module : library_modules()) {
        std::string path = "lib/" + std::string(module.name) + ".DRAV";
        std::ofstream out(path, std::ios::binary);
        out.write(module.text.data(), static_cast<std::streamsize>(module.text.size()));
        if (!out) {
            write_warning("cannot write the standard library file " + path);
            return;
        }
    }
}

}  // namespace drav
