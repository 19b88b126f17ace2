// Byte-level helpers over record texts, the conversion of a record between
// memory and disk form, and the byte-chaining scrambler of the secret set.
#include <cstring>

#include "storage/char_codes.h"
#include "storage/record_files.h"

namespace kem {

// Runs upwards so each sum takes the next byte while it is still plain; the last byte stays
// unchanged and anchors the way back. With key 5, the bytes 10, 20 become 27, 20.
void scramble_bytes(uint8_t* b, int n, uint8_t key) {
    for (int i = 0; i + 1 < n; ++i) b[i] = static_cast<uint8_t>((b[i] + b[i + 1]) ^ key);
}

// Must run downwards: b[i] has to be plain again before it is subtracted. From 27, 20 with key 5,
// (27 ^ 5) - 20 gives 10.
void unscramble_bytes(uint8_t* b, int n, uint8_t key) {
    for (int i = n - 1; i >= 1; --i) b[i - 1] = static_cast<uint8_t>((b[i - 1] ^ key) - b[i]);
}

void scramble_record(int count, uint8_t* records) {
    for (int r = 0; r < count; ++r) scramble_bytes(records + r * RECORD_SIZE, RECORD_SIZE, kind_state.area_key);
}

void unscramble_record(int count, uint8_t* records) {
    for (int r = 0; r < count; ++r) unscramble_bytes(records + r * RECORD_SIZE, RECORD_SIZE, kind_state.area_key);
}

// TEXT_END and whatever lies behind it stay unconverted; without a TEXT_END the whole slot is
// converted.
void record_to_disk(uint8_t* record) {
    for (int i = 0; i < RECORD_SIZE && record[i] != TEXT_END; ++i) record[i] = memory_to_disk(record[i]);
}

void record_to_memory(uint8_t* record) {
    for (int i = 0; i < RECORD_SIZE && record[i] != TEXT_END; ++i) record[i] = disk_to_memory(record[i]);
}

// Counts the closing FIELD_END, unlike field_length: for "AB", FIELD_END, "C" from 0 this gives 3
// and field_length 2.
int field_span(const uint8_t* record, int b) {
    if (b < 0 || b >= RECORD_SIZE) return 0;
    int i = b;
    while (i < RECORD_SIZE && record[i] != 0x00 && record[i] != TEXT_END) {
        if (record[i++] == FIELD_END) break;
    }
    return i - b;
}

int field_length(const uint8_t* record, int b) {
    if (b < 0 || b >= RECORD_SIZE) return 0;
    int i = b;
    while (i < RECORD_SIZE && record[i] != 0x00 && record[i] != FIELD_END && record[i] != TEXT_END) ++i;
    return i - b;
}

// Skips count separators; null when the text ends first. Count 0 gives the record itself, even
// when it is empty.
const uint8_t* field_start(const uint8_t* record, int count) {
    int i = 0;
    for (int seen = 0; seen < count; ++i) {
        if (i >= RECORD_SIZE || record[i] == 0x00 || record[i] == TEXT_END) return nullptr;
        if (record[i] == FIELD_END) ++seen;
    }
    if (i >= RECORD_SIZE) return nullptr;
    // A TEXT_END right behind the last separator means no such field, but a 00h there still yields
    // a pointer.
    if (count > 0 && record[i] == TEXT_END) return nullptr;
    return record + i;
}

uint8_t* field_start(uint8_t* record, int count) {
    return const_cast<uint8_t*>(field_start(static_cast<const uint8_t*>(record), count));
}

int text_length(const uint8_t* record, int b) {
    if (b < 0 || b >= RECORD_SIZE) return 0;
    int i = b;
    while (i < RECORD_SIZE && record[i] != 0x00 && record[i] != TEXT_END) ++i;
    return i - b;
}

int span_until(const uint8_t* text, const char* set, int max) {
    // The 00h test must precede strchr, which would match the set's own terminator.
    int i = 0;
    while (i < max && text[i] != 0x00 && !std::strchr(set, static_cast<char>(text[i]))) ++i;
    return i;
}

}  // namespace kem
