#include "builtins/script_path.h"

#include <utility>

#include "value/convert.h"

namespace drav {

ScriptPath::ScriptPath(std::string text)
    : text_(std::move(text)), usable_(text_.find('\0') == std::string::npos) {
    if (usable_) path_ = std::filesystem::path(std::u8string(text_.begin(), text_.end()));
}

std::string ScriptPath::shown() const {
    std::string shown;
    shown.reserve(text_.size());
    for (const char c : text_) {
        if (c == '\0') {
            shown += "\\0";
        } else {
            shown += c;
        }
    }
    return shown;
}

ScriptPath path_of(const Value& value) { return ScriptPath(text_form(value)); }

}  // namespace drav
