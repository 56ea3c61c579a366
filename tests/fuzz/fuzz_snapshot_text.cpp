// The snapshot text of lib: any text is read or refused in an orderly way,
// and a text that reads is exactly what the writer makes of what was read.
#include "codec/snapshot_text.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    fuzz::run_guarded([&] {
        drav::SnapshotEntries read;
        if (!drav::read_snapshot_text(text, read).empty()) return;
        if (read.names.size() != read.contents.size()) fuzz::finding("lists of different lengths read");
        const std::vector<std::string> names(read.names.begin(), read.names.end());
        const std::vector<std::string> contents(read.contents.begin(), read.contents.end());
        if (drav::write_snapshot_text(names, contents) != text) fuzz::finding("a text read does not write back");
    });
    return 0;
}
