// The "in" lines of an error report, written as they come: a line repeated
// more than three times in a row (runaway recursion) is shown three times
// and then counted, `  ... the frame above repeated 990 more times`; after
// `limit` lines the rest are only counted, for `  ... N more` at the end.
#pragma once

#include <cstddef>
#include <string>

namespace drav {

class CallLines {
public:
    explicit CallLines(size_t limit) : limit_(limit) {}
    void add(const std::string& line);
    // Frames left out of the report altogether, counted with the hidden ones.
    void add_hidden(size_t count) { hidden_ += count; }
    // Writes what is still counted.
    void finish();

private:
    void show(const std::string& line);
    void end_run();

    size_t limit_;
    size_t shown_ = 0;
    size_t hidden_ = 0;
    std::string last_;
    size_t run_ = 0;  // times last_ came in a row
    bool run_shown_ = false;
};

}  // namespace drav
