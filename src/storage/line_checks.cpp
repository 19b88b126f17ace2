/*
 * Seals lines of text with a CRC-32, checks them when they are read back, and escapes names so
 * that they hold no spaces. A body goes through crc32_of and put_hex into the finished line;
 * reading cuts at the last space, computes the check anew and gives the body out only when both
 * agree. Sealing does not escape, so a name has to pass escape_name before it is put into a body.
 * The only shared state is the lookup tables, built at first use and constant from then on.
 */
#include "storage/line_checks.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>

namespace kem {

namespace {

// The tables of the CRC taken eight bytes at a time: table k is the CRC
// of a byte followed by k zero bytes, so eight lookups stand for eight
// steps of the byte-wise form and give the same check.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

const CrcTables& crc_tables() {
    static const CrcTables tables = [] {
        CrcTables t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        // Each table extends the one before it by one zero byte, so k has to rise from 1.
        for (size_t k = 1; k < 8; ++k)
            for (size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        return t;
    }();
    return tables;
}

}  // namespace

uint32_t crc32_of(const char* p, size_t n) {
    const CrcTables& t = crc_tables();
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    uint32_t c = 0xFFFFFFFFu;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        // The running check goes into the first four bytes only. They are put together by shifts,
        // so neither byte order nor alignment of the host matters.
        const uint32_t lo = c ^ (static_cast<uint32_t>(b[i]) | static_cast<uint32_t>(b[i + 1]) << 8 |
                                 static_cast<uint32_t>(b[i + 2]) << 16 | static_cast<uint32_t>(b[i + 3]) << 24);
        // The first byte has seven more behind it and so takes table 7, the last one takes table
        // 0.
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][b[i + 4]] ^
            t[2][b[i + 5]] ^ t[1][b[i + 6]] ^ t[0][b[i + 7]];
    }
    for (; i < n; ++i) c = t[0][(c ^ b[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Digits above the asked number are dropped: 0x123 with 2 digits gives "23".
void put_hex(std::string& out, uint64_t v, int digits) {
    static const char* const hex = "0123456789abcdef";
    for (int d = digits - 1; d >= 0; --d) out.push_back(hex[(v >> (d * 4)) & 0xF]);
}

void put_checked_line(std::string& out, const std::string& body) {
    out += body;
    out.push_back(' ');
    put_hex(out, crc32_of(body.data(), body.size()), 8);
    out.push_back('\n');
}

bool checked_body(std::string_view line, std::string_view& body) {
    // The body may hold spaces itself, so the last one is the cut. An empty body is valid too: its
    // check is 0, its line " 00000000".
    const size_t last = line.rfind(' ');
    if (last == std::string_view::npos || line.size() - last - 1 != 8) return false;
    uint32_t check = 0;
    for (size_t i = last + 1; i < line.size(); ++i) {
        // Hex digits in lower case only, as put_hex writes them.
        const char c = line[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
        check = check * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    if (crc32_of(line.data(), last) != check) return false;
    // The view points into line and lives no longer than its characters; on failure body stays
    // untouched.
    body = line.substr(0, last);
    return true;
}

bool checked_body(const std::string& line, std::string& body) {
    std::string_view b;
    if (!checked_body(std::string_view(line), b)) return false;
    body.assign(b);
    return true;
}

std::string escape_name(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    // Unsigned, so that bytes from 80h up fail the range test as large values and are escaped: "A
    // B%" becomes "A%20B%25".
    for (unsigned char c : name) {
        if (c > 0x20 && c < 0x7F && c != '%') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            put_hex(out, c, 2);
        }
    }
    return out;
}

bool unescape_name(const std::string& text, std::string& name) {
    name.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            name.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return false;
        // Both digits were checked above, as stoi throws when it finds no number.
        name.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
        i += 2;
    }
    return !name.empty();
}

}  // namespace kem
