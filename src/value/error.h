// The interpreter's one error mechanism.
//
// Script errors are never caught inside the interpreter: a failed number
// conversion, a bad Base64 text, a file-system failure or one of the
// interpreter's own orderly errors is thrown as a DravError and unwinds to
// the entry function, which flushes standard output, reports the kind and
// the message on standard error and ends the process with status 1.
//
// ProcessExit is not an error: it is how the splitter's status 51 and the
// end of standard input leave the interpreter, unwinding every run on the
// way so that nothing is left half done.
#pragma once

#include <stdexcept>
#include <string>

namespace drav {

// Kinds of uncaught errors, as reported on standard error.
inline constexpr const char* kInvalidArgument = "invalid argument";
inline constexpr const char* kOutOfRange = "out of range";
inline constexpr const char* kRuntimeError = "runtime error";
inline constexpr const char* kFileSystemError = "file-system error";
inline constexpr const char* kScriptError = "script error";

class DravError : public std::runtime_error {
public:
    DravError(std::string kind, const std::string& message)
        : std::runtime_error(message), kind_(std::move(kind)) {}

    // The kind of failure ("invalid argument", "file-system error", ...).
    const std::string& kind() const { return kind_; }

private:
    std::string kind_;
};

// Thrown to end the process with a given status after standard output has
// been flushed; caught only by the entry function.
struct ProcessExit {
    int status;
};

// The interpreter's own orderly errors (missing operands, out-of-range
// positions, unbound names, nesting too deep).
[[noreturn]] inline void script_error(const std::string& message) {
    throw DravError(kScriptError, message);
}

}  // namespace drav
