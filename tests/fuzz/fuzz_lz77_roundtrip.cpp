// LZ77 compress, write, read, expand gives the input back, or the input
// and one zero byte when the last triple is a match that reaches the end.
#include "codec/lz77.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input = fuzz::as_text(data, size);
    fuzz::run_guarded([&] {
        const std::vector<drav::Lz77Triple> triples = drav::lz77_compress(input);
        const std::vector<drav::Lz77Triple> read = drav::lz77_read(drav::lz77_write(triples));
        if (read != triples) fuzz::finding("triples do not read back");
        const std::string output = drav::lz77_expand(read);
        if (output == input) return;
        const bool match_at_end = !triples.empty() && triples.back().length > 0 &&
                                  output.size() == input.size() + 1 && output.back() == '\0';
        if (!match_at_end || output.compare(0, input.size(), input) != 0) {
            fuzz::finding("round trip differs from the input");
        }
    });
    return 0;
}
