// The telephone directory mode with a full file of 15000 entries, run as a
// user runs it on the headless screen: entering the mode (opening the pair,
// the counts of the INDEX screen), stepping through the list, going to the
// last page and back, storing one more entry at its sorted place, and a
// SEARCH and a RANDOM SEARCH that find nothing, from the key.  Each
// figure includes the program's own start (banner, data-disk probe); the
// start alone is measured too, so the mode's share can be read off.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "storage/record_files.h"
#include "storage/storage_support.h"
#include "bench_support.h"

namespace kem {
namespace {

// A directory of n entries whose order of arrival is shuffled, as a
// directory typed in over time is.
const bench::DirectoryFiles& directory_of(int n) {
    static const bench::DirectoryFiles full(MAX_ENTRIES);
    static const bench::DirectoryFiles one_short(MAX_ENTRIES - 1);
    return n == MAX_ENTRIES ? full : one_short;
}

void run_flow(benchmark::State& state, const std::string& keys, bool fresh_files, int entries = MAX_ENTRIES) {
    test::TempDir dir;
    const bench::DirectoryFiles& files = directory_of(entries);
    files.write_to(dir.path);
    for (auto _ : state) {
        if (fresh_files) {
            state.PauseTiming();
            files.write_to(dir.path);
            state.ResumeTiming();
        }
        test::FlowResult r = test::run_keys(dir.path, keys);
        if (!r.script_ended) state.SkipWithError("the program ended before the keys were used up");
    }
}

// The program up to its mode bar, no mode entered.
void BM_ProgramStart(benchmark::State& state) { run_flow(state, "", false); }
// Entering the directory: open, load 15000 words, count them for INDEX.
void BM_EnterModeWith15000(benchmark::State& state) { run_flow(state, "F1", false); }
// The first page, then 50 steps down through the list (each reads one
// record through the cache and redraws two rows or, at the page's foot,
// the page).
void BM_Step50Entries(benchmark::State& state) {
    std::string keys = "F1 S-Down";
    for (int i = 0; i < 50; ++i) keys += " S-Down";
    run_flow(state, keys, false);
}
// The last page from INDEX, then back to the first by Shift+PgUp.
void BM_LastPageAndBack(benchmark::State& state) {
    std::string keys = "F1 S-Up";
    for (int i = 0; i < MAX_ENTRIES / 17 + 1; ++i) keys += " S-PgUp";
    run_flow(state, keys, false);
}
// The 15000th entry stored into the middle of 14999 (binary search over
// the index, record and end marker written, the index saved when leaving).
void BM_StoreThe15000th(benchmark::State& state) {
    run_flow(state, "F1 F2 'NAME07500A' F3 '0171' F4 F10 F2", true, MAX_ENTRIES - 1);
}

// SEARCH for a name that no entry has: the text typed, F8, the notice up
// (the whole file examined); the typing alone is timed beside it.
void BM_TypeAMissingName(benchmark::State& state) { run_flow(state, "F1 'NAMEX'", false); }
void BM_SearchForAMissingName(benchmark::State& state) { run_flow(state, "F1 'NAMEX' F8", false); }
// RANDOM SEARCH for a text found nowhere.
void BM_RandomSearchForAMissingText(benchmark::State& state) { run_flow(state, "F1 'STREETS' F7", false); }

BENCHMARK(BM_ProgramStart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnterModeWith15000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step50Entries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LastPageAndBack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreThe15000th)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeAMissingName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchForAMissingName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomSearchForAMissingText)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kem

BENCHMARK_MAIN();
