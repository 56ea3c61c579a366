// The path a script names: the text form of a Value, its bytes taken as
// UTF-8 and resolved against the current working directory. The system's
// calls end a path at its first zero byte, so a text holding one would name
// another file ("main.bak" for "main.bak\0.new"); such a path is not
// usable, and each built-in answers it as a path that cannot be opened,
// before any call reaches the file system.
#pragma once

#include <filesystem>
#include <string>

#include "value/value.h"

namespace drav {

class ScriptPath {
public:
    explicit ScriptPath(std::string text);

    // False when the text holds a zero byte.
    bool usable() const { return usable_; }
    // The path itself; meaningful only when usable.
    const std::filesystem::path& path() const { return path_; }
    const char* c_str() const { return path_.c_str(); }
    // The text as messages show it, a zero byte written as \0.
    std::string shown() const;

private:
    std::string text_;
    std::filesystem::path path_;
    bool usable_;
};

// Why a path that is not usable cannot be opened, for messages.
inline constexpr const char* kZeroBytePath = "a path cannot hold a zero byte";

// The path named by the text form of `value`.
ScriptPath path_of(const Value& value);

}  // namespace drav
