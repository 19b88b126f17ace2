// The program's glyphs: an 8x8 and an 8x14 table for all 256 internal
// codes, and the Unicode character a terminal shows for each code.
#pragma once
#include <array>
#include <cstdint>

namespace kem {

// glyph_8x8[c] is code c's 8 pixel rows, top first, most significant bit left.
extern const std::array<std::array<uint8_t, 8>, 256> glyph_8x8;
extern const std::array<std::array<uint8_t, 14>, 256> glyph_8x14;

// The single-width Unicode character the terminal shows for code c
// (U+0020 for a blank glyph).
extern const std::array<char32_t, 256> glyph_unicode;

// The first code whose glyph in the table of the display type equals the
// glyph of c; 0 when the glyph is blank.  This is what reading a cell back
// from the screen gives.
uint8_t glyph_canonical_code(int display_type, uint8_t c);

// Cell metrics of a display type: width and height in pixels.
struct CellMetrics {
    int width;
    int height;
};
CellMetrics cell_metrics(int display_type);

}  // namespace kem
