// Feeds random characters to the serial driver's receive side on the
// scripted line: the character handler in every link mode and line state,
// the record parser, the hand-over and holding of blocks, the time-out
// clock, the transmitter, and the walk of whatever block is handed over.
//
// The first byte is the line parameter byte, the second picks how the run
// starts (receiving, or one of the link modes with a block from the
// input).  After that every byte is a received character, except 0xFE,
// whose next byte is an event: clock ticks, the foreground taking a block
// (walk and acknowledgement), a new start, a transmitter turn, a character
// with a line error, DSR dropping or coming back, the line vanishing.
// Besides the sanitizers it checks the buffers' bounds and that every
// record collected or handed over is whole and has a good checksum.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "link/link.h"
#include "link/serial_driver.h"
#include "platform/clock.h"
#include "platform/serial_line.h"
#include "platform/system.h"
#include "support/flow.h"

using namespace kem;

namespace {

// A broken invariant names its line before the run is ended.
#define check(ok) check_at((ok), __LINE__)
void check_at(bool ok, int line) {
    if (ok) return;
    std::fprintf(stderr, "invariant broken at line %d\n", line);
    std::abort();
}

// The checksum rule, written apart from the parser: a record's bytes, as
// the receiving side converts its digits, add up to 0.
uint8_t nibble(uint8_t c) { return static_cast<uint8_t>((c >= 'A' ? c + 9u : c) & 0xF); }

// Every record between from and to is ":" + its counted length and sums to 0.
void check_records(const uint8_t* b, int from, int to) {
    int p = from;
    while (p < to) {
        check(b[p] == ':');
        check(p + 3 <= to);
        int n = 11 + 2 * ((nibble(b[p + 1]) << 4) | nibble(b[p + 2]));
        check(p + n <= to);
        unsigned sum = 0;
        for (int i = p + 1; i + 1 < p + n; i += 2) sum += static_cast<unsigned>((nibble(b[i]) << 4) | nibble(b[i + 1]));
        check((sum & 0xFF) == 0);
        for (int i = p + 1; i < p + n; ++i) check(b[i] != ':' && b[i] != 0xFF && b[i] != 0x00);
        p += n;
    }
}

void check_state() {
    const SerialDriver& s = serial;
    check(s.rx_line_count >= 0 && s.rx_line_count <= RX_LINE_MAX);
    check(s.rx_line_write >= 0 && s.rx_line_write < RX_LINE_SIZE);
    check(s.collect_start >= 0 && s.collect_start <= s.collect_end && s.collect_end < RX_COLLECT_SIZE);
    check(s.rx_collect[static_cast<size_t>(s.collect_end)] == 0xFF);
    check(s.tx_count >= 0 && s.tx_next >= 0 && s.tx_next + s.tx_count <= TX_SIZE);
    check(s.rx_block_size >= 0 && s.rx_block_size <= RX_COLLECT_SIZE);
    if (s.block_held) {
        check(s.held_end > 0 && s.held_end <= s.collect_start);
        check(s.rx_collect[static_cast<size_t>(s.held_end - 1)] == 0xFF);
        check_records(s.rx_collect.data(), 0, s.held_end - 1);
    }
    check_records(s.rx_collect.data(), s.collect_start, s.collect_end);
    if (s.rx_block_size > 0) {
        check(s.rx_block[static_cast<size_t>(s.rx_block_size - 1)] == 0xFF);
        check_records(s.rx_block.data(), 0, s.rx_block_size - 1);
    }
}

void receive(uint8_t c, bool error) {
    serial_line.scripted.incoming.push_back(LineChar{c, error});
    pump();
}

void next_tick() {
    int64_t next = clock_ticks() + 1;
    while (clock_ticks() < next) advance_fake_clock(1);
    pump();
}

void start(uint8_t how, const uint8_t* data, size_t size) {
    static const uint16_t modes[] = {LINK_WAKEUP, LINK_SEND_BLOCK, LINK_SEND_HEADER, LINK_SEND_STOP, LINK_SEND_ABORT, 0};
    if (how % 7 == 0) {
        serial.link_status = LINK_DONE;
        serial.link_mode = static_cast<uint16_t>(how & 0x10 ? LINK_WAKEUP : LINK_SEND_BLOCK);
        serial_receive_next();
        return;
    }
    // The block to send: what follows in the input, as far as it goes.
    serial.tx_source.fill(0xFF);
    size_t n = size < TX_SIZE ? size : TX_SIZE;
    if (n) std::memcpy(serial.tx_source.data(), data, n);
    serial.link_status = LINK_DONE;
    serial.link_mode = modes[(how % 7) - 1];
    serial_start();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    test::reset_for_test();
    serial_line.backend = SerialBackend::SCRIPTED;
    serial.line_param = data[0];
    serial_open(1);
    start(data[1], data + 2, size - 2);
    bool error_next = false;
    for (size_t i = 2; i < size; ++i) {
        uint8_t c = data[i];
        if (c != 0xFE || i + 1 == size) {
            receive(c, error_next);
            error_next = false;
            check_state();
            continue;
        }
        uint8_t op = data[++i];
        switch (op % 9) {
        case 0: next_tick(); break;
        case 1:
            for (int t = 0; t < (op >> 3) * 40; ++t) next_tick();
            break;
        case 2:
            if (serial.block_ready) walk_received_block();
            serial_send_ack();
            serial.link_status = LINK_DONE;
            serial_receive_next();
            break;
        case 3: start(static_cast<uint8_t>(op >> 4), data + i + 1, size - i - 1); break;
        case 4: pump(); break;
        case 5: error_next = true; break;
        case 6: serial_line.scripted.dsr = !serial_line.scripted.dsr; break;
        case 7: serial_line.scripted.lost = true; break;
        default: receive(0xFE, false); break;
        }
        check_state();
    }
    if (serial.block_ready) walk_received_block();
    reset_serial_driver();
    return 0;
}
