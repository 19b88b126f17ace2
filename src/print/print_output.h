// The printer as printing uses it: the conversion of the program's codes
// into the printer's, one byte at a time with the wait while the printer
// is not ready, whole lines with their CR LF, and the start and end of a
// run with the "PRESS [ESC] KEY TO CANCEL" line.
//
// Every routine that prints returns 0, or -1 when the user cancelled with
// Esc; the run then stops at once with what was already printed.
#pragma once
#include <array>
#include <cstdint>

namespace kem {

constexpr int PRINT_LINE_SIZE = 80;

// What a print run carries from entry to entry.
struct PrintState {
    // The first character of the previous telephone or card entry printed,
    // 0 at the start of a run (for the letter separator line).
    uint8_t print_first_char = 0;
};
extern PrintState print_state;
void reset_print_state();

// The printer's character for an internal code: controls print as a
// space, the national letters as the nearest the printer has.
uint8_t print_char(uint8_t code);

// A line being built: at most 80 characters, already in the printer's
// code.
struct PrintLine {
    std::array<char, PRINT_LINE_SIZE + 1> text{};
    int length = 0;
    void add(char c);
    void add(const char* s);
    // Spaces up to column col (nothing when it is there already).
    void pad_to(int col);
    // Internal codes, converted.
    void add_converted(const uint8_t* codes, int n);
};

int print_byte(uint8_t byte);
// n times CR LF.
int print_newlines(int n);
// Every byte up to the NUL, then CR LF.
int print_text(const char* text);
// indent spaces, then at most length characters of text (up to a NUL),
// then CR LF.
int print_line(int indent, const char* text, int length);
int print_line(int indent, const PrintLine& line);

// Starts a run: the cancel line on row 19, then the wait until the printer
// is ready.
int wait_printer();
// Ends a run: unless it was cancelled, waits until the printer has taken
// everything (Esc gives up the wait), then gives the printer back.  A
// command that read everything and failed is told with "PRINTER ERROR !!".
void end_print_run(bool cancelled);

}  // namespace kem
