// Where a compiled body's text came from.
//
// Every text that is run has an origin: a script file read by `also`, an
// entry typed at the console (or a line piped into it), or a text made at
// run time (an exec of a computed string, a function made from a string).
// A body knows its origin and the line of the origin its text starts on,
// so the line of any of its statements follows from the line breaks before
// it. A brace block keeps the place of the token it was written as, and a
// function or class body the place where its text was first written in a
// placed body (src/interp/source_place.cpp). The boot text and the blocks
// run as operands of expressions have no place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace drav {

struct Origin {
    std::string name;     // "main.DRAV", "lib/x.DRAV", "<typed>", "<run-time text>"
    uint64_t serial = 0;  // distinct for every origin made
};

struct SourcePlace {
    std::shared_ptr<const Origin> origin;  // null: not known
    uint32_t line = 0;                     // the origin's line the text starts on, from 1

    bool known() const { return origin != nullptr; }
};

// The origin of a script file, one per path.
SourcePlace file_place(const std::string& path);
// A new origin for one console entry.
SourcePlace typed_place();
// The origin of texts made at run time.
SourcePlace run_time_place();

}  // namespace drav
