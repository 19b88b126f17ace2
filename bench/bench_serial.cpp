// The serial link: the record parser over 1 MB of received item blocks,
// the program's own turnaround on a pty (from the peer's "#" arriving to
// the first byte of the next item leaving, over 1000 items), and the CPU
// the program uses while it waits for a peer that says nothing.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "link/link.h"
#include "link/link_records.h"
#include "link/serial_driver.h"
#include "platform/clock.h"
#include "platform/serial_line.h"
#include "platform/system.h"
#include "screen/program_state.h"
#include "support/diary_peer.h"
#include "support/flow.h"

namespace kem {
namespace {

using Clock = std::chrono::steady_clock;

// A stream of item blocks as a diary sends them: a header, then items of
// six full text records and an end record, about 1 MB in all.
std::string received_stream() {
    std::string s = test::peer_header(0x9000);
    std::string text(6 * 64, 'A');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('A' + i % 26);
    // The item is built once and appended whole, so the stream ends on an item boundary, past 1 MB
    // by less than one item.
    std::string item;
    for (const std::string& r : test::peer_text_records(text)) item += r;
    item += test::peer_end_of_item(false);
    while (s.size() < (1u << 20)) s += item;
    return s;
}

void BM_ParseReceivedRecords(benchmark::State& state) {
    const std::string stream = received_stream();
    test::reset_for_test();
    // The backend is chosen after the reset and before the port is opened, so the run works on the
    // scripted line and needs no device.
    serial_line.backend = SerialBackend::SCRIPTED;
    serial_open(1);
    int64_t blocks = 0;
    for (auto _ : state) {
        serial.link_status = LINK_DONE;
        serial_receive_next();
        for (char c : stream) {
            serial_receive_char(static_cast<uint8_t>(c), false);
            if (serial.block_ready) {
                // The foreground takes each item as it comes.
                ++blocks;
                serial_send_ack();
                serial_receive_next();
                // Emptied after each item, so output does not pile up over the stream.
                serial_line.scripted.sent.clear();
            }
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
    // kAvgIterations divides the total by the number of passes, so the counter shows the blocks of
    // one pass over the stream.
    state.counters["items"] = benchmark::Counter(static_cast<double>(blocks), benchmark::Counter::kAvgIterations);
    reset_serial_driver();
}
BENCHMARK(BM_ParseReceivedRecords)->Unit(benchmark::kMillisecond);

// ---- turnaround on a pty ----------------------------------------------------

Clock::time_point ack_at{};
bool ack_seen = false;
std::vector<double> turnarounds_us;

// Hooked into the line by BM_TurnaroundOnPty. An incoming "#" starts the clock, and a later one
// before any output restarts it. The first outgoing byte takes the sample and disarms the flag, so
// the other bytes of the same item add none.
void trace(bool outgoing, uint8_t byte) {
    if (!outgoing) {
        if (byte == '#') {
            ack_at = Clock::now();
            ack_seen = true;
        }
        return;
    }
    if (ack_seen) {
        turnarounds_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - ack_at).count());
        ack_seen = false;
    }
}

std::string item_text;
// Passed to link_send_item as a plain function, which is why the text comes from a global. The
// length put_record returns is the offset of the end record, and 0xFF goes right behind both.
void build_item() {
    uint8_t* out = serial.tx_source.data();
    int at = put_record(out, 0x8000, REC_DATA, reinterpret_cast<const uint8_t*>(item_text.data()),
                        static_cast<int>(item_text.size()));
    at += build_end_record(out + at, false);
    out[at] = 0xFF;
}

// Sorts its own copy and truncates the rank: of 1000 samples, 0.5 gives index 499 and 0.99 gives
// index 989. The empty case must leave first, as size() - 1 would wrap around.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

void BM_TurnaroundOnPty(benchmark::State& state) {
    test::DiaryPeer peer;
    if (!test::peer_open_pty(peer)) {
        state.SkipWithError("no pty");
        return;
    }
    test::peer_start(peer);
    ::setenv("KEM_COM1", peer.slave_path.c_str(), 1);
    item_text = "SMITH JOHN\n0171 555 0123\n12 HIGH STREET";
    for (auto _ : state) {
        // This resets the program state, so the kind and the trace are set after it in every
        // round.
        bench::use_real_time();
        prog.current_kind = KIND_TELEPHONE;
        // Cleared each round, so the counters below describe the last round only.
        turnarounds_us.clear();
        // A "#" still unanswered at the end of the previous round would otherwise yield a sample
        // spanning both.
        ack_seen = false;
        serial_line.trace = trace;
        // The first step that fails skips the rest, but the vectors and the trace are still put
        // back below.
        bool ok = open_comm_port() == 0 && link_connect(1) == 0 && link_send_header() == 0;
        for (int i = 0; ok && i < 1000; ++i) ok = link_send_item(build_item) == 0;
        ok = ok && link_send_end() == 0;
        restore_serial_vectors();
        serial_line.trace = nullptr;
        if (!ok) state.SkipWithError("the run failed");
    }
    // The header's "#" and the items' but the last's: 1000 turnarounds.
    state.counters["median_us"] = percentile(turnarounds_us, 0.5);
    state.counters["p99_us"] = percentile(turnarounds_us, 0.99);
    state.counters["samples"] = static_cast<double>(turnarounds_us.size());
    test::peer_stop(peer);
    reset_serial_driver();
    ::unsetenv("KEM_COM1");
}
BENCHMARK(BM_TurnaroundOnPty)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- waiting costs nothing ----------------------------------------------------

Clock::time_point wait_until{};
// Runs on each turn of the wait. The check for waiting keys keeps it from queueing a second Esc
// before the first is read.
void end_wait_in_time() {
    if (Clock::now() >= wait_until && bios_keys_waiting() == 0) test::queue_keys("Esc");
}

// User plus system time of the calling thread alone, so work done on other threads is left out: 1
// s and 250000 us give 1250 ms.
double thread_cpu_ms() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

void BM_WaitingForASilentPeer(benchmark::State& state) {
    test::DiaryPeer peer;
    if (!test::peer_open_pty(peer)) {
        state.SkipWithError("no pty");
        return;
    }
    // Set before the peer starts, so it is silent from its first moment.
    peer.script.silent = true;
    test::peer_start(peer);
    ::setenv("KEM_COM1", peer.slave_path.c_str(), 1);
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        bench::use_real_time();
        open_comm_port();
        link_hooks.wait_turn = end_wait_in_time;
        auto t0 = Clock::now();
        // Must be set before the wait begins: a deadline left from the previous round has already
        // passed and would end the wait at once.
        wait_until = t0 + std::chrono::seconds(2);
        double c0 = thread_cpu_ms();
        link_await_peer();  // ended by Esc after two seconds
        cpu += thread_cpu_ms() - c0;
        wall += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        restore_serial_vectors();
        link_hooks.wait_turn = nullptr;
    }
    // A ratio of sums over the rounds: 20 ms of CPU in 4000 ms of waiting gives 0.5.
    state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0;
    test::peer_stop(peer);
    reset_serial_driver();
    ::unsetenv("KEM_COM1");
}
BENCHMARK(BM_WaitingForASilentPeer)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace kem

BENCHMARK_MAIN();
