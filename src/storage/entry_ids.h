// Identities that last: every entry of a record pair carries a UID that
// stays through every change this program makes to it (an edit, a mark, a
// date change, a deletion of another entry, a compaction, a move to the
// other area), so that an export or a sync names it the same way each
// time.  The record files have no room for it and keep their format: the
// UIDs live in a file of their own beside the pair (the identity file,
// "KEMTOOL.TID" beside "KEMTOOL.TEL"), replaced whole like the index.
//
// How an entry is followed.  This program never rewrites an entry into
// another slot of its own: an edit writes the entry's own slot again, and
// the only moves (a deletion filling the freed slot with the last record,
// a compaction closing holes) go through set_entry_record_number.  So a
// UID belongs to a slot, moves when the storage moves the record, and is
// new when a record is written to a slot that no entry names yet.
//
// Each line of the file holds the record number, a hash of the record as
// the disk holds it, for schedule items a hash of the entry's dates and
// times, the UID and a check of the line.  Every commit of the pair writes
// the file first (new entries alone may wait, see save_entry_ids), with
// the lines of the pair as the commit will leave it
// and, marked as previous, the lines of the pair as the disk holds it
// before, where they differ: whatever step of the commit a crash cuts
// off, the pair on disk is one of the two, and each of its entries finds
// its own line.  When the file does not agree with the pair (it is
// missing, a line fails its check, the disk was full, or an older kemtool
// changed the pair), the entries are matched again, each line and each
// UID at most once: by number and content, then by content alone (a record
// that moved), then by number alone (a record changed in place); an entry
// that matches nothing gets a new UID.  No UID is ever given to two
// entries.
#pragma once
#include <string>

namespace kem {

// The identity file of a data file: its name with the extension's last
// two letters turned into "ID" ("KEMTOOL.TEL" -> "KEMTOOL.TID", "B:\X.SCH"
// -> "B:\X.SID").
std::string identity_file_name(const char* data_name);
// Whether a DOS name's extension is one an identity file has.
bool is_identity_extension(const std::string& extension);

// A new random UID (a version 4 UUID in lower case).
std::string make_entry_uid();

// The UID of the entry at index position pos of the open pair; "" for a
// position outside the index.
const std::string& entry_uid(int pos);
// The index position of the entry with that UID, -1 when none has it.
int find_entry_uid(const std::string& uid);
// Gives the entry at pos that UID (an entry that held it before gets a
// new one); written with the next commit.
void set_entry_uid(int pos, const std::string& uid);
// The next entry stored into the open pair takes this UID instead of a
// new one (an entry imported with its own, an entry moved between the
// areas).  "" takes the wish back; a store that did not happen leaves it,
// so the caller takes it back after each store.
void give_next_entry_uid(const std::string& uid);

// What the last load found in the identity file.
struct IdentityLoad {
    bool missing = false;  // no identity file while the pair held entries
    bool damaged = false;  // the file's first line or some lines failed their check
    int unreadable = 0;    // lines that failed their check
    int kept = 0;          // entries found where the file named them
    int matched = 0;       // entries matched again by content or number
    int fresh = 0;         // entries that got a new UID
    int dropped = 0;       // lines that named no entry of the pair
    bool agrees() const { return !missing && !damaged && matched == 0 && fresh == 0 && dropped == 0; }
};
const IdentityLoad& last_identity_load();
// One line for a report on what the last load rebuilt ("" when the file
// agreed with the pair).
std::string describe_identity_load(const char* data_name);

namespace record_io {
// The identities of the pair just loaded are due: its identity file is
// read and matched to the index entries when they are first needed (a UID
// asked for or given, the report of the load) or the pair is about to
// change (entry_ids_before_change), so the pair as loaded is what they are
// matched to.  A session that only looks at the entries never reads the
// file nor keeps a UID in memory.
void load_entry_ids();
// Called ahead of every change of the open pair in memory (a record
// written, an index entry changed, put in or taken out).
void entry_ids_before_change();
// The record of slot from now lies at slot to: its UID goes along.
void move_entry_id(int from, int to);
// A record is written to a slot that no entry names: a new entry.
void new_entry_id(int slot);
// Writes the identity file ahead of a commit that changes the pair, or
// when a UID changed; a commit of new entries alone whose UIDs are their
// own (a receive run's, a typed entry's) leaves it to a later commit or
// the close, as losing such a UID in a crash loses nothing.  0, or the DOS error of a write that failed (write
// protect as CRIT_WRITE_PROTECT in the critical code, as the disk said);
// a full disk is no failure: the file stays as it was, and the next load
// matches the entries by content.
int save_entry_ids(bool pair_changes, bool appends_only = false);
// Whether a UID changed since the file was written.
bool entry_ids_dirty();
// The open pair's identities forgotten (the pair is closed).
void forget_entry_ids();
// Removes the identity file of a pair whose files were deleted.
void remove_entry_ids_file(const char* data_name);
}  // namespace record_io

}  // namespace kem
