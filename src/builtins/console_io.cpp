#include "builtins/console_io.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "value/error.h"

namespace drav {

namespace {

// Set once a read found nothing more to read and answered with "".
bool g_input_ended = false;

// A read after the empty end-of-input answer ends the process.
void check_input_open() {
    if (g_input_ended) throw ProcessExit{0};
}

// The next byte of standard input, or EOF at its end or on a read error.
// A read interrupted by a signal is retried.
int next_byte() {
    for (;;) {
        int c = std::getc(stdin);
        if (c != EOF || !std::ferror(stdin) || errno != EINTR) return c;
        std::clearerr(stdin);
    }
}

// Switches the terminal on standard input to single-key reads without echo
// and puts the previous settings back when it goes out of scope, however the
// read in between ends. Signal keys (Ctrl-C) keep working.
class SingleKeyMode {
public:
    SingleKeyMode() {
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios raw = saved_;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        active_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    ~SingleKeyMode() {
        if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
    SingleKeyMode(const SingleKeyMode&) = delete;
    SingleKeyMode& operator=(const SingleKeyMode&) = delete;

private:
    termios saved_{};
    bool active_ = false;
};

}  // namespace

void write_output(std::string_view bytes) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

void flush_output() { std::fflush(stdout); }

std::string read_input_line() {
    check_input_open();
    flush_output();
    std::string line;
    int c = next_byte();
    if (c == EOF) {
        g_input_ended = true;
        return line;
    }
    while (c != EOF && c != '\n') {
        line += static_cast<char>(c);
        c = next_byte();
    }
    return line;
}

std::string read_key() {
    check_input_open();
    flush_output();
    int c;
    {
        SingleKeyMode mode;
        c = next_byte();
    }
    if (c == EOF) {
        g_input_ended = true;
        return std::string();
    }
    return std::string(1, static_cast<char>(c));
}

}  // namespace drav
