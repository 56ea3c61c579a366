// A program text split level by level.
//
// A brace block, a parenthesised group or a nested list text is one token
// of the text around it, and is split again, on its own, when it runs.
// Splitting each level by scanning all of its bytes would scan a text
// nested d levels deep d times over; copying each level's tokens would
// hold d copies of it. Instead, a text that is split is kept once, as a
// SourceText, and every level below it is split as a part of it: its
// tokens are views into the one text, and the scan of a level steps over
// the blocks and groups inside it in one step each, since the index knows
// where each of them closes. Each byte is then scanned by one level only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace drav {

// Where the braces and parentheses of a text close and where its lines
// break, worked out once, on first use, for a text that outlives it.
class TextIndex {
public:
    explicit TextIndex(std::string_view text) : text_(text) {}
    TextIndex(const TextIndex&) = delete;
    TextIndex& operator=(const TextIndex&) = delete;

    std::string_view text() const { return text_; }
    // Whether `part` lies within the text.
    bool holds(std::string_view part) const;
    // Where the brace or parenthesis at offset `at` closes, or npos when it
    // never does. Only markers of its own kind count, as they do inside an
    // open brace block or group.
    size_t closing(size_t at) const;
    // The line breaks in `part`, a part of the text.
    size_t line_breaks(std::string_view part) const;
    // Whether "$L" (which starts the variable list of a call) occurs in
    // `part`, a part of the text.
    bool has_variable_list_mark(std::string_view part) const;

private:
    void index_markers() const;

    std::string_view text_;
    mutable bool markers_indexed_ = false;
    mutable std::vector<uint32_t> openers_;  // offsets of "{" and "(", in order
    mutable std::vector<uint32_t> closers_;  // where each closes, or kNever
    mutable bool breaks_indexed_ = false;
    mutable std::vector<uint32_t> breaks_;  // offsets of the line breaks
    mutable bool marks_indexed_ = false;
    mutable std::vector<uint32_t> marks_;  // offsets of "$L"
};

// A text kept for splitting, with its index. Made only through make(), so
// that a part of it can find it again (source_containing).
class SourceText : public std::enable_shared_from_this<SourceText> {
    struct Made {};

public:
    static std::shared_ptr<const SourceText> make(std::string text);
    SourceText(Made, std::string text);
    ~SourceText();
    SourceText(const SourceText&) = delete;
    SourceText& operator=(const SourceText&) = delete;

    std::string_view text() const { return text_; }
    const TextIndex& index() const { return index_; }

private:
    const std::string text_;
    const TextIndex index_;
};

// The live SourceText whose text holds `part`, or null. A token of a split
// text handed back to be split again is found this way.
std::shared_ptr<const SourceText> source_containing(std::string_view part);

}  // namespace drav
