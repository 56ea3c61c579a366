// The set of names noted by names.h.

#include "value/names.h"

#include <string>
#include <unordered_set>

namespace drav {

namespace {

struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

std::unordered_set<std::string, Hash, std::equal_to<>>& odd_names() {
    static std::unordered_set<std::string, Hash, std::equal_to<>> names;
    return names;
}

}  // namespace

bool odd_name_bound(std::string_view name) { return odd_names().contains(name); }

void note_odd_name(std::string_view name) {
    if (odd_names().emplace(name).second) ++g_odd_names_noted;
}

}  // namespace drav
