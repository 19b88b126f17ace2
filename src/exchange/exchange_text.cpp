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

// What a record takes from a vCard or iCalendar text: the diary's own
// letters, and a code page byte as the keyboard table of char_code gives
// it.
CharTargets exchange_targets(int char_code) {
    CharTargets t;
    const CharTargets typed = keyboard_char_targets(char_code);
    const int table = (char_code >= 1 && char_code <= 5) ? char_code - 1 : 0;
    for (int b = 0x20; b < 0x100; ++b) {
        if (b >= 0x80 && typed.of_byte[static_cast<size_t>(b)] == 0) continue;
        const uint8_t code = b < 0x80 ? static_cast<uint8_t>(b) : keyboard_tables_ref[table][b - 0x80];
        if (storable_code(code)) t.of_byte[static_cast<size_t>(b)] = code;
    }
    for (int c = 0x80; c < 0x100; ++c)
        if (storable_code(static_cast<uint8_t>(c)) && glyph_unicode[static_cast<size_t>(c)] >= 0x80)
            t.glyphs.emplace_back(glyph_unicode[static_cast<size_t>(c)], static_cast<uint8_t>(c));
    return t;
}

struct Converters {
    TextConverter to_record, typed;
    int char_code = -1, typed_char_code = -1;
};
Converters converters;

TextConverter& record_converter() {
    const int cc = settings.char_code & 0xFF;
    if (converters.char_code != cc) {
        text_converter_open(converters.to_record, code_page_of_setting(cc), exchange_targets(cc));
        converters.char_code = cc;
    }
    return converters.to_record;
}

TextConverter& typed_converter() {
    const int cc = settings.char_code & 0xFF;
    if (converters.typed_char_code != cc) {
        text_converter_open(converters.typed, code_page_of_setting(cc), keyboard_char_targets(cc));
        converters.typed_char_code = cc;
    }
    return converters.typed;
}

}  // namespace

bool utf8_as_typed(const std::string& text, std::vector<uint8_t>& codes) {
    codes.clear();
    Utf8Scan scan;
    utf8_scan(scan, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (!utf8_scan_finish(scan)) return false;
    std::string bytes;
    TextCounts counts;
    convert_text(typed_converter(), reinterpret_cast<const uint8_t*>(text.data()), text.size(), bytes, counts);
    for (char c : bytes) codes.push_back(static_cast<uint8_t>(translate_char(static_cast<uint8_t>(c), 0)));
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
    utf8_append(out, glyph_unicode[code]);
}

std::string codes_to_utf8(const uint8_t* codes, int len) {
    std::string out;
    for (int i = 0; i < len && codes[i] != 0 && codes[i] != TEXT_END; ++i) append_code_utf8(out, codes[i]);
    return out;
}

bool utf8_to_codes(const std::string& text, TextIn& out) {
    Utf8Scan scan;
    utf8_scan(scan, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (!utf8_scan_finish(scan)) return false;
    TextConverter& c = record_converter();
    std::string codes;
    TextCounts counts;
    size_t from = 0;
    // Line feeds and tabs are the text's own; other control characters
    // (the CR of CRLF line ends among them) carry no text.
    auto flush = [&](size_t to) {
        if (to > from) convert_text(c, reinterpret_cast<const uint8_t*>(text.data()) + from, to - from, codes, counts);
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<uint8_t>(text[i]);
        if (b >= 0x20 && b != 0x7F) continue;
        flush(i);
        from = i + 1;
        if (b == '\n') codes.push_back(static_cast<char>(LINE_BREAK));
        else if (b == '\t') codes.push_back(' ');
    }
    flush(text.size());
    out.codes.insert(out.codes.end(), codes.begin(), codes.end());
    out.transliterated += counts.transliterated;
    out.unknown += counts.unknown;
    return true;
}

void reset_exchange_text() {
    text_converter_close(converters.to_record);
    text_converter_close(converters.typed);
    converters = Converters{};
}

}  // namespace kem
