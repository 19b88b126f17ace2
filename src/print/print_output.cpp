#include "print/print_output.h"

#include <cstring>

#include "platform/printer.h"
#include "platform/system.h"
#include "platform/terminal.h"
#include "screen/messages.h"
#include "screen/run_escape.h"
#include "screen/screen.h"

namespace kem {

PrintState print_state;

void reset_print_state() {
    print_state = PrintState{};
    reset_printer();
}

namespace {

// The printer's characters for the internal codes A0-FF; below A0 a code
// prints as itself (controls as a space).
constexpr std::array<uint8_t, 96> HIGH_CODES = {
    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0x20, 0x20, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,  //
    0x80, 0x81, 0x8D, 0xB3, 0x91, 0x41, 0x49, 0x4F, 0x55, 0x41, 0x45, 0x49, 0x4F, 0x55, 0x20, 0x92,  //
    0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x41, 0x45, 0x49, 0x4F, 0x55, 0x45, 0x49, 0x41, 0x61, 0x4F,  //
    0x6F, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x99, 0x9A, 0x20, 0x9C, 0x9D, 0x9E, 0x9F,  //
    0x20, 0xE1, 0x20, 0x20, 0x20, 0x20, 0xE6, 0x20, 0x20, 0x20, 0xEA, 0x20, 0x20, 0xED, 0x20, 0x20,  //
    0x20, 0xF1, 0x20, 0x20, 0x20, 0x20, 0xF6, 0x20, 0xF8, 0x20, 0x20, 0x20, 0x20, 0xFD, 0x20, 0x20,
};

// Esc waiting: the run is over.
bool cancelled_now() { return escape_pressed(); }

}  // namespace

uint8_t print_char(uint8_t code) {
    if (code < 0x20) return 0x20;
    if (code < 0xA0) return code;
    return HIGH_CODES[static_cast<size_t>(code - 0xA0)];
}

void PrintLine::add(char c) {
    if (length < PRINT_LINE_SIZE) text[static_cast<size_t>(length++)] = c;
    text[static_cast<size_t>(length)] = 0;
}

void PrintLine::add(const char* s) {
    while (*s) add(*s++);
}

void PrintLine::pad_to(int col) {
    while (length < col && length < PRINT_LINE_SIZE) add(' ');
}

void PrintLine::add_converted(const uint8_t* codes, int n) {
    for (int i = 0; i < n; ++i) add(static_cast<char>(print_char(codes[i])));
}

int print_byte(uint8_t byte) {
    // The printer keeps what it took; while it takes nothing the run
    // waits, and Esc ends it.
    while (!printer_ready()) {
        if (cancelled_now()) return -1;
        idle_wait(WaitFor::TIME);
    }
    printer_put(byte);
    return 0;
}

int print_newlines(int n) {
    for (int i = 0; i < n; ++i) {
        if (print_byte(0x0D) != 0 || print_byte(0x0A) != 0) return -1;
    }
    return 0;
}

int print_text(const char* text) {
    for (const char* p = text; *p; ++p) {
        if (print_byte(static_cast<uint8_t>(*p)) != 0) return -1;
    }
    return print_newlines(1);
}

int print_line(int indent, const char* text, int length) {
    PrintLine line;
    line.pad_to(indent);
    for (int i = 0; i < length && text[i]; ++i) line.add(text[i]);
    return print_text(line.text.data());
}

int print_line(int indent, const PrintLine& line) { return print_line(indent, line.text.data(), line.length); }

int wait_printer() {
    fill_area(42, 19, 74, 19, 0);
    put_text(45, 19, "PRESS [ESC] KEY TO CANCEL", 1);
    // The line is on the terminal while the run goes on without waiting.
    terminal_render();
    // The picks of one run share the printer (one job for a spooler).
    if (!printer.in_run) printer_begin();
    while (!printer_ready()) {
        if (cancelled_now()) return -1;
        idle_wait(WaitFor::TIME);
    }
    return 0;
}

void end_print_run(bool cancelled) {
    bool failed = false;
    if (printer.in_run && !cancelled) {
        PrinterEnd end;
        while ((end = printer_finish()) == PrinterEnd::WAIT) {
            if (cancelled_now()) break;
            idle_wait(WaitFor::TIME);
        }
        failed = end == PrinterEnd::FAILED;
    }
    printer_end();
    // Told once; printing it again is the user's choice, with PRINT.
    if (failed) notice_box(NOTICE_PRINTER_ERROR);
}

}  // namespace kem
