// The sync with a vdir at the size the telephone directory holds: 15000
// contacts in kemtool and 15000 files in the folder.  A sync with nothing
// changed reads the folder's listing, the state and the pairs, and writes
// nothing; one with 100 items changed in the folder stores 100 changes
// (each committed with its identity file), one with 100 entries changed
// in kemtool writes 100 files.  The changed runs are timed without the
// disk's syncs (the fault plan leaves them out), as the syncs of what
// changed are the disk's and not the program's; the same run with them
// is timed beside.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "comm/run_kinds.h"
#include "exchange/entry_changes.h"
#include "exchange/vdir_items.h"
#include "storage/entry_ids.h"
#include "support/book_files.h"
#include "support/fault_plan.h"
#include "support/flow.h"

namespace kem {
namespace {

constexpr int CONTACTS = MAX_ENTRIES;
constexpr int CHANGED = 100;

std::string uid_of(int i) { return "contact-" + std::to_string(i); }

// The data directory with the contacts in it and synced once with the
// folder, made once for all the benchmarks.
struct Synced {
    test::TempDir dir, folder;
    Synced() {
        std::string cards;
        for (int i = 0; i < CONTACTS; ++i)
            cards += "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:" + uid_of(i) + "\r\nFN:NAME " + std::to_string(i) +
                     "\r\nTEL:0171 " + std::to_string(100000 + i) + "\r\nADR:;;" + std::to_string(i) +
                     " HIGH STREET;;;;\r\nEND:VCARD\r\n";
        test::write_file_bytes(dir.file("all.vcf"), std::vector<unsigned char>(cards.begin(), cards.end()));
        const auto quick = [] { fault_plan.skip_syncs = true; };
        test::run_program(dir.path, {"--import", "vcard", dir.file("all.vcf")}, "", quick);
        test::run_program(dir.path, {"--sync", "vcard", folder.path}, "", quick);
    }
};

Synced& synced() {
    static Synced s;
    return s;
}

int sync(bool with_syncs) {
    Synced& s = synced();
    return test::run_program(s.dir.path, {"--sync", "vcard", s.folder.path}, "", [with_syncs] {
               fault_plan.skip_syncs = !with_syncs;
           }).exit_code;
}

void BM_SyncOf15000ContactsWithNothingChanged(benchmark::State& state) {
    synced();
    sync(true);
    for (auto _ : state) {
        if (sync(true) != 0) state.SkipWithError("the sync failed");
    }
    state.counters["contacts"] = CONTACTS;
}
BENCHMARK(BM_SyncOf15000ContactsWithNothingChanged)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// 100 files edited by another program (a new number each round).
void change_files(int round) {
    Synced& s = synced();
    for (int i = 0; i < CHANGED; ++i) {
        const int n = i * (CONTACTS / CHANGED);
        const std::string path = s.folder.file(uid_of(n) + ".vcf");
        const std::vector<unsigned char> bytes = test::read_file_bytes(path);
        std::string text(bytes.begin(), bytes.end());
        const size_t at = text.find("TEL");
        const size_t end = text.find('\n', at);
        text.replace(at, end - at, "TEL:0172 " + std::to_string(round * 1000 + i) + "\r");
        test::write_file_bytes(path, std::vector<unsigned char>(text.begin(), text.end()));
    }
}

void folder_changed(benchmark::State& state, bool with_syncs) {
    synced();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        change_files(++round);
        state.ResumeTiming();
        if (sync(with_syncs) != 0) state.SkipWithError("the sync failed");
    }
    state.counters["changed"] = CHANGED;
}
void BM_SyncOf100ContactsChangedInTheFolder(benchmark::State& state) { folder_changed(state, false); }
void BM_SyncOf100ContactsChangedInTheFolderWithTheDisksSyncs(benchmark::State& state) { folder_changed(state, true); }
BENCHMARK(BM_SyncOf100ContactsChangedInTheFolder)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SyncOf100ContactsChangedInTheFolderWithTheDisksSyncs)->Unit(benchmark::kMillisecond)->Iterations(3);

// 100 entries changed in kemtool (the screen's change of an entry).
void change_entries(int round) {
    Synced& s = synced();
    test::reset_for_test();
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd) || ::chdir(s.dir.path.c_str()) != 0) return;
    prog.current_kind = KIND_TELEPHONE;
    if (open_run_kind(KIND_TELEPHONE, true) == 0) {
        fault_plan.skip_syncs = true;
        begin_store_run();
        for (int i = 0; i < CHANGED; ++i) {
            const int pos = find_entry_uid(uid_of(i * (CONTACTS / CHANGED) + 1));
            if (pos < 0) continue;
            ItemContent c = stored_item(KIND_TELEPHONE, pos);
            std::string t = test::shown_text(c.text.data());
            t = t.substr(0, t.find('|')) + "|0173 " + std::to_string(round * 1000 + i);
            const EntryText e = test::entry_text(t);
            int at = -1;
            change_book_entry(KIND_TELEPHONE, pos, e.data(), false, at);
        }
        end_store_run();
    }
    close_run_kind(KIND_TELEPHONE, true);
    if (::chdir(cwd) != 0) std::abort();
}

void kemtool_changed(benchmark::State& state, bool with_syncs) {
    synced();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        change_entries(++round);
        state.ResumeTiming();
        if (sync(with_syncs) != 0) state.SkipWithError("the sync failed");
    }
    state.counters["changed"] = CHANGED;
}
void BM_SyncOf100ContactsChangedInKemtool(benchmark::State& state) { kemtool_changed(state, false); }
void BM_SyncOf100ContactsChangedInKemtoolWithTheDisksSyncs(benchmark::State& state) { kemtool_changed(state, true); }
BENCHMARK(BM_SyncOf100ContactsChangedInKemtool)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SyncOf100ContactsChangedInKemtoolWithTheDisksSyncs)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace kem

BENCHMARK_MAIN();
