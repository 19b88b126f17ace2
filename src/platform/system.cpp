#include "platform/system.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"

namespace kem {

SystemState sys;

namespace {

int wake_pipe[2] = {-1, -1};

void on_signal(int sig) {
    if (sig == SIGWINCH) {
        sys.window_changed = 1;
    } else if (sys.pending_signal == 0) {
        sys.pending_signal = sig;
    }
    if (wake_pipe[1] >= 0) {
        int saved = errno;
        char b = 1;
        [[maybe_unused]] ssize_t n = ::write(wake_pipe[1], &b, 1);
        errno = saved;
    }
}

void drain_wake_pipe() {
    if (wake_pipe[0] < 0) return;
    char buf[64];
    while (::read(wake_pipe[0], buf, sizeof buf) > 0) {
    }
}

void run_ticks() {
    int64_t now = clock_ticks();
    if (!sys.tick_hook) {
        sys.last_tick = now;
        return;
    }
    // At most a second's worth after a long pause; the handler counts time-outs.
    if (now - sys.last_tick > 19) sys.last_tick = now - 19;
    while (sys.last_tick < now) {
        ++sys.last_tick;
        sys.tick_hook();
    }
}

}  // namespace

void install_signal_handlers() {
    if (wake_pipe[0] < 0 && ::pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        wake_pipe[0] = wake_pipe[1] = -1;
    }
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    for (int s : {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGWINCH}) sigaction(s, &sa, nullptr);
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGPIPE, &ign, nullptr);
}

void remove_signal_handlers() {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGWINCH}) sigaction(s, &sa, nullptr);
}

void pump() {
    if (sys.pending_signal && !sys.shutting_down) {
        int sig = sys.pending_signal;
        sys.shutting_down = true;
        if (sig == SIGHUP && !terminal_still_there()) terminal_hung_up();
        if (sys.shutdown_hook) sys.shutdown_hook(sig);
        // Ended by a signal, as a shell expects it to be told.
        program_exit(128 + sig);
    }
    // Input first: keys typed while the window was too small are dropped
    // even when it has been made larger again since, for the user never
    // saw what they would do.
    if (sys.backend == Backend::TERMINAL) terminal_poll_input();
    if (sys.window_changed) {
        sys.window_changed = 0;
        if (sys.backend == Backend::TERMINAL) terminal_resized();
    }
    if (sys.pump_hook) sys.pump_hook();
    run_ticks();
}

void idle_wait(WaitFor what) {
    if (sys.before_input) sys.before_input();
    const uint32_t input_before = sys.pump_input;
    pump();
    const bool pause = what == WaitFor::PAUSE;
    if (pause) what = WaitFor::TIME;
    if (bios_keys_waiting() > 0 && !pause) return;
    // The pump took input from the line: the caller looks at it first.
    if (sys.pump_input != input_before && !pause) return;
    if (sys.backend == Backend::HEADLESS) {
        // Tests: time passes only when someone waits for it; a wait for
        // input with nothing queued means the script is used up.
        if (what == WaitFor::TIME || sys.tick_hook) {
            advance_fake_clock(55);
            pump();
            if (what == WaitFor::TIME || bios_keys_waiting() > 0) return;
        }
        if (sys.script_end_hook) {
            sys.script_end_hook();
            // A hook that queued keys (the command line closing a notice
            // box, which has no keyboard) lets the wait go on.
            if (bios_keys_waiting() > 0) return;
        }
        program_exit(0);
    }
    terminal_render();
    pollfd fds[3];
    int n = 0;
    int tfd = terminal_input_fd();
    if (tfd >= 0) fds[n++] = {tfd, POLLIN, 0};
    if (sys.extra_wait_fd >= 0) fds[n++] = {sys.extra_wait_fd, POLLIN, 0};
    if (wake_pipe[0] >= 0) fds[n++] = {wake_pipe[0], POLLIN, 0};
    int timeout = -1;
    if (what == WaitFor::TIME || sys.tick_hook) timeout = 55;
    // An unfinished key sequence (a lone Esc, say) must be settled once
    // the Esc delay has passed, even when nothing else arrives.
    int key_timeout = terminal_input_timeout_ms();
    if (key_timeout >= 0 && (timeout < 0 || key_timeout < timeout)) timeout = key_timeout;
    int r = ::poll(fds, static_cast<nfds_t>(n), timeout);
    if (r > 0) drain_wake_pipe();
    if (r < 0 && errno != EINTR) {
        // The terminal is gone; treat it as a hang-up.
        if (!sys.pending_signal) sys.pending_signal = SIGHUP;
    }
    for (int i = 0; i < n; ++i) {
        if (fds[i].fd == tfd && (fds[i].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[i].revents & POLLIN)) {
            if (!sys.pending_signal) sys.pending_signal = SIGHUP;
        }
    }
    pump();
}

int signal_wake_fd() { return wake_pipe[0]; }

void drain_signal_wakes() { drain_wake_pipe(); }

void program_exit(int code) {
    if (sys.exit_handler) sys.exit_handler(code);
    std::exit(code);
}

}  // namespace kem
