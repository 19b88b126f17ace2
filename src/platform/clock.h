// Date, time and the 18.2 Hz tick.  Nothing outside the platform layer reads
// the host clock: tests switch to a fake clock that they set and advance.
#pragma once
#include <cstdint>

namespace kem {

struct DosDate {
    int year = 1980;   // full year
    int month = 1;     // 1-12
    int day = 1;       // 1-31
    int weekday = 2;   // 0 = Sunday
};

struct DosTime {
    int hour = 0, minute = 0, second = 0, hundredths = 0;
};

void get_dos_date(DosDate& d);
void get_dos_time(DosTime& t);

// Milliseconds on a monotonic scale (fake or real).
int64_t clock_ms();
// Number of 1/18.2 s ticks on the same scale.
int64_t clock_ticks();
constexpr double TICKS_PER_SECOND = 1193182.0 / 65536.0;

// The local time now as milliseconds since 1 January 1970 00:00 of the
// local clock (a reading of the clock on the wall, not a count of seconds
// since the epoch): what the schedule's dates and times, which are local,
// are compared with.
int64_t local_clock_ms();
// The moment of the real clock (milliseconds since the epoch) when the
// local clock shows local_ms (daylight saving time as the zone's rules
// give it); the fake clock's own readings pass unchanged.
int64_t local_ms_to_epoch_ms(int64_t local_ms);

// Sleeps for a moment; on the fake clock the time moves on instead.
void sleep_ms(int ms);

// Fake clock: local time is the given broken-down moment, advanced only by
// advance_fake_clock (and by the test backend's idle_wait when a caller is
// waiting for time to pass).
void use_fake_clock(int year, int month, int day, int hour, int minute, int second);
void advance_fake_clock(int64_t ms);
void use_real_clock();
bool fake_clock_active();

}  // namespace kem
