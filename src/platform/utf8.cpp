/*
 * Converts between UTF-8 bytes and code points, and checks a byte stream that arrives in pieces.
 * The lead byte alone fixes a character's length, and both decoding and scanning build on that. A
 * scan keeps a character cut at the end of a piece in its Utf8Scan, so pieces must come in order
 * and utf8_scan_finish after the last one.
 */
#include "platform/utf8.h"

namespace kem {

size_t utf8_length(uint8_t lead) {
    if (lead < 0x80) return 1;
    // C0 and C1 could only begin overlong forms of values below 0x80, so they give 0, as
    // continuation bytes do.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

size_t utf8_decode(const uint8_t* bytes, size_t n, char32_t& u) {
    if (n == 0) return 0;
    const size_t length = utf8_length(bytes[0]);
    // A cut character gives 0 just as a malformed one does; u is written only on success.
    if (length == 0 || length > n) return 0;
    constexpr uint8_t LEAD_BITS[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    // E2 82 AC: 0x02, then 0x82, then 0x20AC.
    char32_t v = bytes[0] & LEAD_BITS[length];
    for (size_t k = 1; k < length; ++k) {
        if ((bytes[k] & 0xC0) != 0x80) return 0;
        v = (v << 6) | (bytes[k] & 0x3Fu);
    }
    // The shortest form only; surrogates and what lies beyond U+10FFFF are
    // no characters.
    constexpr char32_t LEAST[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < LEAST[length] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    u = v;
    return length;
}

void utf8_append(std::string& out, char32_t u) {
    if (u < 0x80) {
        out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
        // U+00E9 becomes C3 A9.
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

void utf8_scan(Utf8Scan& s, const uint8_t* bytes, size_t n) {
    size_t i = 0;
    char32_t u = 0;
    while (i < n && s.valid) {
        if (s.held_count > 0) {
            // The rest of a character the last piece cut.
            const size_t length = utf8_length(s.held[0]);
            while (s.held_count < length && i < n) s.held[s.held_count++] = bytes[i++];
            // Still incomplete: the held bytes wait for the next piece, so a character may span
            // several.
            if (s.held_count < length) return;
            s.valid = utf8_decode(s.held, length, u) == length;
            s.held_count = 0;
            continue;
        }
        const uint8_t b = bytes[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        s.non_ascii = true;
        const size_t length = utf8_length(b);
        // Must be caught here: utf8_decode given length 0 returns 0, which would pass as a match,
        // and i would never advance.
        if (length == 0) {
            s.valid = false;
        } else if (n - i < length) {
            while (i < n) s.held[s.held_count++] = bytes[i++];
        } else {
            s.valid = utf8_decode(bytes + i, length, u) == length;
            i += length;
        }
    }
}

bool utf8_scan_finish(Utf8Scan& s) {
    // Input ending in a lone C3 is found invalid only here.
    if (s.held_count != 0) s.valid = false;
    return s.valid;
}

}  // namespace kem
