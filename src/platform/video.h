// The 80 x 25 cell grid: the single source of truth of what the screen
// shows.  Screen primitives write it; the terminal renderer and the PNG
// writer read it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace kem {

constexpr int SCREEN_COLS = 80;
constexpr int SCREEN_ROWS = 25;

enum CellStyle : uint8_t { STYLE_NORMAL = 1, STYLE_REVERSE = 2 };

// Pixel decorations that the program draws over a cell.
enum CellDeco : uint8_t {
    DECO_NONE = 0,
    DECO_CURSOR_UNDERLINE = 1,  // the drawn text cursor, underline shape
    DECO_DAY_UNDERLINE = 2,     // a highlighted calendar day
    DECO_EDGE_LEFT = 4,         // left edge of the calendar's day cursor
    DECO_EDGE_RIGHT = 8,        // right edge of the calendar's day cursor
    // The blank cells on either side of the day cursor's day and mark.  A
    // terminal cannot draw the cursor's one-pixel rectangle, nor tell it
    // from a highlight by bold alone on a monochrome screen: it shows a
    // bracket in these cells instead and puts its own cursor on the day.
    DECO_BRACKET_OPEN = 16,
    DECO_BRACKET_CLOSE = 32,
};

struct Cell {
    uint8_t code = 0;
    uint8_t style = STYLE_NORMAL;
    uint8_t deco = DECO_NONE;
    bool operator==(const Cell&) const = default;
};

// The character a cell is shown with: its code, or the bracket of the
// day cursor where the cell is blank.  The grid keeps the blank (what
// read_cell and save_area read); only the renderers show the bracket.
inline uint8_t shown_code(const Cell& c) {
    if (c.code != 0 && c.code != ' ') return c.code;
    if (c.deco & DECO_BRACKET_OPEN) return '[';
    if (c.deco & DECO_BRACKET_CLOSE) return ']';
    return c.code;
}

struct VideoState {
    std::array<Cell, SCREEN_COLS * SCREEN_ROWS> cells{};
};
extern VideoState video;

inline Cell& grid_cell(int col, int row) { return video.cells[static_cast<size_t>(row * SCREEN_COLS + col)]; }
inline bool on_grid(int col, int row) { return col >= 0 && col < SCREEN_COLS && row >= 0 && row < SCREEN_ROWS; }

void video_clear();
// Brings the terminal up to date with the grid (nothing on the headless backend).
void video_refresh();

}  // namespace kem
