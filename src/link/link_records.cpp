/*
 * Converts between numbers and the hex text of link records. put_record lays out a record and then
 * sums the text it has just written, with the same record_checksum that checks received records.
 * The header and end-of-transmission builders overwrite the shared serial.tx_source, so they must
 * run before serial_start, whose load_and_kick copies that text to tx_buffer.
 */
#include "link/link_records.h"

#include <cstring>

#include "link/serial_driver.h"
#include "screen/program_state.h"

namespace kem {

namespace {
constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
}

void put_hex2(unsigned value, uint8_t* place) {
    place[0] = static_cast<uint8_t>(HEX_DIGITS[(value >> 4) & 0xF]);
    place[1] = static_cast<uint8_t>(HEX_DIGITS[value & 0xF]);
}

void put_hex4(unsigned value, uint8_t* place) {
    put_hex2(value >> 8, place);
    put_hex2(value, place + 2);
}

uint8_t hex_nibble(uint8_t c) {
    unsigned v = c >= 'A' ? c + 9u : c;
    return static_cast<uint8_t>(v & 0xF);
}

uint8_t hex_byte(const uint8_t* two) { return static_cast<uint8_t>((hex_nibble(two[0]) << 4) | hex_nibble(two[1])); }

unsigned hex_word(const uint8_t* four) { return (static_cast<unsigned>(hex_byte(four)) << 8) | hex_byte(four + 2); }

// Starts at 1 to skip the ":". For ":000000FF" and length 8 the pairs sum to 0xFF, giving 0x01.
uint8_t record_checksum(const uint8_t* text, int length) {
    unsigned sum = 0;
    for (int i = 1; i + 1 <= length; i += 2) sum += hex_byte(text + i);
    return static_cast<uint8_t>(0x100 - (sum & 0xFF));
}

int put_record(uint8_t* place, uint16_t address, uint8_t type, const uint8_t* data, int length) {
    place[0] = ':';
    // Only the low eight bits are written, so length must stay within 0 to 255.
    put_hex2(static_cast<unsigned>(length), place + 1);
    put_hex4(address, place + 3);
    put_hex2(type, place + 7);
    for (int i = 0; i < length; ++i) put_hex2(data[i], place + 9 + 2 * i);
    int body = 8 + 2 * length;
    put_hex2(record_checksum(place, body), place + 1 + body);
    return record_chars(length);
}

uint16_t kind_word(int kind) {
    switch (kind) {
    case KIND_TELEPHONE: return 0x9000;
    case KIND_BUSINESS_CARD: return 0xC000;
    case KIND_MEMO: return 0xA000;
    case KIND_SCHEDULE: return 0xB000;
    case KIND_CALENDAR: return 0x8000;
    default: return 0;
    }
}

int kind_of_word(unsigned word) {
    // Relies on the kinds being numbered consecutively, none of them 0.
    for (int kind = KIND_TELEPHONE; kind <= KIND_CALENDAR; ++kind)
        if (kind_word(kind) == word) return kind;
    return 0;
}

void build_header_record(int kind) {
    uint16_t word = kind_word(kind);
    const uint8_t data[2] = {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
    int n = put_record(serial.tx_source.data(), 0x0000, REC_HEADER, data, 2);
    // load_and_kick stops at this 0xFF, which hex text cannot contain.
    serial.tx_source[static_cast<size_t>(n)] = 0xFF;
}

int build_end_record(uint8_t* place, bool marked) {
    // Marked gives ":008000017F", unmarked ":00000001FF"; no 0xFF is added behind it.
    return put_record(place, marked ? 0x8000 : 0x0000, REC_END_ITEM, nullptr, 0);
}

void build_end_of_transmission() {
    // The terminating NUL is left out; 0xFF takes its place.
    std::memcpy(serial.tx_source.data(), END_RECORD, sizeof END_RECORD - 1);
    serial.tx_source[sizeof END_RECORD - 1] = 0xFF;
}

}  // namespace kem
