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
    const bool joins = cell.code >= 0xC0 && cell.code <= 0xDF;
    for (int gy = 0; gy < m.height; ++gy) {
        const uint8_t bits = glyph_row(display_type, cell.code, gy);
        for (int gx = 0; gx < m.width; ++gx) {
            bool on;
            if (gx < 8) on = (bits & (0x80u >> gx)) != 0;
            else on = joins && (bits & 1u) != 0;  // the ninth column
            canvas.set(x0 + gx, y0 + gy, on != reverse ? LIGHT : DARK);
        }
    }
    // Decorations are drawn against the cell's background so that they show
    // on reverse cells too.
    const uint8_t ink = reverse ? DARK : LIGHT;
    const int bottom = y0 + m.height - 1;
    if (cell.deco & DECO_DAY_UNDERLINE)
        for (int x = 0; x < m.width; ++x) canvas.set(x0 + x, bottom, ink);
    if (cell.deco & DECO_CURSOR_UNDERLINE)
        for (int x = 1; x <= 7; ++x) canvas.set(x0 + x, bottom, ink);
    if (cell.deco & DECO_EDGE_LEFT)
        for (int y = 0; y < m.height; ++y) canvas.set(x0, y0 + y, ink);
    if (cell.deco & DECO_EDGE_RIGHT)
        for (int y = 0; y < m.height; ++y) canvas.set(x0 + m.width - 1, y0 + y, ink);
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
