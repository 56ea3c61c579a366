// Build tool: makes the table of the console's `help NAME` entries.
//
//   help_table OUTPUT.cpp LANGUAGE.md STDLIB.md
//
// The entries are read out of the two reference pages (see help_docs.h),
// so what `help` shows is what the pages say; the source it writes
// defines the table that interp/help_table.h declares. A page that gives
// no entry at all is an error, so that a change of its headings is noticed
// when drav is built.

#include <fstream>
#include <iostream>
#include <string>

#include "cpp_text.h"
#include "help_docs.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: help_table OUTPUT.cpp LANGUAGE.md STDLIB.md\n";
        return 2;
    }
    drav::help_docs::Reference reference;
    for (int i = 2; i < 4; ++i) {
        std::string text;
        if (!drav::tools::read_file(argv[i], text)) {
            std::cerr << "help_table: cannot read " << argv[i] << "\n";
            return 1;
        }
        const size_t before = reference.entries.size();
        if (i == 2) drav::help_docs::read_language(text, reference);
        else drav::help_docs::read_library(text, reference);
        if (reference.entries.size() == before) {
            std::cerr << "help_table: " << argv[i] << " gives no help entries (were its headings changed?)\n";
            return 1;
        }
    }
    drav::help_docs::finish(reference);

    std::string modules;
    for (const std::string& module : reference.modules) modules += (modules.empty() ? "" : ", ") + module;
    std::ofstream out(argv[1], std::ios::binary);
    out << "// Generated from docs/language.md and docs/stdlib.md by tools/help_table.cpp; do not edit.\n";
    out << "#include \"interp/help_table.h\"\n\nnamespace drav {\n\n";
    out << "namespace {\n\nconst HelpEntry kEntries[] = {\n";
    for (const auto& entry : reference.entries) {
        out << "    {" << drav::tools::literal(entry.name) << ",\n    " << drav::tools::literal(entry.text) << "},\n";
    }
    out << "};\n\n}  // namespace\n\n";
    out << "std::span<const HelpEntry> help_entries() { return kEntries; }\n\n";
    out << "std::string_view help_modules() { return " << drav::tools::literal(modules) << "; }\n\n";
    out << "}  // namespace drav\n";
    return out ? 0 : 1;
}
