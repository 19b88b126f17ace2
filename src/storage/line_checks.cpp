#include "storage/line_checks.h"

#include <array>
#include <cctype>
#include <cstdio>

namespace kem {

uint32_t crc32_of(const char* p, size_t n) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) c = table[(c ^ static_cast<uint8_t>(p[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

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

bool checked_body(const std::string& line, std::string& body) {
    const size_t last = line.rfind(' ');
    if (last == std::string::npos || line.size() - last - 1 != 8) return false;
    uint32_t check = 0;
    for (size_t i = last + 1; i < line.size(); ++i) {
        const char c = line[i];
        if (!std::isxdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c))) return false;
        check = check * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    if (crc32_of(line.data(), last) != check) return false;
    body = line.substr(0, last);
    return true;
}

std::string escape_name(const std::string& name) {
    std::string out;
    out.reserve(name.size());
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
        name.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
        i += 2;
    }
    return !name.empty();
}

}  // namespace kem
