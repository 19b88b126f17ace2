#include "platform/terminal.h"

#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "platform/key_decoder.h"
#include "platform/keyboard.h"
#include "platform/system.h"
#include "platform/terminfo_query.h"
#include "platform/video.h"

// Functions only: curses' macros (clear, erase, move, ...) would rewrite
// member calls of the standard containers.
#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace kem {

namespace {

constexpr const char* ENLARGE_REQUEST = "Please make the window at least 80 x 25";

// The terminal as this backend holds it.  Input is read from standard
// input by the program's own decoder, never by getch: keminst's input-only
// mode needs the same decoding without ncurses, and the decoder turns
// UTF-8 into the PC code page and the xterm modifier forms into the BIOS
// shift bits, which curses' key codes cannot carry.
struct TerminalState {
    bool active = false;      // ncurses owns the screen
    bool input_only = false;  // raw standard input, the caller draws (keminst)
    bool hung_up = false;
    bool too_small = false;   // the window is below 80 x 25: the request shows
    bool shown_valid = false;
    bool exit_hook_set = false;
    SCREEN* screen = nullptr;
    KeyDecoder decoder;
    bool decoder_ready = false;
    int code_page = 437;
    CharTargets targets = identity_char_targets();
    const std::array<char32_t, 256>* glyph_map = nullptr;
    // What the terminal shows now, to draw only what changed.
    std::array<Cell, SCREEN_COLS * SCREEN_ROWS> shown{};
    // The cell the terminal's own cursor stands on (row * 80 + col), -1
    // while it is hidden.
    int cursor_at = -1;
    termios saved_modes{};
    bool modes_saved = false;
};
TerminalState term;

int64_t now_ms() {
    // The Esc delay is real time even under a test's fake clock.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The window size: the tty's, else the terminfo entry's.
bool window_size(int& cols, int& rows, const TerminfoCaps* caps) {
    winsize ws{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        cols = ws.ws_col;
        rows = ws.ws_row;
        return true;
    }
    if (caps && caps->entry_cols > 0 && caps->entry_rows > 0) {
        cols = caps->entry_cols;
        rows = caps->entry_rows;
        return true;
    }
    return false;
}

bool large_enough(int cols, int rows) { return cols >= SCREEN_COLS && rows >= SCREEN_ROWS; }

void ensure_decoder() {
    if (term.decoder_ready) return;
    term.decoder.code_page = term.code_page;
    term.decoder.targets = term.targets;
    key_decoder_init(term.decoder, nullptr);
    term.decoder_ready = true;
}

void release_decoder() {
    if (!term.decoder_ready) return;
    key_decoder_free(term.decoder);
    term.decoder = KeyDecoder{};
    term.decoder_ready = false;
}

// Wide characters need a UTF-8 character type; the rest of the locale
// stays "C" so that nothing else in the program changes its behaviour.
void use_utf8_ctype() {
    std::setlocale(LC_CTYPE, "");
    const char* cs = nl_langinfo(CODESET);
    if (cs && std::strcmp(cs, "UTF-8") == 0) return;
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "en_US.UTF-8");
}

// Input as the program wants it: every byte at once, no signals from keys,
// no CR to NL or flow control, eight bits.
void make_input_raw(termios& t) {
    t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF | BRKINT | PARMRK | INPCK);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

void draw_cell(int col, int row, const Cell& c) {
    const uint8_t code = shown_code(c);
    char32_t u = code != c.code ? code : term.glyph_map ? (*term.glyph_map)[code] : U' ';
    if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u > 0x10ffff || ::wcwidth(static_cast<wchar_t>(u)) != 1) u = U' ';
    attr_t a = A_NORMAL;
    if (c.style != STYLE_NORMAL) a |= A_REVERSE;
    if (c.deco & (DECO_CURSOR_UNDERLINE | DECO_DAY_UNDERLINE)) a |= A_UNDERLINE;
    // A terminal cannot draw a one-pixel edge: the day cursor is bold
    // between its brackets, with the terminal's cursor on it.
    if (c.deco & (DECO_EDGE_LEFT | DECO_EDGE_RIGHT)) a |= A_BOLD;
    wchar_t wc[2] = {static_cast<wchar_t>(u), L'\0'};
    cchar_t cc{};
    setcchar(&cc, wc, a, 0, nullptr);
    // The bottom-right cell reports ERR (the cursor cannot move past it)
    // but is written all the same.
    mvwadd_wch(stdscr, row, col, &cc);
}

// The terminal's own cursor, shown only on the calendar's day cursor
// (the last cell of its number, always a digit): everything else draws
// its cursor into the grid.  A terminal that cannot hide its cursor gets
// it moved there all the same.
int day_cursor_cell() {
    for (size_t i = 0; i < video.cells.size(); ++i)
        if (video.cells[i].deco & DECO_EDGE_RIGHT) return static_cast<int>(i);
    return -1;
}

void hide_terminal_cursor() {
    leaveok(stdscr, TRUE);
    curs_set(0);
    term.cursor_at = -1;
}

// After the cells are drawn, before the refresh: moving to the cell is
// needed on every refresh, drawing moves the window's cursor.
void place_terminal_cursor(bool drawn) {
    const int at = day_cursor_cell();
    if (at < 0) {
        if (term.cursor_at >= 0) hide_terminal_cursor();
        return;
    }
    if (at == term.cursor_at && !drawn) return;
    if (term.cursor_at < 0) {
        leaveok(stdscr, FALSE);
        curs_set(1);
    }
    wmove(stdscr, at / SCREEN_COLS, at % SCREEN_COLS);
    term.cursor_at = at;
}

void show_enlarge_request(int cols) {
    hide_terminal_cursor();
    werase(stdscr);
    mvwaddnstr(stdscr, 0, 0, ENLARGE_REQUEST, cols);
    wnoutrefresh(stdscr);
    doupdate();
}

void stop_at_exit() { terminal_stop(); }

void mark_hung_up() {
    terminal_hung_up();
    if (!sys.pending_signal) sys.pending_signal = SIGHUP;
}

}  // namespace

TerminalCheck terminal_check() {
    TerminalCheck check;
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return check;
    TerminfoCaps caps;
    if (terminfo_read(nullptr, {}, caps) != 0) return check;
    if (!caps.has_cup || !caps.has_rev) return check;
    if (!window_size(check.cols, check.rows, &caps)) return check;
    check.supported = large_enough(check.cols, check.rows);
    check.too_small = !check.supported;
    return check;
}

bool terminal_supported() { return terminal_check().supported; }

bool terminal_start() {
    if (term.active) return true;
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return false;
    use_utf8_ctype();
    ensure_decoder();
    // The modes the terminal had, put back on every way out, also when the
    // terminal hung up and nothing may be drawn any more.
    term.modes_saved = ::tcgetattr(STDIN_FILENO, &term.saved_modes) == 0;
    term.screen = newterm(nullptr, stdout, stdin);
    if (!term.screen) return false;
    set_term(term.screen);
    term.cursor_at = -1;
    raw();
    noecho();
    nonl();
    // Refreshes must not stop half-way because a key is waiting: the
    // program decides itself when to read input.
    typeahead(-1);
    leaveok(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    curs_set(0);
    termios t{};
    if (::tcgetattr(STDIN_FILENO, &t) == 0) {
        make_input_raw(t);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &t);
        def_prog_mode();
    }
    term.active = true;
    term.hung_up = false;
    term.shown_valid = false;
    if (!term.exit_hook_set) {
        // A path that leaves without terminal_stop still gets its terminal back.
        std::atexit(stop_at_exit);
        term.exit_hook_set = true;
    }
    int cols = 0, rows = 0;
    getmaxyx(stdscr, rows, cols);
    term.too_small = !large_enough(cols, rows);
    if (term.too_small)
        show_enlarge_request(cols);
    else
        terminal_render();
    return true;
}

void terminal_stop() {
    if (term.input_only) {
        if (term.modes_saved) ::tcsetattr(STDIN_FILENO, TCSANOW, &term.saved_modes);
        term.modes_saved = false;
        term.input_only = false;
    }
    if (term.active) {
        // After a hang-up the terminal is gone: nothing is sent to it,
        // only ncurses' memory is released.  Its modes are put back all
        // the same, which draws nothing.
        if (!term.hung_up) endwin();
        delscreen(term.screen);
        term.screen = nullptr;
        term.active = false;
        if (term.modes_saved) ::tcsetattr(STDIN_FILENO, TCSANOW, &term.saved_modes);
        term.modes_saved = false;
    }
    release_decoder();
    term.too_small = false;
    term.shown_valid = false;
}

bool terminal_active() { return term.active; }

void terminal_set_glyph_map(const std::array<char32_t, 256>* map) {
    if (map == term.glyph_map) return;
    term.glyph_map = map;
    // Every cell may show another character now.
    term.shown_valid = false;
}

void terminal_render() {
    if (!term.active || term.hung_up || term.too_small) return;
    bool changed = false;
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        for (int col = 0; col < SCREEN_COLS; ++col) {
            auto i = static_cast<size_t>(row * SCREEN_COLS + col);
            const Cell& c = video.cells[i];
            if (term.shown_valid && term.shown[i] == c) continue;
            draw_cell(col, row, c);
            term.shown[i] = c;
            changed = true;
        }
    }
    term.shown_valid = true;
    const int cursor_before = term.cursor_at;
    place_terminal_cursor(changed);
    if (changed || term.cursor_at != cursor_before) {
        wnoutrefresh(stdscr);
        doupdate();
    }
}

void terminal_resized() {
    if (!term.active || term.hung_up) return;
    int cols = 0, rows = 0;
    if (!window_size(cols, rows, nullptr)) getmaxyx(stdscr, rows, cols);
    resizeterm(rows, cols);
    // The terminal may have lost or moved what it showed: draw it all.
    clearok(curscr, TRUE);
    term.shown_valid = false;
    term.too_small = !large_enough(cols, rows);
    if (term.too_small) {
        show_enlarge_request(cols);
        return;
    }
    werase(stdscr);
    terminal_render();
}

void terminal_hung_up() { term.hung_up = true; }

bool terminal_still_there() {
    if (term.hung_up) return false;
    if (!term.active && !term.input_only) return false;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, 0) < 0) return false;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return false;
    termios t{};
    return ::tcgetattr(STDIN_FILENO, &t) == 0;
}

int terminal_input_fd() { return (term.active || term.input_only) && !term.hung_up ? STDIN_FILENO : -1; }

int terminal_input_timeout_ms() {
    if (!term.decoder_ready || terminal_input_fd() < 0) return -1;
    return key_decoder_timeout_ms(term.decoder, now_ms());
}

void terminal_poll_input() {
    if (terminal_input_fd() < 0) return;
    std::vector<BiosKey> keys;
    std::array<uint8_t, 256> buf{};
    // Bounded, so that a flood of input cannot keep the pump from the rest
    // of its work.
    for (int round = 0; round < 16; ++round) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        int r = ::poll(&p, 1, 0);
        if (r <= 0) break;
        if (!(p.revents & POLLIN)) {
            if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) mark_hung_up();
            break;
        }
        ssize_t n = ::read(STDIN_FILENO, buf.data(), buf.size());
        if (n > 0) {
            key_decoder_feed(term.decoder, buf.data(), static_cast<size_t>(n), now_ms(), keys);
            continue;
        }
        if (n == 0 || errno == EIO) mark_hung_up();
        break;
    }
    key_decoder_flush(term.decoder, now_ms(), keys);
    // While the request for a larger window shows, the user cannot see
    // what a key would do: keys are decoded (so that no half sequence is
    // left over) and dropped, never kept for later.
    if (term.too_small) return;
    push_bios_keys(keys);
}

bool terminal_input_start() {
    if (term.active || term.input_only) return true;
    if (!::isatty(STDIN_FILENO)) return false;
    if (::tcgetattr(STDIN_FILENO, &term.saved_modes) != 0) return false;
    term.modes_saved = true;
    termios t = term.saved_modes;
    make_input_raw(t);
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &t) != 0) {
        term.modes_saved = false;
        return false;
    }
    ensure_decoder();
    term.input_only = true;
    term.hung_up = false;
    if (!term.exit_hook_set) {
        std::atexit(stop_at_exit);
        term.exit_hook_set = true;
    }
    return true;
}

void terminal_input_stop() {
    if (!term.input_only) return;
    if (term.modes_saved && !term.hung_up) ::tcsetattr(STDIN_FILENO, TCSANOW, &term.saved_modes);
    term.modes_saved = false;
    term.input_only = false;
    if (!term.active) release_decoder();
}

void terminal_set_code_page(int code_page, const CharTargets& targets) {
    term.code_page = code_page;
    term.targets = targets;
    if (term.decoder_ready) key_decoder_set_code_page(term.decoder, code_page, &term.targets);
}

}  // namespace kem
