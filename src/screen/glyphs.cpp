// What the terminal shows for each code, which code a cell reads back as,
// and the cell size of each display type.  The bitmaps themselves are in
// glyphs_8x8.cpp and glyphs_8x14.cpp.
#include "screen/glyphs.h"

#include <algorithm>

namespace kem {

// One single-width character per code: code page 437's character where the
// code is one, the diary's accented letters where the box-drawing page had
// double lines, and the nearest narrow sign for the icons (print, transmit
// and combine marks, bell, line break).  Blank glyphs show as a space.
const std::array<char32_t, 256> glyph_unicode = {
    U' ', U' ', U' ', U' ', U' ', U' ', U' ', U'•',  // 00h
    U' ', U' ', U' ', U' ', U' ', U' ', U' ', U' ',  // 08h
    U'►', U' ', U'↕', U' ', U' ', U'§', U' ', U' ',  // 10h
    U'↑', U'↓', U' ', U' ', U' ', U' ', U' ', U' ',  // 18h
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'',  // 20h
    U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',  // 28h
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7',  // 30h
    U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',  // 38h
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G',  // 40h
    U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',  // 48h
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W',  // 50h
    U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',  // 58h
    U' ', U'a', U'b', U'c', U'd', U'e', U'f', U'g',  // 60h
    U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',  // 68h
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w',  // 70h
    U'x', U'y', U'z', U'{', U'|', U'}', U'~', U' ',  // 78h
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç',  // 80h
    U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',  // 88h
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù',  // 90h
    U' ', U'Ö', U'Ü', U'¢', U'£', U'¥', U' ', U'ƒ',  // 98h
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º',  // A0h
    U'¿', U' ', U' ', U'½', U'¼', U'¡', U'←', U'→',  // A8h
    U'▤', U'▦', U'⊞', U'│', U'┤', U'Á', U'Í', U'Ó',  // B0h
    U'Ú', U'À', U'È', U'Ì', U'Ò', U'Ù', U'¶', U'┐',  // B8h
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'Â', U'Ê',  // C0h
    U'Î', U'Ô', U'Û', U'Ë', U'Ï', U'Ã', U'ã', U'Õ',  // C8h
    U'õ', U'₧', U'ÿ', U'³', U'¾', U' ', U' ', U'▏',  // D0h
    U'₣', U'┘', U'┌', U'├', U'♪', U'≀', U'·', U'.',  // D8h
    U'◣', U'ß', U' ', U' ', U' ', U' ', U'µ', U' ',  // E0h
    U'Ø', U' ', U'Ω', U' ', U' ', U'ø', U' ', U' ',  // E8h
    U'↵', U'±', U' ', U' ', U' ', U'×', U'÷', U' ',  // F0h
    U'°', U' ', U' ', U'√', U' ', U'²', U' ', U' ',  // F8h
};

namespace {

template <std::size_t Rows>
std::array<uint8_t, 256> first_codes(const std::array<std::array<uint8_t, Rows>, 256>& table) {
    std::array<uint8_t, 256> first{};
    for (int c = 0; c < 256; ++c) {
        const auto& glyph = table[static_cast<std::size_t>(c)];
        if (std::all_of(glyph.begin(), glyph.end(), [](uint8_t row) { return row == 0; })) continue;
        for (int k = 0; k <= c; ++k) {
            if (table[static_cast<std::size_t>(k)] == glyph) {
                first[static_cast<std::size_t>(c)] = static_cast<uint8_t>(k);
                break;
            }
        }
    }
    return first;
}

}  // namespace

uint8_t glyph_canonical_code(int display_type, uint8_t c) {
    // Reading a cell back compares its pixels with every glyph in turn, so a
    // code reads as the first code drawn alike and a blank cell as 0.
    static const std::array<uint8_t, 256> first_8x8 = first_codes(glyph_8x8);
    static const std::array<uint8_t, 256> first_8x14 = first_codes(glyph_8x14);
    return display_type == 1 ? first_8x8[c] : first_8x14[c];
}

CellMetrics cell_metrics(int display_type) {
    switch (display_type) {
    case 1: return {8, 8};
    case 3: return {9, 14};
    default: return {8, 14};
    }
}

}  // namespace kem
