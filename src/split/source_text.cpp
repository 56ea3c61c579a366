#include "split/source_text.h"

#include <algorithm>
#include <functional>
#include <map>

namespace drav {

namespace {

constexpr uint32_t kNever = UINT32_MAX;

// Offsets are kept in 32 bits; a longer text is scanned without an index.
bool indexable(std::string_view text) { return text.size() < kNever; }

}  // namespace

bool TextIndex::holds(std::string_view part) const {
    const auto begin = reinterpret_cast<uintptr_t>(text_.data());
    const auto at = reinterpret_cast<uintptr_t>(part.data());
    return at >= begin && at - begin <= text_.size() && part.size() <= text_.size() - (at - begin);
}

// Counting only one kind of marker, a "{" closes at the "}" that brings
// the count back to where it was, which is where a stack of the open ones
// pops it: one pass finds every closing place. A "}" with none open
// closes nothing.
void TextIndex::index_markers() const {
    markers_indexed_ = true;
    if (!indexable(text_)) return;
    std::vector<uint32_t> braces, parens;  // indexes into openers_ of the open ones
    for (size_t i = 0; i < text_.size(); ++i) {
        const char c = text_[i];
        if (c == '{' || c == '(') {
            (c == '{' ? braces : parens).push_back(static_cast<uint32_t>(openers_.size()));
            openers_.push_back(static_cast<uint32_t>(i));
            closers_.push_back(kNever);
        } else if (c == '}' || c == ')') {
            std::vector<uint32_t>& open = c == '}' ? braces : parens;
            if (open.empty()) continue;
            closers_[open.back()] = static_cast<uint32_t>(i);
            open.pop_back();
        }
    }
}

size_t TextIndex::closing(size_t at) const {
    if (!markers_indexed_) index_markers();
    const auto it = std::lower_bound(openers_.begin(), openers_.end(), at);
    if (it == openers_.end() || *it != at) return std::string_view::npos;
    const uint32_t close = closers_[static_cast<size_t>(it - openers_.begin())];
    return close == kNever ? std::string_view::npos : close;
}

size_t TextIndex::line_breaks(std::string_view part) const {
    if (!indexable(text_)) return static_cast<size_t>(std::count(part.begin(), part.end(), '\n'));
    if (!breaks_indexed_) {
        breaks_indexed_ = true;
        for (size_t i = text_.find('\n'); i != std::string_view::npos; i = text_.find('\n', i + 1)) {
            breaks_.push_back(static_cast<uint32_t>(i));
        }
    }
    const auto begin = static_cast<uint32_t>(part.data() - text_.data());
    const auto end = static_cast<uint32_t>(begin + part.size());
    return static_cast<size_t>(std::lower_bound(breaks_.begin(), breaks_.end(), end) -
                               std::lower_bound(breaks_.begin(), breaks_.end(), begin));
}

bool TextIndex::has_variable_list_mark(std::string_view part) const {
    if (!indexable(text_)) return part.find("$L") != std::string_view::npos;
    if (!marks_indexed_) {
        marks_indexed_ = true;
        for (size_t i = text_.find("$L"); i != std::string_view::npos; i = text_.find("$L", i + 1)) {
            marks_.push_back(static_cast<uint32_t>(i));
        }
    }
    const auto begin = static_cast<uint32_t>(part.data() - text_.data());
    const auto it = std::lower_bound(marks_.begin(), marks_.end(), begin);
    return it != marks_.end() && *it + 2 <= begin + part.size();
}

namespace {

// The live sources by the address of their text. Never destroyed: sources
// held by static caches go after it at exit.
std::map<const char*, const SourceText*, std::less<>>& live_sources() {
    static auto& sources = *new std::map<const char*, const SourceText*, std::less<>>;
    return sources;
}

}  // namespace

std::shared_ptr<const SourceText> SourceText::make(std::string text) {
    return std::make_shared<const SourceText>(Made{}, std::move(text));
}

SourceText::SourceText(Made, std::string text) : text_(std::move(text)), index_(text_) {
    if (!text_.empty()) live_sources().emplace(text_.data(), this);
}

SourceText::~SourceText() {
    if (!text_.empty()) live_sources().erase(text_.data());
}

std::shared_ptr<const SourceText> source_containing(std::string_view part) {
    if (part.empty()) return nullptr;
    const auto& sources = live_sources();
    auto it = sources.upper_bound(part.data());
    if (it == sources.begin()) return nullptr;
    --it;
    if (!it->second->index().holds(part)) return nullptr;
    return it->second->shared_from_this();
}

}  // namespace drav
