// Waiting, without using the CPU meanwhile, until a moment of the local
// clock comes, a file of a directory changes, or a signal arrives.  The
// directory is watched rather than its files: a file that is replaced by
// rename (an index file) would take a watch on it along into oblivion.
// The moment is kept by a timer on the wall clock, which also fires when
// the machine wakes after the moment passed while it was suspended, and
// when the clock is set.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kem {

struct DirWatch {
    int notify_fd = -1;
    int timer_fd = -1;
    std::vector<std::string> names;  // the files of interest (case-blind), empty: every one
};

// Watches dir for changes of the named files.  False when the system
// refuses (no such directory, no more watches).
bool dir_watch_start(DirWatch& w, const std::string& dir, const std::vector<std::string>& names);
void dir_watch_stop(DirWatch& w);

enum class WatchWake { TIME, CHANGE, SIGNAL };

// Sleeps until the local clock (local_clock_ms) reaches until (-1: no
// moment), a watched file changes (every change waiting is taken along),
// or a signal is pending (install_signal_handlers).  A moment that has
// passed already wakes at once.
WatchWake dir_watch_wait(DirWatch& w, int64_t until);

// Tests on the fake clock: what happens before until (a test changes the
// files at some moment and answers CHANGE, or ends the run with SIGNAL).
// Without it the fake clock moves on to until, and a wait without a moment
// ends as a signal would.
struct DirWatchHooks {
    WatchWake (*fake_wait)(int64_t until) = nullptr;
};
extern DirWatchHooks dir_watch_hooks;

}  // namespace kem
