#include "storage/slot_scan.h"

#include <algorithm>
#include <cstring>

#include "platform/dos_files.h"
#include "screen/messages.h"
#include "storage/record_io.h"
#include "storage/record_texts.h"

namespace kem {

namespace {

constexpr std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Slots between two wanted ones that are read along rather than sought
// past: reading a few kilobytes more costs less than one more call.
constexpr int MAX_GAP_SLOTS = 32;

// Slots of the data file: what an index entry can name (slot -1 stands for
// an entry that names none).
constexpr int SLOT_RANGE = HIGHEST_RECORD_NUMBER + 1;

// Scans of at most this many positions are sorted by comparison; the
// counting sort of longer ones costs a pass over every slot number.
constexpr int SMALL_SCAN = 512;

// How far a record of the piece has got.
enum : uint8_t { FORM_READ, FORM_DISK_CODE, FORM_MEMORY };

// Reads the piece that starts at the slot of positions[index]: that slot and
// the wanted slots after it that lie close enough behind it, as far as one
// piece holds.
void read_piece(SlotScan& scan, int index) {
    const int first = scan.slots[at(index)];
    int last = first;
    for (int j = index + 1; j < scan.count; ++j) {
        int s = scan.slots[at(j)];
        // (A scan of kept records is in index order: a record forgotten
        // since it began is read on its own.)
        if (s < last || s - last > MAX_GAP_SLOTS || s - first >= SCAN_PIECE_SLOTS) break;
        last = s;
    }
    scan.piece_first = first;
    scan.piece_slots = last - first + 1;
    scan.piece_whole = 0;
    std::fill(scan.piece_form.begin(), scan.piece_form.begin() + scan.piece_slots, FORM_READ);
    const unsigned want = static_cast<unsigned>(scan.piece_slots) * RECORD_SIZE;
    long position = 0;
    unsigned done = 0;
    dos.critical_error_code = CRIT_NONE;
    int status = dos_seek(kind_state.data_handle, static_cast<long>(first) * RECORD_SIZE, SEEK_FROM_START, position);
    if (status == DOS_OK) status = dos_read(kind_state.data_handle, scan.piece.data(), want, done);
    if (status != DOS_OK) {
        // As a block that cannot be loaded: reported, its records read as zeros.
        if (!kind_state.recovering) report_file_result(status, FILE_OP_READ);
        return;
    }
    scan.piece_whole = static_cast<int>(done / RECORD_SIZE);
}

}  // namespace

void start_slot_scan(SlotScan& scan, int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, static_cast<int>(kind_state.entry_count) - 1);
    scan.count = std::clamp(last - first + 1, 0, MAX_ENTRIES);
    scan.next = 0;
    scan.current = -1;
    scan.piece_first = -1;
    scan.piece_slots = 0;
    scan.piece_whole = 0;
    scan.kept = kept_texts();
    // The slot of each position, and whether all their records are kept.
    bool all_kept = kind_state.data_handle >= 0;
    const bool words = index_entry_size() == INDEX_WORD_SIZE;
    const uint8_t* index = kind_state.index_entries.data();
    const bool redirected = !kind_state.phys_of.empty();
    for (int i = 0; i < scan.count; ++i) {
        const int pos = first + i;
        // A scan is taken before every search, so the 2-byte words are read
        // here directly.
        int slot = words ? index_record_number(static_cast<uint16_t>(index[at(pos) * INDEX_WORD_SIZE] |
                                                                      index[at(pos) * INDEX_WORD_SIZE + 1] << 8)) - 1
                         : entry_record_number(pos) - 1;
        if (redirected) slot = record_io::physical_slot(slot);
        if (slot < 0 || slot >= SLOT_RANGE) slot = -1;
        scan.slots[at(i)] = static_cast<int16_t>(slot);
        int n = 0;
        if (all_kept && !scan.kept.of(slot, n)) all_kept = false;
    }
    scan.all_kept = all_kept;
    scan.first = first;
    scan.ordered = false;
}

void order_slot_scan(SlotScan& scan) {
    scan.ordered = true;
    const int first = scan.first;
    if (scan.count <= SMALL_SCAN) {
        // A few positions (a step through search results, a page of
        // employers): sorted as they are, each key the slot above the
        // position's place in the run.
        std::array<int32_t, SMALL_SCAN> key;
        for (int i = 0; i < scan.count; ++i) key[at(i)] = (scan.slots[at(i)] + 1) << 16 | i;
        std::sort(key.begin(), key.begin() + scan.count);
        for (int i = 0; i < scan.count; ++i) {
            scan.positions[at(i)] = static_cast<int16_t>(first + (key[at(i)] & 0xFFFF));
            scan.slots[at(i)] = static_cast<int16_t>((key[at(i)] >> 16) - 1);
        }
        return;
    }
    // Each slot is named by one position at most in a sound index: the
    // place of each position in its slot's cell, then the cells in slot
    // order, give the positions ordered by slot in two passes.  The entries
    // that name no slot come first, as in the sort of a few.
    std::array<int16_t, SLOT_RANGE> place_of_slot;
    place_of_slot.fill(-1);
    int unnamed = 0;
    bool once = true;
    for (int i = 0; i < scan.count && once; ++i) {
        const int slot = scan.slots[at(i)];
        if (slot < 0) {
            ++unnamed;
        } else if (place_of_slot[at(slot)] >= 0) {
            once = false;
        } else {
            place_of_slot[at(slot)] = static_cast<int16_t>(i);
        }
    }
    if (once) {
        int k = 0;
        for (int i = 0; i < scan.count && k < unnamed; ++i)
            if (scan.slots[at(i)] < 0) scan.positions[at(k++)] = static_cast<int16_t>(first + i);
        for (int i = 0; i < k; ++i) scan.slots[at(i)] = -1;
        for (int slot = 0; slot < SLOT_RANGE && k < scan.count; ++slot) {
            const int i = place_of_slot[at(slot)];
            if (i < 0) continue;
            scan.positions[at(k)] = static_cast<int16_t>(first + i);
            scan.slots[at(k)] = static_cast<int16_t>(slot);
            ++k;
        }
        return;
    }
    // A damaged index names a slot twice: a counting sort over the slot
    // numbers.  Bucket k + 1 counts slot k, bucket 0 the entries that name
    // no slot.
    std::array<uint16_t, SLOT_RANGE + 2> bucket{};
    for (int i = 0; i < scan.count; ++i) ++bucket[at(scan.slots[at(i)] + 2)];
    for (std::size_t k = 1; k < bucket.size(); ++k) bucket[k] = static_cast<uint16_t>(bucket[k] + bucket[k - 1]);
    // Bucket s + 1 now says where the entries of slot s begin.  The slots
    // noted in the first pass place the positions; each bucket then says
    // where its slot's entries end, which gives the slots in their order.
    for (int i = 0; i < scan.count; ++i) scan.positions[at(bucket[at(scan.slots[at(i)] + 1)]++)] = static_cast<int16_t>(first + i);
    int i = 0;
    for (int slot = -1; slot < SLOT_RANGE && i < scan.count; ++slot)
        for (int end = bucket[at(slot + 1)]; i < end; ++i) scan.slots[at(i)] = static_cast<int16_t>(slot);
}

namespace {

// The record handed out last in at least the form wanted.
const uint8_t* record_in_form(SlotScan& scan, uint8_t form) {
    if (scan.current < 0) return scan.empty.data();
    const int slot = scan.slots[at(scan.current)];
    if (slot < 0 || kind_state.data_handle < 0) return scan.empty.data();
    // A record kept in memory is not read again: its disk form is the kept
    // copy itself, its memory form made from it in the first slot of the
    // piece (which no read then needs).
    int kept = 0;
    if (const uint8_t* disk = scan.kept.of(slot, kept)) {
        if (form == FORM_DISK_CODE) return disk;
        scan.piece_first = -1;
        scan.piece_slots = 0;
        kept_record_to_memory(disk, kept, scan.piece.data());
        return scan.piece.data();
    }
    if (slot < scan.piece_first || slot >= scan.piece_first + scan.piece_slots) read_piece(scan, scan.current);
    const int k = slot - scan.piece_first;
    if (k >= scan.piece_whole) return scan.empty.data();
    uint8_t* record = scan.piece.data() + at(k) * RECORD_SIZE;
    uint8_t& now = scan.piece_form[at(k)];
    if (now == FORM_MEMORY && form == FORM_DISK_CODE) return nullptr;
    // The steps of the block load of the record cache.
    if (now == FORM_READ && form >= FORM_DISK_CODE) {
        if (kind_state.secret_set_active) unscramble_record(1, record);
        now = FORM_DISK_CODE;
    }
    if (now == FORM_DISK_CODE && form == FORM_MEMORY) {
        record_to_memory(record);
        now = FORM_MEMORY;
    }
    return record;
}

}  // namespace

const uint8_t* scanned_record(SlotScan& scan) { return record_in_form(scan, FORM_MEMORY); }

const uint8_t* scanned_disk_record(SlotScan& scan) { return record_in_form(scan, FORM_DISK_CODE); }

const uint8_t* scanned_disk_text_read(SlotScan& scan, int& length) {
    length = RECORD_SIZE;
    return record_in_form(scan, FORM_DISK_CODE);
}

}  // namespace kem
