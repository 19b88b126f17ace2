#include "link/link.h"

#include "link/hardware_params.h"
#include "link/link_records.h"
#include "link/serial_driver.h"
#include "screen/keys.h"
#include "screen/program_state.h"
#include "screen/run_escape.h"
#include "screen/screen.h"

namespace kem {

const char link_message_texts[3][17] = {
    "TRANSMIT ERROR !",
    "RECEIVE ERROR ! ",
    "   S T O P !    ",
};

LinkState link_state;
LinkHooks link_hooks;

namespace {

constexpr int MAX_ATTEMPTS = 8;

void start_mode(uint16_t mode) {
    serial.link_status = LINK_DONE;
    serial.link_mode = mode;
    serial_start();
}

// After a failure of its own the program sends the double quote, so that
// the far end stops too.
void send_abort() { start_mode(LINK_SEND_ABORT); }

// Waits while the driver reports busy, with Esc armed.  True when Esc
// ended the wait.
bool escaped_while_busy() {
    while (serial.link_status == LINK_BUSY) {
        if (poll_escape()) return true;
        if (link_hooks.wait_turn) link_hooks.wait_turn();
        // The key poll pumps the line too: what it brought may have ended
        // the wait already, and must not sleep until the next tick.
        if (serial.link_status != LINK_BUSY) break;
        serial_idle();
    }
    return false;
}

// Esc during a send or a receive: the message, and "!" to the far end.
void stop_for_escape() {
    show_link_message(MSG_STOP);
    link_send_stop();
}

void draw_link_panel() {
    fill_area(42, 5, 74, 19, 7);
    draw_frame(47, 8, 68, 12, 7);
}

}  // namespace

void link_send_stop() { start_mode(LINK_SEND_STOP); }

void reset_link_state() {
    link_state = LinkState{};
    link_hooks = LinkHooks{};
}

void begin_link_run() { link_state.escape = false; }

int open_comm_port() {
    serial.line_param = current_line_param();
    return serial_open(settings.com_port);
}

void show_link_message(int n) {
    if (n < 0 || n > 2) return;
    draw_link_panel();
    put_text(50, 10, link_message_texts[n], 1);
    if (link_state.escape) return;
    if (link_hooks.message_wait) link_hooks.message_wait();
    wait_key(0);
}

void show_transmit_box() {
    draw_link_panel();
    put_text(50, 10, "T R A N S M I T", 1);
    put_text(47, 19, "PRESS [ESC] KEY TO CANCEL", 1);
}

int poll_escape() {
    if (!escape_pressed()) return 0;
    link_state.escape = true;
    return LINK_STOPPED;
}

int link_check_stop() {
    if (serial.link_status == LINK_STOPPED) {
        show_link_message(MSG_STOP);
        return LINK_STOPPED;
    }
    if (serial.link_status == LINK_ABORTED) {
        show_link_message(MSG_TRANSMIT_ERROR);
        return LINK_STOPPED;
    }
    return 0;
}

void wait_key_after_escape() {
    if (link_state.escape) wait_key(0);
}

int link_connect(int first) {
    start_mode(LINK_WAKEUP);
    if (escaped_while_busy()) {
        show_link_message(MSG_STOP);
        // The first wake-up of a run has had no answer yet: there is
        // nobody to tell.
        if (first == 0) link_send_stop();
    } else {
        switch (serial.link_status) {
        case LINK_STOPPED:
            show_link_message(MSG_STOP);
            break;
        case LINK_ABORTED:
        case LINK_FAILED:
        case LINK_REPEAT:
            serial_close();
            restore_serial_vectors();
            show_link_message(MSG_TRANSMIT_ERROR);
            break;
        default:
            return 0;
        }
    }
    serial_close();
    restore_serial_vectors();
    return -1;
}

int link_send(int mode) {
    start_mode(static_cast<uint16_t>(mode));
    // A send held by the far end's XOFF waits with Esc armed as every other
    // wait does: a hold that never ends is ended by the user.
    if (escaped_while_busy()) {
        stop_for_escape();
        return LINK_STOPPED;
    }
    switch (serial.link_status) {
    case LINK_DONE: return 0;
    case LINK_STOPPED: show_link_message(MSG_STOP); return LINK_STOPPED;
    case LINK_ABORTED: show_link_message(MSG_TRANSMIT_ERROR); return LINK_STOPPED;
    case LINK_REPEAT:
    case LINK_TIMEOUT_RETRY: return LINK_REPEAT;
    case LINK_REFUSED: return LINK_REFUSED;
    default:
        show_link_message(MSG_TRANSMIT_ERROR);
        send_abort();
        return LINK_STOPPED;
    }
}

int link_send_header() {
    int r = LINK_REPEAT;
    for (int attempt = 1; attempt <= MAX_ATTEMPTS; ++attempt) {
        build_header_record(prog.current_kind);
        r = link_send(LINK_SEND_HEADER);
        if (r != LINK_REPEAT || attempt == MAX_ATTEMPTS) break;
        if (link_connect(0) != 0) return -1;
    }
    if (r == LINK_REFUSED) {
        if (link_state.all_kinds_run) return LINK_REFUSED;
        show_link_message(MSG_TRANSMIT_ERROR);
        send_abort();
        return -1;
    }
    if (r == LINK_STOPPED) return -1;
    if (r != 0) {
        show_link_message(MSG_TRANSMIT_ERROR);
        send_abort();
        return -1;
    }
    return 0;
}

int link_send_item(void (*build_item_block)()) {
    if (link_check_stop() == LINK_STOPPED) return -1;
    int r = LINK_REPEAT;
    for (int attempt = 1; attempt <= MAX_ATTEMPTS; ++attempt) {
        if (build_item_block) build_item_block();
        if (link_check_stop() == LINK_STOPPED) return -1;
        r = link_send(LINK_SEND_BLOCK);
        if (r != LINK_REPEAT || attempt == MAX_ATTEMPTS) break;
        if (link_connect(0) != 0) return -1;
        int h = link_send_header();
        if (h == -1 || h == LINK_REFUSED) return h;
    }
    if (r == LINK_REPEAT) {
        show_link_message(MSG_TRANSMIT_ERROR);
        send_abort();
        return -1;
    }
    if (r == LINK_STOPPED) return -1;
    return 0;
}

int link_send_end() {
    build_end_of_transmission();
    return link_send(LINK_SEND_BLOCK) == LINK_STOPPED ? -1 : 0;
}

int link_await_peer() {
    serial.link_status = LINK_DONE;
    serial.link_mode = LINK_WAKEUP;
    serial_receive_next();
    // A new connection: what the headers of the last one said is over.
    link_state.received = ReceivedBlock{};
    if (escaped_while_busy()) {
        show_link_message(MSG_STOP);
        return -1;
    }
    switch (serial.link_status) {
    case LINK_DONE: return 0;
    case LINK_STOPPED: show_link_message(MSG_STOP); return -1;
    default: show_link_message(MSG_RECEIVE_ERROR); return -1;
    }
}

int link_receive_block() {
    while (true) {
        serial.link_status = LINK_DONE;
        serial.link_mode = LINK_SEND_BLOCK;
        serial_receive_next();
        if (escaped_while_busy()) {
            stop_for_escape();
            return LINK_STOPPED;
        }
        switch (serial.link_status) {
        case LINK_DONE:
            // A wake-up repeated by the far end is answered with the same
            // status as a block; only a block handed over is walked, or an
            // item taken before would be taken again.
            if (!serial.block_ready) continue;
            return walk_received_block();
        case LINK_STOPPED: show_link_message(MSG_STOP); return LINK_STOPPED;
        case LINK_ABORTED:
        case LINK_FAILED: show_link_message(MSG_RECEIVE_ERROR); return LINK_STOPPED;
        case LINK_REFUSED: return LINK_REFUSED;
        case LINK_REPEAT: return LINK_REPEAT;
        default: continue;
        }
    }
}

int walk_received_block() {
    ReceivedBlock& r = link_state.received;
    r.header = false;
    r.end_of_transmission = false;
    r.item_data = -1;
    r.item_end = false;
    r.marked = false;
    const uint8_t* b = serial.rx_block.data();
    const int size = serial.rx_block_size < RX_COLLECT_SIZE ? serial.rx_block_size : RX_COLLECT_SIZE;
    int p = 0;
    while (p < size && b[p] != 0xFF && b[p] != 0x00) {
        if (b[p] != ':') {
            ++p;
            continue;
        }
        int e = p + 1;
        while (e < size && b[e] != ':' && b[e] != 0xFF && b[e] != 0x00) ++e;
        if (e - p >= record_chars(0)) {
            switch (hex_byte(b + p + 7)) {
            case REC_HEADER: {
                int kind = kind_of_word(hex_word(b + e - 6));
                r.accepting = kind != 0;
                if (kind != 0) {
                    r.kind = static_cast<int16_t>(kind);
                    r.header = true;
                }
                break;
            }
            case REC_DATA:
                if (r.accepting && r.item_data < 0) r.item_data = p;
                break;
            case REC_END_ITEM:
                if (r.accepting) {
                    r.item_end = true;
                    r.marked = hex_word(b + p + 3) == 0x8000;
                }
                break;
            case REC_END:
                // The end of transmission ends the run whatever came
                // before it: the line is closed behind it.
                r.end_of_transmission = true;
                break;
            default:
                break;
            }
        }
        p = e;
    }
    if (r.end_of_transmission) return BLOCK_END_OF_TRANSMISSION;
    if (r.header) return BLOCK_HEADER;
    return BLOCK_DATA;
}

}  // namespace kem
