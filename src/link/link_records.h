// The records of the transfer protocol: ":LLAAAATT<data>CC" in upper-case
// hex, the two's-complement checksum, a record read back from a received
// block, and the fixed header, end-of-item and end-of-transmission
// records.  What the data records of each kind's items hold is the
// communication modes' business (comm/item_blocks).
#pragma once
#include <cstdint>

namespace kem {

enum RecordType : uint8_t { REC_DATA = 0x00, REC_END_ITEM = 0x01, REC_HEADER = 0x02, REC_END = 0xFF };

// The length of a record with n data bytes, ":" to checksum.
constexpr int record_chars(int data_bytes) { return 11 + 2 * data_bytes; }
constexpr int MAX_RECORD_CHARS = record_chars(255);

constexpr char END_RECORD[] = ":000000FF01";

void put_hex2(unsigned value, uint8_t* place);
void put_hex4(unsigned value, uint8_t* place);
// A received hex digit: characters from "A" upward count as their value +
// 9, then only the low four bits are kept ("A"-"F" and "a"-"f" give 10-15,
// "0"-"9" give 0-9; nothing else is refused).
uint8_t hex_nibble(uint8_t c);
uint8_t hex_byte(const uint8_t* two);
unsigned hex_word(const uint8_t* four);
// The two's complement of the sum of the hex pairs of the length characters
// after the ":" at text.
uint8_t record_checksum(const uint8_t* text, int length);
// Writes a whole record at place; returns its length in characters.
int put_record(uint8_t* place, uint16_t address, uint8_t type, const uint8_t* data, int length);

// One record of a received block.
struct BlockRecord {
    int at = 0;        // offset of its ":"
    int chars = 0;     // ":" to checksum
    uint8_t length = 0;
    uint16_t address = 0;
    uint8_t type = 0;
    const uint8_t* data = nullptr;  // 2 x length hex characters
    uint8_t byte(int i) const { return hex_byte(data + 2 * i); }  // data byte i
};
// The record at offset at of block (size bytes): false when none starts
// there or it runs past the block.  Inline: the item parsers walk a block
// record by record.
inline bool read_block_record(const uint8_t* block, int size, int at, BlockRecord& r) {
    if (at < 0 || at + record_chars(0) > size || block[at] != ':') return false;
    r.at = at;
    r.length = hex_byte(block + at + 1);
    r.chars = record_chars(r.length);
    if (at + r.chars > size) return false;
    r.address = static_cast<uint16_t>(hex_word(block + at + 3));
    r.type = hex_byte(block + at + 7);
    r.data = block + at + 9;
    return true;
}

// The kind word of a header: 0x9000 telephone directory, 0xC000 business
// card, 0xA000 memo, 0xB000 schedule, 0x8000 calendar; 0 for other kinds.
uint16_t kind_word(int kind);
// The kind of a kind word, 0 when it is none of the five.
int kind_of_word(unsigned word);

// The header of the kind at the start of tx_source, closed by 0xFF.
void build_header_record(int kind);
// The end-of-item record (address 8000 when marked); returns its length.
int build_end_record(uint8_t* place, bool marked);
// The end-of-transmission record at the start of tx_source, closed by 0xFF.
void build_end_of_transmission();

}  // namespace kem
