// Timings of MULTIPLE DATA ITEM EDIT on the business card library at its
// largest: 15000 cards of 1500 employers, two of them with 2500 cards each.
// Building the value groups of EMPLOYER (and of TEL NUMBER, where every
// card is a group of its own), and applying one change that renames one of
// the two large employers to the other, so that 2500 cards are rewritten,
// moved and sorted into the other group.  The files are written straight
// to a temporary directory in the order a random arrival gives the slots.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "addressbook/card_groups.h"
#include "addressbook/entry_text.h"
#include "function_menu/multiple_edit.h"
#include "storage/record_files.h"
#include "bench_support.h"

namespace kem {
namespace {

constexpr int CARDS = 15000;
constexpr int EMPLOYERS = 1500;
constexpr int LARGE = 2500;  // cards of each of the two large employers
constexpr int LARGE_A = 100, LARGE_B = 1200;

using bench::notices_seen;

std::string employer_name(int e) {
    char b[32];
    std::snprintf(b, sizeof b, "EMPLOYER %04d LTD", e);
    return b;
}

// The library in index order: employers in order, cards by NAME within.
std::vector<EntryText> sorted_cards() {
    std::vector<int> per(EMPLOYERS, 0);
    per[LARGE_A] = per[LARGE_B] = LARGE;
    int rest = CARDS - 2 * LARGE, others = EMPLOYERS - 2;
    for (int e = 0, k = 0; e < EMPLOYERS; ++e) {
        if (e == LARGE_A || e == LARGE_B) continue;
        per[static_cast<size_t>(e)] = rest / others + (k++ < rest % others ? 1 : 0);
    }
    std::vector<EntryText> out;
    out.reserve(CARDS);
    int serial = 0;
    for (int e = 0; e < EMPLOYERS; ++e) {
        std::string emp = employer_name(e);
        for (int c = 0; c < per[static_cast<size_t>(e)]; ++c, ++serial) {
            char text[96];
            // The second employer's names interleave with the first's.
            int n = e == LARGE_B ? 2 * c + 1 : 2 * c;
            int len = std::snprintf(text, sizeof text, "%s\xE0NAME %05d\xE0" "0171 %06d", emp.c_str(), n, serial);
            EntryText t{};
            std::memcpy(t.data(), text, static_cast<size_t>(len));
            t[static_cast<size_t>(len)] = TEXT_END;
            out.push_back(t);
        }
    }
    return out;
}

void write_library(const std::vector<EntryText>& cards) {
    std::vector<int> slot(cards.size());
    std::iota(slot.begin(), slot.end(), 0);
    std::mt19937 rng(20261222);
    std::shuffle(slot.begin(), slot.end(), rng);
    std::vector<uint8_t> data((cards.size() + 1) * RECORD_SIZE, 0);
    std::vector<uint8_t> index(NEW_INDEX_FILE_SIZE, 0);
    index[0] = static_cast<uint8_t>(cards.size() & 0xFF);
    index[1] = static_cast<uint8_t>(cards.size() >> 8);
    for (size_t i = 0; i < cards.size(); ++i) {
        EntryText rec = cards[i];
        record_to_disk(rec.data());
        std::memcpy(data.data() + static_cast<size_t>(slot[i]) * RECORD_SIZE, rec.data(), RECORD_SIZE);
        bool head = i == 0 || compare_entries(cards[i].data(), 0, cards[i - 1].data()) != 0;
        uint16_t word = static_cast<uint16_t>((slot[i] + 1) | (head ? group_head_bit : 0));
        index[2 + 2 * i] = static_cast<uint8_t>(word & 0xFF);
        index[3 + 2 * i] = static_cast<uint8_t>(word >> 8);
    }
    std::fill(data.end() - RECORD_SIZE, data.end(), uint8_t{0xFF});
    for (const auto& [name, bytes] : {std::pair{"KEMTOOL.BSI", &data}, std::pair{"KEMTOOL.BMK", &index}}) {
        int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, bytes->data(), bytes->size()) != static_cast<ssize_t>(bytes->size())) std::abort();
        ::close(fd);
    }
}

struct Library {
    bench::DataDrive drive{KIND_BUSINESS_CARD};
    std::vector<EntryText> cards = sorted_cards();
    Library() {
        write_library(cards);
        open();
    }
    void open() { bench::open_kind(KIND_BUSINESS_CARD); }
};
Library& library() {
    static Library lib;
    return lib;
}

void BM_BuildEmployerGroups(benchmark::State& state) {
    Library& lib = library();
    (void)lib;
    ValueGroups vg;
    int groups = 0;
    for (auto _ : state) {
        groups = build_value_groups(0, vg);
        // The groups themselves are the result kept from the optimiser; the
        // count is checked afterwards and is not passed through the asm.
        benchmark::DoNotOptimize(vg.groups.data());
        benchmark::ClobberMemory();
    }
    if (groups != EMPLOYERS) state.SkipWithError("wrong group count");
    state.counters["groups"] = groups;
}
BENCHMARK(BM_BuildEmployerGroups)->Unit(benchmark::kMillisecond);

void BM_BuildTelNumberGroups(benchmark::State& state) {
    library();
    ValueGroups vg;
    int groups = 0;
    for (auto _ : state) {
        groups = build_value_groups(2, vg);
        benchmark::DoNotOptimize(vg.groups.data());
        benchmark::ClobberMemory();
    }
    if (groups != CARDS) state.SkipWithError("wrong group count");
    state.counters["groups"] = groups;
}
BENCHMARK(BM_BuildTelNumberGroups)->Unit(benchmark::kMillisecond);

// Renames the first large employer to the second: 2500 cards rewritten,
// moved behind the other 2500 and the 5000 sorted by NAME.
void BM_MergeTwoLargeEmployers(benchmark::State& state) {
    Library& lib = library();
    const std::string target = employer_name(LARGE_B);
    int changed = 0;
    bool right = true;
    for (auto _ : state) {
        state.PauseTiming();
        close_kind_files();
        write_library(lib.cards);
        lib.open();
        ValueGroups vg;
        build_value_groups(0, vg);
        int group = -1;
        for (size_t g = 0; g < vg.groups.size(); ++g)
            if (vg.groups[g].count == LARGE) {
                group = static_cast<int>(g);
                break;
            }
        state.ResumeTiming();
        changed = apply_value_change(vg, group, reinterpret_cast<const uint8_t*>(target.data()),
                                     static_cast<int>(target.size()));
        state.PauseTiming();
        right = right && changed == LARGE && count_groups() == EMPLOYERS - 1 && notices_seen == 0;
        state.ResumeTiming();
    }
    if (!right) state.SkipWithError("merge went wrong");
    state.counters["cards_changed"] = changed;
}
BENCHMARK(BM_MergeTwoLargeEmployers)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace kem

BENCHMARK_MAIN();
