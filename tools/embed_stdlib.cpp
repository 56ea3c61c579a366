// Build tool: makes the standard library that the interpreter carries.
//
//   embed_stdlib OUTPUT.cpp MODULE.DRAV...
//
// Each module of stdlib/ is kept as a readable DRAV file; this writes them,
// named by their file name without ".DRAV", into a C++ source that defines
// library_modules() (see interp/library_modules.h).

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

bool read_file(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// A C++ string literal of any bytes: octal escapes for everything but
// plain printable characters, cut into lines at the script's line ends.
std::string literal(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '\n') {
            out += "\\n\"\n    \"";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 32 && c < 127 && c != '?') {
            out += static_cast<char>(c);
        } else {
            const char digits[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                                   static_cast<char>('0' + (c & 7)), 0};
            out += digits;
        }
    }
    out += "\"";
    return out;
}

}  // namespace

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
