// The split cache: split_text remembers the split of recent texts that are
// not a part of another, within a budget of the bytes its entries really
// occupy. Parts are split as parts, never remembered here: the compiled
// form of the token they belong to keeps their split.
#include <list>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "split/splitter.h"

namespace drav {

namespace {

std::shared_ptr<SplitText> split_part(std::shared_ptr<const SourceText> source, std::string_view part) {
    auto split = std::make_shared<SplitText>();
    split->lines = split_views(part, &source->index());
    split->text = part;
    split->source = std::move(source);
    return split;
}

constexpr size_t kBudget = size_t{64} << 20;
// An entry costing more than this is never kept: it would push out many
// others for one text.
constexpr size_t kLargestEntry = kBudget / 8;
// Texts at least this long are kept only when split a second time: one-off
// texts (generated and run once by exec or eval) stay out.
constexpr size_t kLargeText = size_t{16} << 10;
constexpr size_t kRememberedLargeTexts = 64;

// What the allocator hands out for a request of n bytes: a 16-byte aligned
// chunk with its 8-byte header, 32 bytes at least.
size_t heap_bytes(size_t n) { return n == 0 ? 0 : std::max<size_t>(32, (n + 8 + 15) & ~size_t{15}); }

// The text (the key views it), its index once made, and the views.
size_t entry_bytes(const SplitText& split) {
    const size_t text = split.text.size();
    // Short strings live inside the std::string itself.
    size_t bytes = (text > 15 ? heap_bytes(text + 1) : 0) + heap_bytes(split.lines.capacity() * sizeof(split.lines[0]));
    size_t markers = 0;
    for (const auto& line : split.lines) {
        bytes += heap_bytes(line.capacity() * sizeof(std::string_view));
        for (std::string_view token : line) {
            if (!token.empty() && (token[0] == '{' || token[0] == '(')) ++markers;
        }
    }
    // The index holds 8 bytes for each marker; a text with blocks or
    // groups holds at least one for each. The list node, the map node and
    // bucket, the two shared_ptr control blocks.
    return bytes + 8 * markers + 5 * 64;
}

struct Entry {
    std::shared_ptr<const SplitText> split;
    size_t bytes;
};

class SplitCache {
public:
    std::shared_ptr<const SplitText> get(std::string_view source) {
        if (auto it = index_.find(source); it != index_.end()) {
            order_.splice(order_.begin(), order_, it->second);  // now the most recently used
            return it->second->split;
        }
        auto whole = SourceText::make(std::string(source));
        const std::string_view text = whole->text();
        auto split = split_part(std::move(whole), text);
        if (source.size() >= kLargeText && !seen_before(source)) return split;
        const size_t bytes = entry_bytes(*split);
        if (bytes > kLargestEntry) return split;
        while (!order_.empty() && used_ + bytes > kBudget) drop_oldest();
        order_.push_front(Entry{split, bytes});
        index_.emplace(split->text, order_.begin());
        used_ += bytes;
        return split;
    }

    // Whether `split` is one of the entries, looked up by identity.
    bool holds(const SplitText& split) const {
        for (const Entry& entry : order_) {
            if (entry.split.get() == &split) return true;
        }
        return false;
    }

private:
    void drop_oldest() {
        const Entry& oldest = order_.back();
        used_ -= oldest.bytes;
        index_.erase(oldest.split->text);
        order_.pop_back();
    }

    // Whether a large text was split recently; remembers it by its hash.
    bool seen_before(std::string_view source) {
        const size_t hash = std::hash<std::string_view>()(source);
        if (large_seen_.count(hash)) return true;
        if (large_seen_order_.size() == kRememberedLargeTexts) {
            large_seen_.erase(large_seen_order_.front());
            large_seen_order_.erase(large_seen_order_.begin());
        }
        large_seen_.insert(hash);
        large_seen_order_.push_back(hash);
        return false;
    }

    std::list<Entry> order_;  // most recently used first
    std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;  // keys view the entries' texts
    size_t used_ = 0;
    std::unordered_set<size_t> large_seen_;
    std::vector<size_t> large_seen_order_;
};

SplitCache& the_cache() {
    static SplitCache& cache = *new SplitCache;  // never destroyed: runs may still hold its lists
    return cache;
}

}  // namespace

std::shared_ptr<const SplitText> split_text(std::string_view source) {
    if (auto whole = source_containing(source)) {
        auto split = split_part(std::move(whole), source);
        split->part = true;
        return split;
    }
    return the_cache().get(source);
}

bool find_split_source(const SplitText& split, std::string_view& source) {
    if (!split.source) return false;
    // A part would have been remembered on its own when short enough.
    if (split.part ? split.text.size() >= kLargeText : !the_cache().holds(split)) return false;
    source = split.text;
    return true;
}

}  // namespace drav
