// Timings of the business card library at its largest: 15000 cards of 1500
// employers stored in random order (each store finds its place by binary
// search through the record cache and sets the group-head bits around it),
// the employer list paged from the first page to the last, the page that
// holds the last employer found as after a store, the EMPLOYER count, the
// check of the bits after loading, entering the mode (below the screen and
// as the whole program), and SET of a changed card of the first, middle and
// last employer.  The order of arrival is random, so the record slots are
// shuffled against the sorted index, the worst case for the record cache.
// The data drive is a temporary directory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "addressbook/card_groups.h"
#include "addressbook/entry_store.h"
#include "storage/record_files.h"
#include "storage/storage_support.h"
#include "bench_support.h"

namespace kem {
namespace {

constexpr int EMPLOYERS = 1500;
constexpr int CARDS_PER_EMPLOYER = 10;
constexpr int CARDS = EMPLOYERS * CARDS_PER_EMPLOYER;

using bench::DataDrive;
using bench::notices_seen;

void open_cards() { bench::open_kind(KIND_BUSINESS_CARD); }

EntryText card_text(const std::string& employer, const std::string& name, const std::string& tel) {
    EntryText t{};
    size_t n = 0;
    for (const std::string* f : {&employer, &name, &tel}) {
        if (n) t[n++] = FIELD_END;
        for (char c : *f) t[n++] = static_cast<uint8_t>(c);
    }
    t[n] = TEXT_END;
    return t;
}

// 1500 employers of ten cards each, every card once, in random order.
std::vector<EntryText> random_cards() {
    std::vector<EntryText> out;
    out.reserve(CARDS);
    char employer[32], name[32], tel[32];
    for (int e = 0; e < EMPLOYERS; ++e) {
        std::snprintf(employer, sizeof employer, "EMPLOYER %04d LTD", (e * 7919) % EMPLOYERS);
        for (int c = 0; c < CARDS_PER_EMPLOYER; ++c) {
            std::snprintf(name, sizeof name, "NAME %02d", (c * 7) % CARDS_PER_EMPLOYER);
            std::snprintf(tel, sizeof tel, "0171 %06d", e * CARDS_PER_EMPLOYER + c);
            out.push_back(card_text(employer, name, tel));
        }
    }
    std::mt19937 rng(20261222);
    std::shuffle(out.begin(), out.end(), rng);
    return out;
}

int store_all(const std::vector<EntryText>& cards) {
    int stored = 0;
    for (const EntryText& c : cards) {
        EntryText t = c;
        int pos = -1;
        if (store_card(t.data(), -1, 0, pos) == STORE_OK) ++stored;
    }
    return stored;
}

void BM_StoreCardsInRandomOrder(benchmark::State& state) {
    const std::vector<EntryText> cards = random_cards();
    for (auto _ : state) {
        state.PauseTiming();
        {
            DataDrive drive(KIND_BUSINESS_CARD);
            open_cards();
            state.ResumeTiming();
            int stored = store_all(cards);
            state.PauseTiming();
            if (stored != CARDS || count_groups() != EMPLOYERS || notices_seen != 0) state.SkipWithError("store failed");
            close_kind_files();
        }
        state.ResumeTiming();
    }
    state.counters["cards"] = CARDS;
    state.counters["us_per_store"] = benchmark::Counter(static_cast<double>(CARDS) * static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                        benchmark::Counter::kIs1000);
}
BENCHMARK(BM_StoreCardsInRandomOrder)->Unit(benchmark::kMillisecond)->Iterations(2);

// The two files of a full library, stored once through the real store
// operation in random order, so the slots are in a shuffled order of
// arrival against the sorted index.
struct LibraryFiles {
    test::Bytes bsi;
    test::Bytes bmk;
    LibraryFiles() {
        DataDrive drive(KIND_BUSINESS_CARD);
        open_cards();
        if (store_all(random_cards()) != CARDS) std::abort();
        flush_kind();
        close_kind_files();
        bsi = test::read_file_bytes(drive.drive.dir.file("KEMTOOL.BSI"));
        bmk = test::read_file_bytes(drive.drive.dir.file("KEMTOOL.BMK"));
    }
    void write_to(const test::TempDir& dir) const {
        test::write_file_bytes(dir.file("KEMTOOL.BSI"), bsi);
        test::write_file_bytes(dir.file("KEMTOOL.BMK"), bmk);
    }
};
const LibraryFiles& library_files() {
    static const LibraryFiles files;
    return files;
}

// One full library on disk, open, shared by the reading benchmarks.
struct FullLibrary {
    DataDrive drive{KIND_BUSINESS_CARD};
    FullLibrary() {
        library_files().write_to(drive.drive.dir);
        open_cards();
    }
};
FullLibrary& full_library() {
    static FullLibrary library;
    return library;
}

void BM_EmployerPagesFirstToLast(benchmark::State& state) {
    full_library();
    GroupPage page;
    int pages = 0, rows = 0;
    for (auto _ : state) {
        pages = rows = 0;
        first_group_page(page);
        do {
            ++pages;
            rows += page.count;
        } while (next_group_page(page) == 1);
        benchmark::DoNotOptimize(page.rows[0].position);
    }
    if (rows != EMPLOYERS) state.SkipWithError("pages lost employers");
    state.counters["pages"] = pages;
}
BENCHMARK(BM_EmployerPagesFirstToLast)->Unit(benchmark::kMillisecond);

void BM_PageHoldingTheLastEmployer(benchmark::State& state) {
    full_library();
    GroupPage page;
    for (auto _ : state) benchmark::DoNotOptimize(group_page_holding(kind_state.entry_count - 1, page));
}
BENCHMARK(BM_PageHoldingTheLastEmployer)->Unit(benchmark::kMillisecond);

void BM_CountEmployers(benchmark::State& state) {
    full_library();
    for (auto _ : state) benchmark::DoNotOptimize(count_groups());
}
BENCHMARK(BM_CountEmployers)->Unit(benchmark::kMicrosecond);

void BM_RepairGroupHeadsAfterLoad(benchmark::State& state) {
    full_library();
    for (auto _ : state) benchmark::DoNotOptimize(repair_group_heads());
}
BENCHMARK(BM_RepairGroupHeadsAfterLoad)->Unit(benchmark::kMillisecond);

// What entering the mode costs below the screen: the pair opened and its
// index loaded, the group-head bits checked against the EMPLOYER runs, and
// the employers counted for the INDEX screen.
void BM_OpenCheckAndCountCards(benchmark::State& state) {
    DataDrive drive(KIND_BUSINESS_CARD);
    library_files().write_to(drive.drive.dir);
    int groups = 0;
    for (auto _ : state) {
        open_cards();
        repair_group_heads();
        groups = count_groups();
        close_kind_files();
    }
    if (groups != EMPLOYERS || notices_seen != 0) state.SkipWithError("the library did not load whole");
}
BENCHMARK(BM_OpenCheckAndCountCards)->Unit(benchmark::kMillisecond);

// The whole program on the headless screen: start, F2 into the business
// card library (INDEX screen with its counts), and the shut-down that saves
// the pair; the start alone is timed beside it.
void run_card_flow(benchmark::State& state, const std::string& keys) {
    test::TempDir dir;
    library_files().write_to(dir);
    for (auto _ : state) {
        test::FlowResult r = test::run_keys(dir.path, keys);
        if (!r.script_ended) state.SkipWithError("the program ended before the keys were used up");
    }
}
void BM_ProgramStartBeside15000Cards(benchmark::State& state) { run_card_flow(state, ""); }
void BM_EnterCardModeWith15000(benchmark::State& state) { run_card_flow(state, "F2"); }
BENCHMARK(BM_ProgramStartBeside15000Cards)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnterCardModeWith15000)->Unit(benchmark::kMillisecond);

// SET of a changed card as the mode does it: the card stored again (its
// text unchanged, so it moves behind the equal cards of its employer), and
// the employer page that holds it found for the list.  The argument is the
// employer's place in the list: first, middle, last.
// A library of its own: the stores change it, and the whole-program runs
// above have closed the shared one's files.
void BM_StoreCardOfEmployer(benchmark::State& state) {
    FullLibrary library;
    const int employer = static_cast<int>(state.range(0));
    // The head card of that employer: the employer-th group head.
    int head = -1;
    for (int pos = 0, seen = 0; pos < kind_state.entry_count; ++pos) {
        if (is_group_head(pos) && seen++ == employer) {
            head = pos;
            break;
        }
    }
    if (head < 0) {
        state.SkipWithError("no such employer");
        return;
    }
    EntryText text{};
    GroupPage page;
    int row = 0;
    for (auto _ : state) {
        std::memcpy(text.data(), entry_at_position(head), RECORD_SIZE);
        int pos = -1;
        if (store_card(text.data(), head, 0, pos) != STORE_OK) state.SkipWithError("store failed");
        row = group_page_holding(pos, page);
        benchmark::DoNotOptimize(row);
    }
    if (row < 1 || page.rows[static_cast<size_t>(row - 1)].position != head || notices_seen != 0)
        state.SkipWithError("the stored card's employer is not on the page");
}
BENCHMARK(BM_StoreCardOfEmployer)->Arg(0)->Arg(EMPLOYERS / 2)->Arg(EMPLOYERS - 1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kem

BENCHMARK_MAIN();
