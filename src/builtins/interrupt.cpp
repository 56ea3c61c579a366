#include "builtins/interrupt.h"

#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace drav {

volatile std::sig_atomic_t g_interrupt_requested = 0;

namespace {

bool g_caught = false;
int g_typed_running = 0;
bool g_console_seen = false;  // a typed line has run

extern "C" void on_interrupt(int) { g_interrupt_requested = 1; }

}  // namespace

void catch_interrupts() {
    if (g_caught) return;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read waiting for a key returns, so the line editor
    // sees the interrupt at once.
    action.sa_flags = 0;
    if (sigaction(SIGINT, &action, nullptr) == 0) g_caught = true;
}

bool interrupts_caught() { return g_caught; }

void ignore_interrupts_in_this_thread() {
    sigset_t interrupts;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);
}

void take_interrupt() {
    g_interrupt_requested = 0;
    // Between typed lines the console's own loop runs; it is never stopped.
    if (g_typed_running > 0 || !g_console_seen) throw Interrupted();
}

TypedLineRunning::TypedLineRunning() {
    ++g_typed_running;
    g_console_seen = true;
}
TypedLineRunning::~TypedLineRunning() { --g_typed_running; }
bool typed_line_running() { return g_typed_running > 0; }

void report_interrupt(const char* message) {
    std::fflush(stdout);
    // The terminal may have echoed the key as "^C".
    termios mode;
    if (tcgetattr(STDIN_FILENO, &mode) == 0 && (mode.c_lflag & ECHOCTL)) std::fputs("\n", stderr);
    std::fprintf(stderr, "%s\n", message);
}

}  // namespace drav
