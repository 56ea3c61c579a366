// Base64: any bytes encode and decode back; decoding any text ends in an
// orderly way or yields bytes that encode and decode back to themselves.
#include "codec/base64.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    fuzz::run_guarded([&] {
        if (drav::base64_decode(drav::base64_encode(text)) != text) fuzz::finding("encode, decode differs");
        const std::string bytes = drav::base64_decode(text);
        if (bytes.size() > text.size()) fuzz::finding("decoded text longer than the input");
        if (drav::base64_decode(drav::base64_encode(bytes)) != bytes) fuzz::finding("decoded bytes do not read back");
    });
    return 0;
}
