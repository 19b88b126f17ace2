// Printing all 15000 entries of a full telephone directory, run as a user
// runs it on the headless screen (F6 3 4 2, with the titles or without,
// Enter): to a file named by KEM_PRINTER, and through a command's pipe with
// the UTF-8 conversion.  Entering the mode alone is timed beside them, so
// the printing's share can be read off.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_support.h"
#include "storage/record_files.h"
#include "storage/storage_support.h"

namespace kem {
namespace {

void run_print(benchmark::State& state, const std::string& keys, const std::string& printer_value) {
    static const bench::DirectoryFiles files(MAX_ENTRIES);
    test::TempDir dir, out;
    files.write_to(dir.path);
    const std::string paper = out.file("paper");
    const std::string value = printer_value.empty() ? paper : printer_value;
    ::setenv("KEM_PRINTER", value.c_str(), 1);
    long bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::remove(paper.c_str());
        state.ResumeTiming();
        test::FlowResult r = test::run_keys(dir.path, keys);
        state.PauseTiming();
        if (!r.script_ended) {
            state.SkipWithError("the program ended before the keys were used up");
            break;
        }
        if (printer_value.empty() && keys.find("Enter") != std::string::npos) {
            bytes = static_cast<long>(test::read_file_bytes(paper).size());
            if (bytes == 0) {
                state.SkipWithError("nothing was printed");
                break;
            }
        }
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    ::unsetenv("KEM_PRINTER");
}

void BM_EnterModeWith15000(benchmark::State& state) { run_print(state, "F10 F1", ""); }
void BM_Print15000ToAFileWithTitles(benchmark::State& state) { run_print(state, "F10 F1 F6 3 4 2 1 Enter", ""); }
void BM_Print15000ToAFileWithoutTitles(benchmark::State& state) { run_print(state, "F10 F1 F6 3 4 2 2 Enter", ""); }
void BM_Print15000ToACommandInUtf8(benchmark::State& state) {
    run_print(state, "F10 F1 F6 3 4 2 1 Enter", "|cat > /dev/null");
}

BENCHMARK(BM_EnterModeWith15000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Print15000ToAFileWithTitles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Print15000ToAFileWithoutTitles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Print15000ToACommandInUtf8)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kem

BENCHMARK_MAIN();
