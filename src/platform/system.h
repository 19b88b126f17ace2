// Process-level services: which backend runs, the pump that stands in for
// interrupts, waiting without burning the CPU, signals and the exit path.
#pragma once
#include <csignal>
#include <cstdint>

namespace kem {

enum class Backend { HEADLESS, TERMINAL };

// What a waiting loop waits for: input (keys, serial bytes) or the clock.
// PAUSE waits for the clock alone: keys typed meanwhile stay queued and do
// not end the wait (a pause that shows a box for a moment).
enum class WaitFor { INPUT, TIME, PAUSE };

using ShutdownHook = void (*)(int signal_number);
using ExitHandler = void (*)(int code);
using TickHook = void (*)();
using PumpHook = void (*)();

struct SystemState {
    Backend backend = Backend::HEADLESS;
    // Set by the signal handlers only; pump and idle_wait act on it.
    volatile sig_atomic_t pending_signal = 0;
    volatile sig_atomic_t window_changed = 0;
    bool shutting_down = false;
    // Runs the orderly shut-down (flush the open kind, restore the terminal,
    // exit); registered by the program.  Called from the main line only.
    ShutdownHook shutdown_hook = nullptr;
    // Replaces the process exit (tests end a run this way).
    ExitHandler exit_handler = nullptr;
    // The timer tick handler, run once for every 1/18.2 s that passed.
    TickHook tick_hook = nullptr;
    int64_t last_tick = 0;
    // Work done at every pump (the serial driver's interrupt part).
    PumpHook pump_hook = nullptr;
    // Counted up by a pump hook each time it takes input (the serial
    // driver, a character from the line): a wait whose own pump took some
    // returns at once, for what the input brought (an acknowledgement, say)
    // must not wait for the next tick or byte.
    uint32_t pump_input = 0;
    // Extra descriptor idle_wait sleeps on (the serial device), -1 none.
    int extra_wait_fd = -1;
    // Runs before every key is read and before every wait: the record
    // files make the last operation's changes durable there.
    void (*before_input)() = nullptr;
    // Headless: called by idle_wait when no key is queued and the caller
    // waits for input, that is when a test's key script is used up.  The
    // program ends then unless the hook queued a key.
    void (*script_end_hook)() = nullptr;
};
extern SystemState sys;

void install_signal_handlers();
void remove_signal_handlers();

// Runs the interrupt-level work: terminal input into the key queue, the
// serial driver, the tick handler; acts on a pending signal.
void pump();

// Sleeps until the terminal, the serial device or the next timer tick has
// something.  Loops that poll for a key call this when the poll found none.
// It pumps first, and does not sleep when that pump took input.
void idle_wait(WaitFor what = WaitFor::INPUT);

// The descriptor that becomes readable when a signal arrived (-1 before
// install_signal_handlers), for waits of their own, and emptying it again.
int signal_wake_fd();
void drain_signal_wakes();

// Ends the process with the code (through exit_handler when one is set).
[[noreturn]] void program_exit(int code);

}  // namespace kem
