// A kind's pair as it lies on the disk, read whole for a look from outside
// the program that owns the directory (the agenda, the reminders): nothing
// is created, locked, repaired or written, whatever the files hold.
//
// The two files are read as one.  kemtool changes the data file in place
// and replaces the index whole by rename, so a read of the index followed
// by a read of the data file can meet a record moved after the index was
// read.  A writer never overwrites a record that the index on the disk
// names, and each new index comes under a new inode: so the files' stamps
// (inode, length, times) are taken before and after both reads, and the
// index read again; when anything changed meanwhile the pair is read again.
#pragma once
#include <cstdint>
#include <vector>

namespace kem {

struct PairSnapshot {
    int count = 0;                  // the entries kept
    std::vector<uint8_t> entries;   // count entries as in the index file (2 or 12 bytes each)
    std::vector<uint8_t> records;   // count records of 384 bytes, memory form, in index order
};

enum PairSnapshotResult : int {
    SNAPSHOT_READ = 0,
    SNAPSHOT_UNREADABLE = -1,  // a file is there but cannot be read
    SNAPSHOT_UNSETTLED = -2,   // the files kept changing while they were read
};

// Reads the pair of a kind (1-4) by its DOS names; a secret pair is
// unscrambled with key.  Entries whose record lies outside the data file
// are left out.  Missing files read as an empty pair.
int read_pair_snapshot(int kind, const char* data_name, const char* index_name, bool secret, uint8_t key,
                       PairSnapshot& out);

// Tests: runs between the read of the index and the read of the data
// file, where a writer's change is to be noticed.
struct PairSnapshotHooks {
    void (*between_files)() = nullptr;
};
extern PairSnapshotHooks pair_snapshot_hooks;

}  // namespace kem
