// Internal to the record files: the low-level slot and index writes that
// report nothing themselves, so that compaction and flushing can stop at the
// first failure and leave the recovery to their caller.
#pragma once
#include <cstdint>

namespace kem::record_io {

enum Outcome : int {
    OUT_OK = 0,
    OUT_SHORT,    // fewer bytes than asked and no error: the disk is full
    OUT_PROTECT,  // success reported, but the critical-error hook saw write protect
    OUT_ERROR,    // a DOS error on a write
    OUT_READ,     // a DOS error on a read
};

struct IoResult {
    Outcome outcome = OUT_OK;
    int status = 0;  // DOS error code for OUT_ERROR / OUT_READ
    bool ok() const { return outcome == OUT_OK; }
};

// Writes one slot from a memory-form record (converted and scrambled on a
// copy).  The cache copy of the slot is updated when its block is cached;
// with load_on_miss the block is loaded first.  A short write leaves the
// disk as it was before: an existing slot gets its old content back, a slot
// past the end of the file is cut off again.
IoResult write_slot(int slot, const uint8_t* record, bool load_on_miss);
// The end marker at slot n: FFh, in the secret set with area_key last.
IoResult write_end_marker(int slot);
// Cuts the data file at a byte position.
IoResult cut_data_file(long position);
IoResult save_index_raw();
IoResult compact_raw();
// Loads block b into cache slot b mod 2 (tagged b even when nothing could
// be read); records read whole, or -1 with status set on a read error.
// Reports nothing.
int load_block(int block, int& status);
// Reads a slot into a buffer through the cache; OUT_READ unless the record
// was read whole from the disk or is already cached.
IoResult read_slot(int slot, uint8_t* record);

// The slot a record of the open kind lies in on disk while the holes of a
// loaded pair are closed in memory only (the slot itself otherwise).
int physical_slot(int slot);
// Moves the records of those closed holes into the slots their entries name
// and saves the index; nothing to do when no move is pending.  On a failure
// the entries whose records were not moved name their old slots again.
IoResult settle_moves();

// Reports a failure and recovers as its kind needs: a write error is
// reported; write protect is reported and the kind saved and reopened; a
// short write saves the index and runs handle_disk_full.  Silent while a
// recovery runs.
void fail(const IoResult& r);

// Highest record number named by an entry (0 for none).
int highest_record_number();
// Whether something was changed since a damaged pair was loaded.
bool pair_changed();
// The pair is consistent on disk after a complete save.
void mark_pair_clean();

}  // namespace kem::record_io
