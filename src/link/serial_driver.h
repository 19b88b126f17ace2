// The serial port driver: the state the link shares with the foreground,
// the transmit and receive buffers, and the entry points.
//
// The driver is written as the UART's interrupt handler and the timer-tick
// hook would run it: serial_pump, run by platform::pump(), takes one
// received character per pass of the handler and lets the transmitter put
// one byte out whenever the line has taken the one before, and the tick
// handler runs once per 1/18.2 s that passed.  Everything stays on the one
// thread; the entry points never enter the pump.  The UART's interrupt
// enable and modem control registers are kept as values, because the
// protocol's flow control is written in terms of them (a transmit
// interrupt comes only while IER has its transmit bit).
#pragma once
#include <array>
#include <cstdint>

namespace kem {

constexpr int TX_SIZE = 1030;
constexpr int RX_LINE_SIZE = 529;
constexpr int RX_LINE_MAX = 528;
constexpr int RX_COLLECT_SIZE = 5126;

enum LinkMode : uint16_t {
    LINK_WAKEUP = 1,
    LINK_SEND_BLOCK = 2,
    LINK_SEND_HEADER = 3,
    LINK_SEND_STOP = 0x80,
    LINK_SEND_ABORT = 0x81,
};

enum LinkStatus : uint16_t {
    LINK_DONE = 0,
    LINK_BUSY = 0x8000,
    LINK_STOPPED = 0x80,
    LINK_ABORTED = 0x81,
    LINK_REFUSED = 0x82,
    LINK_REPEAT = 0x83,
    LINK_TIMEOUT_RETRY = 0x84,
    LINK_FAILED = 0xFF,
};

enum LineState : uint8_t {
    LINE_IDLE = 0,
    LINE_RECEIVING = 1,
    LINE_SENDING = 0x80,
    LINE_HELD = 0x82,
};

enum TickMode : uint16_t {
    TICK_OFF = 0,
    TICK_HEADER = 1,
    TICK_WAKEUP = 0x10,
    TICK_ACK = 0x100,
};

// UART register values the protocol writes.
constexpr uint8_t IER_ALL = 0x03;      // received data and transmit holding register empty
constexpr uint8_t IER_RECEIVE = 0x01;  // received data only (transmission held)
constexpr uint8_t MCR_ON = 0x0B;       // DTR, RTS and OUT2

// Control characters.
constexpr uint8_t CH_LF = 0x0A, CH_CR = 0x0D, CH_XON = 0x11, CH_XOFF = 0x13;
constexpr uint8_t CH_STOP = '!', CH_ABORT = '"', CH_ACCEPT = '#', CH_REFUSE = '$', CH_REPEAT = '?';

// Start values of the counters.
constexpr uint8_t RETRY_BUDGET = 8, WAKEUP_TRIES = 16, TIMEOUT_TRIES = 3;
// Clock budgets, in ticks.
constexpr uint16_t WAKEUP_TICKS = 2, HEADER_TICKS = 1, ACK_TICKS = 1092;

// The record parser's place in a received record.
struct RecordParser {
    uint8_t phase = 0;        // 0 no record, 1 and 2 the length digits, 3 the rest
    uint8_t length = 0;       // LL
    int to_come = 0;          // characters still to come
    int index = 0;            // of the character after the length
    uint8_t sum = 0;          // running sum of the record's bytes
    uint8_t type = 0;         // TT
    uint8_t last_nibble = 0;  // the previous character, as a nibble
    bool bad_char = false;    // the record holds a byte that frames records (0x00, 0xFF)
};

struct SerialDriver {
    uint16_t link_mode = 0;
    uint16_t link_status = LINK_DONE;
    uint8_t line_state = LINE_IDLE;
    uint8_t awaiting_xon = 0;
    uint8_t ack_pending = 0;
    uint8_t cr_seen = 0;
    uint8_t retry_budget = RETRY_BUDGET;
    uint8_t wakeup_tries = WAKEUP_TRIES;
    uint8_t timeout_tries = TIMEOUT_TRIES;
    uint16_t tick_count = 0;
    uint16_t tick_mode = TICK_OFF;
    int16_t port = 1;
    uint8_t line_param = 0xE6;
    uint8_t block_ready = 0;
    uint8_t block_held = 0;
    int held_end = 0;          // the held block is rx_collect[0, held_end)
    bool held_ack = false;     // the held block is an item that must be acknowledged
    bool tick_hooked = false;
    void (*saved_tick_hook)() = nullptr;
    bool port_open = false;    // serial_open ran and restore_serial_vectors has not
    // Wake-ups of the far end answered while receiving: the receive run
    // tells an item sent again after a lost acknowledgement by them.
    uint16_t wakeups_answered = 0;
    // The UART as the protocol sees it.
    uint8_t ier = 0;
    uint8_t mcr = 0;
    bool irq_masked = true;
    bool thre_pending = false; // a transmit interrupt is raised and not yet served
    bool thr_busy = false;     // a data byte has not left the line yet

    std::array<uint8_t, TX_SIZE> tx_source{};
    std::array<uint8_t, TX_SIZE> tx_buffer{};
    int tx_count = 0;          // bytes of tx_buffer still to send
    int tx_next = 0;
    std::array<uint8_t, RX_LINE_SIZE> rx_line{};
    int rx_line_count = 0;
    int rx_line_write = 0;
    RecordParser parser;
    // Good records of the block being collected, each followed by 0xFF;
    // rx_collect[collect_end] is the 0xFF after the last one.
    std::array<uint8_t, RX_COLLECT_SIZE> rx_collect{};
    int collect_start = 0;
    int collect_end = 0;
    std::array<uint8_t, RX_COLLECT_SIZE> rx_block{};
    int rx_block_size = 0;     // up to and including the closing 0xFF
};
extern SerialDriver serial;

// Back to the start state; an open line gets its settings back first.
void reset_serial_driver();

// Gives the device up with the settings it had before serial_open first
// changed them (the line keeps them from that first open), and takes the
// driver off the pump and the clock.  Runs after every run, at QUIT, on
// the fatal-error path and on the signals that end the program.
void restore_serial_vectors();
// Opens the port (1 or 2) with line_param.  0, or -1 when the device
// cannot be had; the link then fails as a line without DSR does.
int serial_open(int port);
void serial_close();
void serial_start();
void serial_receive_next();
void serial_send_ack();

// The work of the UART interrupt and the timer tick; registered with the
// platform pump while the port is open.
void serial_pump();
void serial_tick();
// One pass of the interrupt handler for a received character: it is kept
// in rx_line, then given to the protocol (or the line-error action).
void serial_receive_char(uint8_t code, bool line_error);

// The parser's hand-over of a completed block (item is false for the
// end-of-transmission block, which gets no acknowledgement).
void hand_over_block(bool item);

// Building blocks the protocol shares with the entry points.
void send_control(uint8_t ch);
void load_and_kick();
void kick_transmitter();
void write_ier(uint8_t value);
void mask_irq();
void clear_rx_line();
void clock_off();
// retry_budget, wakeup_tries and timeout_tries to 0.
void clear_counters();
void arm_clock(uint16_t mode, uint16_t ticks);
void pause();
void pause4();
// The foreground's turn in a wait for the far end: no sleep while the
// transmitter has a byte to put out, a short one while a byte is on the
// line, else until the far end, the keyboard or the next tick.
void serial_idle();

}  // namespace kem
