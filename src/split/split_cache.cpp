// The split cache: split_cached remembers the split of recent texts,
// within a budget of the bytes its entries really occupy.
#include <list>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "split/splitter.h"

namespace drav {

namespace {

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

size_t string_bytes(const std::string& s) {
    // Short strings live inside the std::string itself.
    return s.capacity() > 15 ? heap_bytes(s.capacity() + 1) : 0;
}

size_t entry_bytes(const std::string& key, const StatementList& lines) {
    size_t bytes = string_bytes(key) + heap_bytes(lines.capacity() * sizeof(TokenLine));
    for (const TokenLine& line : lines) {
        bytes += heap_bytes(line.capacity() * sizeof(std::string));
        for (const std::string& token : line) bytes += string_bytes(token);
    }
    // The list node, the map node and bucket, the shared_ptr control block.
    return bytes + 4 * 64;
}

struct Entry {
    std::string text;
    std::shared_ptr<const StatementList> lines;
    size_t bytes;
};

class SplitCache {
public:
    std::shared_ptr<const StatementList> get(std::string_view source) {
        if (auto it = index_.find(source); it != index_.end()) {
            order_.splice(order_.begin(), order_, it->second);  // now the most recently used
            return it->second->lines;
        }
        auto lines = std::make_shared<const StatementList>(split_statements(source));
        if (source.size() >= kLargeText && !seen_before(source)) return lines;
        std::string text(source);
        const size_t bytes = entry_bytes(text, *lines);
        if (bytes > kLargestEntry) return lines;
        while (!order_.empty() && used_ + bytes > kBudget) drop_oldest();
        order_.push_front(Entry{std::move(text), lines, bytes});
        index_.emplace(order_.front().text, order_.begin());
        used_ += bytes;
        return lines;
    }

    // The text whose split `lines` is, looked up by identity.
    bool find_source(const StatementList& lines, std::string& source) const {
        for (const Entry& entry : order_) {
            if (entry.lines.get() == &lines) {
                source = entry.text;
                return true;
            }
        }
        return false;
    }

private:
    void drop_oldest() {
        const Entry& oldest = order_.back();
        used_ -= oldest.bytes;
        index_.erase(oldest.text);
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
    std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;  // keys view order_'s texts
    size_t used_ = 0;
    std::unordered_set<size_t> large_seen_;
    std::vector<size_t> large_seen_order_;
};

SplitCache& the_cache() {
    static SplitCache& cache = *new SplitCache;  // never destroyed: runs may still hold its lists
    return cache;
}

}  // namespace

std::shared_ptr<const StatementList> split_cached(std::string_view source) { return the_cache().get(source); }

bool find_split_source(const StatementList& lines, std::string& source) {
    return the_cache().find_source(lines, source);
}

}  // namespace drav
