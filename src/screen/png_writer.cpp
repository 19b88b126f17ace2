// The PNG goes through libpng's simplified interface, which reports its
// errors as results (no longjmp through this code).  The screen has only
// two pixel values, so it is stored as a two-entry palette of one bit a
// pixel: a reader gets the same grey values back from a file a fraction of
// the size of a greyscale one.
#include "screen/png_writer.h"

#include <png.h>

#include <array>

#include "platform/video.h"
#include "screen/glyphs.h"

namespace kem {

namespace {

constexpr uint8_t DARK = 0;
constexpr uint8_t LIGHT = 255;

struct Canvas {
    std::vector<uint8_t>& pixels;
    int w;
    int h;
    void set(int x, int y, uint8_t value) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = value;
    }
};

uint8_t glyph_row(int display_type, uint8_t code, int row) {
    if (display_type == 1) return glyph_8x8[code][static_cast<size_t>(row)];
    return glyph_8x14[code][static_cast<size_t>(row)];
}

void draw_cell(Canvas& canvas, int display_type, CellMetrics m, int col, int row, const Cell& cell) {
    const bool reverse = cell.style != STYLE_NORMAL;
    const int x0 = col * m.width;
    int y0 = row * m.height;
    // The Hercules screen has 348 pixel rows, two short of 25 full rows: a
    // reverse label on the last row is raised so that it shows whole.
    if (display_type == 3 && reverse && row == SCREEN_ROWS - 1) y0 = m.height * (SCREEN_ROWS - 1) - 2;
    // The brackets of the day cursor show as the terminal shows them.
    const uint8_t code = shown_code(cell);
    const bool joins = code >= 0xC0 && code <= 0xDF;
    for (int gy = 0; gy < m.height; ++gy) {
        const uint8_t bits = glyph_row(display_type, code, gy);
        for (int gx = 0; gx < m.width; ++gx) {
            bool on;
            if (gx < 8) on = (bits & (0x80u >> gx)) != 0;
            else on = joins && (bits & 1u) != 0;  // the ninth column
            canvas.set(x0 + gx, y0 + gy, on != reverse ? LIGHT : DARK);
        }
    }
    // The underlines are drawn against the cell's background so that they
    // show on reverse cells too.
    const uint8_t ink = reverse ? DARK : LIGHT;
    const int bottom = y0 + m.height - 1;
    if (cell.deco & DECO_DAY_UNDERLINE)
        for (int x = 0; x < m.width; ++x) canvas.set(x0 + x, bottom, ink);
    if (cell.deco & DECO_CURSOR_UNDERLINE)
        for (int x = 1; x <= 7; ++x) canvas.set(x0 + x, bottom, ink);
}

// A pixel of a line that crosses cells: light, or dark where it falls on a
// reverse cell.
void set_line_pixel(Canvas& canvas, CellMetrics m, int x, int y) {
    if (x < 0 || y < 0 || x >= canvas.w || y >= canvas.h) return;
    const int col = x / m.width, row = y / m.height;
    const bool reverse = on_grid(col, row) && grid_cell(col, row).style != STYLE_NORMAL;
    canvas.set(x, y, reverse ? DARK : LIGHT);
}

// The calendar's day cursor: a one-pixel rectangle around a day's two
// cells, from 2 pixels left of the first to 2 pixels right of the second,
// from the last pixel row of the row above to the last of the day's row.
// The left edge's cell draws the rectangle's left side and its part of the
// top and bottom lines, the right edge's cell the rest, so the edges reach
// into the cells around the day.
void draw_cursor_edges(Canvas& canvas, CellMetrics m, int col, int row, uint8_t deco) {
    const int x0 = col * m.width, y0 = row * m.height;
    const int top = y0 - 1, bottom = y0 + m.height - 1;
    int from = x0, to = x0 + m.width - 1;
    if (deco & DECO_EDGE_LEFT) {
        from = x0 - 2;
        for (int y = top; y <= bottom; ++y) set_line_pixel(canvas, m, from, y);
    }
    if (deco & DECO_EDGE_RIGHT) {
        to = x0 + m.width + 1;
        for (int y = top; y <= bottom; ++y) set_line_pixel(canvas, m, to, y);
    }
    for (int x = from; x <= to; ++x) {
        set_line_pixel(canvas, m, x, top);
        set_line_pixel(canvas, m, x, bottom);
    }
}

}  // namespace

void render_screen_pixels(int display_type, std::vector<uint8_t>& pixels, int& w, int& h) {
    const CellMetrics m = cell_metrics(display_type);
    const int type = display_type == 1 || display_type == 3 ? display_type : 2;
    w = m.width * SCREEN_COLS;
    h = type == 1 ? 200 : type == 3 ? 348 : 350;
    pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), DARK);
    Canvas canvas{pixels, w, h};
    for (int row = 0; row < SCREEN_ROWS; ++row)
        for (int col = 0; col < SCREEN_COLS; ++col) draw_cell(canvas, type, m, col, row, grid_cell(col, row));
    // After every cell: the cursor's edges lie over the cells around it.
    for (int row = 0; row < SCREEN_ROWS; ++row)
        for (int col = 0; col < SCREEN_COLS; ++col) {
            const uint8_t deco = grid_cell(col, row).deco & (DECO_EDGE_LEFT | DECO_EDGE_RIGHT);
            if (deco) draw_cursor_edges(canvas, m, col, row, deco);
        }
}

int write_screen_png(const char* path, int display_type) {
    if (path == nullptr) return -1;
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    render_screen_pixels(display_type, pixels, w, h);

    // Palette indexes in place of the grey values: 0 dark, 1 light.
    const std::array<uint8_t, 2> palette = {DARK, LIGHT};
    for (uint8_t& p : pixels) p = p == DARK ? 0 : 1;

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_GRAY | PNG_FORMAT_FLAG_COLORMAP;
    image.colormap_entries = static_cast<png_uint_32>(palette.size());
    const int ok = png_image_write_to_file(&image, path, 0, pixels.data(), w, palette.data());
    png_image_free(&image);
    return ok ? 0 : -1;
}

}  // namespace kem
