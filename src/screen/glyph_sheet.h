// The glyph tables are kept as pictures so that a reader can see the shapes:
// strips of eight glyphs side by side, one text line per pixel row, '#' for a
// lit pixel and '.' for a dark one, glyphs separated by one blank.  parse()
// turns such a sheet into bytes (most significant bit = leftmost pixel) while
// compiling; a malformed line stops the build.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kem::glyph_sheet {

constexpr int GLYPHS_PER_STRIP = 8;
constexpr int STRIPS = 256 / GLYPHS_PER_STRIP;
constexpr std::size_t LINE_LENGTH = 8 * GLYPHS_PER_STRIP + (GLYPHS_PER_STRIP - 1);

template <std::size_t Rows>
using Sheet = std::array<std::string_view, STRIPS * Rows>;

// Deliberately not constexpr: reaching it while compiling is an error that
// names the problem.
inline void glyph_sheet_line_is_malformed() {}

template <std::size_t Rows>
constexpr std::array<std::array<uint8_t, Rows>, 256> parse(const Sheet<Rows>& lines) {
    std::array<std::array<uint8_t, Rows>, 256> table{};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.size() != LINE_LENGTH) glyph_sheet_line_is_malformed();
        const std::size_t strip = i / Rows;
        const std::size_t row = i % Rows;
        for (std::size_t g = 0; g < GLYPHS_PER_STRIP; ++g) {
            const std::size_t at = g * 9;
            if (g + 1 < GLYPHS_PER_STRIP && line[at + 8] != ' ') glyph_sheet_line_is_malformed();
            uint8_t bits = 0;
            for (std::size_t x = 0; x < 8; ++x) {
                const char ch = line[at + x];
                if (ch != '#' && ch != '.') glyph_sheet_line_is_malformed();
                if (ch == '#') bits = static_cast<uint8_t>(bits | (0x80u >> x));
            }
            table[strip * GLYPHS_PER_STRIP + g][row] = bits;
        }
    }
    return table;
}

}  // namespace kem::glyph_sheet
