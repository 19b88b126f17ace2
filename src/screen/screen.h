// Drawing primitives on the 80 x 25 grid and the drawn text cursor.
// Positions are (column, row); style 1 is normal, anything else reverse.
#pragma once
#include <cstdint>

namespace kem {

void put_char(int col, int row, uint8_t code, int style);
void put_text(int col, int row, const char* text, int style);
// Draws the first count characters; nothing at all when count is 50 or more.
void put_text_n(int col, int row, const char* text, int count, int style);
// Style 0 and 7 are normal here, anything else reverse.
void repeat_char(int col, int row, uint8_t code, int style, int count);
// Paints the rectangle solid light (blank reverse cells).
void clear_cells(int x1, int y1, int x2, int y2);
// Attribute 0 or 7 erases, anything else paints solid.
void fill_area(int x1, int y1, int x2, int y2, int attribute);
// Direction 1 up, anything else down; rows 0 clears the whole rectangle.
void scroll_area(int x1, int y1, int x2, int y2, int direction, int rows, int attribute);
void draw_frame(int x1, int y1, int x2, int y2, int attribute = 0);
// Orientation 1 draws count cells of code 179 downwards, else code 196 rightwards.
void draw_line(int orientation, int col, int row, int count);
// The code shown in the cell: the first code with the same glyph, 0 for a blank.
uint8_t read_cell(int col, int row);
// Two bytes a cell (code, attribute), 13 after each row, FFh at the end.
// The buffer must hold (w * 2 + 1) * h + 1 bytes.
void save_area(int x1, int y1, int x2, int y2, uint8_t* buffer);
void restore_area(int x1, int y1, int x2, int y2, const uint8_t* buffer);
// Bytes save_area needs for a rectangle.
int save_area_size(int x1, int y1, int x2, int y2);

// Sets a pixel decoration of a cell on or off (calendar highlights).
void set_cell_deco(int col, int row, uint8_t deco, bool on);

// The drawn text cursor.
enum CursorShape : int16_t { CURSOR_UNDERLINE = 1, CURSOR_BLOCK = 2 };
struct TextCursor {
    int16_t enabled = 0;
    int16_t col = -1, row = -1;     // where it is drawn now; -1 none
    int16_t drawn_shape = CURSOR_UNDERLINE;
    uint8_t saved_code = 0;         // the code under it when it was drawn
    int16_t hold_slot_1 = 0;        // enabled flag kept by hold_cursor(0)
    int16_t hold_slot_2 = 0;        // enabled flag kept by hold_cursor_2(0)
};
extern TextCursor text_cursor;
// The shape users ask for before they place the cursor.
extern int16_t cursor_shape;

void cursor_enable(int on);
void place_cursor(int col, int row);
// Mode 0 erases, 1 draws the underline, 2 draws the block.
void draw_cursor(int col, int row, int mode);
void hold_cursor(int release);
void hold_cursor_2(int release);

// Waits until the seconds of the clock have changed n times.
void wait_seconds(int n);

// Back to the start state: grid erased, cursor off, no position.
void reset_screen();

// Text of a grid row for tests and diagnostics: the codes of cols
// [col, col + count) as bytes (0 shown as a blank).
void row_codes(int col, int row, int count, char* out);

}  // namespace kem
