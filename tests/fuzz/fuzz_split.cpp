// The statement splitter: any text splits into at least one statement of
// at least one token, or ends with status 51; the cached split and the
// split into views are the same.
#include "harness.h"
#include "split/splitter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    fuzz::run_guarded([&] {
        const drav::StatementList lines = drav::split_statements(text);
        size_t kept = 0;
        if (lines.empty()) fuzz::finding("no statement");
        for (const drav::TokenLine& line : lines) {
            if (line.empty()) fuzz::finding("a statement without tokens");
            for (const std::string& token : line) kept += token.size();
        }
        if (kept > text.size()) fuzz::finding("tokens longer than the text");
        if (*drav::split_cached(text) != lines) fuzz::finding("cached split differs");
        const drav::ViewLines views = drav::split_views(text);
        drav::StatementList copied;
        for (const auto& line : views) copied.emplace_back(line.begin(), line.end());
        if (copied != lines) fuzz::finding("view split differs");
        // The traced split goes byte by byte (its trace goes to /dev/null).
        if (text.size() < 512 && drav::split_statements(text, 2) != lines) fuzz::finding("traced split differs");
    });
    return 0;
}
