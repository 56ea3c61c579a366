// Byte text: decoding any text ends in an orderly way or yields bytes whose
// byte text reads back to the same bytes.
#include "codec/byte_text.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    fuzz::run_guarded([&] {
        const std::vector<uint8_t> bytes = drav::decode_byte_text(text);
        if (bytes.size() != (text.size() + 2) / 3) fuzz::finding("wrong number of bytes");
        const std::string encoded = drav::encode_byte_text(bytes);
        if (drav::decode_byte_text(encoded) != bytes) fuzz::finding("byte text does not read back");
    });
    return 0;
}
