// Build tool: makes the resident REPL script that the interpreter carries.
//
//   embed_repl REPL.drav BONUS.drav OUTPUT.cpp OUTPUT.drav
//
// The REPL script stores the short bonus script as a Base64 string; in the
// repository both are kept readable, and the placeholder @BONUS_BASE64@ in
// the REPL script is replaced here by the Base64 of the bonus script. The
// finished script is written to OUTPUT.drav (for tests) and, with its own
// Base64 form for the boot text, to the C++ source OUTPUT.cpp.

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "codec/base64.h"

namespace {

bool read_file(const char* path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: embed_repl REPL.drav BONUS.drav OUTPUT.cpp OUTPUT.drav\n";
        return 2;
    }
    std::string script, bonus;
    if (!read_file(argv[1], script) || !read_file(argv[2], bonus)) {
        std::cerr << "embed_repl: cannot read the scripts\n";
        return 1;
    }
    const std::string placeholder = "@BONUS_BASE64@";
    size_t at = script.find(placeholder);
    if (at == std::string::npos) {
        std::cerr << "embed_repl: " << argv[1] << " has no " << placeholder << "\n";
        return 1;
    }
    script.replace(at, placeholder.size(), drav::base64_encode(bonus));

    std::ofstream finished(argv[4], std::ios::binary);
    finished << script;

    std::ofstream out(argv[3], std::ios::binary);
    out << "// Generated from src/host/repl.drav and src/host/bonus.drav by\n"
           "// tools/embed_repl.cpp; do not edit.\n";
    out << "#include \"host/repl_embedded.h\"\n\nnamespace drav {\n\n";
    out << "const char kResidentRepl[] = {";
    for (size_t i = 0; i < script.size(); ++i) {
        if (i % 16 == 0) out << "\n    ";
        out << static_cast<int>(static_cast<signed char>(script[i])) << ",";
    }
    out << " 0};\n";
    out << "const std::size_t kResidentReplSize = " << script.size() << ";\n";
    out << "const char kResidentReplBase64[] =\n    \"" << drav::base64_encode(script) << "\";\n";
    out << "\n}  // namespace drav\n";
    return out && finished ? 0 : 1;
}
