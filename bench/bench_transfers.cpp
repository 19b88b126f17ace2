// The transfer runs over a pty against the diary peer: ALL DATA ITEMS of
// 15000 telephone entries, 15000 business cards and 2500 schedule items,
// and receiving the same items into an empty data directory.  A pty moves
// the bytes at once, so the wall time per item is what the program (and the
// peer) add beyond the line time; the program thread's own CPU time per
// item is counted apart.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "comm/receive_run.h"
#include "comm/transmit_runs.h"
#include "link/link.h"
#include "link/serial_driver.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "screen/program_state.h"
#include "storage/record_files.h"
#include "support/diary_peer.h"
#include "support/flow.h"
#include "support/kemtool_terminal.h"
#include "support/schedule_files.h"

namespace kem {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int ENTRIES = 15000;
constexpr int ITEMS = 2500;

double thread_cpu_ms() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

std::string numbered(const char* prefix, int i) {
    char b[32];
    std::snprintf(b, sizeof b, "%s%05d", prefix, i);
    return b;
}

// The data set in the working directory: entries in list order, one slot
// each in that order; cards ten to an employer.
void write_large_set() {
    std::vector<std::vector<std::string>> tel, cards;
    std::vector<unsigned> tel_words, card_words;
    for (int i = 0; i < ENTRIES; ++i) {
        tel.push_back({numbered("NAME ", i), "0171 555 0123", "12 HIGH STREET"});
        tel_words.push_back(static_cast<unsigned>(i + 1) | (i % 7 == 0 ? mark_bit : 0));
        cards.push_back({numbered("EMPLOYER ", i / 10), numbered("NAME ", i), "ENGINEER", "0171 555 0123"});
        card_words.push_back(static_cast<unsigned>(i + 1) | (i % 10 == 0 ? group_head_bit : 0));
    }
    test::write_file_bytes("KEMTOOL.TEL", test::disk_data_file(tel));
    test::write_file_bytes("KEMTOOL.TMK", test::disk_index_file(tel_words));
    test::write_file_bytes("KEMTOOL.BSI", test::disk_data_file(cards));
    test::write_file_bytes("KEMTOOL.BMK", test::disk_index_file(card_words));
    std::vector<test::TestItem> items;
    Date d{1994, 1, 1};
    for (int i = 0; i < ITEMS; ++i) {
        // Four items a day, at 8, 10, 12 and 14 o'clock.
        test::TestItem it = test::timed(d, 8 + 2 * (i % 4), 0, 9 + 2 * (i % 4), 30, numbered("ITEM ", i));
        it.alarm_hour = 7 + 2 * (i % 4);
        it.alarm_minute = 45;
        items.push_back(it);
        if (i % 4 == 3) d = next_day(d);
    }
    test::write_schedule(".", items);
}

// The diary on a pty of its own, KEM_COM1 pointing at it, for one run.
struct DiaryLine {
    test::DiaryPeer peer;
    bool open = false;
    DiaryLine() {
        open = test::peer_open_pty(peer);
        if (!open) return;
        test::peer_start(peer);
        ::setenv("KEM_COM1", peer.slave_path.c_str(), 1);
        bench::use_real_time();
    }
    ~DiaryLine() {
        reset_serial_driver();
        if (open) test::peer_stop(peer);
        ::unsetenv("KEM_COM1");
    }
    DiaryLine(const DiaryLine&) = delete;
    DiaryLine& operator=(const DiaryLine&) = delete;
};

std::vector<test::PeerItem> sent_items;

void report(benchmark::State& state, int items, double wall_ms, double cpu_ms, size_t chars) {
    state.counters["items"] = items;
    state.counters["wall_us_per_item"] = items ? 1000.0 * wall_ms / items : 0;
    state.counters["program_cpu_us_per_item"] = items ? 1000.0 * cpu_ms / items : 0;
    state.counters["chars_per_item"] = items ? static_cast<double>(chars) / items : 0;
    // What the same characters take on a line at 9600 bit/s as the
    // program starts (10 bits a character: start, 7 data, 2 stop).
    state.counters["line_ms_at_9600"] = static_cast<double>(chars) * 10.0 / 9.6;
}

void BM_TransmitAllKinds(benchmark::State& state) {
    bench::WorkingDir dir;
    write_large_set();
    for (auto _ : state) {
        DiaryLine line;
        if (!line.open) {
            state.SkipWithError("no pty");
            return;
        }
        test::DiaryPeer& peer = line.peer;
        prog.current_kind = KIND_TELEPHONE;
        const auto t0 = Clock::now();
        const double c0 = thread_cpu_ms();
        const int r = transmit_all_run();
        const double cpu = thread_cpu_ms() - c0;
        const double wall = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        test::peer_wait(peer, [](const test::PeerLog& l) { return l.end_of_transmission; }, 5000);
        test::PeerLog log = test::peer_log(peer);
        sent_items = log.items;
        report(state, static_cast<int>(log.items.size()), wall, cpu, log.received.size());
        if (r != 0 || log.items.size() != static_cast<size_t>(2 * ENTRIES + ITEMS)) state.SkipWithError("the run failed");
    }
}
BENCHMARK(BM_TransmitAllKinds)->Unit(benchmark::kMillisecond)->Iterations(1);

test::DiaryPeer* receiving_peer = nullptr;
bool send_begun = false;

void send_when_receiving() {
    if (!send_begun && serial.line_state == LINE_RECEIVING) {
        send_begun = true;
        test::peer_send(*receiving_peer, sent_items);
    }
}

void BM_ReceiveAllKinds(benchmark::State& state) {
    if (sent_items.empty()) {
        state.SkipWithError("run BM_TransmitAllKinds first");
        return;
    }
    for (auto _ : state) {
        bench::WorkingDir dir;
        DiaryLine line;
        if (!line.open) {
            state.SkipWithError("no pty");
            return;
        }
        test::DiaryPeer& peer = line.peer;
        receiving_peer = &peer;
        send_begun = false;
        link_hooks.wait_turn = send_when_receiving;
        prog.current_kind = KIND_TELEPHONE;
        const auto t0 = Clock::now();
        const double c0 = thread_cpu_ms();
        const int r = receive_run();
        const double cpu = thread_cpu_ms() - c0;
        const double wall = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        test::peer_wait(peer, [](const test::PeerLog& l) { return l.sessions_done >= 1; }, 5000);
        test::PeerLog log = test::peer_log(peer);
        size_t chars = 0;
        for (const test::PeerItem& it : sent_items)
            for (const std::string& rec : it.records) chars += rec.size() + 12;
        report(state, log.items_sent, wall, cpu, chars);
        if (r != 0 || log.items_sent != static_cast<int>(sent_items.size())) state.SkipWithError("the run failed");
        receiving_peer = nullptr;
    }
}
BENCHMARK(BM_ReceiveAllKinds)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace kem

BENCHMARK_MAIN();
