// File convert of a full telephone directory: the export of its 15000
// entries in each format (the lines built, the file written whole under a
// temporary name, synced and renamed into place), and the import of a
// text file of 15000 lines into an empty directory, each entry stored at
// its sorted place and committed before the next line is read.  The
// import is timed with the syncs and, to show the program's own share,
// without them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "convert/convert_run.h"
#include "platform/dos_files.h"
#include "storage/record_files.h"
#include "storage/storage_support.h"
#include "bench_support.h"
#include "support/fault_plan.h"

namespace kem {
namespace {

// Names with a comma in them, which the text formats must quote.
bench::DirectoryFiles quoted_names() {
    return bench::DirectoryFiles(bench::shuffled_directory(MAX_ENTRIES, [](int k) {
        char text[160];
        std::snprintf(text, sizeof text, "SMITH%05d, JOHN%c0171 555 %04d%c%d HIGH STREET%cLONDON", k, FIELD_END,
                      k % 10000, FIELD_END, k % 300, LINE_BREAK);
        return std::string(text);
    }));
}

ConvertSettings telephone(int format, int direction) {
    ConvertSettings s;
    s.kind = KIND_TELEPHONE;
    s.format = format;
    s.lengths = default_lengths(KIND_TELEPHONE, direction);
    return s;
}

void BM_Export15000(benchmark::State& state) {
    static const bench::DirectoryFiles files = quoted_names();
    bench::DataDrive drive(KIND_TELEPHONE);
    files.write_to(drive.drive.dir.path);
    bench::open_kind(KIND_TELEPHONE);
    const ConvertSettings s = telephone(static_cast<int>(state.range(0)), FROM_KEM);
    for (auto _ : state) {
        if (export_entries(s, "OUT.TXT", false, true) != RUN_DONE) state.SkipWithError("the export failed");
    }
    if (bench::notices_seen) state.SkipWithError("a notice was shown");
    state.SetItemsProcessed(state.iterations() * MAX_ENTRIES);
    close_kind_files();
}
BENCHMARK(BM_Export15000)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_Import15000Lines(benchmark::State& state) {
    std::string text;
    for (int k = 0; k < MAX_ENTRIES; ++k) {
        char line[96];
        // In the order a spreadsheet would hold them, not sorted.
        std::snprintf(line, sizeof line, "SMITH%05d  JOHN,0171 555 %04d,%d HIGH STREET\r\n", (k * 7919) % MAX_ENTRIES,
                      k % 10000, k % 300);
        text += line;
    }
    const bool syncs = state.range(0) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        bench::DataDrive drive(KIND_TELEPHONE);
        test::write_file_bytes(drive.drive.dir.file("IN.TXT"), test::Bytes(text.begin(), text.end()));
        bench::open_kind(KIND_TELEPHONE);
        fault_plan.skip_syncs = !syncs;
        int stored = 0;
        state.ResumeTiming();
        import_file(telephone(2, TO_KEM), "IN.TXT", &stored);
        state.PauseTiming();
        if (stored != MAX_ENTRIES) state.SkipWithError("not every line was stored");
        close_kind_files();
        reset_fault_plan();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * MAX_ENTRIES);
}
BENCHMARK(BM_Import15000Lines)->ArgName("syncs")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kem

BENCHMARK_MAIN();
