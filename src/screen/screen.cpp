/*
 * Draws text, frames, fills and scrolls by writing cells of the grid, and keeps the text cursor in
 * those same cells. Characters go through set_cell and fills through paint; both drop what lies
 * off the grid. The cursor has no layer of its own: a block is a reverse cell, an underline a
 * decoration bit, and drawing over the cell can remove it. text_cursor therefore remembers place
 * and shape, so that place_cursor can have the old one erased before it draws the new.
 */
#include "screen/screen.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "platform/system.h"
#include "platform/terminal.h"
#include "platform/video.h"
#include "screen/glyphs.h"
#include "screen/program_state.h"

namespace kem {

TextCursor text_cursor;
int16_t cursor_shape = CURSOR_UNDERLINE;

namespace {

uint8_t style_of(int style) { return style == 1 ? STYLE_NORMAL : STYLE_REVERSE; }

// Clips a rectangle to the grid; false when nothing of it is on the grid.
bool clip(int& x1, int& y1, int& x2, int& y2) {
    // The corners are cut in place: columns -3 to 85 become 0 to 79. Corners given in the wrong
    // order come out as false too.
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, SCREEN_COLS - 1);
    y2 = std::min(y2, SCREEN_ROWS - 1);
    return x1 <= x2 && y1 <= y2;
}

void set_cell(int col, int row, uint8_t code, uint8_t style) {
    if (!on_grid(col, row)) return;
    // Drawing a cell rewrites all its pixels, decorations included.
    grid_cell(col, row) = Cell{code, style, DECO_NONE};
}

void paint(int x1, int y1, int x2, int y2, uint8_t style) {
    if (!clip(x1, y1, x2, y2)) return;
    for (int r = y1; r <= y2; ++r)
        for (int c = x1; c <= x2; ++c) grid_cell(c, r) = Cell{0, style, DECO_NONE};
}

bool cursor_visible_at(int col, int row, int shape) {
    if (!on_grid(col, row)) return false;
    const Cell& cell = grid_cell(col, row);
    if (shape == CURSOR_BLOCK) return cell.style != STYLE_NORMAL;
    return (cell.deco & DECO_CURSOR_UNDERLINE) != 0;
}

}  // namespace

void put_char(int col, int row, uint8_t code, int style) { set_cell(col, row, code, style_of(style)); }

void put_text(int col, int row, const char* text, int style) {
    if (!text) return;
    for (int i = 0; text[i]; ++i) set_cell(col + i, row, static_cast<uint8_t>(text[i]), style_of(style));
}

void put_text_n(int col, int row, const char* text, int count, int style) {
    // The count alone ends the text, a zero byte does not, so text must have count readable bytes.
    if (!text || count >= 50) return;
    for (int i = 0; i < count; ++i) set_cell(col + i, row, static_cast<uint8_t>(text[i]), style_of(style));
}

void repeat_char(int col, int row, uint8_t code, int style, int count) {
    uint8_t s = (style == 0 || style == 7) ? STYLE_NORMAL : STYLE_REVERSE;
    for (int i = 0; i < count; ++i) set_cell(col + i, row, code, s);
}

void clear_cells(int x1, int y1, int x2, int y2) { paint(x1, y1, x2, y2, STYLE_REVERSE); }

void fill_area(int x1, int y1, int x2, int y2, int attribute) {
    paint(x1, y1, x2, y2, (attribute == 0 || attribute == 7) ? STYLE_NORMAL : STYLE_REVERSE);
}

void scroll_area(int x1, int y1, int x2, int y2, int direction, int rows, int attribute) {
    if (!clip(x1, y1, x2, y2)) return;
    uint8_t fill = (attribute == 0 || attribute == 7) ? STYLE_NORMAL : STYLE_REVERSE;
    int height = y2 - y1 + 1;
    // height is that of the clipped rectangle; past this test at least one row is left to move.
    if (rows <= 0 || rows >= height) {
        paint(x1, y1, x2, y2, fill);
        return;
    }
    if (direction == 1) {
        // Upwards the copy runs from the top, so each row is read before it is overwritten. With
        // rows 5 to 10 and a scroll of 2, rows 5 to 8 take 7 to 10, then 9 and 10 are filled.
        for (int r = y1; r <= y2 - rows; ++r)
            for (int c = x1; c <= x2; ++c) grid_cell(c, r) = grid_cell(c, r + rows);
        paint(x1, y2 - rows + 1, x2, y2, fill);
    } else {
        // Downwards it must run from the bottom: in the same example rows 10 to 7 take 8 to 5,
        // then 5 and 6 are filled.
        for (int r = y2; r >= y1 + rows; --r)
            for (int c = x1; c <= x2; ++c) grid_cell(c, r) = grid_cell(c, r - rows);
        paint(x1, y1, x2, y1 + rows - 1, fill);
    }
}

void draw_frame(int x1, int y1, int x2, int y2, int) {
    for (int c = x1 + 1; c < x2; ++c) {
        set_cell(c, y1, 196, STYLE_NORMAL);
        set_cell(c, y2, 196, STYLE_NORMAL);
    }
    for (int r = y1 + 1; r < y2; ++r) {
        set_cell(x1, r, 179, STYLE_NORMAL);
        set_cell(x2, r, 179, STYLE_NORMAL);
    }
    set_cell(x1, y1, 218, STYLE_NORMAL);
    set_cell(x2, y1, 191, STYLE_NORMAL);
    set_cell(x1, y2, 192, STYLE_NORMAL);
    set_cell(x2, y2, 217, STYLE_NORMAL);
}

void draw_line(int orientation, int col, int row, int count) {
    for (int i = 0; i < count; ++i) {
        if (orientation == 1)
            set_cell(col, row + i, 179, STYLE_NORMAL);
        else
            set_cell(col + i, row, 196, STYLE_NORMAL);
    }
}

uint8_t read_cell(int col, int row) {
    if (!on_grid(col, row)) return 0;
    return glyph_canonical_code(prog.display_type, grid_cell(col, row).code);
}

// Three columns by two rows need (3 * 2 + 1) * 2 + 1 = 15 bytes.
int save_area_size(int x1, int y1, int x2, int y2) { return ((x2 - x1 + 1) * 2 + 1) * (y2 - y1 + 1) + 1; }

// The rectangle is not clipped: a cell off the grid is stored as two zeros, so the length still
// agrees with save_area_size.
void save_area(int x1, int y1, int x2, int y2, uint8_t* buffer) {
    size_t k = 0;
    for (int r = y1; r <= y2; ++r) {
        for (int c = x1; c <= x2; ++c) {
            buffer[k++] = read_cell(c, r);
            uint8_t attr = 0;
            if (prog.display_type != DISPLAY_HERCULES && on_grid(c, r))
                attr = grid_cell(c, r).style == STYLE_NORMAL ? 0x07 : 0x70;
            buffer[k++] = attr;
        }
        buffer[k++] = 13;
    }
    buffer[k] = 0xFF;
}

void restore_area(int x1, int y1, int, int, const uint8_t* buffer) {
    int c = x1, r = y1;
    size_t k = 0;
    while (buffer[k] != 0xFF) {
        if (buffer[k] == 13) {
            ++r;
            c = x1;
            ++k;
            continue;
        }
        set_cell(c, r, buffer[k], STYLE_NORMAL);
        ++c;
        k += 2;  // code and attribute
    }
}

void set_cell_deco(int col, int row, uint8_t deco, bool on) {
    if (!on_grid(col, row)) return;
    Cell& cell = grid_cell(col, row);
    cell.deco = static_cast<uint8_t>(on ? (cell.deco | deco) : (cell.deco & ~deco));
}

// Leaves col and row of text_cursor to the callers. Erasing goes by drawn_shape, since
// cursor_shape may have changed after the cursor was drawn.
void draw_cursor(int col, int row, int mode) {
    if (!on_grid(col, row)) return;
    Cell& cell = grid_cell(col, row);
    switch (mode) {
    case 0:
        // On the grid the cursor never hides the code under it, so erasing
        // only takes the cursor away where it is still drawn; a cell that was
        // redrawn since keeps what was drawn there.
        if (text_cursor.drawn_shape == CURSOR_BLOCK) {
            if (cell.style != STYLE_NORMAL && cell.code == text_cursor.saved_code) cell.style = STYLE_NORMAL;
        } else {
            cell.deco = static_cast<uint8_t>(cell.deco & ~DECO_CURSOR_UNDERLINE);
        }
        break;
    case 1:
        text_cursor.saved_code = cell.code;
        cell.deco = static_cast<uint8_t>(cell.deco | DECO_CURSOR_UNDERLINE);
        text_cursor.drawn_shape = CURSOR_UNDERLINE;
        break;
    default:
        text_cursor.saved_code = cell.code;
        cell.style = STYLE_REVERSE;
        text_cursor.drawn_shape = CURSOR_BLOCK;
        break;
    }
}

void cursor_enable(int on) {
    if (on) {
        text_cursor.enabled = 1;
        return;
    }
    // Erased before the position is forgotten; afterwards nothing would tell which cell to
    // restore.
    if (text_cursor.col >= 0) draw_cursor(text_cursor.col, text_cursor.row, 0);
    text_cursor.enabled = 0;
    text_cursor.col = text_cursor.row = -1;
}

void place_cursor(int col, int row) {
    if (!text_cursor.enabled) return;
    // Being at the right place is not enough: if the cell was redrawn in the meantime, the cursor
    // has to be drawn again.
    if (text_cursor.col == col && text_cursor.row == row && text_cursor.drawn_shape == cursor_shape &&
        cursor_visible_at(col, row, cursor_shape))
        return;
    // The old cursor goes first, because drawing the new one overwrites drawn_shape and
    // saved_code, which erasing depends on.
    if (text_cursor.col >= 0) draw_cursor(text_cursor.col, text_cursor.row, 0);
    draw_cursor(col, row, cursor_shape == CURSOR_BLOCK ? 2 : 1);
    text_cursor.col = static_cast<int16_t>(col);
    text_cursor.row = static_cast<int16_t>(row);
}

// Calls come in pairs, 0 to hide and nonzero to bring back the former state. A second
// hold_cursor(0) before the release would store 0 in the slot, and the cursor would then stay off.
void hold_cursor(int release) {
    if (release == 0) {
        text_cursor.hold_slot_1 = text_cursor.enabled;
        cursor_enable(0);
    } else if (text_cursor.hold_slot_1) {
        cursor_enable(1);
    }
}

// Its own slot lets this pair lie inside a hold_cursor pair without overwriting the flag kept
// there.
void hold_cursor_2(int release) {
    if (release == 0) {
        text_cursor.hold_slot_2 = text_cursor.enabled;
        cursor_enable(0);
    } else if (text_cursor.hold_slot_2) {
        cursor_enable(1);
    }
}

// Counts changes of the second, not elapsed time: with n = 2, a start just before a change can end
// after little more than one second. The step from 59 to 0 counts like the others.
void wait_seconds(int n) {
    DosTime t;
    get_dos_time(t);
    int last = t.second;
    int changes = 0;
    while (changes < n) {
        // Keys typed during the pause wait for what comes after it.
        idle_wait(WaitFor::PAUSE);
        get_dos_time(t);
        if (t.second != last) {
            last = t.second;
            ++changes;
        }
    }
}

void reset_screen() {
    video_clear();
    // The terminal shows each code as its glyph's character.
    terminal_set_glyph_map(&glyph_unicode);
    // This empties the hold slots too, so a release that comes later does not switch the cursor
    // on.
    text_cursor = TextCursor{};
    cursor_shape = CURSOR_UNDERLINE;
}

// Gives the raw codes, without the mapping read_cell applies. Zeros become blanks so that the
// string does not end early; out needs count + 1 bytes.
void row_codes(int col, int row, int count, char* out) {
    for (int i = 0; i < count; ++i) {
        uint8_t c = on_grid(col + i, row) ? grid_cell(col + i, row).code : 0;
        out[i] = static_cast<char>(c == 0 ? ' ' : c);
    }
    out[count] = 0;
}

}  // namespace kem
