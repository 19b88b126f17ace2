// The record files of the four record kinds: a data file of 384-byte record
// slots and an index file in display order, opened one pair at a time, with
// a two-block record cache that writes every record straight through to the
// disk, compaction, the secret-set scrambler, disk-full handling and the
// byte-level helpers over record texts.
//
// Lifecycle of a mode: init_kind_state(), select_kind_files(kind) (or copy
// names into kind_state yourself), open_kind_files(), load_index(); work with
// read_record / write_record / the index accessors; before leaving
// flush_kind() and close_kind_files().
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "screen/program_state.h"
#include "screen/text_bytes.h"

namespace kem {

constexpr int RECORD_SIZE = 384;
constexpr int RECORDS_PER_BLOCK = 17;
constexpr int BLOCK_SIZE = RECORD_SIZE * RECORDS_PER_BLOCK;  // 6528
constexpr int CACHE_BUFFER_SIZE = 14600;
constexpr int INDEX_BUFFER_SIZE = 30000;
constexpr int MAX_ENTRIES = 15000;
constexpr int MAX_SCHEDULE_ENTRIES = 2500;
constexpr int INDEX_WORD_SIZE = 2;
constexpr int SCHEDULE_ENTRY_SIZE = 12;
constexpr int SCHEDULE_KEY_SIZE = 10;          // bytes 0-9 of a schedule entry; 10-11 the record number
constexpr int NEW_DATA_FILE_SIZE = 768;        // two empty slots
constexpr int NEW_INDEX_FILE_SIZE = 2 + INDEX_BUFFER_SIZE;  // count word and the room of the largest index
constexpr int HIGHEST_RECORD_NUMBER = 0x3FFF;  // what 14 bits of an index word can name

// Record text bytes (internal code): FIELD_END, LINE_BREAK, TEXT_END and
// COMBINE_MARK, shared with the editors.

// Index word of kinds 1-3: bits 0-13 record number (1-based), bit 14 the
// business card group head, bit 15 MARK.
constexpr uint16_t RECORD_NUMBER_MASK = 0x3FFF;
constexpr uint16_t group_head_bit = 0x4000;
constexpr uint16_t mark_bit = 0x8000;
constexpr int index_record_number(uint16_t word) { return word & RECORD_NUMBER_MASK; }

// Results beyond 0 / -1.
constexpr int RESULT_SHORT_WRITE = -2;  // a new file could not be given its full size

struct KindState {
    // DataKind of the pair (1-4); decides the index form (2-byte words or
    // 12-byte schedule entries).  0 = none selected.
    int16_t kind = KIND_NONE;
    int16_t entry_count = 0;
    int16_t last_slot = -1;
    int16_t deleted_count = 0;
    int16_t secret_set_active = 0;
    uint8_t area_key = 0;
    int16_t space_short = 0;
    std::array<char, FILE_NAME_SIZE> data_name{};
    std::array<char, FILE_NAME_SIZE> index_name{};
    int data_handle = -1;
    int index_handle = -1;
    // The N entries as in the index file: little-endian words, or 12-byte
    // schedule entries.
    std::array<uint8_t, INDEX_BUFFER_SIZE> index_entries{};
    // Two blocks of 17 records in memory form; block b lives in cache slot
    // b mod 2 at offset (b mod 2) * BLOCK_SIZE.
    std::array<uint8_t, CACHE_BUFFER_SIZE> cache{};
    std::array<int16_t, 2> cache_tags{};
    int16_t records_per_block = RECORDS_PER_BLOCK;

    // What the disk holds, as far as this program read or wrote it.
    struct Disk {
        // The index file's entries (record numbers as on disk) and count.
        std::vector<uint8_t> entries;
        int count = 0;
        // named[s]: the disk's index names physical slot s.
        std::vector<uint8_t> named;
        // The first end marker in the data file (the slot count when none).
        int marker = 0;
        // Slots the data file spans (a torn last one counted).
        int slots = 0;
        // The index names exactly slots 0 .. count - 1.
        bool dense = false;
        // Records 0 .. count - 1, the end marker at count, nothing else
        // in front of it: the form every commit leaves.
        bool tidy = false;
    } disk;
    // The data file's length in bytes, kept as it is written and cut.
    long data_length = 0;
    // Index slots whose record lies elsewhere on disk until the next
    // commit (logical slot -> physical slot, -1 none); empty while none.
    std::vector<int16_t> phys_of;
    // phys_target[p]: some index slot's record lies at physical slot p.
    std::vector<uint8_t> phys_target;
    int redirects = 0;
    // An entry was taken out of the index without its record moving: an
    // entry may name a slot at or behind entry_count.
    bool holes_possible = false;
    // A redirection was made since the load (those of the load itself are
    // part of what was loaded).
    bool redirects_changed = false;
    // Slots from here on were written after the last commit or load: fresh
    // copies that nothing on disk names.
    int fresh_from = 0;
    // The slot behind the new records appended in a row behind the last
    // record the disk's index names since the last commit or load (the
    // disk's count while none was).
    int appended_to = 0;
    // Every change since the last commit or load was such an append with
    // its entry put into the index (and marks set): the commit then only
    // names the new slots, and a crash in between loses nothing that the
    // next opening does not take back in.
    bool appends_only = true;
    // A run of stores is under way (begin_store_run): its commits are
    // gathered into groups.  When the group in hand started (clock_ms).
    int run_depth = 0;
    int64_t group_started = 0;
    // The run gathers its other changes into the groups too (a sync), and
    // how many the group under way holds.
    bool run_groups_changes = false;
    int group_changes = 0;
    // A record was written, or the index may have changed, since the last
    // commit or load.
    bool records_written = false;
    bool maybe_changed = false;
    // The pair failed its checks when it was loaded: "READ ERROR !!" was
    // shown, what could be saved was taken back, and both files are copied
    // aside before the first write.
    bool damaged = false;
    bool copied_aside = false;
    // One file of the pair was missing and the other one named or held
    // records: the pair is made whole as soon as it is loaded.
    bool commit_after_load = false;
    // The index in memory right after a load that found the disk not tidy;
    // until it changes nothing is written to such a pair.
    std::vector<uint8_t> loaded_index;
    bool loaded_untidy = false;
    // Inside the recovery after a failed write, or inside a commit: further
    // failures are not reported again and start no second recovery.
    bool recovering = false;
    bool committing = false;
};
extern KindState kind_state;

// Registered by the upper layers; any hook may stay null.
struct StorageHooks {
    // A write fell short: the open pair has been flushed as far as the disk
    // took it and is closed next, before the disk is given up.  A kind that
    // keeps other files open on that disk closes them here;
    // delete_when_empty is what handle_disk_full was given (1: such a file
    // that holds nothing may go).
    void (*before_disk_given_up)(int delete_when_empty) = nullptr;
    // The kind's own check of one index entry as loaded from the file (the
    // record number is checked by the record files themselves): false drops
    // the entry as damage.  Null: every entry passes.
    bool (*entry_sound)(int kind, const uint8_t* entry) = nullptr;
    // Where a record that the index does not name belongs, when it is taken
    // back into the index after a crash or damage: the index position
    // (0 .. entry_count) in the kind's order, or -1 when the kind cannot
    // place it.  record is in memory form; entry is the 2- or 12-byte entry
    // found for it beyond the index's count (its record number already set),
    // or null when none was found.  Null hook: the record goes at the end
    // when an entry was found for it, and stays out of the index otherwise.
    int (*recovery_position)(int kind, const uint8_t* record, const uint8_t* entry) = nullptr;
};
extern StorageHooks storage_hooks;

// Start state of a mode: cache tags 0, deleted_count 0, last_slot -1, the
// index buffer zeroed.  Keeps secret_set_active, area_key, space_short and
// the names.
void init_kind_state();
// Everything back to its start values, including the secret flag, the key
// and space_short; closes open handles (tests, start-up).
void reset_kind_state();

// Copies the data and index names of a kind (1-4) from the program's names,
// the secret set while secret_set_active is 1, and sets kind_state.kind.
void select_kind_files(int kind);
// The same with names given by the caller.
void set_kind_files(int kind, const char* data_name, const char* index_name);

// The permission bits of the open pair's files: the secret area's are
// for their owner alone (its scrambling hides the records from a glance,
// not from another user).
unsigned pair_file_mode();

// 0 or more: open (the number of records read into the cache); -1 a block
// could not be read or an error was reported; -2 a new file could not be
// given its full size (space_short is set).
int open_kind_files();
// Reads the N entries and checks the pair; 0 (also for a damaged pair,
// whose consistent part is loaded after "READ ERROR !!"), -1 a read error.
int load_index();
// Makes every change of the open pair durable: the records synced, then
// the index replaced whole.  Nothing is written when nothing changed.
int save_index();
// The same before a mode closes its pair (deletions are compacted, the
// secret end marker carries the key).
int flush_kind();
// The same from the keyboard: before the program reads a key, whatever an
// operation changed is on disk.  Silent when nothing changed.
void commit_open_pair();

// A run of stores into the open pair (an import, a sync): between
// begin_store_run and end_store_run, the commits that save_index and
// commit_open_pair would make after each new entry are gathered into groups
// of at most STORE_GROUP_ENTRIES entries or STORE_GROUP_MS milliseconds,
// whichever comes first, and each group is made durable with one commit.
// Until its group is committed a new entry is on the disk only as a record
// behind the others, which the next opening takes back in after a crash:
// a crash loses at most the entries of the group under way, never one of a
// committed group, and never leaves a damaged pair.  Any other change (an
// entry changed, deleted or moved) is committed at once as outside a run,
// together with the group before it.  Runs may nest; the outermost end
// commits.  flush_kind always commits.  The keys the run polls between its
// stores (for Esc) do not commit the group; the run ends, and so commits,
// before it acts on one.  With changes_too the other changes wait for
// their group as well (a sync, which after a crash does again whatever
// the disk does not hold yet): until it is committed a change lies in a
// fresh slot behind the end marker that the disk's index does not name,
// so a crash leaves the pair as its last group left it.
constexpr int STORE_GROUP_ENTRIES = 512;
constexpr int64_t STORE_GROUP_MS = 200;
void begin_store_run(bool changes_too = false);
// 0, or -1 after the failed commit was reported.
int end_store_run();
// Closes both files; an empty kind leaves no files.
void close_kind_files();
// The same for names the caller saved before it changed the current ones.
void close_kind_files(const char* data_name, const char* index_name);

// Slot numbers are 0-based (record number - 1).  length is at most 384.
int read_record(void* buffer, int slot, int length);
// 0, or -1 after the failure was reported (on a full disk the kind has
// been saved and reopened).
int write_record(const void* buffer, int slot, int length);
// The record in the cache (its block is loaded on a miss); valid until the
// next cache access.  Null for a slot outside 0 .. HIGHEST_RECORD_NUMBER.
uint8_t* record_ptr(int slot);

// Fills the holes below entry_count with the highest records, writes the
// end marker at slot N and cuts the file behind it (what every save does).
// 0 or -1.
int compact_data_file();
// Keeps only the entries with mark_bit, compacts, saves and reopens.
int keep_marked_entries();
// The same, passing group_head_bit on to the next kept entry.
int keep_marked_entries_flagged();
// Schedule: flush, compact, save, reopen; an empty kind gets slot 0 filled
// with FFh in the cache.
int rebuild_schedule_files();
// Runs after every short write.
void handle_disk_full(int delete_when_empty);
// Creates and deletes "@dmmy" beside the current data file.  0 or -1.
int probe_data_dir();

// The byte-chaining scrambler with area_key over count 384-byte records.
void scramble_record(int count, uint8_t* records);
void unscramble_record(int count, uint8_t* records);
// The same over any n bytes with any key (also the legacy password form).
void scramble_bytes(uint8_t* bytes, int n, uint8_t key);
void unscramble_bytes(uint8_t* bytes, int n, uint8_t key);

// A record between memory form and disk form: every byte up to the first
// FFh through the code tables.
void record_to_disk(uint8_t* record);
void record_to_memory(uint8_t* record);

// Single deletion: removes index position pos; the record of the last slot
// moves into the freed slot so the data file keeps no holes (on disk at
// the next save); entry_count drops by one and deleted_count grows by one.
// group_head_bit is not touched (the business card caller passes it on
// itself).  0, or -1 when pos is out of range.
int delete_index_entry(int pos);

// Index access for both forms.  Positions are 0 .. entry_count - 1.
int index_entry_size();          // 2 or 12 by kind_state.kind
int max_entries_of_kind();       // 15000 or 2500
uint16_t index_word(int pos);
void set_index_word(int pos, uint16_t word);
uint8_t* schedule_entry(int pos);
// Record number (1-based) of either form; the flag bits of a word stay.
int entry_record_number(int pos);
void set_entry_record_number(int pos, int number);
// Inserts an entry at pos (the later ones move down) and counts it; the
// entry is 2 or 12 bytes by kind.  -1 when the index is full or pos is out
// of range.
int insert_index_entry(int pos, const uint8_t* entry);
int insert_index_word(int pos, uint16_t word);
// Removes the entry at pos without touching any record or deleted_count;
// the next save closes the hole its record leaves.
void remove_index_entry(int pos);

// Record text helpers.  All stop at the 384-byte limit of a record.
// Length of the field at offset b including its FIELD_END; 0 from 385 on.
int field_span(const uint8_t* record, int b);
// Length of the field at offset b without separator (stops at 00h, E0h, FFh).
int field_length(const uint8_t* record, int b);
// The first byte after the count-th FIELD_END (count 0: the record itself);
// null if 00h or FFh comes first, the limit passes, or the separator is
// followed directly by FFh.
const uint8_t* field_start(const uint8_t* record, int count);
uint8_t* field_start(uint8_t* record, int count);
// Bytes from offset b up to 00h or FFh.
int text_length(const uint8_t* record, int b);
// Bytes before the first byte that occurs in the NUL-terminated set, at most
// max, stopping at 00h.
int span_until(const uint8_t* text, const char* set, int max);

}  // namespace kem
