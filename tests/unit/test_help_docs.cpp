// The help table's reader of the reference pages: which headings and
// table rows give entries (and which do not), and how an entry's markdown
// reads at a terminal. Then the table built into drav: every keyword and
// every registered built-in has an entry, and `help NAME` of an unknown
// name offers the close ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "help_docs.h"
#include "host/registry.h"
#include "interp/compiled.h"
#include "interp/console_help.h"
#include "interp/interp.h"

namespace {

using drav::help_docs::names_in;
using drav::help_docs::plain_text;
using drav::help_docs::Reference;

// Keeps the order of the entries, so comparing the result with a list checks the order as well.
std::vector<std::string> names_of(const Reference& r) {
    std::vector<std::string> names;
    for (const auto& e : r.entries) names.push_back(e.name);
    return names;
}

// The entries a page gives, as the build tool finishes them.
Reference read(std::string_view page, void (*reader)(std::string_view, Reference&)) {
    Reference r;
    reader(page, r);
    drav::help_docs::finish(r);
    return r;
}

// The pointer leads into r, so r has to outlive it. It is null for a name without an entry, and
// the tests below dereference it unchecked: ask only for names the page gives.
const std::string* text_of(const Reference& r, const std::string& name) {
    for (const auto& e : r.entries) {
        if (e.name == name) return &e.text;
    }
    return nullptr;
}

TEST(HelpDocs, NamesOfHeadings) {
    struct Case {
        const char* text;
        bool plain;
        std::vector<std::string> names;
    };
    // With plain false a name has to stand in backticks, and arguments after it are dropped: end
    // [expression] gives end. With plain true the bare words are read as a list split at commas
    // and at "and", so "abs, min and max" gives three names, while other prose gives none.
    const Case cases[] = {
        {"`end [expression]`", false, {"end"}},
        {"`compare condition { block }`", false, {"compare"}},
        {"Assignment: `name = expression`", false, {}},
        {"Call statement: `$name$(arguments)`", false, {}},
        {"`print`", false, {"print"}},
        {"`_readfile` and `_writefile`", false, {"_readfile", "_writefile"}},
        {"Colour constants: `__RED`, `__GREEN`", false, {"__RED", "__GREEN"}},
        {"`__RED` `__GREEN` `__BLUE`", false, {"__RED", "__GREEN", "__BLUE"}},
        {"substr", true, {"substr"}},
        {"upper and lower", true, {"upper", "lower"}},
        {"abs, min and max", true, {"abs", "min", "max"}},
        {"Loading a module", true, {}},  // not a list of names
        {"substr", false, {}},           // the language page names code in backticks
    };
    for (const Case& c : cases) EXPECT_EQ(names_in(c.text, c.plain), c.names) << c.text;
}

TEST(HelpDocs, PlainText) {
    const std::vector<std::string_view> lines = {
        "",
        "`$f$(x)`: see [the rules](#rules) and **this**.",
        "",
        "",
        "```drav",
        "$print$(`x`)",
        "```",
        "",
        "```output exit=1",
        "# not a heading",
        "```",
        "```drav file=greet.DRAV",
        "greet = {}",
        "```",
        "```input",
        "Ada",
        "```",
        "",
    };
    // Blank lines at both ends go and the two in the middle become one. Links keep their text
    // only, and bold marks and backticks vanish from prose, but the backticks around x stay
    // because they are code. Each fence turns into a caption chosen by its info string, with its
    // lines indented by four spaces: "output exit=1" becomes "prints, then ends with status 1:".
    EXPECT_EQ(plain_text(lines),
              "$f$(x): see the rules and this.\n"
              "\n"
              "example:\n"
              "    $print$(`x`)\n"
              "\n"
              "prints, then ends with status 1:\n"
              "    # not a heading\n"
              "the file greet.DRAV:\n"
              "    greet = {}\n"
              "typed:\n"
              "    Ada\n");
}

// The page mixes real entries with headings that must give none: until stands before the
// statements, stoi under the errors, and lib one level higher than exit and quit. The heading
// inside the code block must not be taken for a new section either.
constexpr const char kLanguage[] =
    "# The language\n"
    "## Read this first\n"
    "### `until` loops while its condition holds\n"
    "Not an entry.\n"
    "## Statements\n"
    "### Assignment: `name = expression`\n"
    "Not an entry either.\n"
    "### `end [expression]`\n"
    "Ends the block.\n"
    "```drav\n"
    "## inside a code block\n"
    "```\n"
    "### `list name`\n"
    "Makes a list.\n"
    "## Built-ins\n"
    "### Types\n"
    "| built-in | arguments | result |\n"
    "|---|---|---|\n"
    "| `str` | value | its text form |\n"
    "| `list` | value | the value unchanged |\n"
    "| `typeof` | value | its type name |\n"
    "\n"
    "Said of all of them.\n"
    "#### `typeof` and `size`\n"
    "Own text.\n"
    "### eval\n"
    "#### `eval`\n"
    "Evaluates.\n"
    "## Errors\n"
    "### `stoi`\n"
    "## The console\n"
    "### The console script\n"
    "#### `exit` and `quit`\n"
    "Leave.\n"
    "### `lib`\n"
    "Not an entry.\n";

TEST(HelpDocs, LanguagePage) {
    const Reference r = read(kLanguage, drav::help_docs::read_language);
    // The expected names are in alphabetical order, not page order, and list stands here once
    // although the page has it both as a statement and as a built-in.
    EXPECT_EQ(names_of(r),
              (std::vector<std::string>{"end", "eval", "exit", "list", "quit", "size", "str", "typeof"}));
    // A heading with two names gives each of them the whole text, under its own title line.
    EXPECT_EQ(*text_of(r, "quit"), "quit   (console)\n\nLeave.\n");
    // The title keeps the arguments from the heading, while the entry's name is just end. The line
    // with ## stays part of the example and does not close the entry.
    EXPECT_EQ(*text_of(r, "end"),
              "end [expression]   (statement)\n\nEnds the block.\nexample:\n    ## inside a code block\n");
    // A built-in without a heading of its own gets the text of its group.
    EXPECT_EQ(*text_of(r, "str"),
              "str   (built-in, Types)\narguments: value\nresult: its text form\n\nSaid of all of them.\n");
    // Text under a heading of its own replaces the group's text, but the arguments and result from
    // the table row stay.
    EXPECT_EQ(*text_of(r, "typeof"),
              "typeof   (built-in, Types)\narguments: value\nresult: its type name\n\nOwn text.\n");
    // No table row names size, so the lines for arguments and result are left out; its group comes
    // from the section it stands in.
    EXPECT_EQ(*text_of(r, "size"), "size   (built-in, Types)\n\nOwn text.\n");
    EXPECT_EQ(*text_of(r, "eval"), "eval   (built-in, eval)\n\nEvaluates.\n");
    // The keyword and the built-in of one name are one entry.
    EXPECT_EQ(*text_of(r, "list"),
              "list name   (statement)\n\nMakes a list.\n\n"
              "list   (built-in, Types)\narguments: value\nresult: the value unchanged\n\nSaid of all of them.\n");
}

// A module added to the page is read like the others; a section without
// functions is no module.
constexpr const char kLibrary[] =
    "# The standard library\n"
    "## Loading a module\n"
    "`also \"strings\"` loads it.\n"
    "## strings\n"
    "| function | result |\n"
    "|---|---|\n"
    "| `upper(s)`, `lower(s)` | `s` in capitals or small letters |\n"
    "### upper and lower\n"
    "`$upper$(s)` and `$lower$(s)`.\n"
    "## maps\n"
    "| function | result |\n"
    "|---|---|\n"
    "| `mapget(m key)` | the value |\n"
    "| `mapkeys(m)` | the keys |\n"
    "### mapget\n"
    "Looks up.\n";

TEST(HelpDocs, LibraryPage) {
    const Reference r = read(kLibrary, drav::help_docs::read_library);
    EXPECT_EQ(names_of(r), (std::vector<std::string>{"lower", "mapget", "mapkeys", "upper"}));
    // Modules stay in page order, strings before maps, unlike the entries, which are expected
    // alphabetically.
    EXPECT_EQ(r.modules, (std::vector<std::string>{"strings", "maps"}));
    EXPECT_EQ(*text_of(r, "mapget"),
              "mapget   (library function, module maps: load it with also \"maps\")\nresult: the value\n\nLooks up.\n");
    // A function in the table only.
    EXPECT_EQ(*text_of(r, "mapkeys"),
              "mapkeys   (library function, module maps: load it with also \"maps\")\ncall: mapkeys(m)\n"
              "result: the keys\n");
    // One table row with two calls serves both functions: lower gets the same result line as
    // upper, and the text of their shared heading. The call line seen for mapkeys is absent here,
    // as lower has a heading.
    EXPECT_EQ(*text_of(r, "lower"),
              "lower   (library function, module strings: load it with also \"strings\")\n"
              "result: s in capitals or small letters\n\n$upper$(s) and $lower$(s).\n");
}

// Judges by the wording of the answer for unknown names. If that message changes, this has to
// change with it, or the checks built on it would pass for missing entries too.
bool has_entry(std::string_view name) { return drav::help_for(name).find("there is no entry") == std::string::npos; }

TEST(HelpTable, EveryKeywordAndBuiltinHasAnEntry) {
    // Has to come before the loop over global_scope, which is where the built-ins to check are
    // taken from.
    drav::register_builtins();
    for (std::string_view keyword : drav::keyword_names()) EXPECT_TRUE(has_entry(keyword)) << keyword;
    size_t builtins = 0;
    for (const auto& entry : drav::global_scope()) {
        EXPECT_TRUE(has_entry(entry.name)) << entry.name;
        ++builtins;
    }
    // The count keeps the loop above from passing on an empty or partly filled scope. It has to be
    // adjusted whenever a built-in is added or removed.
    EXPECT_EQ(builtins, 50u);
    EXPECT_TRUE(has_entry("split"));
    // The dollar signs of a call may be typed along with the name and lead to the same entry.
    EXPECT_EQ(drav::help_for("$print$"), drav::help_for("print"));
}

// The console script's functions and the words of its prompt.
TEST(HelpTable, TheConsolesOwnNamesHaveEntries) {
    for (std::string_view name : {"range", "varexists", "savelib", "extractlib", "exit", "quit", "help"}) {
        EXPECT_TRUE(has_entry(name)) << name;
    }
}

TEST(HelpTable, UnknownNamesOfferCloseOnes) {
    // print is one inserted letter away from prnt; int takes two steps, dropping the p and turning
    // r into i. The closer name is offered first.
    EXPECT_EQ(drav::help_for("prnt"), "help: there is no entry for prnt; did you mean print or int?\n");
    EXPECT_EQ(drav::help_for("nosuch"), "help: there is no entry for nosuch; type help for where to look\n");
    // The full name is eight letters longer, far more than the one or two edits above. Only the
    // name is searched for, so the rest of the answer may change freely.
    EXPECT_NE(drav::help_for("_lz77").find("_lz77compress"), std::string::npos);  // names that start with it
}

}  // namespace
