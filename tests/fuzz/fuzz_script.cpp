// Whole scripts: any text runs as a program in an empty folder, with
// standard input at its end, the file-system writers replaced by harmless
// stand-ins and a budget of statements, and ends in an orderly way without
// touching the folder.
#include "harness.h"
#include "interp/interp.h"
#include "split/splitter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    fuzz::run_guarded([&] {
        fuzz::sandbox_interpreter();
        const drav::StatementList lines = drav::split_statements(text);
        drav::Scope outer;
        drav::run_statements(lines, &outer, nullptr);
    });
    fuzz::check_folder_untouched();
    return 0;
}
