#include "interp/error_context.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <vector>

#include "builtins/interrupt.h"
#include "interp/call_lines.h"
#include "interp/suggest.h"
#include "split/markers.h"
#include "split/splitter.h"
#include "value/convert.h"
#include "value/error.h"

namespace drav {

namespace {

// Frames kept in full while an error unwinds; deeper ones are only counted,
// so that runaway recursion unwinds as fast as before.
constexpr size_t kDetailedFrames = 32;
// Calls shown in a report.
constexpr size_t kShownCalls = 10;
// Entries typed at the console that are kept for placing statements.
constexpr size_t kTypedEntries = 200;

// One statement an error left.
struct Frame {
    bool known = false;       // the text its run was split from was found
    std::string body;         // that text
    size_t line_in_body = 0;  // line breaks in the body before the statement
    TokenLine tokens;         // the statement's non-empty tokens
};

// Which statement of which list a frame is: equal keys are equal frames.
struct FrameKey {
    const StatementList* lines = nullptr;
    size_t index = 0;
    bool operator==(const FrameKey&) const = default;
};
// The longest cycle of frames recognised as a recursion repeating itself.
constexpr size_t kLongestCycle = 8;

struct Context {
    const void* error = nullptr;
    std::vector<Frame> frames;  // innermost first
    size_t more = 0;            // frames beyond the detailed ones
    // Beyond the detailed frames, those that repeat the last `cycle` of
    // them, in order, up to the first that does not (a runaway recursion:
    // counted, not kept); the frames from there on are kept again.
    size_t cycle = 0;
    size_t repeats = 0;
    bool cycle_ended = false;
    std::vector<Frame> outer_frames;  // after the repeats
    FrameKey recent[kLongestCycle];  // the last keys noted, newest at noted % kLongestCycle
    size_t noted = 0;
    std::string hint;
    std::string suggestion;     // a visible name close to a mistyped one
};

Context g_context;

struct Source {
    std::string name;
    std::string text;
};

std::vector<Source> g_files;
std::deque<Source> g_typed;  // newest first

Context& context_for(const std::exception& error) {
    const void* id = dynamic_cast<const void*>(&error);
    if (g_context.error != id) {
        g_context = Context();
        g_context.error = id;
    }
    return g_context;
}

size_t count_line_breaks(std::string_view s) { return static_cast<size_t>(std::count(s.begin(), s.end(), '\n')); }

// Where a statement (or a marker) is: a text, the offset of the body in it
// and the statement's extent.
struct Place {
    const Source* source = nullptr;
    size_t start = 0, end = 0;  // the statement within source->text
    size_t line = 0;            // 1-based
};

// The statement that begins `line_in_body` line breaks into the body found
// at `offset` of the source.
Place place_statement(const Source& source, size_t offset, size_t line_in_body) {
    const std::string& text = source.text;
    Place place;
    place.source = &source;
    size_t start = offset;
    for (size_t n = 0; n < line_in_body && start < text.size(); ++n) {
        size_t next = text.find('\n', start);
        if (next == std::string::npos) break;
        start = next + 1;
    }
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    MarkerCount markers;
    size_t end = start;
    for (; end < text.size(); ++end) {
        if (text[end] == '\n' && !markers.open()) break;
        markers.step(text[end], end);
    }
    place.start = start;
    place.end = end;
    place.line = 1 + count_line_breaks(std::string_view(text).substr(0, start));
    return place;
}

// Finds the frame's body: inside the statement around it when there is one
// that holds it (a block), else in the script files, else in the typed
// entries.
Place locate(const Frame& frame, const Place* around) {
    if (!frame.known) return Place();
    if (around && around->source) {
        std::string_view span = std::string_view(around->source->text).substr(around->start, around->end - around->start);
        size_t at = span.find(frame.body);
        if (at != std::string_view::npos) return place_statement(*around->source, around->start + at, frame.line_in_body);
    }
    if (frame.body.empty()) return Place();
    for (const Source& file : g_files) {
        size_t at = file.text.find(frame.body);
        if (at != std::string::npos) return place_statement(file, at, frame.line_in_body);
    }
    for (const Source& typed : g_typed) {
        size_t at = typed.text.find(frame.body);
        if (at != std::string::npos) return place_statement(typed, at, frame.line_in_body);
    }
    return Place();
}

std::string where(const Frame& frame, const Place& place) {
    if (place.source) return place.source->name + ":" + std::to_string(place.line);
    if (frame.known) return "<run-time text>:" + std::to_string(frame.line_in_body + 1);
    return std::string();
}

// The statement as a line of the report: its tokens joined by blanks, up to
// the first line break, cut to a readable length.
std::string statement_text(const Frame& frame) {
    std::string text;
    for (const std::string& token : frame.tokens) {
        if (!text.empty()) text += ' ';
        text += token;
    }
    size_t line_end = text.find('\n');
    if (line_end != std::string::npos) {
        text.resize(line_end);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.pop_back();
        text += " ...";
    }
    constexpr size_t kMaxWidth = 100;
    if (text.size() > kMaxWidth) text = text.substr(0, kMaxWidth - 3) + "...";
    return text;
}

// Whether the inner frame's body is a block written in the outer frame's
// statement (compare, each, until, a brace operand), rather than code that
// came from elsewhere (a call, exec, also).
bool nested_in(const Frame& inner, const Frame& outer) {
    if (!inner.known) return false;
    for (const std::string& token : outer.tokens) {
        if (inner.body.empty() ? token.find('{') != std::string::npos : token.find(inner.body) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::string quoted_excerpt(const std::string& text) {
    constexpr size_t kMax = 40;
    if (text.size() <= kMax) return "\"" + text + "\"";
    return "\"" + text.substr(0, kMax - 3) + "...\"";
}

bool is_operator_char(char c) { return std::string_view("+-*/<>=!").find(c) != std::string_view::npos; }

void write_error_line(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

}  // namespace

void note_failed_statement(const std::exception& error, const StatementList& lines, size_t index) noexcept {
    try {
        Context& context = context_for(error);
        const FrameKey key{&lines, index};
        const auto remember = [&context, &key] { context.recent[context.noted++ % kLongestCycle] = key; };
        const auto back = [&context](size_t n) { return context.recent[(context.noted - n) % kLongestCycle]; };
        std::vector<Frame>* keep = &context.frames;
        if (context.frames.size() >= kDetailedFrames) {
            if (!context.cycle_ended && context.cycle == 0) {
                for (size_t n = 1; n <= kLongestCycle && n <= context.noted; ++n) {
                    if (back(n) == key) {
                        context.cycle = n;
                        break;
                    }
                }
            }
            if (!context.cycle_ended && context.cycle > 0 && back(context.cycle) == key) {
                ++context.repeats;
                remember();
                return;
            }
            context.cycle_ended = true;
            keep = &context.outer_frames;
        }
        remember();
        if (keep->size() >= kDetailedFrames || index >= lines.size()) {
            ++context.more;
            return;
        }
        Frame frame;
        frame.known = find_split_source(lines, frame.body);
        size_t breaks = index;
        for (size_t i = 0; i < index; ++i) {
            for (const std::string& token : lines[i]) breaks += count_line_breaks(token);
        }
        frame.line_in_body = breaks;
        for (const std::string& token : lines[index]) {
            if (!token.empty()) frame.tokens.push_back(token);
        }
        keep->push_back(std::move(frame));
    } catch (...) {
        // No memory for the context: the report will say less.
    }
}

void hint_not_a_number(const std::exception& error, std::string_view token, const Scope* visible) noexcept {
    try {
        Context& context = context_for(error);
        if (!context.hint.empty() || token.empty()) return;
        const std::string word(token);
        size_t op = std::string::npos;
        for (size_t i = 1; i < word.size(); ++i) {
            if (is_operator_char(word[i])) {
                op = i;
                break;
            }
        }
        const char first = word[0];
        const bool name_like = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_';
        if (op != std::string::npos && op + 1 < word.size()) {
            // Blanks around each run of operator characters.
            std::string spaced;
            for (size_t i = 0; i < word.size(); ++i) {
                const bool is_op = is_operator_char(word[i]) && i > 0;
                if (is_op && !is_operator_char(word[i - 1])) spaced += ' ';
                spaced += word[i];
                if (is_op && i + 1 < word.size() && !is_operator_char(word[i + 1])) spaced += ' ';
            }
            context.hint = word + " is not a variable, and not a number: without spaces around the operator, (" +
                           word + ") reads as one token; write (" + spaced + ")";
        } else if (name_like) {
            context.hint = word + " is not a variable, and not a number";
            if (visible) context.suggestion = closest_name(word, *visible);
        }
    } catch (...) {
    }
}

void hint_operands(const std::exception& error, const Value& left, const Value& right, std::string_view op) noexcept {
    try {
        const auto* drav_error = dynamic_cast<const DravError*>(&error);
        if (!drav_error || drav_error->kind() != kInvalidArgument) return;
        Context& context = context_for(error);
        if (!context.hint.empty()) return;
        const Value* culprit = nullptr;
        for (const Value* v : {&left, &right}) {
            if (v->type != Type::String) continue;
            try {
                (void)float_form(*v);
                (void)integer_form(*v);
            } catch (const DravError&) {
                culprit = v;
                break;
            }
        }
        if (!culprit) return;
        std::string why;
        if (op == "+") why = "\"+\" joins only two strings";
        else if (op == "<" || op == ">" || op == "<=" || op == ">=") why = "\"" + std::string(op) + "\" compares numbers only";
        else why = "\"" + std::string(op) + "\" works on numbers only";
        context.hint = quoted_excerpt(culprit->text()) + " is a string, not a number: " + why;
    } catch (...) {
    }
}

void register_script_file(const std::string& name, const std::string& text) {
    for (Source& file : g_files) {
        if (file.name == name) {
            file.text = text;
            return;
        }
    }
    g_files.push_back(Source{name, text});
}

void register_typed_entry(const std::string& text) {
    for (auto it = g_typed.begin(); it != g_typed.end(); ++it) {
        if (it->text == text) {
            g_typed.erase(it);
            break;
        }
    }
    g_typed.push_front(Source{"<typed>", text});
    if (g_typed.size() > kTypedEntries) g_typed.pop_back();
}

void report_uncaught(const std::exception& error) {
    const auto* drav_error = dynamic_cast<const DravError*>(&error);
    if (drav_error) {
        std::fprintf(stderr, "drav: uncaught error: %s: %s\n", drav_error->kind().c_str(), error.what());
    } else {
        std::fprintf(stderr, "drav: uncaught error: %s\n", error.what());
    }
    Context context = std::move(g_context);
    g_context = Context();
    if (context.error != dynamic_cast<const void*>(&error)) return;

    // The frames in order, innermost first: the detailed ones, the repeats
    // of their last cycle (as indexes of the frames they repeat), the ones
    // outside the repeats.
    const size_t detailed = context.frames.size();
    std::vector<Frame>& frames = context.frames;
    for (Frame& frame : context.outer_frames) frames.push_back(std::move(frame));
    std::vector<size_t> order;
    order.reserve(frames.size() + context.repeats);
    for (size_t k = 0; k < detailed; ++k) order.push_back(k);
    for (size_t r = 0; r < context.repeats; ++r) order.push_back(detailed - context.cycle + r % context.cycle);
    for (size_t k = detailed; k < frames.size(); ++k) order.push_back(k);

    std::vector<Place> places(frames.size());
    for (size_t k = order.size(); k-- > 0;) {
        if (k >= detailed && k < detailed + context.repeats) continue;  // placed as the frame repeated
        const Place* around = k + 1 < order.size() && places[order[k + 1]].source ? &places[order[k + 1]] : nullptr;
        places[order[k]] = locate(frames[order[k]], around);
    }
    size_t outermost_placed = order.size();
    for (size_t k = order.size(); k-- > 0 && outermost_placed == order.size();) {
        if (places[order[k]].source) outermost_placed = k;
    }
    // Statements outside the outermost one placed in a script are those of
    // the boot text; they are the same for every error.
    const size_t last = outermost_placed < order.size() ? outermost_placed : order.size() - 1;
    CallLines lines(kShownCalls);
    // Frames beyond those kept are counted as they are, blocks included:
    // deep enough for that to matter is runaway recursion.
    lines.add_hidden(context.more);

    if (!frames.empty()) {
        const std::string at = where(frames[0], places[0]);
        write_error_line("  at " + (at.empty() ? "" : at + ": ") + statement_text(frames[0]));
        std::vector<std::string> in_lines(frames.size());
        for (size_t k = 1; k <= last; ++k) {
            const size_t f = order[k];
            if (nested_in(frames[order[k - 1]], frames[f])) continue;
            if (in_lines[f].empty()) {
                const std::string in = where(frames[f], places[f]);
                in_lines[f] = "  in " + statement_text(frames[f]) + (in.empty() ? "" : " at " + in);
            }
            lines.add(in_lines[f]);
        }
    }
    lines.finish();
    if (!context.hint.empty()) write_error_line("  hint: " + context.hint);
    if (!context.suggestion.empty()) write_error_line("  hint: did you mean " + context.suggestion + "?");
}

void report_exit(int status) {
    if (status == 130) {
        report_interrupt("drav: interrupted");
        return;
    }
    if (status != 51) return;
    const std::string& text = unbalanced_text();
    if (text.empty()) return;
    const MarkerCount markers = count_markers(text);
    if (!markers.open()) return;
    std::string at;
    const Source* found = nullptr;
    size_t offset = 0;
    for (const Source& file : g_files) {
        size_t i = file.text.find(text);
        if (i != std::string::npos) {
            found = &file;
            offset = i;
            break;
        }
    }
    for (size_t t = 0; !found && t < g_typed.size(); ++t) {
        size_t i = g_typed[t].text.find(text);
        if (i != std::string::npos) {
            found = &g_typed[t];
            offset = i;
        }
    }
    const size_t position = offset + markers.opened_at;
    if (found) {
        at = found->name + ":" + std::to_string(1 + count_line_breaks(std::string_view(found->text).substr(0, position)));
    } else {
        at = "<run-time text>:" + std::to_string(1 + count_line_breaks(std::string_view(text).substr(0, position)));
    }
    write_error_line("drav: " + at + ": this " + std::string(1, markers.opener) + " is never closed");
}

}  // namespace drav
