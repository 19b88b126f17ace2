// Internal to the record files: slot and index writes that report nothing
// themselves, the bookkeeping of what the disk holds, and the commit that
// makes the open pair's changes durable.
//
// How a pair stays whole across a crash.  The index file is only ever
// replaced whole (a new file, synced, renamed over the old one), so it is
// always one complete index.  The data file is changed so that the index on
// disk never names a record that is not there: a record that the disk's
// index names is never overwritten; a change goes to a fresh slot behind
// the end marker first, and only after the index names that copy is the
// record moved to its final slot.  On loading, records in front of the end
// marker that the index does not name are damage and are taken back, with
// two exceptions that only an interrupted operation leaves:
//   - the index names a record behind the end marker: a change was half
//     way, and what the index does not name is its leftover;
//   - the one record after the last named slot, with the end marker right
//     behind it: a new entry whose index was not yet written; it is taken in.
#pragma once
#include <cstdint>
#include <vector>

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

// Writes one physical slot from a memory-form record (converted and
// scrambled on a copy) and updates the cache copy when its block is cached.
// A short write leaves the disk as it was: an existing slot gets its old
// bytes back, a slot past the end of the file is cut off again.
IoResult write_slot(int slot, const uint8_t* record);
// The end marker at a physical slot: FFh, in the secret set with area_key last.
IoResult write_end_marker(int slot);
// Reads a physical slot through the cache; OUT_READ unless the record was
// read whole from the disk or is already cached.
IoResult read_slot(int slot, uint8_t* record);
// Loads block b into cache slot b mod 2 (tagged b even when nothing could
// be read); records read whole, or -1 with status set on a read error.
int load_block(int block, int& status);
IoResult cut_data_file(long position);
IoResult sync_data();

// The record number of one 2- or 12-byte index entry of the open kind
// (flags kept when it is set).
int entry_bytes_number(const uint8_t* entry);
// The same for entry pos of a run of entries of the given size, for the
// loops over a whole index.
inline int number_in(const uint8_t* entries, int pos, int size) {
    const uint8_t* e = entries + pos * size;
    return size == 2 ? ((e[0] | (e[1] << 8)) & 0x3FFF) : (e[10] | (e[11] << 8));
}
void set_entry_bytes_number(uint8_t* entry, int number);
// A file's length; the position is left as it was.
long file_length(int handle);

// Where a record of the open pair lies on disk: the slot the index names,
// or the fresh copy a change put behind the end marker until the next
// commit moves it into place.
int physical_slot(int slot);
// The memory form of an end marker test: FFh in every byte but the last.
bool is_end_marker(const uint8_t* record);
// A record worth keeping: a text that starts with a character, ends with
// FFh or 00h inside the slot, and has nothing but 00h behind its end.
bool is_sound_record(const uint8_t* record);

// Puts a record for index slot n (0-based) on disk the crash-safe way.
IoResult put_record(int slot, const uint8_t* record);
// Makes the pair on disk what memory holds: records in slots 0 .. N - 1,
// the end marker at N, the file cut behind it, the index replaced.  Nothing
// is written when nothing changed.  A damaged pair is copied aside first.
IoResult commit();
// Whether memory may differ from the disk (cheap); commit() decides.
bool commit_needed();
// Index slot slot's record lies at physical slot phys until the next
// commit (phys == slot: where it belongs).
void set_redirect(int slot, int phys);
// Entries naming slots at or above N: each takes the lowest free slot
// below N, highest first, as compaction fills holes; its record is read
// from where it lies until the commit moves it.
void close_holes();
// Forgets the redirections of the last operation (after a commit or a reopen).
void clear_redirects();

// The files of a damaged pair copied aside before its first write.
IoResult copy_pair_aside();

// Reports a failure and recovers as its kind needs: a write error is
// reported; write protect is reported and the kind saved and reopened; a
// short write runs handle_disk_full.  Silent while a recovery runs.
void fail(const IoResult& r);
// Saves what can be saved, closes the pair and opens it again, so that
// memory starts from what the disk holds.
void reopen_after_failure();

// Scans the data file and checks the index read into index_entries against
// it; takes back what can be saved.  Sets the disk bookkeeping.  Returns
// 0, or -1 after a read error was reported.
int check_loaded_pair();

}  // namespace kem::record_io
