// Timings of the calendar at its largest: both areas holding 2500 schedule
// items each (in the pair shown, term items among them), and a calendar
// file with highlights in every month of 1901-2099.  Drawing the month
// pair (highlights loaded, the marks of both areas computed, both blocks
// drawn), and 1000 PgDn steps from January 1901 towards 2099, each storing
// the pair shown and drawing the next.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "calendar/calendar_mode.h"
#include "calendar/calendar_view.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "schedule/day_marks.h"
#include "screen/keys.h"
#include "support/calendar_files.h"
#include "support/fault_plan.h"
#include "support/flow.h"
#include "support/schedule_files.h"

namespace kem {
namespace {

using bench::DataDrive;
using bench::notices_seen;
using test::TestItem;

// 2500 items over May and June 2024 in display order: on each day term
// items first, then items at every hour of the morning and afternoon.
std::vector<TestItem> full_schedule(const std::string& text) {
    std::vector<TestItem> items;
    const int n = MAX_SCHEDULE_ENTRIES, days = 61;
    int k = 0;
    for (int t = 0; t < days; ++t) {
        const Date day = t < 31 ? Date{2024, 5, t + 1} : Date{2024, 6, t - 30};
        const int on_day = n / days + (t < n % days ? 1 : 0);
        for (int i = 0; i < on_day; ++i, ++k) {
            if (i == 0 && t % 5 == 0) {
                Date to = day;
                for (int j = 0; j < 3; ++j) to = next_day(to);
                items.push_back(test::term_item(day, to, text + " TERM"));
                continue;
            }
            const int hour = 6 + i % 16;
            items.push_back(test::timed(day, hour, i / 16 * 10, hour + 1, 30, text + " " + std::to_string(k)));
        }
    }
    return items;
}

// Every month of 1901-2099 with its 1st and 15th highlighted.
std::vector<unsigned char> every_month() {
    std::vector<test::TestMonth> months;
    for (int y = FIRST_YEAR; y <= LAST_YEAR; ++y)
        for (int m = 1; m <= 12; ++m) months.push_back({y, m, {1, 15}});
    return test::calendar_file(months);
}

struct CalendarDrive {
    DataDrive drive{KIND_CALENDAR};
    CalendarDrive() {
        use_fake_clock(2024, 5, 15, 10, 0, 0);
        prog.key_bar_state = 2;
        fault_plan.skip_syncs = true;
        test::write_schedule(".", full_schedule("OPEN"));
        test::TempDir other;
        test::write_schedule(other.path, full_schedule("SECRET"));
        test::write_file_bytes("HKN@OSM.SCH", test::read_file_bytes(other.file("KEMTOOL.SCH")));
        test::write_file_bytes("HKN@OSM.SMK", test::read_file_bytes(other.file("KEMTOOL.SMK")));
        test::write_file_bytes("KEMTOOL.CAL", every_month());
        calendar_mode_start(0);
    }
    ~CalendarDrive() { calendar_mode_end(); }
};

void report(benchmark::State& state) {
    if (notices_seen) state.SkipWithError("a notice was shown");
    if (kind_state.entry_count != MAX_SCHEDULE_ENTRIES || other_area_index.count != MAX_SCHEDULE_ENTRIES)
        state.SkipWithError("the schedules were not loaded whole");
}

void BM_DrawMonthPairWithTwoFullSchedules(benchmark::State& state) {
    CalendarDrive d;
    for (auto _ : state) {
        draw_month_pair(2024, 5);
        benchmark::DoNotOptimize(calendar.run.pair.marks);
    }
    report(state);
}
BENCHMARK(BM_DrawMonthPairWithTwoFullSchedules)->Unit(benchmark::kMicrosecond);

void BM_ThousandPageDownsFrom1901(benchmark::State& state) {
    CalendarDrive d;
    for (auto _ : state) {
        calendar.run.pos = CalendarPosition{FIRST_YEAR, 1, 0, 0};
        for (int i = 0; i < 1000; ++i) calendar_mode_key(KEY_PGDN);
        benchmark::DoNotOptimize(calendar.run.pos);
    }
    if (calendar.run.pos.year != 1901 + 2000 / 12) state.SkipWithError("the pair did not move as far as expected");
    report(state);
}
BENCHMARK(BM_ThousandPageDownsFrom1901)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kem

BENCHMARK_MAIN();
