// Access to the in-memory index of the open kind, in both of its forms:
// 2-byte words (kinds 1-3) and 12-byte schedule entries (record number in
// bytes 10-11).  All multi-byte values are little-endian, as in the file.
#include <algorithm>
#include <cstring>

#include "storage/entry_ids.h"
#include "storage/record_files.h"
#include "storage/record_io.h"

namespace kem {

namespace {

// Reads and edits one packed byte array shared through kind_state, whose entry width follows the
// open kind, so a position has meaning only for that kind. The record-number accessors hide the
// two layouts, while insert and remove shift the array to keep entries contiguous. Edits stay in
// memory and raise maybe_changed; commit() later compares the bytes and writes the index file.
KindState& ks = kind_state;

bool schedule() { return ks.kind == KIND_SCHEDULE; }

// Bounded by the buffer's capacity, not by entry_count, so places behind the last entry pass too.
bool in_buffer(int pos) { return pos >= 0 && (pos + 1) * index_entry_size() <= INDEX_BUFFER_SIZE; }

}  // namespace

int index_entry_size() { return schedule() ? SCHEDULE_ENTRY_SIZE : INDEX_WORD_SIZE; }

int max_entries_of_kind() { return schedule() ? MAX_SCHEDULE_ENTRIES : MAX_ENTRIES; }

uint16_t index_word(int pos) {
    if (pos < 0 || (pos + 1) * INDEX_WORD_SIZE > INDEX_BUFFER_SIZE) return 0;
    const uint8_t* p = ks.index_entries.data() + pos * INDEX_WORD_SIZE;
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void set_index_word(int pos, uint16_t word) {
    if (pos < 0 || (pos + 1) * INDEX_WORD_SIZE > INDEX_BUFFER_SIZE) return;
    record_io::entry_ids_before_change();
    ks.maybe_changed = true;
    if (index_record_number(word) != index_record_number(index_word(pos))) ks.appends_only = false;
    uint8_t* p = ks.index_entries.data() + pos * INDEX_WORD_SIZE;
    p[0] = static_cast<uint8_t>(word & 0xFF);
    p[1] = static_cast<uint8_t>(word >> 8);
}

uint8_t* schedule_entry(int pos) {
    if (pos < 0 || (pos + 1) * SCHEDULE_ENTRY_SIZE > INDEX_BUFFER_SIZE) return nullptr;
    // The entry may be changed through the pointer.
    record_io::entry_ids_before_change();
    ks.maybe_changed = true;
    return ks.index_entries.data() + pos * SCHEDULE_ENTRY_SIZE;
}

int entry_record_number(int pos) {
    if (!in_buffer(pos)) return 0;
    return record_io::entry_bytes_number(ks.index_entries.data() + pos * index_entry_size());
}

void set_entry_record_number(int pos, int number) {
    if (!in_buffer(pos)) return;
    record_io::entry_ids_before_change();
    ks.maybe_changed = true;
    const int old = entry_record_number(pos);
    if (number != old) {
        ks.appends_only = false;
        // The only way a record changes its slot: its identity goes along.
        if (old >= 1) record_io::move_entry_id(old - 1, number - 1);
    }
    record_io::set_entry_bytes_number(ks.index_entries.data() + pos * index_entry_size(), number);
}

namespace record_io {

// Takes loose bytes instead of a position, so the pair check can also decode entries read from the
// index file.
int entry_bytes_number(const uint8_t* e) {
    if (!schedule()) return index_record_number(static_cast<uint16_t>(e[0] | (e[1] << 8)));
    return e[10] | (e[11] << 8);
}

void set_entry_bytes_number(uint8_t* e, int number) {
    if (!schedule()) {
        uint16_t w = static_cast<uint16_t>(e[0] | (e[1] << 8));
        // Only the number bits change; the word's other bits survive when close_holes renumbers an
        // entry.
        w = static_cast<uint16_t>((w & ~RECORD_NUMBER_MASK) | (number & RECORD_NUMBER_MASK));
        e[0] = static_cast<uint8_t>(w & 0xFF);
        e[1] = static_cast<uint8_t>(w >> 8);
        return;
    }
    e[10] = static_cast<uint8_t>(number & 0xFF);
    e[11] = static_cast<uint8_t>((number >> 8) & 0xFF);
}

}  // namespace record_io

int insert_index_entry(int pos, const uint8_t* entry) {
    int n = ks.entry_count;
    if (n >= max_entries_of_kind() || pos < 0 || pos > n) return -1;
    record_io::entry_ids_before_change();
    int size = index_entry_size();
    uint8_t* base = ks.index_entries.data();
    std::memmove(base + (pos + 1) * size, base + pos * size, static_cast<size_t>((n - pos) * size));
    std::memcpy(base + pos * size, entry, static_cast<size_t>(size));
    ks.entry_count = static_cast<int16_t>(n + 1);
    ks.maybe_changed = true;
    // Only the entry of the record just appended keeps a run of appends.
    if (record_io::entry_bytes_number(entry) != n + 1 || n + 1 != ks.appended_to) ks.appends_only = false;
    return 0;
}

int insert_index_word(int pos, uint16_t word) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)};
    // A schedule insert would copy 12 bytes out of this 2-byte array.
    if (schedule()) return -1;
    return insert_index_entry(pos, bytes);
}

void remove_index_entry(int pos) {
    int n = ks.entry_count;
    if (pos < 0 || pos >= n) return;
    record_io::entry_ids_before_change();
    int size = index_entry_size();
    uint8_t* base = ks.index_entries.data();
    std::memmove(base + pos * size, base + (pos + 1) * size, static_cast<size_t>((n - pos - 1) * size));
    std::fill(base + (n - 1) * size, base + n * size, uint8_t{0});
    ks.entry_count = static_cast<int16_t>(n - 1);
    // The record stays in its slot; the next commit (or the next record
    // appended) fills the hole.
    ks.maybe_changed = true;
    ks.holes_possible = true;
    ks.appends_only = false;
}

}  // namespace kem
