// The serial line behind COM1 and COM2: a terminal device driven through
// termios (KEM_COM1, KEM_COM2), or for tests a scripted line that stands in
// for the UART, its cable and the modem lines.
//
// This layer only moves characters.  It opens the device with the settings
// of a line parameter byte, hands received characters on one at a time
// with a flag for a parity, framing or overrun error, takes one data byte
// at a time for the transmitter, sends control characters at once, reports
// DSR, and gives the device back with the settings it had.  What the
// characters mean belongs to the serial driver (comm/serial_driver.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <termios.h>
#include <vector>

namespace kem {

// One received character, as the UART's receive buffer and line status
// register would give it.
struct LineChar {
    uint8_t code = 0;
    bool error = false;  // parity, framing or overrun error (or a break)
    bool operator==(const LineChar&) const = default;
};

enum class SerialBackend { DEVICE, SCRIPTED };

// The scripted line of tests.  The test plays the far end: it puts
// characters into incoming, reads what the program sent, drops DSR, makes
// the open fail or the line vanish.
struct ScriptedLine {
    std::deque<LineChar> incoming;
    std::vector<uint8_t> sent;       // every byte the program put on the line
    bool dsr = true;
    bool lost = false;               // the far end is gone (as a closed pty)
    bool open_fails = false;
    int opens = 0;
    uint8_t opened_line_param = 0;   // the settings of the last open
    // How many pump rounds a data byte takes to leave (0: at once), so a
    // test sees the transmitter wait for the line.
    int byte_rounds = 0;
    int busy_rounds = 0;
    // Called for every byte the program puts out, data or control, after
    // the 7- or fewer-bit mask: a far end that answers at once.
    void (*on_send)(uint8_t byte) = nullptr;
};

struct SerialLineState {
    SerialBackend backend = SerialBackend::DEVICE;
    bool open = false;               // a line is open and usable
    int fd = -1;                     // the device (DEVICE only)
    std::string path;                // the device's path
    int port = 0;                    // 1 or 2 while open
    // The device's own settings, put back when it is given back.
    bool settings_saved = false;
    termios saved{};
    uint8_t line_param = 0;
    uint8_t data_mask = 0x7F;        // what the UART keeps of a character
    long char_time_us = 1146;        // one character on the line, start to stop bit
    bool lost = false;               // the device hung up or failed
    // Received characters already read from the device, decoded.
    std::deque<LineChar> received;
    int mark_state = 0;              // decoding of the kernel's parity marks
    // A data byte given to the line that the device has not taken yet (the
    // kernel's buffer was full): it goes out before anything else.
    bool out_pending = false;
    uint8_t out_byte = 0;
    ScriptedLine scripted;
    // Benchmarks and diagnostics: called for every byte read from or
    // written to the line.
    void (*trace)(bool outgoing, uint8_t byte) = nullptr;
};
extern SerialLineState serial_line;

// The device path of a port: KEM_COM2 (default /dev/ttyS1) for port 2,
// KEM_COM1 (default /dev/ttyS0) for any other value.
std::string serial_device_path(int port);

// The termios settings of a line parameter byte (bits 7-5 speed, 4-3
// parity, 2 stop bits, 1-0 data bits, as the BIOS reads it), made from
// base (the device's settings): raw, no flow control, receiver on, modem
// lines ignored, parity and framing errors marked in the input.
termios line_termios(const termios& base, uint8_t line_param);
// Bits a character has on the line for a parameter byte: start, data,
// parity and stop bits.
int line_char_bits(uint8_t line_param);

// Opens the device of the port (or keeps it open) and sets it up with the
// line parameter byte; what was waiting to be read is discarded.  The
// device's own settings are kept the first time.  0, or -1 when the device
// cannot be opened, is not a terminal or refuses the settings (the line is
// then closed and the device left as it was).
int serial_line_open(int port, uint8_t line_param);
// Puts the device's own settings back and closes it; safe to call when
// nothing is open.
void serial_line_close();
bool serial_line_usable();

// Reads what the device has without waiting and decodes it into received
// (only when read_input), and hands a pending data byte to the device.
void serial_line_poll(bool read_input);
// The next received character; false when none is waiting.
bool serial_line_take(LineChar& c);
bool serial_line_has_input();

// Gives one data byte to the line (masked to the data bits).
void serial_line_put(uint8_t byte);
// Whether the last data byte has left: nothing pending and the device's
// output queue empty.
bool serial_line_output_empty();
// Sends one control character at once, after a pending data byte, and
// waits (a bounded time) until it has left.
void serial_line_send_now(uint8_t byte);
// Data set ready.  A device without modem lines (a pty) counts as ready.
bool serial_line_dsr();
// Discards what was received and not yet taken.
void serial_line_discard_input();

// The waits of the link's foreground loops.
enum class LineWait {
    NONE,  // the transmitter can put its next byte out now
    BYTE,  // the byte in progress must leave the line first
    PEER,  // nothing to do until the far end, the keyboard or the clock
};
// Waits as asked without spinning, then runs the pump.
void serial_line_wait(LineWait what);

// A short pause measured with the clock (the scripted line and the fake
// clock only move the clock on).
void serial_pause_ms(int ms);

// Back to the start state; an open device gets its settings back first.
void reset_serial_line();

}  // namespace kem
