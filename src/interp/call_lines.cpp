/*
 * Prints lines to standard error as they arrive, keeping just the last one and some counters. add
 * closes the old run when a different line comes; finish must come last, to write the counts still
 * pending.
 */
#include "interp/call_lines.h"

#include <cstdio>

namespace drav {

namespace {

// Copies of a repeated line shown before the rest is counted.
constexpr size_t kShownRepeats = 3;

void write_line(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

}  // namespace

void CallLines::show(const std::string& line) {
    if (shown_ >= limit_) {
        ++hidden_;
        return;
    }
    write_line(line);
    ++shown_;
}

void CallLines::add(const std::string& line) {
    if (run_ > 0 && line == last_) {
        if (++run_ <= kShownRepeats) show(line);
        return;
    }
    end_run();
    last_ = line;
    run_ = 1;
    run_shown_ = shown_ < limit_;
    show(line);
}

void CallLines::end_run() {
    if (run_ <= kShownRepeats) return;
    // A line added 993 times in a row gives 990 here.
    const size_t more = run_ - kShownRepeats;
    run_ = 0;
    // The run began past the limit, so there is no printed frame to refer to; show has already
    // counted its first three copies as hidden.
    if (!run_shown_) {
        hidden_ += more;
        return;
    }
    write_line("  ... the frame above repeated " + std::to_string(more) + (more == 1 ? " more time" : " more times"));
}

void CallLines::finish() {
    end_run();
    run_ = 0;
    if (hidden_ > 0) write_line("  ... " + std::to_string(hidden_) + " more");
    hidden_ = 0;
}

}  // namespace drav
