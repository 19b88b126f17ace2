// The PNG is written without any image library: greyscale, no filtering, and
// a zlib stream of stored deflate blocks.  Screenshots are rare and small, so
// the missing compression costs nothing worth a dependency.
#include "screen/png_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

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

constexpr std::array<uint32_t, 256> make_crc_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> CRC_TABLE = make_crc_table();

uint32_t crc32_update(uint32_t crc, const uint8_t* data, size_t n) {
    for (size_t i = 0; i < n; ++i) crc = CRC_TABLE[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
    return crc;
}

uint32_t adler32(const std::vector<uint8_t>& data) {
    uint32_t a = 1, b = 0;
    for (uint8_t byte : data) {
        a = (a + byte) % 65521u;
        b = (b + a) % 65521u;
    }
    return (b << 16) | a;
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void put_chunk(std::vector<uint8_t>& out, std::string_view type, const std::vector<uint8_t>& data) {
    put_u32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    const uint32_t crc = crc32_update(0xFFFFFFFFu, out.data() + start, out.size() - start) ^ 0xFFFFFFFFu;
    put_u32(out, crc);
}

// A zlib stream that holds the data in stored (uncompressed) deflate blocks.
std::vector<uint8_t> zlib_stored(const std::vector<uint8_t>& raw) {
    constexpr size_t MAX_BLOCK = 65535;
    std::vector<uint8_t> z;
    z.reserve(raw.size() + raw.size() / MAX_BLOCK * 5 + 16);
    z.push_back(0x78);  // deflate, 32 KB window
    z.push_back(0x01);  // no preset dictionary; header check bits
    size_t pos = 0;
    do {
        const size_t len = std::min(MAX_BLOCK, raw.size() - pos);
        const bool last = pos + len == raw.size();
        z.push_back(last ? 1 : 0);  // BFINAL, BTYPE 00
        z.push_back(static_cast<uint8_t>(len));
        z.push_back(static_cast<uint8_t>(len >> 8));
        z.push_back(static_cast<uint8_t>(~len));
        z.push_back(static_cast<uint8_t>(~len >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                 raw.begin() + static_cast<std::ptrdiff_t>(pos + len));
        pos += len;
    } while (pos < raw.size());
    put_u32(z, adler32(raw));
    return z;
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

    // Each scan line starts with its filter type, 0 (none).
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(w + 1) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        const auto line = pixels.begin() + static_cast<std::ptrdiff_t>(y) * w;
        raw.insert(raw.end(), line, line + w);
    }

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    put_u32(ihdr, static_cast<uint32_t>(w));
    put_u32(ihdr, static_cast<uint32_t>(h));
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});  // 8-bit greyscale, deflate, no filter set, no interlace
    put_chunk(png, "IHDR", ihdr);
    put_chunk(png, "IDAT", zlib_stored(raw));
    put_chunk(png, "IEND", {});

    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return -1;
    const bool written = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    const bool closed = std::fclose(f) == 0;
    return written && closed ? 0 : -1;
}

}  // namespace kem
