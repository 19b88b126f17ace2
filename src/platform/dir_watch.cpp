#include "platform/dir_watch.h"

#include <cerrno>
#include <climits>
#include <poll.h>
#include <strings.h>
#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/system.h"

namespace kem {

DirWatchHooks dir_watch_hooks;

namespace {

// Every way a file of the directory can come to hold something else: a
// write in place, a file made, renamed into the directory (the index
// replaced whole), removed or renamed away.
constexpr uint32_t WATCHED = IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                             IN_DELETE_SELF | IN_MOVE_SELF;

bool of_interest(const DirWatch& w, const inotify_event* e) {
    if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_Q_OVERFLOW)) return true;
    if (w.names.empty()) return true;
    if (e->len == 0) return false;
    for (const std::string& n : w.names)
        if (::strcasecmp(n.c_str(), e->name) == 0) return true;
    return false;
}

// Takes every event waiting; true when one of them concerns a watched file.
bool take_events(DirWatch& w) {
    alignas(inotify_event) char buf[4096];
    bool changed = false;
    while (true) {
        const ssize_t n = ::read(w.notify_fd, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            if (of_interest(w, e)) changed = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
    return changed;
}

void arm_timer(DirWatch& w, int64_t until) {
    itimerspec spec{};
    if (until >= 0) {
        const int64_t at = local_ms_to_epoch_ms(until);
        // 0 would disarm the timer: a moment at or before the epoch is now.
        spec.it_value.tv_sec = at > 0 ? static_cast<time_t>(at / 1000) : 0;
        spec.it_value.tv_nsec = at > 0 ? static_cast<long>(at % 1000) * 1000000L : 1;
    }
    ::timerfd_settime(w.timer_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr);
}

}  // namespace

bool dir_watch_start(DirWatch& w, const std::string& dir, const std::vector<std::string>& names) {
    dir_watch_stop(w);
    w.names = names;
    w.notify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (w.notify_fd < 0) return false;
    if (::inotify_add_watch(w.notify_fd, dir.c_str(), WATCHED | IN_ONLYDIR) < 0) {
        dir_watch_stop(w);
        return false;
    }
    w.timer_fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (w.timer_fd < 0) {
        dir_watch_stop(w);
        return false;
    }
    return true;
}

void dir_watch_stop(DirWatch& w) {
    if (w.notify_fd >= 0) ::close(w.notify_fd);
    if (w.timer_fd >= 0) ::close(w.timer_fd);
    w.notify_fd = w.timer_fd = -1;
}

WatchWake dir_watch_wait(DirWatch& w, int64_t until) {
    if (fake_clock_active()) {
        if (dir_watch_hooks.fake_wait) return dir_watch_hooks.fake_wait(until);
        if (until < 0) return WatchWake::SIGNAL;
        if (until > local_clock_ms()) advance_fake_clock(until - local_clock_ms());
        return WatchWake::TIME;
    }
    while (true) {
        if (sys.pending_signal) return WatchWake::SIGNAL;
        if (until >= 0 && local_clock_ms() >= until) return WatchWake::TIME;
        arm_timer(w, until);
        pollfd fds[3] = {{w.notify_fd, POLLIN, 0}, {w.timer_fd, POLLIN, 0}, {signal_wake_fd(), POLLIN, 0}};
        const int r = ::poll(fds, fds[2].fd >= 0 ? 3 : 2, -1);
        if (r < 0 && errno != EINTR) return WatchWake::SIGNAL;
        if (fds[2].revents & POLLIN) drain_signal_wakes();
        if (fds[1].revents & POLLIN) {
            // Read to clear it; ECANCELED says the clock was set, and the
            // moment is looked at again on the clock as it now stands.
            uint64_t expirations = 0;
            [[maybe_unused]] ssize_t n = ::read(w.timer_fd, &expirations, sizeof expirations);
        }
        if ((fds[0].revents & POLLIN) && take_events(w)) return WatchWake::CHANGE;
    }
}

}  // namespace kem
