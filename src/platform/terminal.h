// The real display and keyboard: the grid drawn on a terminal with
// ncursesw, terminal input decoded into BIOS key triples.
#pragma once
#include <array>
#include <cstdint>

#include "platform/code_pages.h"

namespace kem {

// What the display check found about standard input and output: whether
// they are a terminal that can show the program (a tty that can address
// the cursor and show reverse video, of at least 80 x 25 cells) and, when
// the reason is its size, how large it is.
struct TerminalCheck {
    bool supported = false;
    bool too_small = false;  // a usable terminal, but below 80 x 25
    int cols = 0;
    int rows = 0;
};
TerminalCheck terminal_check();
bool terminal_supported();
// Takes over the terminal (ncursesw, keypad, no echo, short Esc delay).
// Returns false when it cannot.
bool terminal_start();
// Gives the terminal back as it was; safe to call more than once and after
// a hang-up (then it only releases ncurses' memory).
void terminal_stop();
bool terminal_active();
// The character the terminal shows for each cell code.  The glyphs belong
// to the screen layer, which hands its map over at start-up; until then
// every cell shows as a blank.  The map must outlive the terminal's use.
void terminal_set_glyph_map(const std::array<char32_t, 256>* map);
// Draws the cells that changed since the last call.
void terminal_render();
// Decodes whatever input the terminal has into BIOS keys on the key queue;
// never waits.  While the window is too small the keys are dropped.
void terminal_poll_input();
// The descriptor idle_wait sleeps on (-1 when inactive).
int terminal_input_fd();
// How long idle_wait may sleep before an unfinished key sequence must be
// settled (a lone Esc becomes the Esc key): milliseconds, or -1 when no
// sequence is pending.
int terminal_input_timeout_ms();
// Called when SIGWINCH arrived: the whole grid is drawn again, or the
// request to enlarge the window while it is smaller than 80 x 25.
void terminal_resized();
// Marks the terminal as gone (hang-up): nothing more is drawn or read.
void terminal_hung_up();
// Whether the terminal is still there (a SIGHUP may come from kill as well
// as from a terminal that closed).
bool terminal_still_there();

}  // namespace kem

namespace kem {

// Input only, for a program that writes its own screen with escape
// sequences (keminst): raw mode on standard input, keys decoded as above.
bool terminal_input_start();
void terminal_input_stop();
// The PC code page typed characters are converted to (from char_code), and
// the bytes and letters its keyboard table takes.
void terminal_set_code_page(int code_page, const CharTargets& targets);

}  // namespace kem
