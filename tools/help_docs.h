// The console's help entries, read out of the reference pages.
//
// docs/language.md gives the keywords (the `### \`keyword ...\`` headings
// of "Statements") and the built-ins (the tables and `####` headings of
// "Built-ins", and the `####` headings of "The console" for the console's
// own functions and words); docs/stdlib.md gives the library functions (the `###`
// headings of every module section, with the module's table of
// signatures). An entry is the text under its heading as a terminal shows
// it: code blocks indented, with "example:" and "prints:" before them,
// backticks and link targets dropped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace drav::help_docs {

struct Entry {
    std::string name;
    std::string text;  // ends with a line end
};

struct Reference {
    std::vector<Entry> entries;
    std::vector<std::string> modules;  // the library's modules, in page order
};

void read_language(std::string_view markdown, Reference& out);
void read_library(std::string_view markdown, Reference& out);

// Sorts the entries by name (byte order) and joins those of one name (a
// keyword that is also a built-in) into one.
void finish(Reference& reference);

// The names a heading or table cell gives: every backticked span that is
// a whole name, and the name a span starts with when the text starts with
// it ("`end [expression]`" gives end). For library headings (`plain`),
// the words of "upper and lower", "abs, min and max" too.
std::vector<std::string> names_in(std::string_view text, bool plain = false);

// Markdown lines as the terminal shows them.
std::string plain_text(const std::vector<std::string_view>& lines);

}  // namespace drav::help_docs
