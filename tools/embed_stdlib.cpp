// Build tool: makes the standard library that the interpreter carries.
//
//   embed_stdlib OUTPUT.cpp MODULE.DRAV...
//
// Each module of stdlib/ is kept as a readable DRAV file; this writes them,
// named by their file name without ".DRAV", into a C++ source that defines
// library_modules() (see interp/library_modules.h).

#include "cpp_text.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

using drav::tools::literal;
using drav::tools::read_file;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: embed_stdlib OUTPUT.cpp MODULE.DRAV...\n";
        return 2;
    }
    std::vector<std::pair<std::string, std::string>> modules;
    for (int i = 2; i < argc; ++i) {
        std::string text;
        if (!read_file(argv[i], text)) {
            std::cerr << "embed_stdlib: cannot read " << argv[i] << "\n";
            return 1;
        }
        modules.emplace_back(std::filesystem::path(argv[i]).stem().string(), std::move(text));
    }
    std::sort(modules.begin(), modules.end());

    std::ofstream out(argv[1], std::ios::binary);
    out << "// Generated from stdlib/*.DRAV by tools/embed_stdlib.cpp; do not edit.\n";
    out << "#include \"interp/library_modules.h\"\n\nnamespace drav {\n\n";
    out << "namespace {\n\nconst LibraryModule kModules[] = {\n";
    for (const auto& [name, text] : modules) {
        out << "    {\"" << name << "\",\n    std::string_view(" << literal(text) << ", " << text.size()
            << ")},\n";
    }
    if (modules.empty()) out << "    {\"\", \"\"},\n";
    out << "};\n\n}  // namespace\n\n";
    out << "std::span<const LibraryModule> library_modules() {\n";
    out << "    return {kModules, " << modules.size() << "};\n}\n\n}  // namespace drav\n";
    return out ? 0 : 1;
}
