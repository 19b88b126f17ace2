// UTF-8 as the terminal, the text files and the vCard and iCalendar texts
// bring it: one reading of the form for all of them, strict as the
// standard has it (no overlong forms, no surrogates, nothing beyond
// U+10FFFF).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace kem {

// Bytes of the character lead begins: 1 for ASCII, 2 to 4, or 0 for a
// byte that begins none (a continuation byte, C0, C1, F5-FF).
size_t utf8_length(uint8_t lead);

// The character at the front of the n bytes: its length, or 0 when they do
// not begin with a whole valid character.
size_t utf8_decode(const uint8_t* bytes, size_t n, char32_t& u);

// Appends the UTF-8 form of u.
void utf8_append(std::string& out, char32_t u);

// Whether bytes are valid UTF-8, and whether any of them is above ASCII,
// over bytes that come in pieces: a character cut between two calls waits
// in the scan for its rest.  The caller ends with utf8_scan_finish, which
// fails for a character left open.
struct Utf8Scan {
    uint8_t held[4] = {};
    size_t held_count = 0;
    bool valid = true;
    bool non_ascii = false;
};
void utf8_scan(Utf8Scan& s, const uint8_t* bytes, size_t n);
bool utf8_scan_finish(Utf8Scan& s);

}  // namespace kem
