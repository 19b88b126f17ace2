#include "link/link_protocol.h"

#include "link/link_records.h"
#include "link/serial_driver.h"
#include "platform/serial_line.h"

namespace kem {

namespace {

void send_wakeup() {
    send_control(CH_CR);
    pause();
    send_control(CH_LF);
}

// Which characters mean something outside the receiving state.
bool is_control(uint16_t mode, uint8_t c) {
    switch (mode) {
    case LINK_WAKEUP: return c == CH_XON || c == CH_XOFF;
    case LINK_SEND_BLOCK:
        return c == CH_XOFF || c == CH_XON || c == CH_STOP || c == CH_ABORT || c == CH_ACCEPT || c == CH_REPEAT;
    default: return c == CH_STOP || c == CH_ABORT || c == CH_ACCEPT || c == CH_REFUSE || c == CH_REPEAT;
    }
}

// The transmit pointer goes back to the ":" of the record in progress, so
// that record is sent again whole.  A block that has gone out completely
// has no record in progress: sending its last record again would give the
// far end a second end of item.
void rewind_record() {
    SerialDriver& s = serial;
    if (s.tx_count == 0 || s.tx_next == 0) return;
    if (s.tx_buffer[static_cast<size_t>(s.tx_next)] == ':') return;
    int q = s.tx_next - 1;
    while (q > 0 && s.tx_buffer[static_cast<size_t>(q)] != ':') --q;
    s.tx_count += s.tx_next - q;
    s.tx_next = q;
}

void on_xon() {
    SerialDriver& s = serial;
    if (!s.awaiting_xon) return;
    s.awaiting_xon = 0;
    if (s.line_state == LINE_HELD) {
        s.line_state = LINE_SENDING;
        write_ier(IER_ALL);
        return;
    }
    clear_rx_line();
    clock_off();
    if (s.link_mode == LINK_SEND_BLOCK || s.link_mode == LINK_SEND_HEADER) {
        rewind_record();
        kick_transmitter();
    } else if (s.link_mode == LINK_WAKEUP) {
        s.line_state = LINE_IDLE;
        s.link_status = LINK_DONE;
        s.wakeup_tries = 0;
    }
}

void on_xoff() {
    SerialDriver& s = serial;
    if (s.line_state == LINE_HELD) return;
    if (s.link_mode == LINK_WAKEUP) {
        // No more wake-ups; awaiting_xon still stands, so the far end's XON
        // completes the connection later.
        clock_off();
        return;
    }
    if (s.tx_count != 0) s.link_status = LINK_BUSY;
    s.awaiting_xon = 1;
    s.line_state = LINE_HELD;
    write_ier(IER_RECEIVE);
    s.mcr = MCR_ON;
}

void on_accept() {
    SerialDriver& s = serial;
    if (s.tx_count != 0) return;
    s.link_status = LINK_DONE;
    if (!s.awaiting_xon) s.line_state = LINE_IDLE;
    clear_counters();
    clock_off();
}

void on_refuse() {
    SerialDriver& s = serial;
    s.link_status = LINK_REFUSED;
    s.line_state = LINE_IDLE;
    s.timeout_tries = 0;
    if (--s.retry_budget == 0) s.link_status = LINK_FAILED;
    clock_off();
}

void on_repeat() {
    SerialDriver& s = serial;
    s.link_status = LINK_FAILED;
    --s.retry_budget;
    s.timeout_tries = 0;
    if (s.retry_budget != 0) {
        pause4();
        s.link_status = LINK_REPEAT;
    }
    s.line_state = LINE_IDLE;
    clock_off();
}

void stopped_by_peer(uint8_t c, bool sending) {
    SerialDriver& s = serial;
    s.link_status = c == CH_STOP ? LINK_STOPPED : LINK_ABORTED;
    s.line_state = LINE_IDLE;
    if (sending) clear_counters();
    mask_irq();
}

// ":" starts a record.  A record still short of its length when the next
// begins was cut on the line; it is asked for again rather than lost
// without a word.
void start_record() {
    SerialDriver& s = serial;
    if (s.parser.phase != 0) line_error_action();
    s.rx_line[0] = ':';
    s.rx_line_count = 1;
    s.rx_line_write = 1;
    s.parser = RecordParser{};
    s.parser.phase = 1;
}

// The record's text, from its ":" in rx_line (CR and LF, which the
// receiver took as control characters, left out), goes behind the last
// good record; false when it does not fit or is not what the parser
// counted and summed.
bool append_record(int length) {
    SerialDriver& s = serial;
    const int n = record_chars(length);
    if (n > RX_COLLECT_SIZE - s.collect_end - 2) return false;
    uint8_t* out = s.rx_collect.data() + s.collect_end;
    int copied = 0;
    bool whole = true;
    for (int i = 0; i < s.rx_line_count && i < RX_LINE_SIZE && whole; ++i) {
        uint8_t c = s.rx_line[static_cast<size_t>(i)];
        if (c == CH_CR || c == CH_LF) continue;
        if (copied == n)
            whole = false;
        else
            out[copied++] = c;
    }
    whole = whole && copied == n && record_checksum(out, n - 3) == hex_byte(out + n - 2);
    // A record that is not taken leaves the collection as it was, closing
    // 0xFF included.
    if (whole) s.collect_end += n;
    s.rx_collect[static_cast<size_t>(s.collect_end)] = 0xFF;
    return whole;
}

void header_record() {
    SerialDriver& s = serial;
    unsigned word = hex_word(s.rx_collect.data() + s.collect_end - 6);
    if (kind_of_word(word) != 0) {
        s.ack_pending = 1;
        send_control(CH_ACCEPT);
    } else {
        send_control(CH_REFUSE);
        s.cr_seen = 0;
        s.link_status = LINK_REFUSED;
    }
}

void complete_record(uint8_t checksum) {
    SerialDriver& s = serial;
    const RecordParser p = s.parser;
    s.parser = RecordParser{};
    bool good = !p.bad_char && checksum == static_cast<uint8_t>(0x100 - p.sum) && append_record(p.length);
    if (!good) line_error_action();
    clear_rx_line();
    switch (p.type) {
    case REC_END_ITEM:
        // The line stays in receive: what the far end sends before the
        // foreground comes back for it is collected (and held with XOFF)
        // instead of passing unseen.
        hand_over_block(true);
        write_ier(IER_ALL);
        break;
    case REC_HEADER:
        if (good) header_record();
        break;
    case REC_END:
        mask_irq();
        hand_over_block(false);
        s.line_state = LINE_IDLE;
        write_ier(IER_ALL);
        break;
    default:
        break;
    }
}

void record_char(uint8_t c) {
    RecordParser& p = serial.parser;
    if (p.phase == 0) return;  // noise outside a record
    // Bytes that frame the collected records cannot stand inside one.
    if (c == 0x00 || c == 0xFF) p.bad_char = true;
    uint8_t v = hex_nibble(c);
    if (p.phase == 1) {
        p.length = static_cast<uint8_t>(v << 4);
        p.phase = 2;
        return;
    }
    if (p.phase == 2) {
        p.length = static_cast<uint8_t>(p.length | v);
        p.to_come = 2 * p.length + 8;
        p.index = 0;
        p.sum = p.length;
        p.phase = 3;
        return;
    }
    if (p.index == 4) p.type = static_cast<uint8_t>(v << 4);
    if (p.index == 5) p.type = static_cast<uint8_t>(p.type | v);
    ++p.index;
    --p.to_come;
    auto byte = static_cast<uint8_t>((p.last_nibble << 4) | v);
    p.last_nibble = v;
    if (p.to_come >= 2 && p.to_come % 2 == 0) p.sum = static_cast<uint8_t>(p.sum + byte);
    if (p.to_come == 0) complete_record(byte);
}

void receiving_character(uint8_t c) {
    SerialDriver& s = serial;
    switch (c) {
    case CH_CR:
        s.cr_seen = 0x80;
        return;
    case CH_LF:
        if (s.cr_seen) {
            // The far end's wake-up: answered, and whatever it had begun
            // before it started over is forgotten.
            send_control(CH_XON);
            clear_rx_line();
            drop_unfinished_records();
            s.link_status = LINK_DONE;
            ++s.wakeups_answered;
        }
        s.cr_seen = 0;
        return;
    case ':':
        start_record();
        return;
    case CH_STOP:
    case CH_ABORT:
        stopped_by_peer(c, false);
        return;
    default:
        record_char(c);
        return;
    }
}

}  // namespace

void link_start() {
    SerialDriver& s = serial;
    if (s.line_state != LINE_HELD) s.line_state = LINE_SENDING;
    // A wake-up starts the exchange over and a stop or abort ends it: the
    // rest of a block the far end asked to have again (or refused) must not
    // follow them onto the line, where it would read as a new item.
    if (s.link_mode == LINK_WAKEUP || s.link_mode == LINK_SEND_STOP || s.link_mode == LINK_SEND_ABORT) s.tx_count = 0;
    switch (s.link_mode) {
    case LINK_WAKEUP:
        s.link_status = LINK_FAILED;
        if (!serial_line_dsr()) {
            s.line_state = LINE_IDLE;
            return;
        }
        s.link_status = LINK_BUSY;
        send_wakeup();
        s.awaiting_xon = 1;
        s.wakeup_tries = WAKEUP_TRIES;
        arm_clock(TICK_WAKEUP, WAKEUP_TICKS);
        return;
    case LINK_SEND_BLOCK:
        if (s.retry_budget == 0) {
            s.retry_budget = RETRY_BUDGET;
            if (s.timeout_tries == 0) s.timeout_tries = TIMEOUT_TRIES;
        }
        load_and_kick();
        return;
    case LINK_SEND_STOP:
    case LINK_SEND_ABORT:
        send_control(s.link_mode == LINK_SEND_STOP ? CH_STOP : CH_ABORT);
        s.line_state = LINE_IDLE;
        mask_irq();
        s.link_status = LINK_DONE;
        clear_rx_line();
        clock_off();
        return;
    case LINK_SEND_HEADER:
        if (s.retry_budget == 0) s.retry_budget = RETRY_BUDGET;
        load_and_kick();
        return;
    default:
        return;
    }
}

void link_character(uint8_t c) {
    SerialDriver& s = serial;
    if (s.line_state == LINE_RECEIVING) {
        receiving_character(c);
        return;
    }
    if (!is_control(s.link_mode, c)) return;
    switch (c) {
    case CH_XON: on_xon(); break;
    case CH_XOFF: on_xoff(); break;
    case CH_ACCEPT: on_accept(); break;
    case CH_REFUSE: on_refuse(); break;
    case CH_REPEAT: on_repeat(); break;
    case CH_STOP:
    case CH_ABORT: stopped_by_peer(c, true); break;
    default: break;
    }
}

void line_error_action() {
    SerialDriver& s = serial;
    send_control(CH_REPEAT);
    pause4();
    send_control(CH_XON);
    s.cr_seen = 0;
    s.link_status = LINK_REPEAT;
    // The record in progress cannot be trusted any more.
    s.parser = RecordParser{};
}

void end_of_block_action() {
    SerialDriver& s = serial;
    uint8_t a = s.tx_buffer[7], b = s.tx_buffer[8];
    if (a == 'F' && b == 'F') {
        s.link_status = LINK_DONE;
        s.line_state = LINE_IDLE;
        clear_counters();
    } else if (a == '0' && b == '2') {
        arm_clock(TICK_HEADER, HEADER_TICKS);
    } else {
        arm_clock(TICK_ACK, ACK_TICKS);
    }
}

void tick_action() {
    SerialDriver& s = serial;
    switch (s.tick_mode) {
    case TICK_HEADER:
        // The header counts as accepted when nothing said otherwise in time.
        s.link_status = LINK_DONE;
        s.line_state = LINE_IDLE;
        s.retry_budget = 0;
        s.wakeup_tries = 0;
        break;
    case TICK_WAKEUP:
        if (--s.wakeup_tries != 0) {
            arm_clock(TICK_WAKEUP, WAKEUP_TICKS);
            send_wakeup();
            s.awaiting_xon = 1;
            return;
        }
        s.awaiting_xon = 0;
        s.link_status = LINK_FAILED;
        s.line_state = LINE_IDLE;
        break;
    case TICK_ACK:
        s.link_status = LINK_FAILED;
        s.line_state = LINE_IDLE;
        --s.timeout_tries;
        --s.retry_budget;
        if (s.timeout_tries != 0 && s.retry_budget != 0) s.link_status = LINK_TIMEOUT_RETRY;
        break;
    default:
        break;
    }
    clock_off();
    if (s.link_status == LINK_FAILED) clear_counters();
}

void drop_unfinished_records() {
    SerialDriver& s = serial;
    s.collect_end = s.collect_start;
    s.rx_collect[static_cast<size_t>(s.collect_end)] = 0xFF;
}

}  // namespace kem
