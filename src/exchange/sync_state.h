// What a sync with a folder left both sides holding, so that the next one
// tells which side changed an item: one file per data set, area and format
// ("KEMTOOL.VSY" for the vCard sync of the open area, "HKN@OSM.ISY" for
// the iCalendar sync of the secret one), replaced whole like the index.
// It names the folder it belongs to and, for each item, its UID, kind, file
// name, a hash of the file's bytes with the file's size, time and inode
// as last seen (so that an item nobody touched is not read again), and a
// hash of the content both sides held; for highlighted days their dates.
// It holds no text of an entry.  Each line carries its own check: a
// damaged line is dropped, and its item is synced as on a first meeting
// (the same on both sides: nothing to do; different: both kept), so a
// damaged file never deletes anything.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "schedule/dates.h"

namespace kem {

struct SyncItem {
    std::string uid;
    int kind = 0;  // KIND_TELEPHONE .. KIND_SCHEDULE, or KIND_CALENDAR for highlighted days
    std::string href;  // the item's file name in the folder
    uint64_t etag = 0;  // hash of the file's bytes
    int64_t size = 0, mtime_ns = 0;
    uint64_t inode = 0;
    uint64_t base = 0;  // hash of the content both sides held (vdir_items.h)
    std::vector<Date> days;  // highlighted days
};

struct SyncState {
    std::string folder;  // the folder's real path
    std::vector<SyncItem> items;
    // What reading it found.
    bool missing = false;
    int unreadable = 0;
};

// The state file of the area now selected: ical false for the vCard sync.
std::string sync_state_name(bool ical);
// Reads it; a missing file is an empty state (missing set).
void read_sync_state(const std::string& dos_name, SyncState& out);
// Writes it whole.  0, or a DOS error (a full disk: DOS_ACCESS_DENIED).
// mode: the bits of a new file (the secret area's state is its owner's alone).
int write_sync_state(const std::string& dos_name, const SyncState& state, unsigned mode = 0644);

// A 64-bit hash of bytes, for the file's etag.
uint64_t bytes_hash(const std::string& bytes);

}  // namespace kem
