/*
 * Puts cells with known codes, styles and decorations into the shared character grid, renders that
 * grid to one byte a pixel, and compares single pixels with the font tables or with geometry
 * worked out from the cell size. The display type decides both font and cell size, so most checks
 * loop over types 1, 2 and 3. A test fills the grid first, then calls render, then reads the
 * result through px. The file tests go one step further: they write a PNG, decode it with libpng
 * and compare that with a fresh render of the same grid.
 */
#include "screen/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/video.h"
#include "screen/glyphs.h"

namespace kem {
namespace {

// The grid is global and outlives a test, so it is cleared on both sides: before, to start from
// blank cells, and after, so that no later test in the program finds leftovers.
class PngWriter : public ::testing::Test {
protected:
    void SetUp() override { video_clear(); }
    void TearDown() override { video_clear(); }

    // Refills pixels, w and h together. px depends on the w of the latest call, so a test that
    // changes the type has to render again before it reads anything.
    void render(int type) { render_screen_pixels(type, pixels, w, h); }
    // Pixels lie row after row without padding. In type 1, cell (5, 3) starts at x 40, y 24, which
    // is index 24 * 640 + 40 = 15400. There is no range check, so coordinates must stay inside the
    // last rendered picture.
    int px(int x, int y) const { return pixels[static_cast<size_t>(y * w + x)]; }
    // The expected state of one font pixel, taken from the tables and not from the renderer. Type
    // 1 has 8 glyph rows and the others 14, so row must stay below that height.
    static bool glyph_bit(int type, uint8_t code, int row, int col) {
        const uint8_t bits = type == 1 ? glyph_8x8[code][static_cast<size_t>(row)]
                                       : glyph_8x14[code][static_cast<size_t>(row)];
        // The top bit is the leftmost column: col 3 tests 0x80 >> 3 = 0x10. A col of 8 shifts the
        // mask to zero and reads as unlit, so callers ask about columns 0 to 7.
        return (bits & (0x80u >> col)) != 0;
    }

    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
};

TEST_F(PngWriter, ScreenSizePerDisplayType) {
    struct Case { int type, w, h; };
    // Type 0 stands for a value outside 1 to 3 and must come out as type 2 does. The sizes follow
    // from 80 by 25 cells, 80 * 8 by 25 * 14 = 640 by 350, except that type 3 has 348 lines, two
    // fewer than 25 rows of 14 need.
    for (const Case& k : {Case{1, 640, 200}, Case{2, 640, 350}, Case{3, 720, 348}, Case{0, 640, 350}}) {
        render(k.type);
        EXPECT_EQ(w, k.w) << k.type;
        EXPECT_EQ(h, k.h) << k.type;
        EXPECT_EQ(pixels.size(), static_cast<size_t>(k.w * k.h));
    }
}

// The same letter stands in three neighbouring cells, so the normal one can be checked against the
// font and then serve as the reference for the two reverse ones.
TEST_F(PngWriter, NormalCellShowsTheGlyphAndReverseCellInvertsIt) {
    grid_cell(5, 3) = Cell{'A', STYLE_NORMAL, DECO_NONE};
    grid_cell(6, 3) = Cell{'A', STYLE_REVERSE, DECO_NONE};
    grid_cell(7, 3) = Cell{'A', 0, DECO_NONE};  // any style but 1 is reverse
    for (int type : {1, 2, 3}) {
        render(type);
        const CellMetrics m = cell_metrics(type);
        // Counts lit pixels so that a blank font table cannot pass: with no bits set, the table
        // and a black cell would agree everywhere.
        int lit = 0;
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x) {
                const int normal = px(5 * m.width + x, 3 * m.height + y);
                // Type 3 cells are nine pixels wide but the font has eight columns, so the ninth
                // is compared with no glyph bit here. The inversion checks below still include it.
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

// In the nine-pixel cells of type 3 the codes C0h to DFh repeat their eighth column in the ninth,
// which lets line characters join across cells. Other codes leave the ninth column in the
// background colour.
TEST_F(PngWriter, HerculesNinthColumnJoinsOnlyC0hToDFh) {
    grid_cell(10, 5) = Cell{196, STYLE_NORMAL, DECO_NONE};  // horizontal line, C4h
    grid_cell(20, 5) = Cell{'_', STYLE_NORMAL, DECO_NONE};  // lights its eighth column too
    grid_cell(30, 5) = Cell{196, STYLE_REVERSE, DECO_NONE};
    render(3);
    const int y0 = 5 * 14;
    for (int y = 0; y < 14; ++y) {
        // For the cell at column 10 this compares x 98, the ninth column, with x 97, the eighth,
        // on each of the 14 scan lines from y 70.
        EXPECT_EQ(px(10 * 9 + 8, y0 + y), px(10 * 9 + 7, y0 + y)) << y;
        EXPECT_EQ(px(20 * 9 + 8, y0 + y), 0) << y;
        // In reverse both columns are inverted, so the copy must still equal its source.
        EXPECT_EQ(px(30 * 9 + 8, y0 + y), px(30 * 9 + 7, y0 + y)) << y;
    }
    // Proves that the line character does light its ninth column. Without it the equality above
    // would also hold for two dark columns.
    EXPECT_EQ(px(10 * 9 + 8, y0 + 6), 255);
    // The underscore lights its eighth column on glyph row 12, so the dark ninth column seen above
    // means that nothing was copied, not that there was nothing to copy.
    EXPECT_EQ(px(20 * 9 + 7, y0 + 12), 255);
}

TEST_F(PngWriter, HerculesReverseLabelOnLastRowIsRaisedTwoPixels) {
    // Code 0 has no lit glyph pixels, so a reverse cell shows as a solid block and its exact edges
    // can be measured.
    grid_cell(0, 24) = Cell{0, STYLE_REVERSE, DECO_NONE};
    grid_cell(1, 24) = Cell{'H', STYLE_NORMAL, DECO_NONE};
    grid_cell(0, 23) = Cell{0, STYLE_NORMAL, DECO_NONE};
    grid_cell(2, 23) = Cell{0, STYLE_REVERSE, DECO_NONE};
    render(3);
    for (int y = 334; y < 348; ++y) EXPECT_EQ(px(0, y), 255) << y;  // raised, and overlaps row 23
    EXPECT_EQ(px(0, 333), 0);
    // Row 23 covers 23 * 14 = 322 up to 335, so a reverse cell there must begin at 322 and leave
    // 321 dark. The raise applies to the last row alone.
    for (int y = 322; y < 336; ++y) EXPECT_EQ(px(2 * 9, y), 255) << y;  // row 23 stays put
    EXPECT_EQ(px(2 * 9, 321), 0);
    for (int gy = 0; gy < 12; ++gy)  // normal text keeps its place and loses its last two rows
        for (int gx = 0; gx < 8; ++gx) EXPECT_EQ(px(9 + gx, 336 + gy) != 0, glyph_bit(3, 'H', gy, gx)) << gx << "," << gy;
}

TEST_F(PngWriter, DecorationsOnTheirPixels) {
    // The bounds are inclusive on both ends. The cursor underline spans pixels 1 to 7 and leaves
    // the first column free; the day underline takes the full width, ninth column included. Both
    // lie on the last scan line of the cell.
    struct Case { uint8_t deco; int x_first, x_last, y_first, y_last; };  // relative to the cell
    for (int type : {2, 3}) {
        const CellMetrics m = cell_metrics(type);
        const Case cases[] = {
            {DECO_CURSOR_UNDERLINE, 1, 7, m.height - 1, m.height - 1},
            {DECO_DAY_UNDERLINE, 0, m.width - 1, m.height - 1, m.height - 1},
        };
        for (const Case& k : cases)
            for (uint8_t style : {STYLE_NORMAL, STYLE_REVERSE}) {
                // Blank cells keep the glyph out of the comparison, and clearing removes the
                // decoration left by the previous round.
                video_clear();
                grid_cell(4, 2) = Cell{0, style, k.deco};
                render(type);
                const int background = style == STYLE_NORMAL ? 0 : 255;
                for (int y = 0; y < m.height; ++y)
                    for (int x = 0; x < m.width; ++x) {
                        const bool on = x >= k.x_first && x <= k.x_last && y >= k.y_first && y <= k.y_last;
                        // A decoration is drawn as the opposite of its background: 255 on a normal
                        // cell, 0 on a reverse one. The rest of the cell must keep the plain
                        // background value.
                        EXPECT_EQ(px(4 * m.width + x, 2 * m.height + y), on ? 255 - background : background)
                            << "type " << type << " deco " << int(k.deco) << " style " << int(style) << " at " << x
                            << "," << y;
                    }
            }
    }
}

TEST_F(PngWriter, DayCursorIsARectangleAroundTheDaysTwoCells) {
    for (int type : {1, 2, 3}) {
        const CellMetrics m = cell_metrics(type);
        for (uint8_t above_style : {STYLE_NORMAL, STYLE_REVERSE}) {
            video_clear();
            // Day " 7" at columns 10-11 of row 5; the day above it reverse
            // (a highlighted day) in the second round.
            grid_cell(10, 5) = Cell{0, STYLE_NORMAL, DECO_EDGE_LEFT};
            grid_cell(11, 5) = Cell{0, STYLE_NORMAL, DECO_EDGE_RIGHT};
            grid_cell(10, 4) = Cell{0, above_style, DECO_NONE};
            grid_cell(11, 4) = Cell{0, above_style, DECO_NONE};
            render(type);
            // The frame stands two pixels outside the day's two cells on either side and uses the
            // last line of the row above as its top. In type 1 that is x 78 to 97 and y 39 to 47,
            // in type 3 x 88 to 109 and y 69 to 83.
            const int left = 10 * m.width - 2, right = 12 * m.width + 1;
            const int top = 5 * m.height - 1, bottom = 6 * m.height - 1;
            // The scan takes in a whole cell on every side of the day, so a line drawn too far out
            // is caught as well as a missing one.
            for (int y = 4 * m.height; y < 7 * m.height; ++y)
                for (int x = 9 * m.width; x < 13 * m.width; ++x) {
                    const bool edge = x >= left && x <= right && y >= top && y <= bottom &&
                                      (x == left || x == right || y == top || y == bottom);
                    const bool in_reverse = y / m.height == 4 && (x / m.width == 10 || x / m.width == 11) &&
                                            above_style == STYLE_REVERSE;
                    // The line shows against what lies under it.
                    const int expected = edge != in_reverse ? 255 : 0;
                    // Edge and reverse cancel each other: over a highlighted day above, the top
                    // line turns dark, while its two overhanging pixels at either end lie in
                    // columns 9 and 12 and stay lit.
                    EXPECT_EQ(px(x, y), expected) << "type " << type << " at " << x << "," << y;
                }
        }
    }
}

TEST_F(PngWriter, TheDayCursorsBracketsShowInBlankCellsOnly) {
    struct Case {
        int col;
        Cell cell;
        // The code whose glyph must appear, which differs from the cell's own code only where a
        // bracket is drawn.
        uint8_t shown;
    };
    const Case cases[] = {
        {9, Cell{0, STYLE_NORMAL, DECO_BRACKET_OPEN}, '['},
        {13, Cell{' ', STYLE_NORMAL, DECO_BRACKET_CLOSE}, ']'},
        {20, Cell{'A', STYLE_NORMAL, DECO_BRACKET_OPEN}, 'A'},  // a cell that holds something keeps it
        {21, Cell{0, STYLE_NORMAL, DECO_NONE}, 0},
    };
    // Code 0 and a space both count as blank. The grid is filled once, since the three types
    // render the same cells.
    for (const Case& c : cases) grid_cell(c.col, 5) = c.cell;
    for (int type : {1, 2, 3}) {
        render(type);
        const CellMetrics m = cell_metrics(type);
        for (const Case& c : cases)
            for (int y = 0; y < m.height; ++y)
                for (int x = 0; x < 8; ++x)
                    EXPECT_EQ(px(c.col * m.width + x, 5 * m.height + y) != 0, glyph_bit(type, c.shown, y, x))
                        << "type " << type << " col " << c.col << " at " << x << "," << y;
    }
}

// What a picture viewer gets from the file: libpng's own reader, asked for
// 8-bit grey whatever the file stores.
bool decode_grey(const std::string& path, std::vector<uint8_t>& out, int& w, int& h) {
    // libpng's simplified reader wants a zeroed structure with its version set before the first
    // call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Opening the file fills in the format it stores, so the wanted one is set afterwards. It must
    // also come before PNG_IMAGE_SIZE, which works out the buffer from it.
    image.format = PNG_FORMAT_GRAY;
    w = static_cast<int>(image.width);
    h = static_cast<int>(image.height);
    out.assign(PNG_IMAGE_SIZE(image), 0);
    // A row stride of 0 means rows packed without gaps, the same layout as pixels, so the two
    // buffers can be compared directly.
    const bool ok = png_image_finish_read(&image, nullptr, out.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

TEST_F(PngWriter, FileDecodesToTheRenderedPixelsInAFewKilobytes) {
    // Codes 33 to 112 in normal style here and 176 to 255 in reverse on row 12, plus decorated
    // cells, give the file a busy picture to carry.
    for (int col = 0; col < 80; ++col) grid_cell(col, 0) = Cell{static_cast<uint8_t>(33 + col), STYLE_NORMAL, DECO_NONE};
    for (int col = 0; col < 80; ++col) grid_cell(col, 12) = Cell{static_cast<uint8_t>(176 + col), STYLE_REVERSE, DECO_NONE};
    grid_cell(3, 24) = Cell{'Z', STYLE_REVERSE, DECO_CURSOR_UNDERLINE};
    grid_cell(9, 20) = Cell{'7', STYLE_NORMAL, DECO_DAY_UNDERLINE | DECO_EDGE_LEFT | DECO_EDGE_RIGHT};
    // The process id keeps test programs running at the same time from writing the same file.
    const std::string path = ::testing::TempDir() + "kem_png_" + std::to_string(getpid()) + ".png";
    for (int type : {1, 2, 3}) {
        SCOPED_TRACE(type);
        ASSERT_EQ(write_screen_png(path.c_str(), type), 0);
        // Opening at the end makes the first position the size of the file.
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        const auto size = static_cast<long>(in.tellg());
        std::vector<uint8_t> decoded;
        int dw = 0, dh = 0;
        const bool read = decode_grey(path, decoded, dw, dh);
        // Removed before any assertion that could end the test, so a failed read leaves no file
        // behind.
        std::remove(path.c_str());
        ASSERT_TRUE(read);
        render(type);
        ASSERT_EQ(dw, w);
        ASSERT_EQ(dh, h);
        EXPECT_TRUE(decoded == pixels) << "the picture is the grid as rendered";
        // Stored uncompressed, one byte a pixel, it would be over 200 KB.
        EXPECT_LT(size, 8 * 1024);
    }
}

// A path in a missing directory and a null path both have to return -1.
TEST_F(PngWriter, UnwritablePathFails) {
    EXPECT_EQ(write_screen_png("/nonexistent-dir/for/kem/shot.png", 2), -1);
    EXPECT_EQ(write_screen_png(nullptr, 2), -1);
}

}  // namespace
}  // namespace kem
