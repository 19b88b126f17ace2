#include "screen/glyphs.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <set>

namespace kem {
namespace {

// Codes that draw nothing: 0-31 but the six signs, the blank, the grave
// accent, 127, and the unused places of the upper half.
std::set<int> blank_codes() {
    std::set<int> blank = {32, 96, 127, 152, 158, 169, 170, 213, 214, 226, 227, 228, 229, 231, 233, 235, 236,
                           238, 239, 242, 243, 244, 247, 249, 250, 252, 254, 255};
    for (int c = 0; c < 32; ++c)
        if (c != 7 && c != 16 && c != 18 && c != 21 && c != 24 && c != 25) blank.insert(c);
    return blank;
}

template <typename Glyph>
bool is_blank(const Glyph& g) {
    for (uint8_t row : g)
        if (row != 0) return false;
    return true;
}

TEST(Glyphs, BothTablesAreBlankExactlyOnTheBlankCodes) {
    const std::set<int> blank = blank_codes();
    for (int c = 0; c < 256; ++c) {
        const bool expected = blank.count(c) != 0;
        EXPECT_EQ(is_blank(glyph_8x8[static_cast<size_t>(c)]), expected) << "8x8 code " << c;
        EXPECT_EQ(is_blank(glyph_8x14[static_cast<size_t>(c)]), expected) << "8x14 code " << c;
    }
}

TEST(Glyphs, BlankCodesReadBackAsZeroOnEveryDisplayType) {
    for (int type : {1, 2, 3})
        for (int c : blank_codes()) EXPECT_EQ(glyph_canonical_code(type, static_cast<uint8_t>(c)), 0) << type << " " << c;
}

TEST(Glyphs, EveryVisibleCodeReadsBackAsItself) {
    // The tables hold no two glyphs alike, so reading a cell never turns one
    // sign into another.
    const std::set<int> blank = blank_codes();
    for (int type : {1, 2, 3})
        for (int c = 0; c < 256; ++c)
            if (!blank.count(c)) {
                EXPECT_EQ(glyph_canonical_code(type, static_cast<uint8_t>(c)), c) << type << " " << c;
            }
}

TEST(Glyphs, OnlyBoxPiecesReachingRightLightTheEighthColumnInC0hToDFh) {
    // The Hercules card copies the eighth column into the ninth for these
    // codes; anything else lit there would smear into the next cell.
    const std::set<int> joining = {0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xDA, 0xDB};
    for (int c = 0xC0; c <= 0xDF; ++c) {
        bool lit = false;
        for (uint8_t row : glyph_8x14[static_cast<size_t>(c)]) lit = lit || (row & 1u);
        EXPECT_EQ(lit, joining.count(c) != 0) << "code " << c;
    }
}

TEST(Glyphs, EdgeLineGlyphsSitAtTheLeftEdge) {
    for (size_t row = 0; row < 14; ++row) {
        EXPECT_EQ(glyph_8x14[215][row], 0x80) << row;
        EXPECT_EQ(glyph_8x14[219][row], row == 6 ? 0xFF : 0x80) << row;
        // 219 continues the horizontal line of 196.
        if (glyph_8x14[196][row] != 0) {
            EXPECT_EQ(glyph_8x14[219][row], 0xFF) << row;
        }
    }
}

TEST(Glyphs, UnicodeIsSingleWidthAndBlankExactlyForBlankGlyphs) {
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    const std::set<int> blank = blank_codes();
    for (int c = 0; c < 256; ++c) {
        const char32_t u = glyph_unicode[static_cast<size_t>(c)];
        EXPECT_EQ(wcwidth(static_cast<wchar_t>(u)), 1) << "code " << c << " U+" << std::hex << static_cast<uint32_t>(u);
        EXPECT_EQ(u == U' ', blank.count(c) != 0) << "code " << c;
        if (c > 32 && c < 127 && c != 96) {
            EXPECT_EQ(u, static_cast<char32_t>(c));
        }
    }
    std::setlocale(LC_ALL, "C");
}

TEST(Glyphs, CellMetricsPerDisplayType) {
    struct Case { int type, w, h; };
    for (const Case& k : {Case{1, 8, 8}, Case{2, 8, 14}, Case{3, 9, 14}, Case{0, 8, 14}, Case{9, 8, 14}}) {
        const CellMetrics m = cell_metrics(k.type);
        EXPECT_EQ(m.width, k.w) << k.type;
        EXPECT_EQ(m.height, k.h) << k.type;
    }
}

}  // namespace
}  // namespace kem
