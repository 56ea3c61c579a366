// Native forms of stdlib/csv.DRAV: csvparse, the body's state machine over
// the bytes of the text, and csvformat.
#include <string>
#include <vector>

#include "interp/interp.h"
#include "interp/library_form_support.h"
#include "interp/library_forms.h"

namespace drav {

namespace {

// The body's way of ending with a message: asking the integer 0 for a
// member of that name.
[[noreturn]] void fail(const std::string& message) {
    apply_operator(Value::integer(0), Value::string(message), "->");
    throw DravError(kScriptError, message);  // not reached: 0 has no members
}

Value row_value(std::vector<Value>& fields) {
    Value row = forms::list_of(std::move(fields));
    // Leaves the caller's vector empty, ready to collect the next row.
    fields.clear();
    return row;
}

std::optional<Value> csvparse(const NativeCall& call) {
    const std::string t = text_form(forms::arg(call, 0));
    const size_t n = t.size();
    std::string f;
    std::vector<Value> row;
    std::vector<Value> rows;
    int state = 0;  // 0 field start, 1 plain field, 2 in quotes, 3 quote in quotes
    size_t open = 0;
    for (size_t i = 0; i < n;) {
        const char x = t[i++];
        // The tests below go by s, the state this byte was met in, while state is what the next
        // byte will see. A quote met in state 2 therefore sets state to 3 without also passing the
        // test for 3.
        int s = state;
        bool after = false;
        if (s == 2) {
            if (x == '"') state = 3;
            else f += x;
        }
        if (s == 3) {
            // A second quote right after the first stands for one quote in the field, and the
            // field goes on. Any other byte means the field was closed, so it is handled as in a
            // plain field, with after set to allow only a separator.
            if (x == '"') {
                f += '"';
                state = 2;
            } else {
                s = 1;
                after = true;
            }
        }
        if (s >= 2) continue;
        bool eol = x == '\n';
        // Takes both bytes of a CR LF pair as one line end. A carriage return alone is ordinary
        // field text.
        if (x == '\r' && i < n && t[i] == '\n') {
            eol = true;
            ++i;
        }
        // Ends the field even when nothing was read, so "a,,b" has three fields and an empty line
        // gives a row of one empty text.
        if (x == ',' || eol) {
            row.push_back(Value::string(std::move(f)));
            f.clear();
            state = 0;
        }
        if (eol) rows.push_back(row_value(row));
        if (x != ',' && !eol) {
            if (after) {
                fail("csvparse: a comma or a line end must follow the closing quote at position " +
                     std::to_string(i - 2));
            }
            // A quote opens a quoted field only as its first byte; later in a plain field it is
            // kept as text.
            if (s == 0 && x == '"') {
                state = 2;
                open = i - 1;
            }
            if (s == 1 || x != '"') {
                f += x;
                state = 1;
            }
        }
    }
    if (state == 2) fail("csvparse: the quoted field that opens at position " + std::to_string(open) + " is not closed");
    // Finishes a last line that has no line end. The test of row catches "a,", whose second field
    // is empty, while a text ending in a line end adds no further row.
    if (state != 0 || !row.empty()) {
        row.push_back(Value::string(std::move(f)));
        rows.push_back(row_value(row));
    }
    return forms::list_of(std::move(rows));
}

// A field as csvformat writes it: in quotes, its quotes doubled, when it
// holds a quote, a comma or a line end.
void append_field(std::string& out, const std::string& v) {
    std::string w;
    bool quote = false;
    for (char c : v) {
        if (c == '"') {
            w += '"';
            quote = true;
        }
        if (c == ',' || c == '\n' || c == '\r') quote = true;
        w += c;
    }
    if (quote) w = '"' + w + '"';
    out += w;
}

std::optional<Value> csvformat(const NativeCall& call) {
    const Value& rows = forms::arg(call, 0);
    if (rows.type != Type::List && rows.type != Type::String) return std::nullopt;
    std::vector<Value> each;
    if (rows.type == Type::List) {
        for (const ValueRef& r : rows.items()) each.push_back(*r);
    } else {
        // A text is gone through byte by byte, each byte a row of its own: "ab" gives two lines.
        for (char c : rows.text()) each.push_back(Value::string(std::string(1, c)));
    }
    std::string out;
    for (const Value& row : each) {
        bool first = true;
        auto field = [&](const Value& f) {
            if (!first) out += ',';
            first = false;
            append_field(out, text_form(f));
        };
        if (row.type == Type::List) {
            for (const ValueRef& f : row.items()) field(*f);
        } else {
            // A row that is not a list is written as a single field.
            field(row);
        }
        // Every row gets its line end, the last one too; an empty list as a row leaves an empty
        // line.
        out += '\n';
    }
    return Value::string(std::move(out));
}

constexpr LibraryForm kForms[] = {
    {"csv", "csvparse", 0x3d07fd2adbffdcecull, csvparse},
    {"csv", "csvformat", 0x50189113c4f77d7eull, csvformat},
};

}  // namespace

std::span<const LibraryForm> csv_forms() { return kForms; }

}  // namespace drav
