// The number readers against the C library they follow: integers as
// std::stoi reads them, floats as strtold does.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "harness.h"
#include "value/convert.h"
#include "value/error.h"

namespace {

// "ok", "invalid argument" or "out of range".
template <typename Read>
std::string outcome(Read read) {
    try {
        read();
        return "ok";
    } catch (const drav::DravError& e) {
        // The error's kind is compared as text with the outcomes below, so a reader that throws
        // DravError and a library call that throws a standard exception can still agree.
        return e.kind();
    } catch (const std::invalid_argument&) {
        return drav::kInvalidArgument;
    } catch (const std::out_of_range&) {
        return drav::kOutOfRange;
    }
}

bool same_float(long double a, long double b) {
    // NaN never equals itself, so two NaNs count as the same whatever their sign or payload.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    // An x87 long double has 10 value bytes; the rest is padding with unspecified content.
    // Comparing bytes also tells -0 from 0.
    return std::memcmp(&a, &b, 10) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(fuzz::as_text(data, size));
    fuzz::run_guarded([&] {
        int32_t mine = 0;
        int theirs = 0;
        const std::string got = outcome([&] { mine = drav::read_integer_text(text); });
        const std::string want = outcome([&] { theirs = std::stoi(text); });
        // The numbers count only when both sides succeed: "12abc" must give 12 from both.
        if (got != want || (got == "ok" && mine != theirs)) {
            fuzz::finding("integer reader: " + got + " " + std::to_string(mine) + ", stoi: " + want + " " +
                          std::to_string(theirs));
        }

        long double value = 0;
        const std::string read = outcome([&] { value = drav::read_float_text(text); });
        char* end = nullptr;
        // strtold sets errno on a range error but never clears it, so an old ERANGE would be
        // misread.
        errno = 0;
        const long double expected = std::strtold(text.c_str(), &end);
        const std::string expected_outcome = end == text.c_str() ? drav::kInvalidArgument
                                             : errno == ERANGE   ? drav::kOutOfRange
                                                                 : "ok";
        if (read != expected_outcome || (read == "ok" && !same_float(value, expected))) {
            fuzz::finding("float reader: " + read + ", strtold: " + expected_outcome);
        }
        // After a failed read this formats the initial 0; the resulting text is not checked.
        drav::format_float(value);
        drav::format_float_fixed(value);
    });
    return 0;
}
