/*
 * Converts both ways between the diary's one-byte internal codes and UTF-8. Going out, a code is
 * looked up in glyph_unicode and encoded; coming in, next_char decodes and validates one character
 * at a time, and utf8_to_codes tries the glyph table first, then the code page and keyboard table.
 * The text separators get their own handling, and storable_code keeps them from being produced by
 * a lookup. The iconv handle is shared state: code_page_byte reopens it when the code page of the
 * settings changes, and reset_exchange_text closes it.
 */
#include "exchange/exchange_text.h"

#include <iconv.h>

#include <array>
#include <cstddef>

#include "platform/code_pages.h"
#include "screen/glyphs.h"
#include "screen/keys.h"
#include "screen/program_state.h"
#include "screen/text_bytes.h"
#include "storage/char_codes.h"

namespace kem {

namespace {

// The value -1 is what iconv_open returns on failure and here also means not open, so one test
// covers both.
struct Converter {
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    int code_page = 0;
};
Converter converter;

// The branches give one to four bytes by the size of u: U+00E9 becomes C3 A9, since E9h >> 6 is 3
// and E9h & 3Fh is 29h.
void put_utf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (u >> 6)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else if (u < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (u >> 12)));
        out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (u >> 18)));
        out.push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
}

// The code page byte of one UTF-8 character, 0 when it has none.
uint8_t code_page_byte(const std::string& utf8) {
    const int cp = code_page_of_setting(settings.char_code & 0xFF);
    if (converter.code_page != cp) {
        if (converter.cd != reinterpret_cast<iconv_t>(-1)) iconv_close(converter.cd);
        converter.cd = iconv_open(code_page_iconv_name(cp), "UTF-8");
        // Recorded even when the open failed, so a failed code page is not tried again for each
        // character.
        converter.code_page = cp;
    }
    if (converter.cd == reinterpret_cast<iconv_t>(-1)) return 0;
    std::string in = utf8;
    char out[8];
    char* inp = in.data();
    size_t inleft = in.size();
    char* outp = out;
    size_t outleft = sizeof out;
    size_t r = iconv(converter.cd, &inp, &inleft, &outp, &outleft);
    // The call with null pointers puts the converter back in its initial state, so a failed
    // character leaves nothing behind for the next.
    iconv(converter.cd, nullptr, nullptr, nullptr, nullptr);
    // Only a character that was consumed whole and gave exactly one byte counts.
    if (r == static_cast<size_t>(-1) || inleft != 0 || outp - out != 1) return 0;
    return static_cast<uint8_t>(out[0]);
}

// The first storable code whose glyph is the character, 0 when none.
uint8_t glyph_code(char32_t u) {
    // Starts at 80h because utf8_to_codes deals with ASCII before it asks here. When two codes
    // share a glyph, the lower one wins.
    for (int c = 0x80; c < 0x100; ++c)
        if (glyph_unicode[static_cast<size_t>(c)] == u && storable_code(static_cast<uint8_t>(c)))
            return static_cast<uint8_t>(c);
    return 0;
}

// The internal code a character typed on the PC's code page becomes: 0
// when the code page has no such character or the keyboard table has no
// letter for it.
uint8_t typed_code(const std::string& utf8) {
    const uint8_t c = code_page_byte(utf8);
    // Also catches the 0 of a failed code page conversion.
    if (c < 0x80) return 0;
    const auto code = static_cast<uint8_t>(translate_char(c, 0));
    // A space from the keyboard table counts as no letter, so that the caller can count the
    // replacement.
    return code != 32 && storable_code(code) ? code : 0;
}

// One UTF-8 character at i (n bytes): false when it is not UTF-8.
bool next_char(const std::string& text, size_t i, size_t& n, char32_t& u) {
    const auto lead = static_cast<uint8_t>(text[i]);
    // The lead byte gives the length, 0 for a byte that cannot begin a character; the size test
    // then keeps the loop inside the text. The caller must pass i below text.size().
    n = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return false;
    u = n == 1 ? lead : n == 2 ? (lead & 0x1F) : n == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (size_t k = 1; k < n; ++k) {
        const auto b = static_cast<uint8_t>(text[i + k]);
        if ((b & 0xC0) != 0x80) return false;
        u = (u << 6) | (b & 0x3F);
    }
    // Overlong forms and surrogates are not UTF-8.
    return !((n == 2 && u < 0x80) || (n == 3 && u < 0x800) || (n == 4 && (u < 0x10000 || u > 0x10FFFF)) ||
             (u >= 0xD800 && u <= 0xDFFF));
}

}  // namespace

bool utf8_as_typed(const std::string& text, std::vector<uint8_t>& codes) {
    // Unlike utf8_to_codes this never looks at the glyph table and passes line feeds and control
    // characters through the keyboard table too. On false, codes keeps what came before the bad
    // character.
    codes.clear();
    for (size_t i = 0; i < text.size();) {
        size_t n = 0;
        char32_t u = 0;
        if (!next_char(text, i, n, u)) return false;
        const int c = u < 0x80 ? static_cast<int>(u) : code_page_byte(text.substr(i, n));
        i += n;
        if (c == 0) {
            codes.push_back(' ');  // a character the code page lacks: what the keyboard table gives
            continue;
        }
        codes.push_back(static_cast<uint8_t>(translate_char(c, 0)));
    }
    return true;
}

bool storable_code(uint8_t code) {
    // The separators give a record its structure, so they are refused whatever their disk form is.
    if (code == FIELD_END || code == LINE_BREAK || code == TEXT_END || code == COMBINE_MARK) return false;
    if (code < 0x20) return code != 0 && memory_to_disk(code) != 0;
    return memory_to_disk(code) != 0;
}

void append_code_utf8(std::string& out, uint8_t code) {
    if (code == LINE_BREAK) {
        out.push_back('\n');
        return;
    }
    if (code >= 0x20 && code < 0x7F) {
        out.push_back(static_cast<char>(code));
        return;
    }
    // The remaining control codes, 7Fh and everything above are shown as glyphs, so the table
    // decides their character.
    put_utf8(out, glyph_unicode[code]);
}

std::string codes_to_utf8(const uint8_t* codes, int len) {
    std::string out;
    for (int i = 0; i < len && codes[i] != 0 && codes[i] != TEXT_END; ++i) append_code_utf8(out, codes[i]);
    return out;
}

bool utf8_to_codes(const std::string& text, TextIn& out) {
    // Codes are appended and replaced is counted on, so the caller passes a fresh TextIn.
    size_t i = 0;
    while (i < text.size()) {
        size_t n = 0;
        char32_t u = 0;
        if (!next_char(text, i, n, u)) return false;
        const std::string one = text.substr(i, n);
        i += n;
        if (u == '\n') {
            out.codes.push_back(LINE_BREAK);
        } else if (u == '\t') {
            out.codes.push_back(' ');
        } else if (u < 0x20 || u == 0x7F) {
            // CR of CRLF line ends and other control characters carry no text.
        } else if (u < 0x80) {
            // The underscore and the grave accent have no diary form.
            if (u == '_' || u == '`') {
                out.codes.push_back(' ');
                ++out.replaced;
            } else {
                out.codes.push_back(static_cast<uint8_t>(u));
            }
        } else {
            // The glyph comes first so that exported text returns as the same letter; the code
            // page is asked only when no storable code shows the character.
            uint8_t c = glyph_code(u);
            if (c == 0) c = typed_code(one);
            if (c == 0) {
                c = ' ';
                ++out.replaced;
            }
            out.codes.push_back(c);
        }
    }
    return true;
}

void reset_exchange_text() {
    if (converter.cd != reinterpret_cast<iconv_t>(-1)) iconv_close(converter.cd);
    converter = Converter{};
}

}  // namespace kem
