#include "interp/warnings.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "builtins/console_io.h"
#include "interp/interp.h"
#include "split/markers.h"
#include "split/splitter.h"
#include "value/convert.h"
#include "value/error.h"

namespace drav {

namespace {

// Warnings shown at most in one process; then one line says so.
constexpr size_t kMaxWarnings = 100;
// Groups and calls looked into within one operand, and the longest
// operand looked into: a deeper or longer one is left to the run.
constexpr int kMaxDepth = 16;
// In bytes. Groups and calls are measured against it; a number token is read whatever its length.
constexpr size_t kMaxOperand = size_t{64} << 10;

// Repeats are recognised by origin, line and message together and do not count towards the limit.
// Since a file keeps one origin however often it is compiled, the same warning for it appears
// once, while a console entry has an origin of its own and can bring a message back. The origin
// must not be null.
void warn(const SourcePlace& place, uint32_t line, const std::string& message) {
    static auto& seen = *new std::set<std::tuple<uint64_t, uint32_t, std::string>>;
    static size_t shown = 0;
    if (shown > kMaxWarnings) return;
    if (!seen.emplace(place.origin->serial, line, message).second) return;
    // The hundredth message is still written in full; the next one is replaced by the closing
    // line, and from then on the test at the top returns at once.
    if (++shown > kMaxWarnings) {
        write_warning("more warnings are not shown");
        return;
    }
    write_warning(place.origin->name + ":" + std::to_string(line) + ": " + message);
}

// Unlike isspace, this does not depend on the locale.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_operator_char(char c) { return std::string_view("+-*/<>=!").find(c) != std::string_view::npos; }

// A token as a warning shows it: its first line, a block as {...}, cut to
// a readable length.
std::string excerpt(std::string_view token) {
    constexpr size_t kWidth = 40;
    std::string shown(token.substr(0, token.find('\n')));
    // A shorter first line means there was a line break, so the token is not empty here and
    // token[0] can be read. A block on a single line is shown as written, up to the width.
    if (shown.size() < token.size()) shown = token[0] == '{' ? "{...}" : shown + " ...";
    // 37 characters and three dots, 40 in all.
    if (shown.size() > kWidth) shown = shown.substr(0, kWidth - 3) + "...";
    return shown;
}

std::string quoted(std::string_view token) { return "\"" + excerpt(token) + "\""; }

// Blanks around each run of operator characters after the first character.
std::string spaced(std::string_view word) {
    std::string out;
    for (size_t i = 0; i < word.size(); ++i) {
        // The first character is never taken as an operator, which keeps a sign with its number:
        // "-1+2" becomes "-1 + 2". Neighbouring operator characters stay together, so "5>=3"
        // becomes "5 >= 3".
        const bool op = i > 0 && is_operator_char(word[i]);
        if (op && !is_operator_char(word[i - 1])) out += ' ';
        out += word[i];
        if (op && i + 1 < word.size() && !is_operator_char(word[i + 1])) out += ' ';
    }
    return out;
}

// How much of a token the number reader takes, as a literal is read: 0
// when it reads nothing or the number is out of range (the run reports
// those as errors).
size_t number_prefix(std::string_view token) {
    // A point anywhere sends the token to strtold; without one, a sign and digits are all that
    // counts, so "1e5" gives 1 and "1.0e5" gives 5. Leading blanks are part of the count in both
    // branches, since callers cut the token at that position.
    if (token.find('.') != std::string_view::npos) {
        // strtold needs a terminated string, which a view does not promise.
        const std::string text(token);
        char* end = nullptr;
        const int saved = errno;
        // strtold sets errno on a range error but does not clear it on success, so a value left by
        // earlier code would pass for one. The old value is put back afterwards for the caller.
        errno = 0;
        std::strtold(text.c_str(), &end);
        const bool out_of_range = errno == ERANGE;
        errno = saved;
        return out_of_range ? 0 : static_cast<size_t>(end - text.c_str());
    }
    size_t i = 0;
    while (i < token.size() && is_space(token[i])) ++i;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    const size_t digits = i;
    while (i < token.size() && is_digit(token[i])) ++i;
    if (i == digits) return 0;
    // The value is thrown away; the call is made for its error, which turns a number out of range
    // into a count of 0.
    try {
        (void)read_integer_text(token);
    } catch (const DravError&) {
        return 0;
    }
    return i;
}

// `rest` must not be empty, since its first character picks the advice; the caller leaves earlier
// when nothing is dropped.
std::string number_fix(std::string_view token, std::string_view number, std::string_view rest) {
    if (is_operator_char(rest[0])) return "write blanks around the operator, (" + spaced(token) + ")";
    if (rest[0] == ';') return "there is no \";\" in DRAV, write one statement per line";
    if (rest[0] == ',') return "separate arguments with blanks, not commas";
    // An exponent is recognised when nothing but digits follows it and its optional sign: "2e+3"
    // has the number "2" and the rest "e+3" and yields "2.0e+3", while "2ex" gets the general
    // advice.
    if (token.find('.') == std::string_view::npos && (rest[0] == 'e' || rest[0] == 'E')) {
        std::string_view exponent = rest.substr(1);
        if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) exponent.remove_prefix(1);
        if (!exponent.empty() && std::all_of(exponent.begin(), exponent.end(), is_digit)) {
            return "an exponent needs a point, write " + std::string(number) + ".0" + std::string(rest);
        }
    }
    return "a number ends at the first character that cannot continue it";
}

// Looks into an operand and the groups and calls in it, collecting what
// certainly goes wrong there.
class OperandCheck {
public:
    explicit OperandCheck(std::vector<std::string>& found) : found_(found) {}

    // Chooses by the first character. Quoted texts and blocks are left alone, names are passed
    // over, and whatever else remains is tried as a number. group and call come back here with a
    // greater depth for the tokens inside them.
    void operand(std::string_view token, int depth = 0) {
        if (token.empty()) return;
        switch (token[0]) {
            case '"':
            case '\'':
            case '{': return;
            case '$': return call(token, depth);
            case '(': return group(token, depth);
            default: break;
        }
        if (!starts_like_name(token)) number(token);
    }

private:
    void number(std::string_view token) {
        if (token.size() < 10 && token.find_first_not_of("0123456789") == std::string_view::npos) return;  // the common case
        if (out_of_range(token)) return;
        if (token.find_first_not_of("0123456789") == std::string_view::npos) return;
        const size_t n = number_prefix(token);
        if (n == 0) return;
        std::string_view rest = token.substr(n);
        while (!rest.empty() && is_space(rest.back())) rest.remove_suffix(1);
        if (rest.empty()) return;
        std::string_view number = token.substr(0, n);
        while (!number.empty() && is_space(number.front())) number.remove_prefix(1);
        found_.push_back(quoted(token) + " reads as the number " + std::string(number) + ", and " + quoted(rest) +
                         " is dropped: " + number_fix(token, number, rest));
    }

    // An integer literal the number reader refuses as out of range: it
    // ends the program when it is reached, however rarely that is.
    bool out_of_range(std::string_view token) {
        if (token.find('.') != std::string_view::npos) return false;
        try {
            (void)read_integer_text(token);
            return false;
        } catch (const DravError& error) {
            if (error.kind() != kOutOfRange) return false;
        }
        std::string_view digits = token;
        while (!digits.empty() && is_space(digits.front())) digits.remove_prefix(1);
        size_t n = digits.find_first_not_of("0123456789", digits.empty() || is_digit(digits[0]) ? 0 : 1);
        digits = digits.substr(0, n);
        std::string fix;
        int64_t value = 0;
        const auto [end, failed] = std::from_chars(digits.data() + (digits[0] == '+'),
                                                   digits.data() + digits.size(), value);
        constexpr int64_t kBillion = 1000000000;
        if (failed == std::errc() && end == digits.data() + digits.size() && value / kBillion <= INT32_MAX &&
            value / kBillion >= INT32_MIN) {
            const int64_t rest = value % kBillion;
            fix = "compute it, (" + std::to_string(value / kBillion) + " * " + std::to_string(kBillion) +
                  (rest == 0 ? "" : " + " + std::to_string(rest)) + "), or ";
        }
        found_.push_back(std::string(digits) + " is outside the integer range (-2147483648 to 2147483647): "
                         "reading it ends the program with the \"stoi\" error when this line runs; " +
                         fix + "write a float, " + std::string(digits) + ".0");
        return true;
    }

    // An operator token the language does not have: the fold gives
    // "unspecified" for it and goes on.
    void unknown_operator(std::string_view op, std::string_view left, std::string_view right) {
        static const std::pair<std::string_view, std::string_view> kFixes[] = {
            {"%", "for the remainder write ({L} - (({L} / {R}) * {R}))"},
            {"**", "for a power multiply: ({L} * {L}) is {L} squared, and an until loop multiplies as often as needed"},
            {"^", "for a power multiply: ({L} * {L}) is {L} squared; there are no bit operators"},
            {"//", "\"/\" on two integers already gives a whole number (7 / 2 is 3): write ({L} / {R})"},
            {"&", "for logic write ({L} and {R}); there are no bit operators"},
            {"|", "for logic write ({L} or {R}); there are no bit operators"},
            {"<<", "there are no bit operators: multiply by a power of two, ({L} * 2) for one bit"},
            {">>", "there are no bit operators: divide by a power of two, ({L} / 2) for one bit"},
        };
        for (const auto& [name, fix] : kFixes) {
            if (op != name) continue;
            const std::string l = excerpt(left), r = excerpt(right);
            std::string text;
            for (size_t i = 0; i < fix.size(); ++i) {
                if (fix.substr(i, 3) == "{L}" || fix.substr(i, 3) == "{R}") {
                    text += fix[i + 1] == 'L' ? l : r;
                    i += 2;
                } else {
                    text += fix[i];
                }
            }
            found_.push_back(quoted(op) + " is not an operator in DRAV, so (" + l + " " + std::string(op) + " " + r +
                             ") gives \"unspecified\": " + text);
            return;
        }
    }

    // A parenthesised expression, folded as the evaluator folds it: an
    // optional "not", then operand, operator, operand, operator, ...
    void group(std::string_view token, int depth) {
        if (depth >= kMaxDepth || token.size() > kMaxOperand) return;
        const std::string_view inner = token.substr(1, token.size() >= 2 ? token.size() - 2 : 0);
        if (count_markers(inner).open()) return;  // the run stops there anyway
        const ViewLines lines = split_views(inner);
        const std::vector<std::string_view>& tokens = lines.front();
        bool empty = false;
        auto read = [&](std::string_view t) {
            if (t.empty()) empty = true;
            else operand(t, depth + 1);
        };
        const size_t n = tokens.size();
        size_t pos = 0;
        // An operator between the operands either side of it.
        auto op = [&](size_t at) {
            if (at + 1 < n) unknown_operator(tokens[at], tokens[at - 1], tokens[at + 1]);
        };
        while (pos < n) {
            if (tokens[pos] == "not" && ++pos == n) break;
            read(tokens[pos++]);
            if (pos == n) break;
            op(pos);
            if (tokens[pos++].empty()) empty = true;  // the operator
            if (pos == n) break;
            read(tokens[pos++]);
            if (pos == n) break;
            op(pos);
            // The next operator; an empty one at the very end is dropped.
            if (tokens[pos++].empty() && pos < n) empty = true;
        }
        if (empty) {
            found_.push_back(quoted(token) +
                             " holds an empty token (two blanks in a row, or a blank just inside the "
                             "parentheses), which is read as an operand or an operator: write one blank "
                             "between tokens");
        }
    }

    void call(std::string_view token, int depth) {
        if (depth >= kMaxDepth || token.size() > kMaxOperand) return;
        const auto call = compile_call(token);
        if (!call->names_callee) return;
        const std::string_view callee = call->callee.text;
        // A callee in parentheses is itself an expression, so it is checked even when the call has
        // no arguments.
        if (!callee.empty() && callee[0] == '(') group(callee, depth + 1);
        if (!call->has_arguments) return;
        const std::string_view section = call->argument_text;
        // Cuts two characters from the front and one from the back: "$(1 2)" leaves "1 2".
        const std::string_view arguments = section.size() >= 3 ? section.substr(2, section.size() - 3) : "";
        if (count_markers(arguments).open()) return;
        const ViewLines lines = split_views(arguments);
        const std::vector<std::string_view>& tokens = lines.front();
        // Kept apart from the general empty-token case because the advice differs: here the
        // parentheses themselves have to go, $f instead of $f$().
        if (tokens.size() == 1 && tokens[0].empty()) {
            found_.push_back(quoted(token) + " passes one empty argument, which ends the program: call without "
                             "arguments as $" + std::string(callee));
            return;
        }
        bool empty = false;
        for (std::string_view t : tokens) {
            if (t.empty()) empty = true;
            else operand(t, depth + 1);
        }
        if (empty) {
            found_.push_back("the arguments of " + quoted(token) +
                             " hold an empty token (two blanks in a row, or a blank just inside the "
                             "parentheses), which is passed as an argument and ends the program: write one "
                             "blank between arguments");
        }
    }

    std::vector<std::string>& found_;
};

bool looks_like_comment(std::string_view t) {
    return t.starts_with("//") || t.starts_with("#") || t.starts_with("--") || t.starts_with("/*");
}

// Exact matches only: a longer run such as "==" or "=5" is not an assignment operator and leads to
// wrong_operator.
bool is_assignment_operator(std::string_view op) {
    return op == "=" || op == "+=" || op == "-=" || op == "*=" || op == "/=";
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Keeps one row of the table; `diagonal` carries the cell up and to the left, which the row has
// already overwritten. There is no swap step, so two exchanged letters cost 2: "lsit" is 2 away
// from "list".
size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The order matters to near_keyword, which returns the first keyword within reach, not the
// nearest: "and" is one edit from both "end" and "add" and yields "end".
constexpr std::string_view kKeywords[] = {"end",  "compare", "each", "until", "list",  "add",   "index",
                                          "where", "remove", "exec", "also",  "class", "delete"};

// The keyword a name is a slip of, or "".
std::string_view near_keyword(std::string_view name) {
    if (name.size() < 2) return {};
    const std::string word = lower(name);
    // Six letters or more allow two edits, enough for the swap in "comprae". Shorter words allow
    // one; with two, "else" would pass for a slip of "also".
    const size_t allowed = word.size() >= 6 ? 2 : 1;
    for (std::string_view keyword : kKeywords) {
        if (edit_distance(word, keyword) <= allowed) return keyword;
    }
    return {};
}

// Statements of other languages, and how DRAV says them.
std::string_view foreign_statement_fix(std::string_view name) {
    static const std::pair<std::string_view, std::string_view> kFixes[] = {
        {"break", "end leaves a loop (an end in a loop inside a loop stops both), and an until also stops "
                  "when its condition fails"},
        {"continue", "put the rest of the body inside compare (not condition) { ... }"},
        {"if", "write compare (condition) { ... }"},
        {"unless", "write compare (not condition) { ... }"},
        {"else", "write a second compare with the opposite condition, (not condition)"},
        {"elif", "write a second compare with its own condition"},
        {"elsif", "write a second compare with its own condition"},
        {"elseif", "write a second compare with its own condition"},
        {"while", "write until (condition) { ... }, which repeats while the condition holds"},
        {"for", "write each (list) { ... }, which gives each element as element"},
        {"foreach", "write each (list) { ... }, which gives each element as element"},
        {"return", "write end value"},
        {"def", "a function is a block assigned to a name: name = { ... }"},
        {"function", "a function is a block assigned to a name: name = { ... }"},
        {"fn", "a function is a block assigned to a name: name = { ... }"},
        {"var", "there are no declarations: write name = value"},
        {"let", "there are no declarations: write name = value"},
        {"local", "there are no declarations: write name = value"},
        {"const", "there are no declarations: write name = value"},
        {"import", "write also \"name\" to run name.DRAV"},
        {"require", "write also \"name\" to run name.DRAV"},
        {"include", "write also \"name\" to run name.DRAV"},
        {"print", "a call is written $print$(value)"},
        {"echo", "a call is written $print$(value)"},
        {"puts", "a call is written $print$(value)"},
    };
    const std::string word = lower(name);
    for (const auto& [statement, fix] : kFixes) {
        if (word == statement) return fix;
    }
    return {};
}

// Keyword statements: how many operands they take and which one is an
// expression (-1: none).
struct Shape {
    const char* name;
    // Counted without the keyword, which is not among the statement's tokens; `expression` is a
    // position in the same count, from 0.
    size_t operands;
    int expression;
};

Shape shape_of(Keyword keyword) {
    switch (keyword) {
        case Keyword::End: return {"end", 1, 0};
        case Keyword::Compare: return {"compare", 2, 0};
        case Keyword::Each: return {"each", 2, 0};
        case Keyword::Until: return {"until", 2, 0};
        case Keyword::List: return {"list", 1, -1};
        case Keyword::Add: return {"add", 2, 1};
        case Keyword::Index: return {"index", 3, 1};
        case Keyword::Where: return {"where", 3, 1};
        case Keyword::Remove: return {"remove", 2, 1};
        case Keyword::Exec: return {"exec", 1, 0};
        case Keyword::Also: return {"also", 1, 0};
        case Keyword::Class: return {"class", 2, 1};
        case Keyword::Delete: return {"delete", 1, -1};
        case Keyword::None: break;
    }
    // For a line without a keyword: target, operator and value, with the value as the expression.
    return {"assignment", 3, 2};
}

class StatementCheck {
public:
    StatementCheck(const CompiledBody& body, const CompiledStatement& statement, uint32_t line)
        : place_(body.place), split_(*body.split), s_(statement), line_(line) {}

    void run() {
        // An empty statement, or a keyword without operands, has nothing to judge, and the steps
        // below read the first token without asking.
        if (s_.tokens.empty()) return;
        if (s_.keyword != Keyword::None) {
            const Shape shape = shape_of(s_.keyword);
            if (is_assignment_operator(text(0))) {
                // `list = 5`: the keyword wins over the assignment.
                const std::string article = std::string_view("aeiou").find(shape.name[0]) != std::string_view::npos ? "an " : "a ";
                return emit(0, std::string(shape.name) + " is a keyword, so this line is " + article + shape.name +
                                   " statement with the operand " + quoted(text(0)) +
                                   ", not an assignment: use another name");
            }
            if (shape.expression >= 0) operand(static_cast<size_t>(shape.expression));
            return extra(shape.operands, shape.name);
        }
        if (text(0)[0] == '$') {
            operand(0);
            return extra(1, "call");
        }
        assignment();
    }

private:
    std::string_view text(size_t i) const { return s_.tokens[i].text; }

    // The keyword and empty tokens hold no line breaks.
    void emit(size_t token, const std::string& message) {
        uint32_t line = line_;
        for (size_t i = 0; i < token; ++i) line += static_cast<uint32_t>(split_.line_breaks(text(i)));
        warn(place_, line, message);
    }

    void operand(size_t i) {
        if (i >= s_.tokens.size()) return;
        // Gathered first and written afterwards, as OperandCheck knows no lines: a problem deep in
        // a group gets the line its operand starts on.
        std::vector<std::string> found;
        OperandCheck(found).operand(text(i));
        for (const std::string& message : found) emit(i, message);
    }

    // Tokens after the statement's operands.
    void extra(size_t operands, std::string_view kind) {
        if (s_.tokens.size() <= operands) return;
        std::string rest;
        for (size_t i = operands; i < s_.tokens.size(); ++i) {
            if (rest.size() > 60) {
                rest += " ...";
                break;
            }
            rest += (rest.empty() ? "" : " ") + excerpt(text(i));
        }
        const std::string shown = "\"" + rest + "\"";
        const std::string_view first = text(operands);
        if (s_.keyword == Keyword::Compare && (first == "elif" || first == "elsif" || first == "elseif")) {
            return emit(operands, "there is no " + std::string(first) + ": " + shown +
                                      " after the compare is ignored; write a second compare with its own condition");
        }
        if (s_.keyword == Keyword::Compare && first == "else") {
            const std::string condition(text(0));
            return emit(operands, "there is no else: " + shown + " after the compare is ignored; write a second "
                                  "compare (not " + condition + ") { ... }");
        }
        if (looks_like_comment(first)) {
            return emit(operands, "there are no comments: " + shown + " after the " + std::string(kind) +
                                      " is ignored");
        }
        emit(operands, shown + " after the " + std::string(kind) + " is ignored: write one statement per line");
    }

    void assignment() {
        const std::string_view target_view = text(0);
        if (looks_like_comment(target_view)) {
            return emit(0, "there are no comments: this line runs as an assignment to " + quoted(target_view) +
                               "; put notes inside compare 0 { ... }");
        }
        if (s_.tokens.size() == 1) return lone_token();
        const bool path = target_view[0] == '(';
        const bool number_name = names_a_number(target_view);
        const bool wrong = !number_name && !is_assignment_operator(text(1));
        const bool builtin = !path && global_scope().contains(target_view);
        if (number_name || wrong || builtin) {
            // Only a line that warns spends anything on words.
            const std::string target(target_view);
            const std::string op(text(1));
            const std::string value = s_.tokens.size() >= 3 ? excerpt(text(2)) : "value";
            if (number_name) name_reads_as_number(target, op, value);
            if (wrong) emit(1, wrong_operator(target, op, value));
            // A statement of another language: one warning says it all.
            if (wrong && !foreign_statement_fix(target).empty()) return;
            if (builtin) {
                emit(0, "assigning to " + target + " replaces the built-in " + target +
                            " for the rest of the process, in every script and at the console; use another name");
            }
        }
        operand(2);
        extra(3, "assignment");
    }

    void name_reads_as_number(const std::string& target, const std::string& op, const std::string& value) {
        std::string message = "this binds a variable named " + quoted(target) + ", and from then on " + target +
                              " reads as that value wherever it is written";
        // A lone operator other than `=` hints at a calculation: `5 + 3` yields x = (5 + 3). For
        // `5 = 3` or `5 += 3` the advice is about the name.
        if (op.size() == 1 && op != "=" && is_operator_char(op[0])) {
            message += "; a line is a statement, not an expression: to compute, write x = (" + target + " " + op +
                       " " + value + ")";
        } else {
            message += "; use a name that starts with a letter";
        }
        emit(0, message);
    }

    std::string wrong_operator(const std::string& target, const std::string& op, const std::string& value) {
        const std::string shown_op = quoted(op);
        // Goes from the specific readings to the general one, and the first that fits returns. A
        // statement word of another language comes before a near keyword, because its advice says
        // what to write instead.
        if (std::string_view fix = foreign_statement_fix(target); !fix.empty()) {
            return "there is no " + target + " statement, so this line is an assignment to " + target +
                   " with the operator " + shown_op + ", which does nothing useful; " + std::string(fix);
        }
        if (std::string_view keyword = near_keyword(target); !keyword.empty()) {
            return quoted(target) + " is not a keyword (did you mean " + std::string(keyword) +
                   "?), so this line is an assignment to " + target + " with the operator " + shown_op +
                   ", which does nothing useful";
        }
        if (op == "else") {
            return "there is no else, so this line is an assignment to " + quoted(target) +
                   "; write a second compare with the opposite condition, (not condition)";
        }
        // `op` may be empty; op[0] is then the null character, which std::string allows and which
        // matches none of the tests below.
        std::string message = shown_op + " is not an assignment operator (=, +=, -=, *=, /=)";
        // The effect named depends on the operator: `x + 2` is said to set x to 2, `x ** 2` to set
        // it to (x * 2), and `x == 2` to "unspecified". Without a third token there is no value to
        // speak of and the clause is left out.
        if (s_.tokens.size() >= 3) {
            if (op.size() == 1) message += ", so this sets " + target + " to " + value;
            else if (std::string_view("+-*/<>").find(op[0]) != std::string_view::npos) {
                message += ", so this sets " + target + " to (" + target + " " + op[0] + " " + value + ")";
            } else {
                message += ", so this sets " + target + " to \"unspecified\"";
            }
        }
        // Taken out first, since the next test would otherwise advise a blank after the first `=`
        // of "==".
        if (op == "==" || op == "!=") {
            message += "; to compare, write a condition: compare (" + target + " " + op + " " + value + ") { ... }";
        } else if (op.size() >= 2 && (op[0] == '=' || (op[1] == '=' && op.size() >= 3))) {
            // A value stuck to the operator: "=5" is cut after one character, "+=5" after two. The
            // minimum of three characters above keeps out a pair such as "%=", which has nothing
            // after it to part.
            const size_t length = op[0] == '=' ? 1 : 2;
            message += "; put a blank after " + op.substr(0, length);
        } else if (op[0] == '(') {
            // `f (3)` becomes $f$(3).
            message += "; a call is written $" + target + "$" + excerpt(op);
        }
        return message;
    }

    // A statement of one token that is neither a keyword nor a call: a
    // call written as in other languages, or an assignment without blanks.
    void lone_token() {
        const std::string_view token = text(0);
        if (!starts_like_name(token)) return;
        size_t name_end = 0;
        while (name_end < token.size() &&
               (starts_like_name(token.substr(name_end)) || is_digit(token[name_end]))) {
            ++name_end;
        }
        const std::string name(token.substr(0, name_end));
        const std::string_view rest = token.substr(name_end);
        if (std::string_view fix = foreign_statement_fix(name);
            !fix.empty() && (rest.empty() || rest == ";" || rest == ":" || !fix.starts_with("a call"))) {
            return emit(0, "there is no " + name + " statement: this line is an assignment without an operator "
                               "and a value, which ends the program; " + std::string(fix));
        }
        if (name_end < token.size() && token[name_end] == '(' && token.back() == ')') {
            return emit(0, quoted(token) + " is not a call: write $" + name + "$" +
                               excerpt(token.substr(name_end)));
        }
        size_t op_start = name_end;
        size_t op_end = op_start;
        while (op_end < token.size() && is_operator_char(token[op_end])) ++op_end;
        const std::string_view op = token.substr(op_start, op_end - op_start);
        if (is_assignment_operator(op) && op_end < token.size()) {
            emit(0, quoted(token) + " is one token: write " + name + " " + std::string(op) + " " +
                        excerpt(token.substr(op_end)) + ", with blanks around the operator");
        }
    }

    const SourcePlace& place_;
    const SplitText& split_;  // the tokens' texts
    const CompiledStatement& s_;
    uint32_t line_;  // the line the statement starts on
};

// A statement as the checks below read it: its keyword ("" for none), its
// other non-empty tokens and the line of each token.
struct Line {
    std::string_view keyword;
    std::vector<std::string_view> tokens;
    std::vector<uint32_t> lines;
    uint32_t line = 0;  // where it starts
};

Line line_of(const SplitText& split, const CompiledStatement& s, uint32_t line) {
    Line out;
    out.line = line;
    if (s.keyword != Keyword::None) out.keyword = shape_of(s.keyword).name;
    for (const Token& token : s.tokens) {
        out.tokens.push_back(token.text);
        out.lines.push_back(line);
        line += static_cast<uint32_t>(split.line_breaks(token.text));
    }
    return out;
}

// The statements of a brace token's text, as its run will split them
// (as a part of the text around it, so each level is scanned once).
// Empty when the token is no block, does not split (the run stops there
// anyway) or is longer than the checks look into.
constexpr size_t kMaxBlock = size_t{16} << 10;

struct Block {
    std::shared_ptr<const SplitText> split;  // keeps the statements' texts
    std::vector<Line> statements;
};

Block block_of(std::string_view token, uint32_t line) {
    Block block;
    if (token.size() < 2 || token[0] != '{' || token.size() > kMaxBlock) return block;
    const std::string_view inner = token.substr(1, token.size() - 2);
    if (count_markers(inner).open()) return block;
    block.split = split_text(inner);
    for (const std::vector<std::string_view>& tokens : block.split->lines) {
        Line statement;
        statement.line = line;
        for (std::string_view t : tokens) {
            if (t.empty()) continue;
            const auto keyword = std::find(std::begin(kKeywords), std::end(kKeywords), t);
            if (statement.tokens.empty() && statement.keyword.empty() && keyword != std::end(kKeywords)) {
                statement.keyword = *keyword;
            } else {
                statement.tokens.push_back(t);
                statement.lines.push_back(line);
            }
            line += static_cast<uint32_t>(block.split->line_breaks(t));
        }
        block.statements.push_back(std::move(statement));
        ++line;
    }
    return block;
}

bool is_loop(const Line& s) { return (s.keyword == "each" || s.keyword == "until") && s.tokens.size() >= 2; }

// `compare 0 { ... }` never runs its body: it is where notes are written.
bool runs_body(const Line& s) {
    if (s.tokens.size() < 2) return false;
    if (s.keyword == "compare") return s.tokens[0] != "0" && s.tokens[0] != "(0)";
    return s.keyword == "each" || s.keyword == "until";
}

Block body_block(const Line& s) { return block_of(s.tokens[1], s.lines[1]); }

// `end` in a loop inside a loop: the inner loop's body ended, so the inner
// loop stops and its end is recorded in the outer loop's body, which then
// counts as ended too when its pass is over: the outer loop stops as well.
class NestedEndCheck {
public:
    NestedEndCheck(const SourcePlace& place, const Line& loop) : place_(place), outer_(loop) {}

    void run() {
        const std::string_view body = outer_.tokens[1];
        if (body.size() > kMaxBlock || body.find("end") == std::string_view::npos) return;  // the common cases
        find_loops(body_block(outer_), 1);
    }

private:
    // The loops in the outer loop's body, in compare bodies too.
    void find_loops(const Block& block, int depth) {
        if (depth >= kMaxDepth) return;
        for (const Line& s : block.statements) {
            if (!runs_body(s)) continue;
            if (is_loop(s)) find_ends(body_block(s), s, depth + 1);
            else find_loops(body_block(s), depth + 1);
        }
    }

    // The ends that stop `loop`: in its body and its compare bodies (an end
    // in a loop further in is found when the body holding that loop is
    // checked).
    void find_ends(const Block& block, const Line& loop, int depth) {
        if (depth >= kMaxDepth) return;
        for (const Line& s : block.statements) {
            if (s.keyword == "end") {
                const std::string inner = std::string(loop.keyword) + " of line " + std::to_string(loop.line);
                warn(place_, s.line,
                     "this end stops the " + inner + " and then also the " + std::string(outer_.keyword) +
                         " of line " + std::to_string(outer_.line) +
                         " around it, once the rest of its current pass has run (an ended loop body ends the "
                         "body around the loop as well); to stop only the " + std::string(loop.keyword) +
                         ", put it in a function of its own, f = { " + std::string(loop.keyword) +
                         " ... }, and call $f");
            } else if (s.keyword == "compare" && runs_body(s)) {
                find_ends(body_block(s), loop, depth + 1);
            }
        }
    }

    const SourcePlace& place_;
    const Line& outer_;
};

// Whether `word` stands in `text` as a whole name, outside quoted strings.
bool mentions(std::string_view text, std::string_view word) {
    auto name_char = [](char c) { return starts_like_name(std::string_view(&c, 1)) || is_digit(c); };
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        if (text.compare(i, word.size(), word) == 0 && (i == 0 || !name_char(text[i - 1])) &&
            (i + word.size() == text.size() || !name_char(text[i + word.size()]))) {
            return true;
        }
    }
    return false;
}

// The name a statement binds anew (list, index, where, class), or "".
std::string_view rebound_name(const Line& s) {
    if (s.keyword == "list" || s.keyword == "class") return s.tokens.empty() ? "" : s.tokens[0];
    if (s.keyword == "index" || s.keyword == "where") return s.tokens.size() >= 3 ? s.tokens[2] : "";
    return "";
}

// A rebinding, in a compare or each body, of a name the run around it has
// bound: the body's scope is dropped when the statement ends, and with it
// the new binding, so the run reads its old Value after the statement.
class LostRebindingCheck {
public:
    LostRebindingCheck(const SourcePlace& place, const std::vector<Line>& statements)
        : place_(place), statements_(statements) {}

    void run() {
        std::set<std::string_view> bound;
        for (size_t k = 0; k < statements_.size(); ++k) {
            const Line& s = statements_[k];
            if ((s.keyword == "compare" || s.keyword == "each") && runs_body(s) && rebinds_something(s.tokens[1])) {
                statement_ = k;
                find_rebindings(body_block(s), bound);
            }
            if (std::string_view name = rebound_name(s); !name.empty()) bound.insert(name);
            if (s.keyword.empty() && s.tokens.size() >= 3 && starts_like_name(s.tokens[0]) &&
                is_assignment_operator(s.tokens[1])) {
                bound.insert(s.tokens[0]);
            }
        }
    }

private:
    enum class Use { None, Read, Written };

    static bool rebinds_something(std::string_view body) {
        if (body.size() > kMaxBlock) return false;
        for (std::string_view keyword : {"list", "index", "where"}) {
            if (body.find(keyword) != std::string_view::npos) return true;
        }
        return false;
    }

    // The body's own statements: a compare or each further in has the
    // body as the run around it, and is checked with it.
    void find_rebindings(const Block& block, const std::set<std::string_view>& bound) {
        for (const Line& s : block.statements) {
            if (s.keyword != "list" && s.keyword != "index" && s.keyword != "where") continue;
            const std::string_view name = rebound_name(s);
            if (!name.empty() && bound.count(name)) read_after(s, name);
        }
    }

    // The first later statement of the run that uses the name decides.
    void read_after(const Line& rebinding, std::string_view name) {
        for (size_t j = statement_ + 1; j < statements_.size(); ++j) {
            const Use use = use_of(statements_[j], name, 0);
            if (use == Use::Written) return;
            if (use == Use::Read) return report(rebinding, name, read_line_);
        }
    }

    void report(const Line& rebinding, std::string_view name_view, uint32_t read_line) {
        const std::string name(name_view);
        const std::string kind(statements_[statement_].keyword);
        const std::string keyword(rebinding.keyword);
        const std::string fresh = "new_" + name;
        std::string fix = keyword;
        for (std::string_view t : rebinding.tokens) fix += " " + (t == name_view ? fresh : excerpt(t));
        const std::string read = "line " + std::to_string(read_line);
        warn(place_, rebinding.line,
             keyword + " binds " + name + " anew only inside this " + kind + " body: the binding is gone when the " +
                 kind + " ends, and " + read + " reads the " + name + " of before; bind a new name and assign it, " +
                 fix + " then " + name + " = " + fresh + " (an assignment writes into the Value " + read + " reads)");
    }

    // How a statement of the run uses the name: reads it, writes it first
    // (an assignment in place, a new binding), or neither. A body that
    // reads it reads; one that writes it might not run, so it ends the
    // search.
    Use use_of(const Line& s, std::string_view name, int depth) {
        // Past the depth or the budget nothing is certain.
        if (depth >= kMaxDepth || budget_ == 0) return Use::Written;
        --budget_;
        read_line_ = s.line;
        for (std::string_view t : s.tokens) {
            if (t.size() > kMaxBlock) return Use::Written;
        }
        if (s.tokens.empty()) return Use::None;
        if (s.keyword.empty() && s.tokens[0][0] != '$') {
            // An assignment: a plain one to the name writes without reading.
            // A block assigned is a function, which does not run here.
            for (size_t i = 2; i < s.tokens.size(); ++i) {
                if (s.tokens[i][0] != '{' && mentions(s.tokens[i], name)) return Use::Read;
            }
            if (s.tokens[0] == name) return s.tokens.size() >= 2 && s.tokens[1].size() == 1 ? Use::Written : Use::Read;
            return mentions(s.tokens[0], name) ? Use::Read : Use::None;
        }
        const bool with_body = (s.keyword == "compare" || s.keyword == "each" || s.keyword == "until");
        for (size_t i = 0; i < s.tokens.size(); ++i) {
            if (with_body && i == 1) continue;
            const bool target = !rebound_name(s).empty() && &s.tokens[i] == &rebound_name_token(s);
            if (!target && mentions(s.tokens[i], name)) return Use::Read;
        }
        if (rebound_name(s) == name) return Use::Written;
        if (with_body && runs_body(s)) {
            const Block block = body_block(s);
            for (const Line& inner : block.statements) {
                const Use use = use_of(inner, name, depth + 1);
                if (use != Use::None) return use;
            }
        }
        return Use::None;
    }

    static const std::string_view& rebound_name_token(const Line& s) {
        return s.keyword == "list" || s.keyword == "class" ? s.tokens[0] : s.tokens[2];
    }

    const SourcePlace& place_;
    const std::vector<Line>& statements_;
    size_t statement_ = 0;  // the compare or each being looked into
    // Statements looked at for reads, in one body: a body with many lost
    // rebindings and long blocks after them costs no more than this.
    size_t budget_ = 4096;
    uint32_t read_line_ = 0;  // of the statement use_of last found reading
};

}  // namespace

bool names_a_number(std::string_view target) {
    return !target.empty() && target[0] != '(' && !starts_like_name(target) && number_prefix(target) > 0;
}

bool assigns(std::string_view op) { return is_assignment_operator(op); }

void check_body(const CompiledBody& body) {
    uint32_t line = body.place.line;
    std::vector<Line> lines;
    lines.reserve(body.statements.size());
    for (const CompiledStatement& statement : body.statements) {
        StatementCheck(body, statement, line).run();
        lines.push_back(line_of(*body.split, statement, line));
        if (is_loop(lines.back())) NestedEndCheck(body.place, lines.back()).run();
        for (const Token& token : statement.tokens) line += static_cast<uint32_t>(body.split->line_breaks(token.text));
        ++line;
    }
    LostRebindingCheck(body.place, lines).run();
}

}  // namespace drav
