// LZ77 streams: reading and expanding any bytes ends in an orderly way; the
// triples read write back to the stream they were read from.
#include "codec/lz77.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view stream = fuzz::as_text(data, size);
    fuzz::run_guarded([&] {
        const std::vector<drav::Lz77Triple> triples = drav::lz77_read(stream);
        const std::string written = drav::lz77_write(triples);
        if (stream.substr(0, written.size()) != written) fuzz::finding("triples do not write back");
        // A stream may ask for gigabytes in a few bytes: the expander's own
        // limit is the product's, this one keeps each run short.
        size_t produced = 0;
        for (const drav::Lz77Triple& t : triples) produced += (t.length > 0 ? size_t(t.length) : 0) + 1;
        if (produced > fuzz::max_bytes()) return;
        drav::lz77_expand(triples);
    });
    return 0;
}
