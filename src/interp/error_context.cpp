#include "interp/error_context.h"

#include <algorithm>
#include <cstdio>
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

// One statement an error left.
struct Frame {
    SourcePlace place;        // of its body; empty for a block run as an operand
    bool block = false;       // its body is a block of the statement around it
    size_t line_in_body = 0;  // line breaks in the body before the statement
    bool text_known = false;  // a body without place: the text it was split from
    std::string_view text;
    std::vector<std::string_view> tokens;  // the statement's non-empty tokens
    std::shared_ptr<const SplitText> split;  // holds the texts viewed
};

// Which statement of which list a frame is: equal keys are equal frames.
struct FrameKey {
    const SplitText* lines = nullptr;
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
    std::string suggestion;  // a visible name close to a mistyped one
};

Context g_context;
// Where the text the splitter refused was compiled, when it was a body
// with a place.
SourcePlace g_refused_place;

Context& context_for(const void* id) {
    if (g_context.error != id) {
        g_context = Context();
        g_context.error = id;
    }
    return g_context;
}

Context& context_for(const std::exception& error) { return context_for(dynamic_cast<const void*>(&error)); }

size_t count_line_breaks(std::string_view s) { return static_cast<size_t>(std::count(s.begin(), s.end(), '\n')); }

void note_statement(Context& context, std::vector<Frame>& keep, const CompiledBody& body, size_t index) {
    const ViewLines& lines = body.split->lines;
    if (keep.size() >= kDetailedFrames || index >= lines.size()) {
        ++context.more;
        return;
    }
    Frame frame;
    frame.place = body.place;
    frame.block = body.block || !body.place.known();
    frame.split = body.split;
    if (!body.place.known()) frame.text_known = find_split_source(*body.split, frame.text);
    size_t breaks = index;
    for (size_t i = 0; i < index; ++i) {
        for (std::string_view token : lines[i]) breaks += body.split->line_breaks(token);
    }
    frame.line_in_body = breaks;
    for (std::string_view token : lines[index]) {
        if (!token.empty()) frame.tokens.push_back(token);
    }
    keep.push_back(std::move(frame));
}

// Where a frame's statement is: an origin and a line in it.
struct Place {
    const Origin* origin = nullptr;
    size_t line = 0;
};

// Where `text` stands within the statement at `around`, when it is one of
// its tokens or inside one.
Place place_within(const Frame& frame, const Place& around, std::string_view text) {
    if (!around.origin || text.empty()) return Place();
    size_t line = around.line;
    for (std::string_view token : frame.tokens) {
        const size_t at = token.find(text);
        if (at != std::string::npos) return Place{around.origin, line + frame.split->line_breaks(token.substr(0, at))};
        line += frame.split->line_breaks(token);
    }
    return Place();
}

// A frame with a place is where its body says; a block run as an operand
// (no place of its own) is found in the statement around it.
Place locate(const Frame& frame, const Frame* outer, const Place& around) {
    if (frame.place.known()) return Place{frame.place.origin.get(), frame.place.line + frame.line_in_body};
    if (!outer || !frame.text_known) return Place();
    Place body = place_within(*outer, around, frame.text);
    if (body.origin) body.line += frame.line_in_body;
    return body;
}

std::string where(const Frame& frame, const Place& place) {
    if (place.origin) return place.origin->name + ":" + std::to_string(place.line);
    if (frame.text_known) return "<run-time text>:" + std::to_string(frame.line_in_body + 1);
    return std::string();
}

// The statement as a line of the report: its tokens joined by blanks, up to
// the first line break, cut to a readable length.
std::string statement_text(const Frame& frame) {
    std::string text;
    for (std::string_view token : frame.tokens) {
        if (!text.empty()) text += ' ';
        // Nothing after the first line break is shown.
        const size_t line_end = token.find('\n');
        text += token.substr(0, line_end == std::string_view::npos ? token.size() : line_end + 1);
        if (line_end != std::string_view::npos) break;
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

// The places of all frames, from the outermost in: a block is found in
// the statement around it.
std::vector<Place> locate_all(const std::vector<Frame>& frames) {
    std::vector<Place> places(frames.size());
    for (size_t k = frames.size(); k-- > 0;) {
        const bool has_outer = k + 1 < frames.size();
        places[k] = locate(frames[k], has_outer ? &frames[k + 1] : nullptr, has_outer ? places[k + 1] : Place());
    }
    return places;
}

std::string quoted_excerpt(const std::string& text) {
    constexpr size_t kMax = 40;
    if (text.size() <= kMax) return "\"" + text + "\"";
    return "\"" + text.substr(0, kMax - 3) + "...\"";
}

bool is_operator_char(char c) { return std::string_view("+-*/<>=!").find(c) != std::string_view::npos; }

// How equality reads a string beside a number, and how to compare text.
std::string equality_rule(std::string_view op) {
    return "\"" + std::string(op) + "\" compares as numbers when either side is a number, and compares text only "
           "when neither is; to compare text, make both sides strings with $str$";
}

// What a Value is, for a hint: `the number 1`, `the string "apple"`.
std::string described(const Value& v) {
    if (v.type == Type::Integer || v.type == Type::Float) return "the number " + text_form(v);
    if (v.type == Type::String) return "the string " + quoted_excerpt(v.text());
    return "a " + std::string(type_name(v.type));
}

void write_error_line(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

}  // namespace

void note_failed_statement(const std::exception& error, const CompiledBody& body, size_t index) noexcept {
    try {
        Context& context = context_for(error);
        const FrameKey key{body.split.get(), index};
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
        note_statement(context, *keep, body, index);
    } catch (...) {
        // No memory for the context: the report will say less.
    }
}

void note_exit_statement(const ProcessExit& exit, const CompiledBody& body, size_t index) noexcept {
    if (exit.status != 51) return;
    try {
        Context& context = context_for(&exit);
        note_statement(context, context.frames, body, index);
    } catch (...) {
    }
}

void note_refused_text_place(const SourcePlace& place) noexcept { g_refused_place = place; }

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
        else if (op == "==" || op == "!=") why = equality_rule(op);
        else why = "\"" + std::string(op) + "\" works on numbers only";
        context.hint = quoted_excerpt(culprit->text()) + " is a string, not a number: " + why;
    } catch (...) {
    }
}

void hint_where(const std::exception& error, const Value& element, size_t position, const Value& wanted) noexcept {
    try {
        const auto* drav_error = dynamic_cast<const DravError*>(&error);
        if (!drav_error || drav_error->kind() != kInvalidArgument) return;
        Context& context = context_for(error);
        if (!context.hint.empty()) return;
        const bool element_is_number = element.type == Type::Integer || element.type == Type::Float;
        const Value& word = element_is_number ? wanted : element;
        if (word.type != Type::String) return;
        const std::string value = element_is_number ? quoted_excerpt(wanted.text()) : text_form(wanted);
        context.hint = "where compares each element with " + value + " as == does; element " +
                       std::to_string(position) + " is " + described(element) + ", and beside a number " +
                       (element_is_number ? quoted_excerpt(word.text()) : std::string("it")) +
                       " is read as a number, which it is not: in a list that mixes numbers and words, compare "
                       "texts, ($str$(element) == $str$(value)), in an each";
    } catch (...) {
    }
}

void report_uncaught(const std::exception& error, std::string_view label) {
    const auto* drav_error = dynamic_cast<const DravError*>(&error);
    const std::string first = std::string(label);
    if (drav_error) {
        std::fprintf(stderr, "drav: %s: %s: %s\n", first.c_str(), drav_error->kind().c_str(), error.what());
    } else {
        std::fprintf(stderr, "drav: %s: %s\n", first.c_str(), error.what());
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

    // Places from the outermost frame in: a block is found in the statement
    // around it.
    std::vector<Place> places(frames.size());
    for (size_t k = order.size(); k-- > 0;) {
        if (k >= detailed && k < detailed + context.repeats) continue;  // placed as the frame repeated
        const bool has_outer = k + 1 < order.size();
        places[order[k]] = locate(frames[order[k]], has_outer ? &frames[order[k + 1]] : nullptr,
                                  has_outer ? places[order[k + 1]] : Place());
    }
    size_t outermost_placed = order.size();
    for (size_t k = order.size(); k-- > 0 && outermost_placed == order.size();) {
        if (places[order[k]].origin) outermost_placed = k;
    }
    // Statements outside the outermost one placed are those of the boot
    // text; they are the same for every error.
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
            if (frames[order[k - 1]].block) continue;  // a block of this statement, not a call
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
    Context context = std::move(g_context);
    g_context = Context();
    SourcePlace compiled = std::move(g_refused_place);
    g_refused_place = SourcePlace();
    const std::string& text = unbalanced_text();
    if (text.empty()) return;
    const MarkerCount markers = count_markers(text);
    if (!markers.open()) return;
    // Where a position of the refused text is.
    const std::vector<Place> places = compiled.known() || context.frames.empty()
                                          ? std::vector<Place>() : locate_all(context.frames);
    const auto at = [&](size_t position) {
        const size_t breaks = count_line_breaks(std::string_view(text).substr(0, position));
        if (compiled.known()) {
            // The refused text is the body being compiled.
            return compiled.origin->name + ":" + std::to_string(compiled.line + breaks);
        }
        if (!places.empty()) {
            // A text split while the innermost statement ran: one of its
            // tokens or a part of one.
            const Place found = place_within(context.frames[0], places[0], text);
            if (found.origin) return found.origin->name + ":" + std::to_string(found.line + breaks);
        }
        return "<run-time text>:" + std::to_string(1 + breaks);
    };
    const BraceInString stray = find_brace_in_string(text);
    if (stray.found) {
        const std::string brace(1, stray.brace);
        std::string what = "opens a block that is never closed";
        if (stray.brace == '}') {
            const std::string block = at(stray.block_at);
            what = "ends the block opened at line " + block.substr(block.rfind(':') + 1);
        }
        write_error_line("drav: " + at(stray.at) + ": this " + brace + " inside a string " + what +
                         ": inside a block, a brace counts even in a string; write $chr$(" +
                         (stray.brace == '}' ? "125" : "123") + ") for a " + brace + " in a string");
        return;
    }
    write_error_line("drav: " + at(markers.opened_at) + ": this " + std::string(1, markers.opener) +
                     " is never closed");
}

}  // namespace drav
