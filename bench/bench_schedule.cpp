// Timings of the schedule at its largest: 2500 items, a thousand spread
// over 1901, a thousand over 2099 and five hundred in one week of May
// 2024, their records in a shuffled order of arrival.  Entering the mode
// on that week, moving a week and a day, the marks of a month pair,
// storing the 2500th item (directly and typed into the entry form),
// deleting the unmarked half, and the search: a text that matches nothing
// (the walk from today to the end of the range and back to its start), a
// search by time, and stepping through 100 results across dates.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "schedule/day_marks.h"
#include "schedule/item_entry.h"
#include "schedule/schedule_driver.h"
#include "schedule/schedule_items.h"
#include "schedule/schedule_search.h"
#include "schedule/schedule_state.h"
#include "schedule/search_walk.h"
#include "screen/program_state.h"
#include "support/schedule_files.h"
#include "bench_support.h"

namespace kem {
namespace {

using bench::DataDrive;
using bench::notices_seen;
using test::TestItem;

constexpr int FULL = MAX_SCHEDULE_ENTRIES;

// The items in display order: 1901, the dense week, 2099.
std::vector<TestItem> sorted_items(int count, bool mark_every_second) {
    std::vector<TestItem> out;
    auto add = [&](const Date& d, int minute_of_day, int k) {
        int h = minute_of_day / 60 % 24, m = minute_of_day % 60;
        TestItem t = test::timed(d, h, m, (h + 1) % 24, m, "ITEM " + std::to_string(k) + "|SECOND LINE OF THE ITEM");
        t.mark = mark_every_second && k % 2 == 0;
        out.push_back(t);
    };
    int k = 0;
    const int spread = count * 2 / 5;
    for (int i = 0; i < spread && k < count; ++i, ++k) {
        Date d{1901, 1 + i * 12 / spread, 1 + i % 28};
        add(d, i * 7 % 1440 / 60 * 60, k);
    }
    for (int i = 0; k < count - spread; ++i, ++k) add(Date{2024, 5, 13 + i * 7 / (count - 2 * spread)}, 360 + i % 60 * 15, k);
    for (int i = 0; k < count; ++i, ++k) {
        Date d{2099, 1 + i * 12 / spread, 1 + i % 28};
        add(d, i * 7 % 1440 / 60 * 60, k);
    }
    // Same dates sorted by start (the order the mode keeps).
    std::stable_sort(out.begin(), out.end(), [](const TestItem& a, const TestItem& b) {
        int32_t ka = date_key(a.date), kb = date_key(b.date);
        if (ka != kb) return ka < kb;
        return a.start_hour * 60 + a.start_minute < b.start_hour * 60 + b.start_minute;
    });
    return out;
}

// The files of those items, the records in a shuffled order of arrival.
void write_items(int count, bool mark_every_second = false) {
    std::vector<TestItem> sorted = sorted_items(count, mark_every_second);
    std::vector<int> slot_of(sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i) slot_of[i] = static_cast<int>(i);
    std::mt19937 rng(2500);
    std::shuffle(slot_of.begin(), slot_of.end(), rng);
    std::vector<TestItem> in_slots(sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i) in_slots[static_cast<size_t>(slot_of[i])] = sorted[i];
    test::write_schedule(".", in_slots, slot_of);
}

struct ScheduleDrive {
    DataDrive drive{KIND_SCHEDULE};
    ScheduleDrive() {
        use_fake_clock(2024, 5, 15, 10, 0, 0);
        prog.key_bar_state = 2;
    }
};

void report(benchmark::State& state) {
    if (notices_seen) state.SkipWithError("a notice was shown");
}

void BM_EnterSchedule(benchmark::State& state) {
    ScheduleDrive d;
    write_items(FULL);
    for (auto _ : state) {
        schedule_mode_start();
        schedule_mode_end();
    }
    report(state);
}
BENCHMARK(BM_EnterSchedule)->Unit(benchmark::kMillisecond);

void moves(benchmark::State& state, int forward, int back) {
    ScheduleDrive d;
    write_items(FULL);
    schedule_mode_start();
    bool there = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(move_schedule_date(there ? back : forward));
        there = !there;
    }
    schedule_mode_end();
    report(state);
}

void BM_WeekMove(benchmark::State& state) { moves(state, MOVE_NEXT_PAGE, MOVE_PREV_PAGE); }
BENCHMARK(BM_WeekMove)->Unit(benchmark::kMicrosecond);

void BM_DayMove(benchmark::State& state) { moves(state, MOVE_NEXT_ENTRY, MOVE_PREV_ENTRY); }
BENCHMARK(BM_DayMove)->Unit(benchmark::kMicrosecond);

void BM_DayMarksOfAMonthPair(benchmark::State& state) {
    ScheduleDrive d;
    write_items(FULL);
    bench::open_kind(KIND_SCHEDULE);
    for (auto _ : state) {
        MonthPairDays pair;
        day_marks(pair, 2024, 5, 1, 1);
        benchmark::DoNotOptimize(pair.marks);
    }
    report(state);
}
BENCHMARK(BM_DayMarksOfAMonthPair)->Unit(benchmark::kMicrosecond);

void BM_StoreThe2500thItem(benchmark::State& state) {
    ScheduleDrive d;
    write_items(FULL - 1);
    bench::open_kind(KIND_SCHEDULE);
    for (auto _ : state) {
        ScheduleItem item;
        item.date = Date{2024, 5, 15};
        item.start = ClockTime{12, 34};
        const char text[] = "THE LAST ONE THAT FITS";
        std::copy(text, text + sizeof text - 1, item.text.begin());
        item.length = sizeof text - 1;
        int pos = -1;
        if (store_schedule_item(item, pos) != SCHEDULE_STORED) std::abort();
        state.PauseTiming();
        delete_schedule_item(pos);
        state.ResumeTiming();
    }
    report(state);
}
BENCHMARK(BM_StoreThe2500thItem)->Unit(benchmark::kMillisecond);

void BM_UnmarkedDeleteOfHalf(benchmark::State& state) {
    ScheduleDrive d;
    for (auto _ : state) {
        state.PauseTiming();
        write_items(FULL, true);
        bench::open_kind(KIND_SCHEDULE);
        state.ResumeTiming();
        if (delete_unmarked_items(Date{2099, 12, 31}) != FULL / 2) std::abort();
        state.PauseTiming();
        flush_kind();
        close_kind_files();
        state.ResumeTiming();
    }
    report(state);
}
BENCHMARK(BM_UnmarkedDeleteOfHalf)->Unit(benchmark::kMillisecond);

void BM_StoreThe2500thItemFromTheEntryForm(benchmark::State& state) {
    ScheduleDrive d;
    write_items(FULL - 1);
    prog.in_flag = 1;
    schedule_mode_start();
    for (auto _ : state) {
        test::queue_keys("Left '12' F5 '34' Enter 'THE LAST ONE THAT FITS' F4");
        EntryExit out;
        item_entry(ENTRY_NEW, Command{}, out);
        if (kind_state.entry_count != FULL) std::abort();
        state.PauseTiming();
        delete_schedule_item(schedule.run.current);
        state.ResumeTiming();
    }
    schedule_mode_end();
    report(state);
}
BENCHMARK(BM_StoreThe2500thItemFromTheEntryForm)->Unit(benchmark::kMillisecond);

ScheduleSearchState text_search(int kind, const char* text) {
    ScheduleSearchState s;
    s.kind = kind;
    for (int i = 0; text[i]; ++i) s.text[static_cast<size_t>(i)] = static_cast<uint8_t>(text[i]);
    s.length = static_cast<int16_t>(std::char_traits<char>::length(text));
    return s;
}

// What a search that finds nothing does before its notice: every item
// looked at, then the walk forward from today and back from the day before.
void BM_SearchThatFindsNothing(benchmark::State& state) {
    ScheduleDrive d;
    write_items(FULL);
    bench::open_kind(KIND_SCHEDULE);
    const Date today{2024, 5, 15};
    for (auto _ : state) {
        ScheduleSearchState s = text_search(static_cast<int>(state.range(0)), "NOWHERE TO BE FOUND");
        Date found;
        if (!judge_schedule_items(s) || next_match_date(s, today, 1, true, found) ||
            next_match_date(s, today, -1, false, found))
            std::abort();
    }
    report(state);
}
BENCHMARK(BM_SearchThatFindsNothing)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// SEARCH by the start time 23:00 on the schedule screen: no item of the
// dense week starts then, the match is in 2099; its date and results are
// drawn.
void BM_SearchByTime(benchmark::State& state) {
    ScheduleDrive d;
    write_items(FULL);
    schedule_mode_start();
    for (auto _ : state) {
        schedule.run.item.start = ClockTime{23, 0};
        schedule_search(1);
        if (schedule.run.view != ScheduleView::RESULTS || schedule.run.item.date.year != 2099) std::abort();
        state.PauseTiming();
        schedule.run.item.date = Date{2024, 5, 15};
        schedule.run.view = ScheduleView::LIST;
        state.ResumeTiming();
    }
    schedule_mode_end();
    report(state);
}
BENCHMARK(BM_SearchByTime)->Unit(benchmark::kMillisecond);

// 100 PgDn through the results of a text every item begins with: a page
// of 13 rows at a time through the matches of the dense week, on from
// date to date as each one's matches end.
void BM_Step100ResultsAcrossDates(benchmark::State& state) {
    ScheduleDrive d;
    write_items(FULL);
    schedule_mode_start();
    for (auto _ : state) {
        state.PauseTiming();
        schedule.run.item.date = Date{2024, 5, 15};
        const char text[] = "ITEM";
        std::copy(text, text + 4, schedule.run.item.text.begin());
        schedule.run.item.length = 4;
        schedule_search(1);
        const Date first = schedule.run.item.date;
        state.ResumeTiming();
        for (int i = 0; i < 100; ++i) schedule_results_move(MOVE_PGDN);
        if (schedule.run.item.date == first) std::abort();
    }
    schedule_mode_end();
    report(state);
}
BENCHMARK(BM_Step100ResultsAcrossDates)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kem

BENCHMARK_MAIN();
