/*
 * Recognises a console line that asks for help and writes the answer. show_help trims the line,
 * then prints the general page or passes the word to help_for, which strips call and string marks
 * and looks the name up. When the lookup fails, close_names ranks near matches for a did-you-mean
 * sentence. Other lines produce no output, and the false result tells the caller so.
 */
#include "interp/console_help.h"

#include <algorithm>
#include <vector>

#include "builtins/console_io.h"
#include "interp/help_table.h"
#include "interp/suggest.h"

namespace drav {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A word `help` is asked about: a name, or a call or string of one.
bool is_help_word(std::string_view word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '$' || c == '"';
    });
}

std::string page() {
    std::string text =
        "Each line you type runs as DRAV statements; variables stay from line to line.\n"
        "A line that is an expression, such as (x + 1), shows its value.\n"
        "Leave with exit, quit or Ctrl-D at an empty prompt. Ctrl-C clears the line\n"
        "being typed, or stops the line running. Tab completes names; two Tabs list them.\n"
        "\n"
        "Five traps:\n"
        "  Put blanks around every operator: (1+2) is one token and reads as 1.\n"
        "  No precedence, strictly left to right: (1 + 2 * 3) is 9; write (1 + (2 * 3)).\n"
        "  until (c) { ... } repeats while c holds.\n"
        "  There are no comments: every line runs; put notes in compare 0 { ... }.\n"
        "  Variables first made inside a block or function are gone after it.\n"
        "\n"
        "Load a library module with also, for example also \"strings\"; the modules:\n  ";
    text += help_modules();
    text +=
        ".\n"
        "help NAME shows a keyword, built-in or library function: help print, help split.\n"
        "The reference: docs/language.md and docs/stdlib.md (share/doc/drav when\n"
        "installed), and man drav.\n";
    return text;
}

const HelpEntry* find_entry(std::string_view name) {
    const auto entries = help_entries();
    // The binary search relies on help_entries() being in ascending order by name; an entry out of
    // order could be missed. lower_bound stops at the first name not less than the one asked for,
    // hence the equality check after it.
    const auto at = std::lower_bound(entries.begin(), entries.end(), name,
                                     [](const HelpEntry& e, std::string_view n) { return e.name < n; });
    return at != entries.end() && at->name == name ? &*at : nullptr;
}

// The entries closest to a name that has none: at most two edits away
// (fewer than the name has characters), or starting with it.
std::vector<std::string_view> close_names(std::string_view name) {
    constexpr size_t kShown = 6;
    // One character gives limit 0, two give 1, three or more give 2. Staying below the length
    // keeps a short name from matching by having all its characters replaced.
    const size_t limit = std::min<size_t>(2, name.size() > 1 ? name.size() - 1 : 0);
    std::vector<std::pair<size_t, std::string_view>> found;
    for (const HelpEntry& entry : help_entries()) {
        const size_t d = edit_distance(name, entry.name, limit);
        // A prefix match beyond the limit ranks limit + 1, after those found by edits: for `spl`,
        // `split` is two edits away and ranks 2, a much longer name starting with `spl` ranks 3.
        if (d <= limit && limit > 0) found.emplace_back(d, entry.name);
        else if (name.size() >= 2 && entry.name.starts_with(name)) found.emplace_back(limit + 1, entry.name);
    }
    // A stable sort keeps names of equal rank in table order.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string_view> names;
    for (size_t i = 0; i < found.size() && i < kShown; ++i) names.push_back(found[i].second);
    return names;
}

}  // namespace

std::string help_for(std::string_view name) {
    // $print$ and "print" name print too.
    while (!name.empty() && (name.front() == '$' || name.front() == '"')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == '$' || name.back() == '"')) name.remove_suffix(1);
    if (const HelpEntry* entry = find_entry(name)) return std::string(entry->text);
    std::string text = "help: there is no entry for " + std::string(name);
    const std::vector<std::string_view> close = close_names(name);
    if (close.empty()) return text + "; type help for where to look\n";
    text += "; did you mean ";
    for (size_t i = 0; i < close.size(); ++i) {
        // Three names read as `a, b or c`: a comma goes before i = 1, the word or before i = 2.
        if (i > 0) text += i + 1 == close.size() ? " or " : ", ";
        text += close[i];
    }
    return text + "?\n";
}

bool show_help(std::string_view line) {
    line = trim(line);
    if (line == "help") {
        write_output(page());
    } else if (line.starts_with("help ") && is_help_word(trim(line.substr(5)))) {
        write_output(help_for(trim(line.substr(5))));
    } else {
        // A line such as `help x + 1` ends here too, because the inner blanks fail is_help_word.
        return false;
    }
    flush_output();
    return true;
}

}  // namespace drav
