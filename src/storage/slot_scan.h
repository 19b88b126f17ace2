// Reading many records of the open kind straight from its data file, in
// the order of their slots on disk, in large sequential pieces.
//
// The index is in display order and the data file in order of arrival, so
// a pass over the entries in index order jumps about the file, and the
// two-block record cache misses on nearly every entry: a pass over a full
// file then reads it several times over.  A scan takes a run of index
// positions, visits them in the order of their slots instead and reads the
// file once, a piece of neighbouring slots at a time.  It works beside the
// cache: it neither fills nor consults it, and leaves its blocks and tags
// as they were.  Records are written through to the disk, so the file holds
// every record the index names.  A record whose text is kept in memory
// (storage/record_texts.h: after a load, every one) is taken from there and
// not read at all.
//
//     SlotScan scan;
//     start_slot_scan(scan, first, last);
//     for (int pos; (pos = next_in_slot_order(scan)) >= 0;)
//         use(pos, scanned_record(scan));
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "storage/record_files.h"
#include "storage/record_texts.h"

namespace kem {

// Slots read in one piece at most.
constexpr int SCAN_PIECE_SLOTS = 256;

// Scans are made often (every search, every step through search results)
// and a full one needs some hundred kilobytes, so a scan keeps its room in
// fixed arrays, which the caller's stack holds without a fresh allocation
// each time; only the parts a scan filled are ever read.
struct SlotScan {
    // The positions of the scan, ordered by the slot their record lies in on
    // disk, with those slots (-1: the entry names no record).
    std::array<int16_t, MAX_ENTRIES> positions;
    std::array<int16_t, MAX_ENTRIES> slots;
    int32_t count = 0;
    int32_t next = 0;      // what next_in_slot_order hands out next
    int32_t current = -1;  // what it handed out last, -1 none
    // The piece of the data file in memory: slots piece_first onwards,
    // piece_whole of them read whole.  Each record is unscrambled and turned
    // into memory form only when it is first asked for; piece_form says how
    // far each one has got.
    std::array<uint8_t, SCAN_PIECE_SLOTS * RECORD_SIZE> piece;
    std::array<uint8_t, SCAN_PIECE_SLOTS> piece_form;
    int32_t piece_first = -1;
    int32_t piece_slots = 0;
    int32_t piece_whole = 0;
    std::array<uint8_t, RECORD_SIZE> empty{};  // what an entry without a readable record reads as
    // Every record of the scan is kept in memory (after a load, always):
    // there is nothing to read, and each record is looked up in kept.
    bool all_kept = false;
    KeptTexts kept;
    // The scan's first position, and whether positions and slots are in
    // the order handed out yet: start_slot_scan notes the slot of each
    // position in index order, and the order is made with the first
    // next_in_slot_order, so a caller that finds in the slots alone that
    // it need not visit any (entry_search's look through the kept texts)
    // spends nothing on it.
    int32_t first = 0;
    bool ordered = true;
};

// Puts the positions in slot order (next_in_slot_order does it when due).
void order_slot_scan(SlotScan& scan);

// Prepares a scan of the index positions first .. last (inclusive; both
// clamped to the entries of the open kind).  Nothing is read yet; until
// the first next_in_slot_order, scan.slots holds the slot of each position
// first + i at i (-1: none).
void start_slot_scan(SlotScan& scan, int first, int last);

// The next index position of the scan, in the order of the records' slots;
// -1 once every position was handed out.  (Inline: it is called for each
// of the thousands of entries of a search.)
inline int next_in_slot_order(SlotScan& scan) {
    if (scan.next >= scan.count) {
        scan.current = -1;
        return -1;
    }
    if (!scan.ordered) order_slot_scan(scan);
    scan.current = scan.next++;
    if (scan.kept.generation != kept_texts_generation()) scan.kept = kept_texts();
    return scan.positions[static_cast<std::size_t>(scan.current)];
}

// The record of the position next_in_slot_order gave last, in memory form,
// as the record cache would give it: a record cut short by the file's end
// (or that could not be read) reads as zeros.  A read error is reported as
// the cache reports it.  Valid until the next call of next_in_slot_order.
const uint8_t* scanned_record(SlotScan& scan);

// The same record still in the disk code (unscrambled in the secret set),
// for a quick look at the bytes as they lie in the file before the record
// is worth turning into memory form.  scanned_record may follow; once it
// has, the disk form may be gone and this gives null.  (An entry without a
// readable record reads as zeros in both forms.)  Only the bytes up to the
// record's first FFh (all 384 when it holds none) may be read.
const uint8_t* scanned_disk_record(SlotScan& scan);

// The same with the bytes of it that may be read in length: a record kept
// in memory is its kept bytes (the rest of its 384 are 00h), any other 384.
// Null where scanned_disk_record gives null.
const uint8_t* scanned_disk_text_read(SlotScan& scan, int& length);
inline const uint8_t* scanned_disk_text(SlotScan& scan, int& length) {
    // Every slot of the scan was kept when it began; one forgotten since
    // (none is, while a search runs) is read.
    if (scan.all_kept && scan.current >= 0)
        if (const uint8_t* disk = scan.kept.of(scan.slots[static_cast<std::size_t>(scan.current)], length)) return disk;
    return scanned_disk_text_read(scan, length);
}

}  // namespace kem
