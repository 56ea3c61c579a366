#include "builtins/interrupt.h"

#include <pthread.h>
#include <semaphore.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace drav {

volatile std::sig_atomic_t g_interrupt_requested = 0;

namespace {

bool g_caught = false;
int g_typed_running = 0;
volatile std::sig_atomic_t g_editing_prompt = 0;

// When the last Ctrl-C away from the prompt came (the handler's own).
timespec g_last_interrupt{};
volatile std::sig_atomic_t g_interrupted_before = 0;

// Two Ctrl-C this close together end the process.
constexpr long kAgainSeconds = 2;
// How long the watcher gives the interpreter to end in order.
constexpr long kGraceMillis = 1000;

sem_t g_end_requested;
bool g_watching = false;
// Set once the end of the process by Ctrl-C has been reported in order.
volatile std::sig_atomic_t g_end_reported = 0;

bool within_again_window(const timespec& now) {
    if (!g_interrupted_before) return false;
    const long long ms = (now.tv_sec - g_last_interrupt.tv_sec) * 1000LL +
                         (now.tv_nsec - g_last_interrupt.tv_nsec) / 1000000;
    return ms >= 0 && ms < kAgainSeconds * 1000;
}

// Only async-signal-safe calls here.
extern "C" void on_interrupt(int) {
    const int saved_errno = errno;
    if (g_editing_prompt) {
        // The line editor discards the line.
        g_interrupt_requested = 1;
    } else {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const bool again = g_interrupt_requested != 0 || within_again_window(now);
        g_last_interrupt = now;
        g_interrupted_before = 1;
        g_interrupt_requested = again ? 2 : 1;
        if (again && g_watching) sem_post(&g_end_requested);
    }
    errno = saved_errno;
}

bool echoes_control_keys() {
    termios mode;
    return tcgetattr(STDIN_FILENO, &mode) == 0 && (mode.c_lflag & ECHOCTL);
}

// Ends the process when the interpreter has not done so in order shortly
// after a Ctrl-C that ends it: it is busy in something that never looks
// at the flag. Standard output is flushed unless it is being written.
extern "C" void* watch_for_end(void*) {
    while (sem_wait(&g_end_requested) != 0) {
    }
    timespec grace{kGraceMillis / 1000, (kGraceMillis % 1000) * 1000000L};
    while (nanosleep(&grace, &grace) != 0 && errno == EINTR) {
    }
    if (g_end_reported) return nullptr;  // the process is ending in order
    if (ftrylockfile(stdout) == 0) {
        std::fflush(stdout);
        funlockfile(stdout);
    }
    const char* message = echoes_control_keys() ? "\ndrav: interrupted\n" : "drav: interrupted\n";
    ssize_t ignored = write(STDERR_FILENO, message, std::strlen(message));
    (void)ignored;
    _exit(130);
}

void start_watcher() {
    if (sem_init(&g_end_requested, 0, 0) != 0) return;
    // The watcher never takes Ctrl-C itself: it must reach the reads of the
    // interpreter's thread.
    sigset_t interrupts, saved;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    pthread_sigmask(SIG_BLOCK, &interrupts, &saved);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, 64 * 1024);
    pthread_t thread;
    g_watching = pthread_create(&thread, &attributes, watch_for_end, nullptr) == 0;
    pthread_attr_destroy(&attributes);
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

}  // namespace

void catch_interrupts() {
    if (g_caught) return;
    start_watcher();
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
    const bool end = g_interrupt_requested == 2;
    g_interrupt_requested = 0;
    if (end) throw ProcessExit{130};
    throw Interrupted();
}

EditingPrompt::EditingPrompt() {
    // Control is back: the next Ctrl-C away from the prompt is a first one.
    g_interrupted_before = 0;
    g_editing_prompt = 1;
}
EditingPrompt::~EditingPrompt() { g_editing_prompt = 0; }

TypedLineRunning::TypedLineRunning() { ++g_typed_running; }
TypedLineRunning::~TypedLineRunning() { --g_typed_running; }
bool typed_line_running() { return g_typed_running > 0; }

void report_interrupt(const char* message) {
    std::fflush(stdout);
    // The terminal may have echoed the key as "^C".
    if (echoes_control_keys()) std::fputs("\n", stderr);
    std::fprintf(stderr, "%s\n", message);
    if (std::strcmp(message, "drav: interrupted") == 0) g_end_reported = 1;
}

}  // namespace drav
