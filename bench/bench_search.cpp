// The address book search over a full telephone directory of 15000
// entries: SEARCH and RANDOM SEARCH where nothing matches (one pass over
// every record), the same SEARCH in the scrambled secret set, and paging to
// the last result page when every entry matches.  The data file is in a shuffled order of arrival, as a directory
// typed in over time is, so the sorted index visits the record slots out of
// order and the record cache misses as it does in use.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "addressbook/entry_search.h"
#include "screen/keys.h"
#include "storage/record_files.h"
#include "storage/storage_support.h"
#include "bench_support.h"

namespace kem {
namespace {

constexpr uint8_t SECRET_KEY = 0x5A;

// A telephone directory of n entries (in the secret set: scrambled) in a temporary directory, opened.
// Names in sorted order are NAME00000 ...
struct FullDirectory {
    bench::WorkingDir drive;

    explicit FullDirectory(int n, bool secret = false) {
        test::reset_for_test();
        bench::ShuffledDirectory d = bench::shuffled_directory(n, [](int k) {
            char text[160];
            std::snprintf(text, sizeof text, "NAME%05d SMITHSON-JONES%c0171 555 %04d%c%d HIGH STREET%cLONDON%cFREE TEXT %d",
                          k, FIELD_END, k % 10000, FIELD_END, k % 300, LINE_BREAK, FIELD_END, k);
            return std::string(text);
        });
        kind_state.secret_set_active = secret ? 1 : 0;
        kind_state.area_key = SECRET_KEY;
        select_kind_files(KIND_TELEPHONE);
        test::write_file_bytes(drive.dir.file(kind_state.data_name.data()), test::data_file_of(d.slots, secret, SECRET_KEY));
        test::write_file_bytes(drive.dir.file(kind_state.index_name.data()), test::index_file_of(d.words));
        bench::open_kind(KIND_TELEPHONE);
    }
    ~FullDirectory() {
        close_kind_files();
        reset_kind_state();
    }
};

SearchQuery query_of(SearchKind kind, const std::string& text) {
    SearchQuery q;
    std::string b;
    for (char c : text) b += c == '#' ? static_cast<char>(COMBINE_MARK) : c;
    build_query(kind, reinterpret_cast<const uint8_t*>(b.data()), static_cast<int>(b.size()), SearchRules{0, -1, 9}, q);
    return q;
}

void search_without_match(benchmark::State& state, SearchKind kind, const char* terms, bool secret = false) {
    FullDirectory d(MAX_ENTRIES, secret);
    if (kind_state.entry_count != MAX_ENTRIES) state.SkipWithError("directory not loaded");
    SearchQuery q = query_of(kind, terms);
    for (auto _ : state) {
        ResultPage page;
        int found = first_result_page(q, page);
        if (found != 0) state.SkipWithError("something matched");
        benchmark::DoNotOptimize(page);
    }
    state.SetItemsProcessed(state.iterations() * MAX_ENTRIES);
}

// SEARCH for a NAME prefix that no entry has; each entry is compared at
// the start of every field.
void BM_SearchNoMatch(benchmark::State& state) { search_without_match(state, SearchKind::PREFIX, "NAMEX"); }
// Two terms: the first matches every NAME, the second no other field.
void BM_SearchTwoTermsNoMatch(benchmark::State& state) {
    search_without_match(state, SearchKind::PREFIX, "NAME#0172");
}
// RANDOM SEARCH for a text that occurs nowhere, although its first letter
// occurs in every field.
void BM_RandomSearchNoMatch(benchmark::State& state) { search_without_match(state, SearchKind::INSIDE, "SMITHSONS"); }
// The same SEARCH in the secret set, whose records are scrambled on disk.
void BM_SecretSearchNoMatch(benchmark::State& state) { search_without_match(state, SearchKind::PREFIX, "NAMEX", true); }

// Every entry matches: the first page, then Shift+PgDn until the last page.
void BM_PageToLastOf15000Matches(benchmark::State& state) {
    FullDirectory d(MAX_ENTRIES);
    SearchQuery q = query_of(SearchKind::PREFIX, "NAME");
    int pages = 0;
    for (auto _ : state) {
        ResultPage page;
        first_result_page(q, page);
        pages = 1;
        while (step_result_page(q, page, MOVE_NEXT_PAGE) == STEP_NEW_PAGE) ++pages;
        if (page.rows[static_cast<size_t>(page.count - 1)].position != MAX_ENTRIES - 1)
            state.SkipWithError("the last page does not end with the last entry");
        benchmark::DoNotOptimize(page);
    }
    state.counters["pages"] = pages;
    state.SetItemsProcessed(state.iterations() * MAX_ENTRIES);
}

BENCHMARK(BM_SearchNoMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchTwoTermsNoMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomSearchNoMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SecretSearchNoMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageToLastOf15000Matches)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kem

BENCHMARK_MAIN();
