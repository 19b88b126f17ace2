#include "exchange/exchange_text.h"

#include <array>
#include <cstddef>

#include "platform/code_pages.h"
#include "platform/utf8.h"
#include "screen/glyphs.h"
#include "screen/keys.h"
#include "screen/program_state.h"
#include "screen/text_bytes.h"
#include "storage/char_codes.h"

namespace kem {

namespace {

// Follows the character code setting.
CodePageConverter converter;

// The code page byte of one UTF-8 character, 0 when it has none.
uint8_t code_page_byte(const std::string& utf8) {
    const int cp = code_page_of_setting(settings.char_code & 0xFF);
    if (converter.code_page != cp) code_page_converter_open(converter, cp, false);
    const int c = code_page_char(converter, reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size());
    return c < 0 ? 0 : static_cast<uint8_t>(c);
}

// The first storable code whose glyph is the character, 0 when none.
uint8_t glyph_code(char32_t u) {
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
    if (c < 0x80) return 0;
    const auto code = static_cast<uint8_t>(translate_char(c, 0));
    return code != 32 && storable_code(code) ? code : 0;
}

// One UTF-8 character at i (n bytes): false when it is not UTF-8.
bool next_char(const std::string& text, size_t i, size_t& n, char32_t& u) {
    n = utf8_decode(reinterpret_cast<const uint8_t*>(text.data()) + i, text.size() - i, u);
    return n > 0;
}

}  // namespace

bool utf8_as_typed(const std::string& text, std::vector<uint8_t>& codes) {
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
    utf8_append(out, glyph_unicode[code]);
}

std::string codes_to_utf8(const uint8_t* codes, int len) {
    std::string out;
    for (int i = 0; i < len && codes[i] != 0 && codes[i] != TEXT_END; ++i) append_code_utf8(out, codes[i]);
    return out;
}

bool utf8_to_codes(const std::string& text, TextIn& out) {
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
    code_page_converter_close(converter);
    converter = CodePageConverter{};
}

}  // namespace kem
