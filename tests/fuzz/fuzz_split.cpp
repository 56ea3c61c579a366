// The statement splitter: any text splits into at least one statement of
// at least one token, or ends with status 51; the cached split and the
// split into views are the same, and so is the split of every block and
// group inside it taken as a part of the text to that of a copy of it.
#include "harness.h"
#include "split/splitter.h"
#include "value/error.h"

namespace {

drav::StatementList copied(const drav::ViewLines& views) {
    drav::StatementList lines;
    for (const auto& line : views) lines.emplace_back(line.begin(), line.end());
    return lines;
}

// Splits every block and group of `split` as a part and as a copy; both
// must give the same tokens or both refuse.
void check_parts(const drav::SplitText& split, int depth) {
    if (depth > 200) return;
    for (const auto& line : split.lines) {
        for (std::string_view token : line) {
            if (token.size() < 2 || (token[0] != '{' && token[0] != '(')) continue;
            const std::string_view inner = token.substr(1, token.size() - 2);
            drav::StatementList alone;
            bool alone_refused = false;
            try {
                alone = drav::split_statements(std::string(inner));
            } catch (const drav::ProcessExit&) {
                alone_refused = true;
            }
            std::shared_ptr<const drav::SplitText> part;
            try {
                part = drav::split_text(inner);
            } catch (const drav::ProcessExit&) {
            }
            if (!part != alone_refused) fuzz::finding("a part and its copy split differently (refused)");
            if (!part) continue;
            if (copied(part->lines) != alone) fuzz::finding("a part and its copy split differently");
            check_parts(*part, depth + 1);
        }
    }
}

}  // namespace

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
        const auto whole = drav::split_text(text);
        if (copied(whole->lines) != lines) fuzz::finding("cached split differs");
        check_parts(*whole, 0);
        if (copied(drav::split_views(text)) != lines) fuzz::finding("view split differs");
        // The traced split goes byte by byte (its trace goes to /dev/null).
        if (text.size() < 512 && drav::split_statements(text, 2) != lines) fuzz::finding("traced split differs");
    });
    return 0;
}
