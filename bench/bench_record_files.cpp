// Timings of the record files at their largest: 15000 telephone entries
// read in slot order and in display order, half of them dropped by keeping
// the marked ones, a full kind left and opened again, and the operations a
// user waits for, each saved to the disk before it returns: a SET of a new
// entry into a full kind, a changed entry moving to another place, a
// deletion.  "Time" is the wall clock with the disk's syncs, "CPU" the
// program's own work.  The data drive is a temporary directory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "addressbook/entry_store.h"
#include "platform/dos_files.h"
#include "storage/storage_support.h"
#include "storage/record_files.h"
#include "bench_support.h"
#include "support/fault_plan.h"

namespace kem {
namespace {

constexpr int FULL = MAX_ENTRIES;

using bench::DataDrive;
using bench::notices_seen;

void open_telephone() { bench::open_kind(KIND_TELEPHONE); }

void leave() {
    flush_kind();
    close_kind_files();
}

// Distinct names in random order: NAME, then a number field.
std::vector<EntryText> random_entries(int count) {
    std::mt19937 rng(20261222);
    std::uniform_int_distribution<int> letter('A', 'Z');
    std::vector<EntryText> out;
    out.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        EntryText t{};
        std::string s;
        for (int k = 0; k < 7; ++k) s.push_back(static_cast<char>(letter(rng)));
        s += std::to_string(i);
        size_t n = 0;
        for (char c : s) t[n++] = static_cast<uint8_t>(c);
        t[n++] = FIELD_END;
        for (char c : std::string("0171 ") + std::to_string(100000 + i)) t[n++] = static_cast<uint8_t>(c);
        t[n] = TEXT_END;
        out.push_back(t);
    }
    return out;
}

// A full kind on the drive as the store operation leaves it: the records
// in their order of arrival, the index in NAME order, every second entry
// (in order of arrival) marked when asked.
void fill_kind(int count, bool mark_every_second = false) {
    auto entries = random_entries(count);
    std::vector<std::string> slots;
    std::vector<std::pair<std::string, int>> sorted;
    for (int i = 0; i < count; ++i) {
        const EntryText& t = entries[static_cast<size_t>(i)];
        std::string text(reinterpret_cast<const char*>(t.data()), static_cast<size_t>(entry_text_length(t.data())));
        slots.push_back(text);
        sorted.emplace_back(text, i);
    }
    std::sort(sorted.begin(), sorted.end());
    std::vector<uint16_t> words;
    for (const auto& [text, i] : sorted)
        words.push_back(static_cast<uint16_t>((i + 1) | (mark_every_second && i % 2 == 0 ? mark_bit : 0)));
    test::write_file_bytes("KEMTOOL.TEL", test::data_file_of(slots));
    test::write_file_bytes("KEMTOOL.TMK", test::index_file_of(words));
}

// Entries typed in one after another into an empty kind, each SET saved
// before the next.
void BM_Store1500EntriesOneByOne(benchmark::State& state) {
    DataDrive drive(KIND_TELEPHONE);
    auto entries = random_entries(1500);
    for (auto _ : state) {
        state.PauseTiming();
        dos_delete("KEMTOOL.TEL");
        dos_delete("KEMTOOL.TMK");
        auto work = entries;
        state.ResumeTiming();
        open_telephone();
        for (auto& t : work) {
            int pos = 0;
            if (store_entry(KIND_TELEPHONE, t.data(), -1, 0, pos) != STORE_OK) {
                state.SkipWithError("store failed");
                return;
            }
        }
        leave();
    }
    if (notices_seen) state.SkipWithError("a notice was shown");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1500);
}
BENCHMARK(BM_Store1500EntriesOneByOne)->Unit(benchmark::kMillisecond)->Iterations(2);

// One operation on a kind of 14999 entries, timed; undone (untimed) so
// that every round finds the same kind.
// With the argument 0 the disk's syncs are left out: what remains is the
// program's own work.
template <typename Op, typename Undo>
void on_full_kind(benchmark::State& state, Op op, Undo undo) {
    DataDrive drive(KIND_TELEPHONE);
    fill_kind(FULL - 1);
    open_telephone();
    fault_plan.skip_syncs = state.range(0) == 0;
    for (auto _ : state) {
        if (op() != 0) {
            state.SkipWithError("the operation failed");
            break;
        }
        state.PauseTiming();
        if (undo() != 0) state.SkipWithError("undoing it failed");
        state.ResumeTiming();
    }
    fault_plan.skip_syncs = false;
    if (kind_state.entry_count != FULL - 1) state.SkipWithError("entries lost");
    close_kind_files();
    if (notices_seen) state.SkipWithError("a notice was shown");
}

EntryText text_of(const char* s) {
    EntryText t{};
    size_t n = 0;
    for (; s[n]; ++n) t[n] = static_cast<uint8_t>(s[n]);
    t[n] = TEXT_END;
    return t;
}

int position_of(const char* name) {
    EntryText t = text_of(name);
    int pos = find_insert_position(t.data(), SortRule::FIRST_FIELD);
    return pos > 0 ? pos - 1 : pos;
}

// SET of a new entry: the 15000th.
void BM_SetNewEntryIntoAFullKind(benchmark::State& state) {
    on_full_kind(
        state,
        [] {
            EntryText t = text_of("MMMMMMM NEW\xE0" "0171 555");
            int pos = 0;
            return store_entry(KIND_TELEPHONE, t.data(), -1, 0, pos) == STORE_OK ? 0 : -1;
        },
        [] {
            if (delete_index_entry(position_of("MMMMMMM NEW\xE0" "0171 555")) != 0) return -1;
            return save_index();
        });
}
BENCHMARK(BM_SetNewEntryIntoAFullKind)->ArgName("synced")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(200);

// A changed entry that moves from the front of the list to the end.
void BM_ChangeAnEntryToAnotherPlace(benchmark::State& state) {
    static bool to_end = true;
    auto move = [] {
        EntryText t = text_of(to_end ? "ZZZZZZZ MOVED" : "AAAAAAA MOVED");
        int from = to_end ? 0 : kind_state.entry_count - 1;
        int pos = 0;
        to_end = !to_end;
        return store_entry(KIND_TELEPHONE, t.data(), from, 0, pos) == STORE_OK ? 0 : -1;
    };
    on_full_kind(state, move, move);
}
BENCHMARK(BM_ChangeAnEntryToAnotherPlace)->ArgName("synced")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(200);

// A single deletion in the middle: the last record moves into its slot.
void BM_DeleteAnEntryOfAFullKind(benchmark::State& state) {
    EntryText kept{};
    on_full_kind(
        state,
        [&] {
            int pos = kind_state.entry_count / 2;
            read_record(kept.data(), entry_record_number(pos) - 1, RECORD_SIZE);
            if (delete_index_entry(pos) != 0) return -1;
            return save_index();
        },
        [&] {
            EntryText t = kept;
            int pos = 0;
            return store_entry(KIND_TELEPHONE, t.data(), -1, 0, pos) == STORE_OK ? 0 : -1;
        });
}
BENCHMARK(BM_DeleteAnEntryOfAFullKind)->ArgName("synced")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(200);

// Every record once, slot by slot.
void BM_ReadEveryRecordInSlotOrder(benchmark::State& state) {
    DataDrive drive(KIND_TELEPHONE);
    fill_kind(FULL);
    open_telephone();
    EntryText r{};
    for (auto _ : state) {
        for (int slot = 0; slot < kind_state.entry_count; ++slot) read_record(r.data(), slot, RECORD_SIZE);
        benchmark::DoNotOptimize(r);
        // The next pass starts without the blocks of this one.
        kind_state.cache_tags = {-1, -1};
    }
    close_kind_files();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * FULL);
}
BENCHMARK(BM_ReadEveryRecordInSlotOrder)->Unit(benchmark::kMillisecond);

// Every record once in display order, as a search over all entries reads
// them: after stores in random order the slots are visited at random.
void BM_ReadEveryRecordInDisplayOrder(benchmark::State& state) {
    DataDrive drive(KIND_TELEPHONE);
    fill_kind(FULL);
    open_telephone();
    EntryText r{};
    for (auto _ : state) {
        for (int pos = 0; pos < kind_state.entry_count; ++pos)
            read_record(r.data(), entry_record_number(pos) - 1, RECORD_SIZE);
        benchmark::DoNotOptimize(r);
        kind_state.cache_tags = {-1, -1};
    }
    close_kind_files();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * FULL);
}
BENCHMARK(BM_ReadEveryRecordInDisplayOrder)->Unit(benchmark::kMillisecond);

// Every second entry marked; keeping the marked ones compacts 15000
// records into 7500, saves and reopens.
void BM_KeepMarkedCompactsHalfOfAFullKind(benchmark::State& state) {
    DataDrive drive(KIND_TELEPHONE);
    fill_kind(FULL, true);
    auto data = test::read_file_bytes("KEMTOOL.TEL");
    auto index = test::read_file_bytes("KEMTOOL.TMK");
    for (auto _ : state) {
        state.PauseTiming();
        test::write_file_bytes("KEMTOOL.TEL", data);
        test::write_file_bytes("KEMTOOL.TMK", index);
        open_telephone();
        state.ResumeTiming();
        if (keep_marked_entries() != 0) state.SkipWithError("compaction failed");
        state.PauseTiming();
        if (kind_state.entry_count != FULL / 2) state.SkipWithError("wrong count kept");
        leave();
        state.ResumeTiming();
    }
    if (notices_seen) state.SkipWithError("a notice was shown");
}
BENCHMARK(BM_KeepMarkedCompactsHalfOfAFullKind)->Unit(benchmark::kMillisecond);

// Leaving a full kind after a change (the index is saved) and opening it
// again as the next mode start does.
void BM_LeaveAndReopenAFullKind(benchmark::State& state) {
    DataDrive drive(KIND_TELEPHONE);
    fill_kind(FULL);
    open_telephone();
    for (auto _ : state) {
        set_index_word(0, static_cast<uint16_t>(index_word(0) ^ mark_bit));
        leave();
        open_telephone();
        if (kind_state.entry_count != FULL) state.SkipWithError("entries lost");
    }
    close_kind_files();
    if (notices_seen) state.SkipWithError("a notice was shown");
}
BENCHMARK(BM_LeaveAndReopenAFullKind)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kem

BENCHMARK_MAIN();
