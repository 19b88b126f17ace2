// Timings of the record files at their largest: 15000 telephone entries
// stored in random NAME order, read in slot order and in display order,
// half of them dropped by keeping the marked ones, and a full kind left and
// opened again.  The data drive is a temporary directory.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "addressbook/entry_store.h"
#include "platform/dos_files.h"
#include "storage/record_files.h"
#include "bench_support.h"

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

// A full kind on the drive, stored through the real store operation.
void fill_kind(int count, bool mark_every_second = false) {
    auto entries = random_entries(count);
    open_telephone();
    for (int i = 0; i < count; ++i) {
        int pos = 0;
        uint16_t mark = mark_every_second && i % 2 == 0 ? mark_bit : 0;
        if (store_entry(KIND_TELEPHONE, entries[static_cast<size_t>(i)].data(), -1, mark, pos) != STORE_OK) std::abort();
    }
    leave();
}

void BM_StoreFullKindInRandomOrderAndLeave(benchmark::State& state) {
    DataDrive drive(KIND_TELEPHONE);
    auto entries = random_entries(FULL);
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
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * FULL);
}
BENCHMARK(BM_StoreFullKindInRandomOrderAndLeave)->Unit(benchmark::kMillisecond)->Iterations(3);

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
