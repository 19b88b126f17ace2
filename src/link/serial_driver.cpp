#include "link/serial_driver.h"

#include <cstring>

#include "link/link_protocol.h"
#include "platform/clock.h"
#include "platform/serial_line.h"
#include "platform/system.h"

namespace kem {

SerialDriver serial;

namespace {

// A line that cannot carry anything (the device could not be opened, or
// it hung up) ends any wait on it as a failure, so the foreground shows
// its transmit or receive error instead of waiting for Esc.
void fail_dead_line() {
    if (serial_line_usable() || serial.link_status != LINK_BUSY) return;
    serial.link_status = LINK_FAILED;
    serial.line_state = LINE_IDLE;
    clear_counters();
    clock_off();
}

// One pass of the UART interrupt handler.  c is the received character
// when one is waiting (the UART reports it before the transmitter), else
// the pass serves the transmit interrupt.
void interrupt_pass(const LineChar* c) {
    uint8_t iir = 0;
    if (c) {
        iir = c->error ? 0x06 : 0x04;
    } else {
        iir = 0x02;
        serial.thre_pending = false;
    }
    if (iir & 0x04) serial_receive_char(c->code, c->error);
    // A line-status identification (0x06) carries the transmit bit too, and
    // the handler serves the transmitter on it as on 0x02.
    if ((iir & 0x02) && serial.line_state != LINE_HELD && serial.tx_count != 0) {
        --serial.tx_count;
        uint8_t b = serial.tx_buffer[static_cast<size_t>(serial.tx_next++)];
        serial.thr_busy = true;
        serial.thre_pending = false;
        serial_line_put(b);
        if (serial.tx_count == 0) end_of_block_action();
    }
}

void unhook_tick() {
    if (serial.tick_hooked && sys.tick_hook == serial_tick) sys.tick_hook = serial.saved_tick_hook;
    serial.tick_hooked = false;
    serial.saved_tick_hook = nullptr;
}

}  // namespace

void reset_serial_driver() {
    restore_serial_vectors();
    reset_serial_line();
    serial = SerialDriver{};
}

void restore_serial_vectors() {
    if (sys.pump_hook == serial_pump) sys.pump_hook = nullptr;
    // The clock hook belongs to serial_close; a run that never got there
    // (a fatal error, a signal) must not leave it behind either.
    unhook_tick();
    serial_line_close();
    serial.port_open = false;
    serial.irq_masked = true;
    serial.thre_pending = false;
    serial.thr_busy = false;
}

int serial_open(int port) {
    serial.block_ready = 0;
    serial.block_held = 0;
    serial.ack_pending = 0;
    serial.awaiting_xon = 0;
    serial.held_end = 0;
    serial.held_ack = false;
    serial.collect_start = 0;
    serial.collect_end = 0;
    serial.rx_collect[0] = 0xFF;
    serial.tx_count = 0;
    serial.tx_next = 0;
    serial.port = static_cast<int16_t>(port == 2 ? 2 : 1);
    // Opening discards what was waiting on the line, as reading the receive
    // buffer twice does, and programs speed, parity, data and stop bits.
    int result = serial_line_open(serial.port, serial.line_param);
    serial.thr_busy = false;
    write_ier(IER_ALL);
    serial.mcr = MCR_ON;
    serial.thre_pending = false;  // the identification register read once
    sys.pump_hook = serial_pump;
    clear_rx_line();
    clock_off();
    if (sys.tick_hook != serial_tick) {
        serial.saved_tick_hook = sys.tick_hook;
        sys.tick_hook = serial_tick;
        // A handler just put in place has no ticks behind it to catch up on.
        sys.last_tick = clock_ticks();
        serial.tick_hooked = true;
    }
    serial.irq_masked = false;
    serial.port_open = true;
    return result;
}

void serial_close() { unhook_tick(); }

void serial_start() {
    link_start();
    fail_dead_line();
}

void serial_receive_next() {
    serial.line_state = LINE_RECEIVING;
    serial.link_status = LINK_BUSY;
    serial.block_ready = 0;
    if (serial.block_held) {
        auto held = static_cast<size_t>(serial.held_end);
        std::memcpy(serial.rx_block.data(), serial.rx_collect.data(), held);
        serial.rx_block_size = serial.held_end;
        // The released block is in the hand-over area until the foreground
        // comes back for the next one, and it is an item of its own to
        // acknowledge.
        serial.block_ready = 1;
        if (serial.held_ack) serial.ack_pending = 1;
        // Records that came after the held block move to the front.
        auto rest = static_cast<size_t>(serial.collect_end - serial.held_end + 1);
        std::memmove(serial.rx_collect.data(), serial.rx_collect.data() + held, rest);
        serial.collect_start -= serial.held_end;
        serial.collect_end -= serial.held_end;
        serial.block_held = 0;
        serial.held_end = 0;
        serial.held_ack = false;
        send_control(CH_XON);
        serial.link_status = LINK_DONE;
    }
    fail_dead_line();
}

void serial_send_ack() {
    if (!serial.ack_pending) return;
    send_control(CH_ACCEPT);
    serial.ack_pending = 0;
}

void serial_pump() {
    if (!serial.port_open) return;
    serial_line_poll(!serial.irq_masked);
    if (serial.thr_busy && serial_line_output_empty()) {
        serial.thr_busy = false;
        if (serial.ier & 0x02) serial.thre_pending = true;
    }
    fail_dead_line();
    LineChar c;
    while (!serial.irq_masked && serial_line_take(c)) {
        ++sys.pump_input;
        interrupt_pass(&c);
    }
    if (!serial.irq_masked && serial.thre_pending) interrupt_pass(nullptr);
}

void serial_tick() {
    if (serial.tick_mode == TICK_OFF) return;
    if (--serial.tick_count != 0) return;
    tick_action();
}

void serial_receive_char(uint8_t code, bool line_error) {
    SerialDriver& s = serial;
    if (s.rx_line_count >= RX_LINE_MAX) {
        int last = (s.rx_line_write + RX_LINE_SIZE - 1) % RX_LINE_SIZE;
        s.rx_line[static_cast<size_t>(last)] = code;
    } else {
        s.rx_line[static_cast<size_t>(s.rx_line_write)] = code;
        s.rx_line_write = (s.rx_line_write + 1) % RX_LINE_SIZE;
        ++s.rx_line_count;
    }
    // Reading the receive buffer twice more, as the PC does after an error,
    // gives the same character again: nothing further is lost here.
    if (line_error)
        line_error_action();
    else
        link_character(code);
}

void hand_over_block(bool item) {
    SerialDriver& s = serial;
    if (s.block_ready) {
        if (s.block_held) {
            // The collection area keeps one block behind the one not yet
            // taken; a third is asked for again rather than overwrite it.
            line_error_action();
            drop_unfinished_records();
        } else {
            s.block_held = 0x80;
            s.held_end = s.collect_end + 1;
            s.held_ack = item;
            send_control(CH_XOFF);
            s.collect_start = s.held_end;
            s.collect_end = s.held_end;
            s.rx_collect[static_cast<size_t>(s.collect_end)] = 0xFF;
        }
    } else {
        auto n = static_cast<size_t>(s.collect_end - s.collect_start + 1);
        std::memcpy(s.rx_block.data(), s.rx_collect.data() + s.collect_start, n);
        s.rx_block_size = static_cast<int>(n);
        s.block_ready = 1;
        if (item) s.ack_pending = 1;
        s.collect_start = 0;
        s.collect_end = 0;
        s.rx_collect[0] = 0xFF;
    }
    if (!(s.link_status & 0x80)) s.link_status = LINK_DONE;
}

void send_control(uint8_t ch) {
    serial_line_send_now(ch);
    // The BIOS send rewrites the modem control register (dropping OUT2);
    // both registers are written again, and the identification read
    // afterwards takes away the transmit interrupt the send caused.
    write_ier(IER_ALL);
    serial.mcr = MCR_ON;
    serial.thre_pending = false;
}

void load_and_kick() {
    SerialDriver& s = serial;
    s.link_status = LINK_BUSY;
    s.tx_buffer[0] = s.tx_source[0];
    int n = 1;
    while (n < TX_SIZE && s.tx_source[static_cast<size_t>(n)] != 0xFF) {
        s.tx_buffer[static_cast<size_t>(n)] = s.tx_source[static_cast<size_t>(n)];
        ++n;
    }
    s.tx_count = n;
    s.tx_next = 0;
    if (s.line_state != LINE_HELD) kick_transmitter();
}

void kick_transmitter() {
    if (serial.thr_busy || !serial_line_dsr()) return;
    write_ier(IER_ALL);
    serial.mcr = MCR_ON;
}

void write_ier(uint8_t value) {
    serial.ier = value;
    if (!(value & 0x02))
        serial.thre_pending = false;
    else if (!serial.thr_busy)
        serial.thre_pending = true;
}

void mask_irq() { serial.irq_masked = true; }

void clear_rx_line() {
    serial.rx_line_count = 0;
    serial.rx_line_write = 0;
    // The record in progress lived in rx_line: it is gone with it.
    serial.parser = RecordParser{};
}

void clock_off() {
    serial.tick_mode = TICK_OFF;
    serial.tick_count = 0;
}

void clear_counters() {
    serial.retry_budget = 0;
    serial.wakeup_tries = 0;
    serial.timeout_tries = 0;
}

void arm_clock(uint16_t mode, uint16_t ticks) {
    serial.tick_mode = mode;
    serial.tick_count = ticks;
}

void pause() { serial_pause_ms(PAUSE_MS); }

void pause4() {
    for (int i = 0; i < 4; ++i) pause();
}

void serial_idle() {
    const SerialDriver& s = serial;
    if (!s.irq_masked && s.tx_count > 0 && s.line_state != LINE_HELD && (s.ier & 0x02)) {
        if (s.thre_pending || (s.thr_busy && serial_line_output_empty())) {
            serial_line_wait(LineWait::NONE);
            return;
        }
        if (s.thr_busy) {
            serial_line_wait(LineWait::BYTE);
            return;
        }
    }
    // What the device holds already is taken before the wait: the wait
    // sleeps until something new arrives, and a block that the bytes at
    // hand complete must not wait for the next tick.
    const uint16_t before = s.link_status;
    pump();
    if (s.link_status != before) return;
    serial_line_wait(LineWait::PEER);
}

}  // namespace kem
