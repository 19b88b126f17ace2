#include "screen/png_writer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/video.h"
#include "screen/glyphs.h"

namespace kem {
namespace {

class PngWriter : public ::testing::Test {
protected:
    void SetUp() override { video_clear(); }
    void TearDown() override { video_clear(); }

    void render(int type) { render_screen_pixels(type, pixels, w, h); }
    int px(int x, int y) const { return pixels[static_cast<size_t>(y * w + x)]; }
    static bool glyph_bit(int type, uint8_t code, int row, int col) {
        const uint8_t bits = type == 1 ? glyph_8x8[code][static_cast<size_t>(row)]
                                       : glyph_8x14[code][static_cast<size_t>(row)];
        return (bits & (0x80u >> col)) != 0;
    }

    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
};

TEST_F(PngWriter, ScreenSizePerDisplayType) {
    struct Case { int type, w, h; };
    for (const Case& k : {Case{1, 640, 200}, Case{2, 640, 350}, Case{3, 720, 348}, Case{0, 640, 350}}) {
        render(k.type);
        EXPECT_EQ(w, k.w) << k.type;
        EXPECT_EQ(h, k.h) << k.type;
        EXPECT_EQ(pixels.size(), static_cast<size_t>(k.w * k.h));
    }
}

TEST_F(PngWriter, NormalCellShowsTheGlyphAndReverseCellInvertsIt) {
    grid_cell(5, 3) = Cell{'A', STYLE_NORMAL, DECO_NONE};
    grid_cell(6, 3) = Cell{'A', STYLE_REVERSE, DECO_NONE};
    grid_cell(7, 3) = Cell{'A', 0, DECO_NONE};  // any style but 1 is reverse
    for (int type : {1, 2, 3}) {
        render(type);
        const CellMetrics m = cell_metrics(type);
        int lit = 0;
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x) {
                const int normal = px(5 * m.width + x, 3 * m.height + y);
                if (x < 8) {
                    EXPECT_EQ(normal != 0, glyph_bit(type, 'A', y, x)) << type << " " << x << "," << y;
                }
                lit += normal != 0;
                EXPECT_EQ(px(6 * m.width + x, 3 * m.height + y), 255 - normal) << type << " " << x << "," << y;
                EXPECT_EQ(px(7 * m.width + x, 3 * m.height + y), 255 - normal) << type << " " << x << "," << y;
            }
        EXPECT_GT(lit, 10) << type;
    }
}

TEST_F(PngWriter, HerculesNinthColumnJoinsOnlyC0hToDFh) {
    grid_cell(10, 5) = Cell{196, STYLE_NORMAL, DECO_NONE};  // horizontal line, C4h
    grid_cell(20, 5) = Cell{'_', STYLE_NORMAL, DECO_NONE};  // lights its eighth column too
    grid_cell(30, 5) = Cell{196, STYLE_REVERSE, DECO_NONE};
    render(3);
    const int y0 = 5 * 14;
    for (int y = 0; y < 14; ++y) {
        EXPECT_EQ(px(10 * 9 + 8, y0 + y), px(10 * 9 + 7, y0 + y)) << y;
        EXPECT_EQ(px(20 * 9 + 8, y0 + y), 0) << y;
        EXPECT_EQ(px(30 * 9 + 8, y0 + y), px(30 * 9 + 7, y0 + y)) << y;
    }
    EXPECT_EQ(px(10 * 9 + 8, y0 + 6), 255);
    EXPECT_EQ(px(20 * 9 + 7, y0 + 12), 255);
}

TEST_F(PngWriter, HerculesReverseLabelOnLastRowIsRaisedTwoPixels) {
    grid_cell(0, 24) = Cell{0, STYLE_REVERSE, DECO_NONE};
    grid_cell(1, 24) = Cell{'H', STYLE_NORMAL, DECO_NONE};
    grid_cell(0, 23) = Cell{0, STYLE_NORMAL, DECO_NONE};
    grid_cell(2, 23) = Cell{0, STYLE_REVERSE, DECO_NONE};
    render(3);
    for (int y = 334; y < 348; ++y) EXPECT_EQ(px(0, y), 255) << y;  // raised, and overlaps row 23
    EXPECT_EQ(px(0, 333), 0);
    for (int y = 322; y < 336; ++y) EXPECT_EQ(px(2 * 9, y), 255) << y;  // row 23 stays put
    EXPECT_EQ(px(2 * 9, 321), 0);
    for (int gy = 0; gy < 12; ++gy)  // normal text keeps its place and loses its last two rows
        for (int gx = 0; gx < 8; ++gx) EXPECT_EQ(px(9 + gx, 336 + gy) != 0, glyph_bit(3, 'H', gy, gx)) << gx << "," << gy;
}

TEST_F(PngWriter, DecorationsOnTheirPixels) {
    struct Case { uint8_t deco; int x_first, x_last, y_first, y_last; };  // relative to the cell
    for (int type : {2, 3}) {
        const CellMetrics m = cell_metrics(type);
        const Case cases[] = {
            {DECO_CURSOR_UNDERLINE, 1, 7, m.height - 1, m.height - 1},
            {DECO_DAY_UNDERLINE, 0, m.width - 1, m.height - 1, m.height - 1},
            {DECO_EDGE_LEFT, 0, 0, 0, m.height - 1},
            {DECO_EDGE_RIGHT, m.width - 1, m.width - 1, 0, m.height - 1},
        };
        for (const Case& k : cases)
            for (uint8_t style : {STYLE_NORMAL, STYLE_REVERSE}) {
                video_clear();
                grid_cell(4, 2) = Cell{0, style, k.deco};
                render(type);
                const int background = style == STYLE_NORMAL ? 0 : 255;
                for (int y = 0; y < m.height; ++y)
                    for (int x = 0; x < m.width; ++x) {
                        const bool on = x >= k.x_first && x <= k.x_last && y >= k.y_first && y <= k.y_last;
                        EXPECT_EQ(px(4 * m.width + x, 2 * m.height + y), on ? 255 - background : background)
                            << "type " << type << " deco " << int(k.deco) << " style " << int(style) << " at " << x
                            << "," << y;
                    }
            }
    }
}

// A reader for what the writer produces: chunks with their CRCs, and a zlib
// stream of stored blocks.
uint32_t be32(const std::string& s, size_t at) {
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
}

uint32_t bitwise_crc32(const std::string& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (char ch : data) {
        crc ^= uint8_t(ch);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

TEST_F(PngWriter, FileIsAValidGreyscalePngOfTheRenderedScreen) {
    for (int col = 0; col < 80; ++col) grid_cell(col, 0) = Cell{static_cast<uint8_t>(33 + col), STYLE_NORMAL, DECO_NONE};
    grid_cell(3, 24) = Cell{'Z', STYLE_REVERSE, DECO_CURSOR_UNDERLINE};
    const std::string path = ::testing::TempDir() + "kem_png_" + std::to_string(getpid()) + ".png";
    for (int type : {1, 2, 3}) {
        SCOPED_TRACE(type);
        ASSERT_EQ(write_screen_png(path.c_str(), type), 0);
        std::ifstream in(path, std::ios::binary);
        const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::remove(path.c_str());
        render(type);

        ASSERT_GT(png.size(), 8u);
        EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        std::vector<std::string> types;
        std::string ihdr, idat;
        size_t at = 8;
        while (at + 12 <= png.size()) {
            const uint32_t len = be32(png, at);
            ASSERT_LE(at + 12 + len, png.size());
            const std::string type_and_data = png.substr(at + 4, 4 + len);
            EXPECT_EQ(be32(png, at + 8 + len), bitwise_crc32(type_and_data)) << type_and_data.substr(0, 4);
            types.push_back(type_and_data.substr(0, 4));
            if (types.back() == "IHDR") ihdr = type_and_data.substr(4);
            if (types.back() == "IDAT") idat += type_and_data.substr(4);
            at += 12 + len;
        }
        EXPECT_EQ(at, png.size());
        ASSERT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
        ASSERT_EQ(ihdr.size(), 13u);
        EXPECT_EQ(be32(ihdr, 0), uint32_t(w));
        EXPECT_EQ(be32(ihdr, 4), uint32_t(h));
        EXPECT_EQ(ihdr.substr(8), std::string("\x08\x00\x00\x00\x00", 5));  // 8-bit grey

        ASSERT_GE(idat.size(), 6u);
        EXPECT_EQ((uint8_t(idat[0]) * 256 + uint8_t(idat[1])) % 31, 0);
        EXPECT_EQ(uint8_t(idat[0]) & 0x0F, 8);  // deflate
        std::string raw;
        size_t p = 2;
        bool final_block = false;
        while (!final_block) {
            ASSERT_LE(p + 5, idat.size());
            final_block = (idat[p] & 1) != 0;
            ASSERT_EQ((uint8_t(idat[p]) >> 1) & 3, 0) << "stored block expected";
            const unsigned len = uint8_t(idat[p + 1]) | (uint8_t(idat[p + 2]) << 8);
            const unsigned nlen = uint8_t(idat[p + 3]) | (uint8_t(idat[p + 4]) << 8);
            ASSERT_EQ(len ^ 0xFFFFu, nlen);
            ASSERT_LE(p + 5 + len, idat.size());
            raw += idat.substr(p + 5, len);
            p += 5 + len;
        }
        ASSERT_EQ(p + 4, idat.size());
        uint32_t a = 1, b = 0;
        for (char ch : raw) {
            a = (a + uint8_t(ch)) % 65521u;
            b = (b + a) % 65521u;
        }
        EXPECT_EQ(be32(idat, p), (b << 16) | a);

        ASSERT_EQ(raw.size(), size_t(w + 1) * size_t(h));
        for (int y = 0; y < h; ++y) {
            const size_t line = size_t(y) * size_t(w + 1);
            ASSERT_EQ(raw[line], 0) << "filter of line " << y;
            ASSERT_EQ(raw.compare(line + 1, size_t(w), std::string(pixels.begin() + y * w, pixels.begin() + (y + 1) * w)), 0)
                << "line " << y;
        }
    }
}

TEST_F(PngWriter, UnwritablePathFails) {
    EXPECT_EQ(write_screen_png("/nonexistent-dir/for/kem/shot.png", 2), -1);
    EXPECT_EQ(write_screen_png(nullptr, 2), -1);
}

}  // namespace
}  // namespace kem
