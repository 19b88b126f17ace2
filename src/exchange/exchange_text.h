// Texts between the program's internal code and the UTF-8 of vCard and
// iCalendar files.  A letter goes out as the character the screen shows
// for it, so that what the user sees in the diary's lists is what another
// address book shows; a character comes in as the same letter again, or,
// when the diary's repertoire has no glyph for it, the way a key typed on
// the PC's code page would give it (the keyboard table of char_code), or
// as its plain form, or "?" (convert_text in platform/code_pages).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kem {

// The UTF-8 form of one internal code (LINE_BREAK as "\n").
void append_code_utf8(std::string& out, uint8_t code);
// A run of internal codes up to len bytes, 00h or TEXT_END.
std::string codes_to_utf8(const uint8_t* codes, int len);

struct TextIn {
    std::vector<uint8_t> codes;  // internal code, "\n" as LINE_BREAK
    int transliterated = 0;      // characters that came in as a plain form ("L" for Ł)
    int unknown = 0;             // characters that came in as "?"
};
// UTF-8 into internal codes.  Control characters other than a line feed
// are dropped ("\r" and tabs included: tabs become a space).  False when
// the text is not valid UTF-8 (out then holds what came before).
bool utf8_to_codes(const std::string& text, TextIn& out);

// UTF-8 as the keyboard would give it when typed on the PC: ASCII and the
// code page's characters through the keyboard table (a password typed on
// the command line is compared with what the password entry keeps).
// False for text that is not UTF-8.
bool utf8_as_typed(const std::string& text, std::vector<uint8_t>& codes);

// Whether code can be kept in a record: it has a disk form and is none of
// the text separators.
bool storable_code(uint8_t code);

// Closes the converter (it follows char_code).
void reset_exchange_text();

}  // namespace kem
