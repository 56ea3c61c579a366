// Build tool: makes the standard library that the interpreter carries.
//
//   embed_stdlib OUTPUT.cpp MODULE.DRAV...
//
// Each module of stdlib/ is kept as a readable DRAV file; this writes them,
// named by their file name without ".DRAV", into a C++ source that defines
// library_modules() and library_functions() (see interp/library_modules.h).
// A function is a line `NAME = {` at the start of a line, up to the next
// line that is `}` alone; its body is the text between the two braces.

#include "cpp_text.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using drav::tools::literal;
using drav::tools::read_file;

namespace {

struct Function {
    std::string name;
    size_t body_at;
    size_t body_size;
};

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The functions the module defines at its top level, in text order.
std::vector<Function> functions_of(const std::string& text) {
    std::vector<Function> found;
    size_t line = 0;
    while (line < text.size()) {
        size_t end = text.find('\n', line);
        if (end == std::string::npos) end = text.size();
        const std::string_view l(text.data() + line, end - line);
        size_t n = 0;
        while (n < l.size() && is_name_char(l[n])) ++n;
        if (n > 0 && l.substr(n) == " = {") {
            const size_t body_at = end;
            const size_t close = text.find("\n}", body_at);
            if (close == std::string::npos) break;
            if (close + 2 == text.size() || text[close + 2] == '\n') {
                found.push_back({std::string(l.substr(0, n)), body_at, close + 1 - body_at});
                line = close + 3;
                continue;
            }
        }
        line = end + 1;
    }
    return found;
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
    out << "namespace {\n\n";
    for (size_t m = 0; m < modules.size(); ++m) {
        out << "const char kText" << m << "[] = " << literal(modules[m].second) << ";\n\n";
    }
    out << "const LibraryModule kModules[] = {\n";
    for (size_t m = 0; m < modules.size(); ++m) {
        out << "    {\"" << modules[m].first << "\", std::string_view(kText" << m << ", "
            << modules[m].second.size() << ")},\n";
    }
    if (modules.empty()) out << "    {\"\", \"\"},\n";
    out << "};\n\nconst LibraryFunction kFunctions[] = {\n";
    size_t count = 0;
    for (size_t m = 0; m < modules.size(); ++m) {
        for (const Function& f : functions_of(modules[m].second)) {
            out << "    {\"" << modules[m].first << "\", \"" << f.name << "\", std::string_view(kText" << m
                << " + " << f.body_at << ", " << f.body_size << ")},\n";
            ++count;
        }
    }
    if (count == 0) out << "    {\"\", \"\", \"\"},\n";
    out << "};\n\n}  // namespace\n\n";
    out << "std::span<const LibraryModule> library_modules() {\n";
    out << "    return {kModules, " << modules.size() << "};\n}\n\n";
    out << "std::span<const LibraryFunction> library_functions() {\n";
    out << "    return {kFunctions, " << count << "};\n}\n\n}  // namespace drav\n";
    return out ? 0 : 1;
}
