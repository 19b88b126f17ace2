/*
 * Gives date, time of day, elapsed milliseconds and ticks from either the host's clocks or a fake
 * one, as one flag in clock_state decides. Date and time of day pass through local_now; elapsed
 * time and ticks pass through clock_ms. The fake clock keeps two counters that advance together, a
 * local moment and an elapsed count.
 */
#include "platform/clock.h"

#include <cerrno>
#include <ctime>

namespace kem {

namespace {

struct ClockState {
    bool fake = false;
    int64_t fake_epoch_ms = 0;   // local time of the fake clock, as if UTC
    int64_t fake_mono_ms = 0;
};
ClockState clock_state;

int64_t real_mono_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Local broken-down time now, with milliseconds.
void local_now(std::tm& tm, int& ms) {
    if (clock_state.fake) {
        // The fake moment already is local time, so gmtime_r splits it without applying the host's
        // zone.
        time_t secs = static_cast<time_t>(clock_state.fake_epoch_ms / 1000);
        ms = static_cast<int>(clock_state.fake_epoch_ms % 1000);
        gmtime_r(&secs, &tm);
        return;
    }
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t secs = ts.tv_sec;
    localtime_r(&secs, &tm);
    ms = static_cast<int>(ts.tv_nsec / 1000000);
}

}  // namespace

void get_dos_date(DosDate& d) {
    std::tm tm{};
    int ms = 0;
    local_now(tm, ms);
    d.year = tm.tm_year + 1900;
    d.month = tm.tm_mon + 1;
    d.day = tm.tm_mday;
    d.weekday = tm.tm_wday;
}

void get_dos_time(DosTime& t) {
    std::tm tm{};
    int ms = 0;
    local_now(tm, ms);
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    t.hundredths = ms / 10;
}

int64_t local_clock_ms() {
    if (clock_state.fake) return clock_state.fake_epoch_ms;
    std::tm tm{};
    int ms = 0;
    local_now(tm, ms);
    // timegm reads the local fields as if they were UTC: 09:30 on the wall gives the count for
    // 09:30 UTC in any zone.
    return static_cast<int64_t>(timegm(&tm)) * 1000 + ms;
}

int64_t local_ms_to_epoch_ms(int64_t local_ms) {
    if (clock_state.fake) return local_ms;
    const time_t secs = static_cast<time_t>(local_ms / 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    // gmtime_r leaves 0 here, which would make mktime assume standard time; -1 lets the zone's
    // rules decide.
    tm.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&tm)) * 1000 + local_ms % 1000;
}

void sleep_ms(int ms) {
    if (clock_state.fake) {
        advance_fake_clock(ms);
        return;
    }
    timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep writes the time left back into ts, so a signal resumes the sleep instead of
    // restarting it.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

int64_t clock_ms() { return clock_state.fake ? clock_state.fake_mono_ms : real_mono_ms(); }

// Fractions are dropped: 1000 ms is 18.2 ticks and gives 18.
int64_t clock_ticks() { return static_cast<int64_t>(static_cast<double>(clock_ms()) * TICKS_PER_SECOND / 1000.0); }

void use_fake_clock(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    clock_state.fake = true;
    clock_state.fake_epoch_ms = static_cast<int64_t>(timegm(&tm)) * 1000;
    // Elapsed time restarts at 0, so a difference of clock_ms readings must not span this call.
    clock_state.fake_mono_ms = 0;
}

void advance_fake_clock(int64_t ms) {
    clock_state.fake_epoch_ms += ms;
    clock_state.fake_mono_ms += ms;
}

void use_real_clock() { clock_state.fake = false; }

bool fake_clock_active() { return clock_state.fake; }

}  // namespace kem
