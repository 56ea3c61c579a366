/*
 * Turns markdown reference pages into named help entries. Each reader cuts its page into lines,
 * finds the headings outside code blocks, and uses their line indices to slice out the text that
 * belongs to each one. The slices go through plain_text and are appended to the caller's Reference
 * under the names that names_in finds in headings and table cells. Until then everything is a
 * string_view into the page, so the markdown buffer must outlive the reader's call; the entries
 * own their strings. finish belongs after the readers, because the readers append in page order
 * and may add one name more than once.
 */
#include "help_docs.h"

#include <algorithm>
#include <map>

namespace drav::help_docs {

namespace {

bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

// The emptiness test must come first, since s[0] is read right after it. A digit may follow but
// not lead, and a dot, blank or bracket anywhere makes the answer false.
bool is_name(std::string_view s) {
    return !s.empty() && is_name_start(s[0]) && std::all_of(s.begin(), s.end(), is_name_char);
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The views point into `text`. A final line end adds no empty line, but empty lines in between are
// kept: "a\n\nb" gives "a", "" and "b".
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Only a fence in the first column counts. The functions that track code blocks share this test,
// so they agree on where a block starts and ends.
bool is_fence(std::string_view line) { return line.starts_with("```"); }

struct Heading {
    int level = 0;
    std::string_view title;
    // Zero-based index into the split lines, so the text under the heading starts at line + 1.
    size_t line = 0;
};

// The headings outside code blocks.
std::vector<Heading> headings_of(const std::vector<std::string_view>& lines) {
    std::vector<Heading> found;
    bool fenced = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (is_fence(line)) fenced = !fenced;
        if (fenced || !line.starts_with('#')) continue;
        // The index of the first character that is not a hash equals the number of hashes: "### x"
        // gives 3. A line of hashes alone gives npos, and "#x" fails the test for a blank.
        const size_t level = line.find_first_not_of('#');
        if (level == std::string_view::npos || line[level] != ' ') continue;
        found.push_back(Heading{static_cast<int>(level), trim(line.substr(level)), i});
    }
    return found;
}

// The line where the part of heading `h` ends: the next heading of the
// same or a higher level, or the end.
size_t part_end(const std::vector<Heading>& headings, size_t h, size_t line_count) {
    for (size_t k = h + 1; k < headings.size(); ++k) {
        if (headings[k].level <= headings[h].level) return headings[k].line;
    }
    return line_count;
}

// The first heading after `h` (of any level), as a line.
size_t next_heading_line(const std::vector<Heading>& headings, size_t h, size_t line_count) {
    return h + 1 < headings.size() ? headings[h + 1].line : line_count;
}

// Takes [from, to) and needs from <= to <= lines.size(). Callers pass a heading's line + 1 and an
// end that is a later heading's line or the line count, so a heading with nothing under it gives
// an empty slice.
std::vector<std::string_view> slice(const std::vector<std::string_view>& lines, size_t from, size_t to) {
    return {lines.begin() + static_cast<std::ptrdiff_t>(from), lines.begin() + static_cast<std::ptrdiff_t>(to)};
}

bool is_table_line(std::string_view line) { return line.starts_with('|'); }

// The cells of a table row, without their blanks.
std::vector<std::string_view> cells_of(std::string_view row) {
    std::vector<std::string_view> cells;
    row = trim(row);
    // The outer bars go first, or "| a | b |" would give an empty cell at each end instead of just
    // "a" and "b".
    if (row.starts_with('|')) row.remove_prefix(1);
    if (row.ends_with('|')) row.remove_suffix(1);
    while (true) {
        const size_t bar = row.find('|');
        cells.push_back(trim(row.substr(0, bar)));
        if (bar == std::string_view::npos) break;
        row.remove_prefix(bar + 1);
    }
    return cells;
}

// The body rows of the tables among the lines: neither a header row nor
// the rule under it.
std::vector<std::vector<std::string_view>> table_rows(const std::vector<std::string_view>& lines) {
    std::vector<std::vector<std::string_view>> rows;
    bool fenced = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (is_fence(lines[i])) fenced = !fenced;
        if (fenced || !is_table_line(lines[i])) continue;
        // A header is known only by the line after it, which must start with "|-" with no blank
        // between.
        const bool header = i + 1 < lines.size() && lines[i + 1].starts_with("|-");
        if (header || lines[i].starts_with("|-")) continue;
        rows.push_back(cells_of(lines[i]));
    }
    return rows;
}

std::vector<std::string_view> without_tables(const std::vector<std::string_view>& lines) {
    std::vector<std::string_view> kept;
    bool fenced = false;
    for (std::string_view line : lines) {
        if (is_fence(line)) fenced = !fenced;
        // Table-like lines inside a code block stay, and so do the fences, which plain_text needs
        // in pairs.
        if (!fenced && is_table_line(line)) continue;
        kept.push_back(line);
    }
    return kept;
}

// The backticked spans of a text.
std::vector<std::string_view> spans_of(std::string_view text, size_t* first_at = nullptr) {
    std::vector<std::string_view> spans;
    size_t at = 0;
    while ((at = text.find('`', at)) != std::string_view::npos) {
        const size_t end = text.find('`', at + 1);
        if (end == std::string_view::npos) break;
        // Written only when a span is found, so the caller has to set its own starting value.
        if (spans.empty() && first_at) *first_at = at;
        spans.push_back(text.substr(at + 1, end - at - 1));
        // Continues behind the closing backtick, which would otherwise open the next span.
        at = end + 1;
    }
    return spans;
}

// A line without markdown's inline marks: backticks, bold and the
// targets of links.
std::string inline_plain(std::string_view line) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '`') continue;
        if (c == '*' && i + 1 < line.size() && line[i + 1] == '*') {
            ++i;
            continue;
        }
        if (c == '\\' && i + 1 < line.size() && line[i + 1] == '|') continue;
        if (c == ']' && i + 1 < line.size() && line[i + 1] == '(') {
            const size_t close = line.find(')', i + 2);
            if (close != std::string_view::npos) {
                // Jumps to the closing parenthesis, and the loop's increment steps over it:
                // "[text](target)" leaves "text".
                i = close;
                continue;
            }
        }
        // A bracket stays when no link follows on the line, so "end [expression]" keeps its
        // brackets.
        if (c == '[' && line.find("](", i) != std::string_view::npos) continue;
        out += c;
    }
    return out;
}

// What is shown before a code block, by the words after its fence.
std::string block_label(std::string_view info) {
    const std::string_view kind = info.substr(0, info.find(' '));
    const size_t file = info.find("file=");
    const size_t exit = info.find("exit=");
    if (kind == "drav" && file != std::string_view::npos) {
        // The 5 is the length of "file=". In "drav file=a.drav x" the key is at 5 and the next
        // blank at 16, so 16 - 5 - 5 = 6 characters are taken. Without a later blank, find gives
        // npos and substr cuts the huge count down to the end of the text.
        return "the file " + std::string(info.substr(file + 5, info.find(' ', file) - file - 5)) + ":";
    }
    if (kind == "drav") return "example:";
    if (kind == "output" && exit != std::string_view::npos) {
        return "prints, then ends with status " + std::string(info.substr(exit + 5, info.find(' ', exit) - exit - 5)) +
               ":";
    }
    if (kind == "output") return "prints:";
    if (kind == "input") return "typed:";
    // An empty label makes plain_text show the block with no line before it.
    return std::string();
}

void add(Reference& out, std::string name, std::string text) {
    out.entries.push_back(Entry{std::move(name), std::move(text)});
}

}  // namespace

std::vector<std::string> names_in(std::string_view text, bool plain) {
    std::vector<std::string> names;
    size_t first_at = std::string_view::npos;
    const std::vector<std::string_view> spans = spans_of(text, &first_at);
    for (size_t i = 0; i < spans.size(); ++i) {
        const std::string_view span = spans[i];
        if (is_name(span)) {
            names.emplace_back(span);
        } else if (i == 0 && first_at == 0) {
            // For a first span at the very start, such as "`end [expression]`", the word up to the
            // first blank is tried. Later spans must be whole names, so code quoted further on
            // adds nothing.
            const std::string_view word = span.substr(0, span.find(' '));
            if (is_name(word)) names.emplace_back(word);
        }
    }
    if (!spans.empty() || !plain) return names;
    // "abs, min and max": names joined by ", " and " and ", nothing else.
    std::string words(text);
    for (const std::string_view joiner : {", ", " and "}) {
        // Each replacement shortens the string, so the loop ends. "abs, min and max" becomes
        // "abs,min,max".
        for (size_t at; (at = words.find(joiner)) != std::string::npos;) words.replace(at, joiner.size(), ",");
    }
    std::string_view rest = words;
    while (true) {
        const size_t comma = rest.find(',');
        const std::string_view word = rest.substr(0, comma);
        // One word that is not a name discards those already collected, so a heading of ordinary
        // prose gives no names.
        if (!is_name(word)) return {};
        names.emplace_back(word);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return names;
}

std::string plain_text(const std::vector<std::string_view>& lines) {
    std::vector<std::string> shown;
    bool fenced = false;
    for (std::string_view line : lines) {
        if (is_fence(line)) {
            if (!fenced) {
                // Only the opening fence gets a label; the 3 skips its backticks.
                const std::string label = block_label(trim(line.substr(3)));
                if (!label.empty()) shown.push_back(label);
            }
            fenced = !fenced;
            continue;
        }
        if (fenced) {
            // Code keeps its backticks, asterisks and brackets, since inline_plain is applied only
            // outside blocks.
            shown.push_back("    " + std::string(line));
        } else {
            shown.push_back(inline_plain(line));
        }
    }
    std::string out;
    bool blank_before = true;  // drops leading blank lines and runs of them
    for (const std::string& line : shown) {
        // An empty code line is four blanks by now; it counts as blank too and goes out without
        // the indent.
        const bool blank = line.find_first_not_of(' ') == std::string::npos;
        if (blank && blank_before) continue;
        out += blank ? std::string() : line;
        out += '\n';
        blank_before = blank;
    }
    while (out.size() >= 2 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n') out.pop_back();
    return out;
}

void read_language(std::string_view markdown, Reference& out) {
    const std::vector<std::string_view> lines = split_lines(markdown);
    const std::vector<Heading> headings = headings_of(lines);
    std::string_view section;
    for (size_t h = 0; h < headings.size(); ++h) {
        const Heading& heading = headings[h];
        // Headings come in page order, so `section` holds the level 2 title that the deeper
        // headings after it belong to.
        if (heading.level == 2) section = heading.title;
        if (section == "Statements" && heading.level == 3 && heading.title.starts_with('`')) {
            const std::vector<std::string> names = names_in(heading.title);
            if (names.empty()) continue;
            const size_t end = part_end(headings, h, lines.size());
            // Only the first name in the heading gets an entry, unlike console headings, where
            // every name gets one with the same text.
            add(out, names[0],
                inline_plain(heading.title) + "   (statement)\n\n" + plain_text(slice(lines, heading.line + 1, end)));
        }
        if (section == "The console" && heading.level == 4) {
            // The console script's own functions and the words of its prompt.
            const std::string text =
                plain_text(slice(lines, heading.line + 1, part_end(headings, h, lines.size())));
            for (const std::string& name : names_in(heading.title)) add(out, name, name + "   (console)\n\n" + text);
        }
        if (section != "Built-ins" || heading.level != 3) continue;

        // A group of built-ins: a table of them, a text about all of them,
        // and a heading of their own for some.
        const std::string group = inline_plain(heading.title);
        const size_t end = part_end(headings, h, lines.size());
        // Stops at the next heading of any level, so the text shared by the group leaves out what
        // stands under the headings of single built-ins.
        const std::vector<std::string_view> common =
            without_tables(slice(lines, heading.line + 1, next_heading_line(headings, h, lines.size())));
        std::map<std::string, std::string> own;  // by name: the text under its heading
        for (size_t k = h + 1; k < headings.size() && headings[k].line < end; ++k) {
            if (headings[k].level != 4) continue;
            const std::string text =
                plain_text(slice(lines, headings[k].line + 1, part_end(headings, k, lines.size())));
            for (const std::string& name : names_in(headings[k].title)) own[name] = text;
        }
        std::vector<std::string> in_table;
        for (const auto& cells : table_rows(slice(lines, heading.line + 1, end))) {
            // The cells used are names, arguments and result; rows of narrower tables are passed
            // over.
            if (cells.size() < 3) continue;
            for (const std::string& name : names_in(cells[0])) {
                const auto found = own.find(name);
                // A built-in's own text replaces the group's text rather than adding to it.
                const std::string about = found != own.end() ? found->second : plain_text(common);
                add(out, name,
                    name + "   (built-in, " + group + ")\narguments: " + inline_plain(cells[1]) +
                        "\nresult: " + inline_plain(cells[2]) + "\n\n" + about);
                in_table.push_back(name);
            }
        }
        for (const auto& [name, text] : own) {
            // What remains has a heading but no table row, so its entry has no arguments or result
            // lines.
            if (std::find(in_table.begin(), in_table.end(), name) != in_table.end()) continue;
            add(out, name, name + "   (built-in, " + group + ")\n\n" + text);
        }
    }
}

void read_library(std::string_view markdown, Reference& out) {
    const std::vector<std::string_view> lines = split_lines(markdown);
    const std::vector<Heading> headings = headings_of(lines);
    for (size_t h = 0; h < headings.size(); ++h) {
        if (headings[h].level != 2) continue;
        const std::string module(trim(headings[h].title));
        const size_t end = part_end(headings, h, lines.size());
        // A module's part: a table of its functions and a heading for each
        // (a function only in the table gets its row).
        struct Row {
            std::string call, result;
        };
        std::map<std::string, Row> rows;
        for (const auto& cells : table_rows(slice(lines, headings[h].line + 1, end))) {
            if (cells.size() < 2) continue;
            for (std::string_view span : spans_of(cells[0])) {
                // Cuts a signature at its parenthesis: "upper(s)" gives upper. names_in would
                // refuse such a span, as it is not a whole name.
                const std::string_view name = span.substr(0, span.find('('));
                if (is_name(name)) rows[std::string(name)] = Row{std::string(span), inline_plain(cells[1])};
            }
        }
        const std::string from = "   (library function, module " + module + ": load it with also \"" + module + "\")\n";
        bool has_functions = false;
        for (size_t k = h + 1; k < headings.size() && headings[k].line < end; ++k) {
            if (headings[k].level != 3) continue;
            const std::string text =
                plain_text(slice(lines, headings[k].line + 1, part_end(headings, k, lines.size())));
            for (const std::string& name : names_in(headings[k].title, true)) {
                has_functions = true;
                const auto row = rows.find(name);
                add(out, name,
                    name + from + (row != rows.end() ? "result: " + row->second.result + "\n" : std::string()) +
                        "\n" + text);
                // Erased only after its result is used. The rows left over are the functions
                // without a heading, which the loop below adds from the table alone.
                if (row != rows.end()) rows.erase(row);
            }
        }
        for (const auto& [name, row] : rows) {
            has_functions = true;
            add(out, name, name + from + "call: " + row.call + "\nresult: " + row.result + "\n");
        }
        // A level 2 section that gave no function is not listed as a module.
        if (has_functions) out.modules.push_back(module);
    }
}

void finish(Reference& reference) {
    // Stable, so texts of one name keep the order in which they were added when they are joined.
    std::stable_sort(reference.entries.begin(), reference.entries.end(),
                     [](const Entry& a, const Entry& b) { return a.name < b.name; });
    std::vector<Entry> joined;
    for (Entry& entry : reference.entries) {
        if (!joined.empty() && joined.back().name == entry.name) {
            // Entry texts end with a line end, so the added one leaves an empty line between the
            // two.
            joined.back().text += "\n" + entry.text;
        } else {
            joined.push_back(std::move(entry));
        }
    }
    reference.entries = std::move(joined);
}

}  // namespace drav::help_docs
