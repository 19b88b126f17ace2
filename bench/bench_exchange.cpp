// Timings of the exchange formats at the largest sizes the files hold:
// 15000 business cards written as vCard and read back into entry texts,
// and 2500 schedule items built into an iCalendar text with libical and
// read back; a whole vCard export of a 15000-entry directory and the read
// of its identity file; and one line of up to 16 MB read in each format.  The stores themselves are the record files' (their syncs
// are timed by the record-file benchmarks).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "exchange/entry_fields.h"
#include "exchange/exchange_runs.h"
#include "exchange/ical_format.h"
#include "exchange/vcard_format.h"
#include "schedule/schedule_items.h"
#include "screen/program_state.h"
#include "storage/entry_ids.h"
#include "support/book_files.h"
#include "support/flow.h"

namespace kem {
namespace {

// The index varies the text by remainder: with 15000 cards, i % 300 gives 300 employers of 50
// cards each, while the name and telephone number differ on every card. The bytes \x81\x82\x83 put
// characters outside ASCII into each note, so the character handling is part of the timing.
std::vector<EntryText> cards() {
    std::vector<EntryText> v;
    for (int i = 0; i < MAX_ENTRIES; ++i)
        v.push_back(test::entry_text("EMPLOYER " + std::to_string(i % 300) + "|NAME " + std::to_string(i) +
                                     "|0171 " + std::to_string(100000 + i) + "|ENGINEER|RESEARCH||1 LONG ROAD/TOWN"
                                     "|||NOTE \x81\x82\x83 " + std::to_string(i)));
    return v;
}

std::string vcard_text(const std::vector<EntryText>& all) {
    ExchangeTitles titles;
    titles.card = {"FREE 1", "FREE 2", "FREE 3", "FREE 4", "FREE 5", "FREE 6"};
    std::string out;
    for (size_t i = 0; i < all.size(); ++i)
        append_vcard(out, KIND_BUSINESS_CARD, all[i].data(), i % 7 == 0, titles, "card-" + std::to_string(i));
    return out;
}

void BM_VcardWrite15000Cards(benchmark::State& state) {
    test::reset_for_test();
    const std::vector<EntryText> all = cards();
    for (auto _ : state) benchmark::DoNotOptimize(vcard_text(all));
}
BENCHMARK(BM_VcardWrite15000Cards)->Unit(benchmark::kMillisecond);

void BM_VcardRead15000Cards(benchmark::State& state) {
    test::reset_for_test();
    const std::string text = vcard_text(cards());
    ExchangeTitles titles;
    for (auto _ : state) {
        // Fresh vectors on each pass keep the count below to one reading of the text.
        std::vector<VcardCard> parsed;
        std::vector<ExchangeError> errors;
        parse_vcard_file(text, parsed, errors);
        int n = 0;
        for (const VcardCard& c : parsed) {
            ImportedEntry e;
            std::string reason;
            n += vcard_to_entry(c, titles, e, reason) ? 1 : 0;
        }
        // A card lost by the parser and one refused by vcard_to_entry both lower n, so either one
        // fails the run.
        if (n != MAX_ENTRIES) state.SkipWithError("cards lost");
    }
}
BENCHMARK(BM_VcardRead15000Cards)->Unit(benchmark::kMillisecond);

CalendarOut full_calendar() {
    CalendarOut out;
    for (int i = 0; i < MAX_SCHEDULE_ENTRIES; ++i) {
        ScheduleItem it;
        // Days stop at 28, so the date exists in every month, February included. Item 30, for
        // example, falls on 3 July. The pairs repeat after 84 items, which puts 29 or 30 items on
        // each date used.
        it.date = Date{2024, 1 + i % 12, 1 + i % 28};
        it.start = ClockTime{static_cast<int16_t>(i % 24), 0};
        // When i % 24 is 23 the item starts at 23:00 and its end reads 0:30, earlier on the clock
        // than its start.
        it.end = ClockTime{static_cast<int16_t>((i + 1) % 24), 30};
        it.alarm = ClockTime{static_cast<int16_t>(i % 24), 0};
        // The alarm time is filled in for every item, but only each third one has it set.
        it.alarm_set = i % 3 == 0;
        CalendarItemOut o;
        o.entry = item_entry_bytes(it, i);
        EntryText t = test::entry_text("MEETING " + std::to_string(i) + "/ROOM " + std::to_string(i % 40));
        std::copy(t.begin(), t.end(), o.text.begin());
        out.items.push_back(o);
    }
    return out;
}

void BM_IcalBuild2500Items(benchmark::State& state) {
    test::reset_for_test();
    const CalendarOut cal = full_calendar();
    for (auto _ : state) {
        std::string text;
        std::string error;
        build_calendar_text(cal, DosDate{2026, 12, 25, 5}, DosTime{9, 30, 0, 0}, text, error);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_IcalBuild2500Items)->Unit(benchmark::kMillisecond);

void BM_IcalRead2500Items(benchmark::State& state) {
    test::reset_for_test();
    std::string text;
    std::string error;
    build_calendar_text(full_calendar(), DosDate{2026, 12, 25, 5}, DosTime{9, 30, 0, 0}, text, error);
    for (auto _ : state) {
        CalendarIn in;
        std::vector<ExchangeError> errors;
        parse_calendar_text(text, in, errors);
        if (in.items.size() != static_cast<size_t>(MAX_SCHEDULE_ENTRIES)) state.SkipWithError("items lost");
    }
}
BENCHMARK(BM_IcalRead2500Items)->Unit(benchmark::kMillisecond);

// One event whose DESCRIPTION is a single line of 1 to 16 MB: the
// reading stays linear in the line's length (libical's own reading of a
// whole text is quadratic in it).
void BM_IcalReadOneLongLine(benchmark::State& state) {
    test::reset_for_test();
    const std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:a\r\n"
                             "DTSTART:20260105T100000\r\nSUMMARY:long\r\nDESCRIPTION:" +
                             std::string(static_cast<size_t>(state.range(0)), 'x') + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    for (auto _ : state) {
        CalendarIn in;
        std::vector<ExchangeError> errors;
        parse_calendar_text(text, in, errors);
        if (in.items.size() != 1) state.SkipWithError("the event was lost");
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_IcalReadOneLongLine)->RangeMultiplier(2)->Range(1 << 20, 16 << 20)->Unit(benchmark::kMillisecond)->Complexity();

void BM_VcardReadOneLongLine(benchmark::State& state) {
    test::reset_for_test();
    const std::string text = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Long\r\nNOTE:" +
                             std::string(static_cast<size_t>(state.range(0)), 'y') + "\r\nEND:VCARD\r\n";
    ExchangeTitles titles;
    for (auto _ : state) {
        std::vector<VcardCard> cards;
        std::vector<ExchangeError> errors;
        parse_vcard_file(text, cards, errors);
        ImportedEntry e;
        std::string reason;
        if (cards.size() != 1 || !vcard_to_entry(cards[0], titles, e, reason)) state.SkipWithError("the card was lost");
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_VcardReadOneLongLine)->RangeMultiplier(2)->Range(1 << 20, 16 << 20)->Unit(benchmark::kMillisecond)->Complexity();

// A telephone directory of 15000 entries on the data drive, in a shuffled
// order of arrival, with a free field in each (its E and X, and the NAME of
// every entry, are what a search for NAMEX meets); exported once, so its
// identity file is there as after any export.
struct ExportedDirectory {
    bench::WorkingDir drive;
    ExportedDirectory() {
        test::reset_for_test();
        const bench::ShuffledDirectory d = bench::shuffled_directory(MAX_ENTRIES, [](int k) {
            char text[160];
            std::snprintf(text, sizeof text, "NAME%05d SMITHSON-JONES%c0171 555 %04d%c%d HIGH STREET%cLONDON%cFREE TEXT %d",
                          k, FIELD_END, k % 10000, FIELD_END, k % 300, LINE_BREAK, FIELD_END, k);
            return std::string(text);
        });
        select_kind_files(KIND_TELEPHONE);
        test::write_file_bytes(drive.dir.file(kind_state.data_name.data()), test::data_file_of(d.slots));
        test::write_file_bytes(drive.dir.file(kind_state.index_name.data()), test::index_file_of(d.words));
        export_once();
    }
    // The text of one --export vcard; "" when it failed or lost entries.
    static std::string export_once() {
        std::string text;
        ExchangeReport report;
        if (export_vcard_text(EXPORT_TELEPHONE, text, report) != 0 || report.written != MAX_ENTRIES) return {};
        return text;
    }
};

// The whole export in the process: the pair read, the identity file read
// and matched to the entries, every card written.
void BM_VcardExport15000Entries(benchmark::State& state) {
    ExportedDirectory d;
    for (auto _ : state) {
        const std::string text = ExportedDirectory::export_once();
        if (text.empty()) state.SkipWithError("the export failed");
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_VcardExport15000Entries)->Unit(benchmark::kMillisecond);

// The identity file of 15000 entries read and matched to the loaded pair:
// what the first UID asked for costs.
void BM_IdentityFileRead15000Entries(benchmark::State& state) {
    ExportedDirectory d;
    bench::open_kind(KIND_TELEPHONE);
    for (auto _ : state) {
        record_io::load_entry_ids();
        if (!last_identity_load().agrees() || last_identity_load().kept != MAX_ENTRIES)
            state.SkipWithError("the identity file did not agree with the pair");
        benchmark::DoNotOptimize(entry_uid(0).data());
    }
    close_kind_files();
}
BENCHMARK(BM_IdentityFileRead15000Entries)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kem

BENCHMARK_MAIN();
