// The open pair: names, opening and closing, the two-block record cache and
// the record reads and writes of the modes, disk-full handling and the
// data-directory probe.  The crash-safe placement of records and the
// commit live in pair_commit.cpp, the checks of a loaded pair in
// pair_check.cpp.
#include "storage/record_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <malloc.h>

#include "platform/clock.h"
#include "platform/dos_files.h"
#include "screen/messages.h"
#include "storage/entry_ids.h"
#include "storage/record_io.h"
#include "storage/record_texts.h"

namespace kem {

KindState kind_state;
StorageHooks storage_hooks;

using namespace record_io;

namespace {

KindState& ks = kind_state;

constexpr int16_t NO_BLOCK = -1;

bool pair_open() { return ks.data_handle >= 0 && ks.index_handle >= 0; }

// One write call, classified.
IoResult raw_write(int handle, const void* buffer, unsigned count) {
    dos.critical_error_code = CRIT_NONE;
    unsigned done = 0;
    int r = dos_write(handle, buffer, count, done);
    if (r != DOS_OK) return {OUT_ERROR, r};
    if (dos.critical_error_code == CRIT_WRITE_PROTECT) return {OUT_PROTECT, 0};
    if (done < count) return {OUT_SHORT, 0};
    return {};
}

IoResult seek_to(int handle, long position) {
    long at = 0;
    int r = dos_seek(handle, position, SEEK_FROM_START, at);
    if (r != DOS_OK) return {OUT_ERROR, r};
    return {};
}

// slot is a physical slot.
uint8_t* cache_slot_of(int slot) {
    int block = slot / RECORDS_PER_BLOCK;
    int s = block % 2;
    if (ks.cache_tags[static_cast<size_t>(s)] != block) return nullptr;
    return ks.cache.data() + s * BLOCK_SIZE + (slot % RECORDS_PER_BLOCK) * RECORD_SIZE;
}

// The block load of the public paths: a read error is reported.
int load_block_reported(int block) {
    int status = DOS_OK;
    int got = load_block(block, status);
    if (status != DOS_OK && !ks.recovering) report_file_result(status, FILE_OP_READ);
    return got;
}

void copy_name(std::array<char, FILE_NAME_SIZE>& to, const char* from) {
    std::snprintf(to.data(), to.size(), "%s", from ? from : "");
}

void close_handles() {
    if (ks.data_handle >= 0) dos_close(ks.data_handle);
    if (ks.index_handle >= 0) dos_close(ks.index_handle);
    ks.data_handle = -1;
    ks.index_handle = -1;
}

// Creates a data file with its first bytes.  0, -1 after a reported error,
// RESULT_SHORT_WRITE when fewer bytes were written.
int create_data_file(const char* name, int& handle) {
    static const std::array<uint8_t, NEW_DATA_FILE_SIZE> zeros{};
    dos.critical_error_code = CRIT_NONE;
    int r = dos_create(name, handle, pair_file_mode());
    if (r == DOS_TOO_MANY_FILES) fatal_error(FATAL_OPEN);
    if (r != DOS_OK) {
        handle = -1;
        report_file_result(r, FILE_OP_OPEN);
        return -1;
    }
    IoResult w = raw_write(handle, zeros.data(), NEW_DATA_FILE_SIZE);
    if (w.outcome == OUT_SHORT) return RESULT_SHORT_WRITE;
    if (w.outcome == OUT_PROTECT) {
        report_file_result(0, FILE_OP_WRITE);
        return -1;
    }
    if (w.outcome == OUT_ERROR) {
        report_file_result(w.status, FILE_OP_WRITE);
        return -1;
    }
    dos_sync(handle);
    return 0;
}

// Creates an index file holding no entry and the room of the largest index,
// whole or not at all, and opens it.
int create_index_file(const char* name, int& handle) {
    static const std::array<uint8_t, NEW_INDEX_FILE_SIZE> zeros{};
    dos.critical_error_code = CRIT_NONE;
    unsigned done = 0;
    int r = dos_replace_file(name, zeros.data(), NEW_INDEX_FILE_SIZE, done, nullptr, nullptr, pair_file_mode());
    if (r == DOS_TOO_MANY_FILES) fatal_error(FATAL_OPEN);
    if (r != DOS_OK) {
        report_file_result(r, FILE_OP_OPEN);
        return -1;
    }
    if (dos.critical_error_code == CRIT_WRITE_PROTECT) {
        report_file_result(0, FILE_OP_WRITE);
        return -1;
    }
    if (done < NEW_INDEX_FILE_SIZE) return RESULT_SHORT_WRITE;
    r = dos_open(name, OPEN_READ_WRITE, handle);
    if (r != DOS_OK) {
        handle = -1;
        report_file_result(r, FILE_OP_OPEN);
        return -1;
    }
    return 0;
}

// Opens an existing file; DOS_FILE_NOT_FOUND when there is none, 0, or -1
// after a reported error.
int open_existing(const char* name, int& handle) {
    dos.critical_error_code = CRIT_NONE;
    int r = dos_open(name, OPEN_READ_WRITE, handle);
    if (r == DOS_OK) return 0;
    handle = -1;
    if (r == DOS_FILE_NOT_FOUND) return DOS_FILE_NOT_FOUND;
    if (r == DOS_TOO_MANY_FILES) fatal_error(FATAL_OPEN);
    report_file_result(r, FILE_OP_OPEN);
    return -1;
}

// Whether a data file holds any record worth keeping (its index is missing).
bool holds_sound_records(int handle) {
    std::array<uint8_t, BLOCK_SIZE> block{};
    long at = 0;
    if (dos_seek(handle, 0, SEEK_FROM_START, at) != DOS_OK) return false;
    bool found = false;
    while (!found) {
        unsigned done = 0;
        if (dos_read(handle, block.data(), BLOCK_SIZE, done) != DOS_OK || done < RECORD_SIZE) break;
        int whole = static_cast<int>(done / RECORD_SIZE);
        if (ks.secret_set_active) unscramble_record(whole, block.data());
        for (int i = 0; i < whole && !found; ++i) {
            uint8_t* r = block.data() + i * RECORD_SIZE;
            record_to_memory(r);
            if (is_end_marker(r)) return false;
            found = is_sound_record(r);
        }
        if (done < BLOCK_SIZE) break;
    }
    dos_seek(handle, 0, SEEK_FROM_START, at);
    return found;
}

// What a pair knows only while it is open: forgotten before the next open.
void forget_open_pair() {
    ks.entry_count = 0;
    ks.last_slot = -1;
    ks.cache_tags = {NO_BLOCK, NO_BLOCK};
    ks.disk = KindState::Disk{};
    ks.data_length = 0;
    forget_records();
    ks.holes_possible = false;
    clear_redirects();
    ks.fresh_from = 0;
    ks.appended_to = 0;
    ks.appends_only = true;
    ks.records_written = false;
    ks.maybe_changed = false;
    ks.damaged = false;
    ks.copied_aside = false;
    ks.loaded_index.clear();
    ks.loaded_untidy = false;
    ks.commit_after_load = false;
    ks.group_changes = 0;
    forget_entry_ids();
}

// One half of the pair is missing and the other holds something: the pair
// is damaged, the half that is there is copied aside, and the pair is made
// whole as soon as it is loaded.  False after a reported failure.
bool take_damaged_half() {
    ks.damaged = true;
    ks.commit_after_load = true;
    IoResult c = copy_pair_aside();
    if (c.ok()) return true;
    close_handles();
    fail(c);
    return false;
}

}  // namespace

namespace record_io {

long file_length(int handle) {
    long here = 0, end = 0;
    if (dos_seek(handle, 0, SEEK_FROM_CURRENT, here) != DOS_OK) return 0;
    if (dos_seek(handle, 0, SEEK_FROM_END, end) != DOS_OK) return 0;
    dos_seek(handle, here, SEEK_FROM_START, here);
    return end;
}

int load_block(int block, int& status) {
    status = DOS_OK;
    int s = block % 2;
    uint8_t* base = ks.cache.data() + s * BLOCK_SIZE;
    ks.cache_tags[static_cast<size_t>(s)] = static_cast<int16_t>(block);
    std::memset(base, 0, BLOCK_SIZE);
    if (ks.data_handle < 0) {
        status = DOS_INVALID_HANDLE;
        return -1;
    }
    long at = 0;
    unsigned done = 0;
    status = dos_seek(ks.data_handle, static_cast<long>(block) * BLOCK_SIZE, SEEK_FROM_START, at);
    if (status == DOS_OK) status = dos_read(ks.data_handle, base, BLOCK_SIZE, done);
    if (status != DOS_OK) {
        std::memset(base, 0, BLOCK_SIZE);
        return -1;
    }
    int whole = static_cast<int>(done / RECORD_SIZE);
    // A torn last record is no record; keep the slot defined.
    std::memset(base + whole * RECORD_SIZE, 0, static_cast<size_t>(BLOCK_SIZE - whole * RECORD_SIZE));
    if (ks.secret_set_active) unscramble_record(whole, base);
    for (int i = 0; i < whole; ++i) {
        note_disk_record(block * RECORDS_PER_BLOCK + i, base + i * RECORD_SIZE);
        record_to_memory(base + i * RECORD_SIZE);
    }
    return done == 0 ? -1 : whole;
}

IoResult read_slot(int slot, uint8_t* record) {
    if (slot < 0) return {OUT_READ, DOS_ACCESS_DENIED};
    uint8_t* p = cache_slot_of(slot);
    if (!p) {
        int status = DOS_OK;
        int got = load_block(slot / RECORDS_PER_BLOCK, status);
        // The record must have been read whole: copying a hole over a live
        // record would lose it.
        if (status != DOS_OK) return {OUT_READ, status};
        if (got <= slot % RECORDS_PER_BLOCK) return {OUT_READ, DOS_ACCESS_DENIED};
        p = cache_slot_of(slot);
    }
    std::memcpy(record, p, RECORD_SIZE);
    return {};
}

IoResult write_slot(int slot, const uint8_t* record) {
    if (slot < 0) return {OUT_ERROR, DOS_ACCESS_DENIED};
    if (ks.data_handle < 0) return {OUT_ERROR, DOS_INVALID_HANDLE};
    entry_ids_before_change();
    uint8_t* cached = cache_slot_of(slot);
    std::array<uint8_t, RECORD_SIZE> disk{};
    std::memcpy(disk.data(), record, RECORD_SIZE);
    record_to_disk(disk.data());
    std::array<uint8_t, RECORD_SIZE> plain;
    if (ks.secret_set_active) {
        plain = disk;
        scramble_record(1, disk.data());
    }
    long position = static_cast<long>(slot) * RECORD_SIZE;
    long length_before = ks.data_length;
    // The bytes the slot holds now, as they lie on disk: the cache holds
    // the memory form, which does not give back every byte of a slot that
    // came from elsewhere.
    std::array<uint8_t, RECORD_SIZE> old{};
    unsigned old_bytes = 0;
    if (position < length_before) {
        unsigned want = static_cast<unsigned>(std::min<long>(RECORD_SIZE, length_before - position));
        if (!seek_to(ks.data_handle, position).ok() || dos_read(ks.data_handle, old.data(), want, old_bytes) != DOS_OK)
            old_bytes = 0;
    }
    IoResult r = seek_to(ks.data_handle, position);
    if (r.ok()) r = raw_write(ks.data_handle, disk.data(), RECORD_SIZE);
    if (r.ok()) {
        if (cached && cached != record) std::memcpy(cached, record, RECORD_SIZE);
        note_disk_record(slot, ks.secret_set_active ? plain.data() : disk.data());
        ks.records_written = true;
        ks.maybe_changed = true;
        ks.disk.slots = std::max(ks.disk.slots, slot + 1);
        ks.data_length = std::max(ks.data_length, position + RECORD_SIZE);
        return r;
    }
    if (r.outcome == OUT_SHORT) {
        // Part of the record reached the disk: put back what was there.
        bool was = ks.recovering;
        ks.recovering = true;
        if (old_bytes > 0 && seek_to(ks.data_handle, position).ok()) raw_write(ks.data_handle, old.data(), old_bytes);
        if (position + RECORD_SIZE > length_before) cut_data_file(length_before);
        ks.recovering = was;
    }
    return r;
}

IoResult write_end_marker(int slot) {
    std::array<uint8_t, RECORD_SIZE> marker;
    marker.fill(0xFF);
    if (ks.secret_set_active) marker[RECORD_SIZE - 1] = ks.area_key;
    return write_slot(slot, marker.data());
}

IoResult cut_data_file(long position) {
    IoResult r = seek_to(ks.data_handle, position);
    if (!r.ok()) return r;
    unsigned done = 0;
    int e = dos_write(ks.data_handle, nullptr, 0, done);
    if (e != DOS_OK) return {OUT_ERROR, e};
    ks.disk.slots = static_cast<int>((position + RECORD_SIZE - 1) / RECORD_SIZE);
    ks.data_length = position;
    forget_records_from(static_cast<int>(position / RECORD_SIZE));
    // Cached slots past the cut hold nothing any more.
    for (int s = 0; s < 2; ++s) {
        int block = ks.cache_tags[static_cast<size_t>(s)];
        if (block < 0) continue;
        for (int i = 0; i < RECORDS_PER_BLOCK; ++i) {
            long at = (static_cast<long>(block) * RECORDS_PER_BLOCK + i) * RECORD_SIZE;
            if (at >= position) std::memset(ks.cache.data() + s * BLOCK_SIZE + i * RECORD_SIZE, 0, RECORD_SIZE);
        }
    }
    return {};
}

IoResult sync_data() {
    if (ks.data_handle < 0) return {OUT_ERROR, DOS_INVALID_HANDLE};
    int e = dos_sync(ks.data_handle);
    if (e != DOS_OK) return {OUT_ERROR, e};
    return {};
}

bool is_end_marker(const uint8_t* record) {
    return std::all_of(record, record + RECORD_SIZE - 1, [](uint8_t c) { return c == 0xFF; });
}

bool is_sound_record(const uint8_t* record) {
    if (record[0] == 0x00 || record[0] == TEXT_END) return false;
    const uint8_t* end = std::find_if(record, record + RECORD_SIZE, [](uint8_t c) { return c == 0x00 || c == TEXT_END; });
    if (end == record + RECORD_SIZE) return false;
    return std::all_of(end + 1, record + RECORD_SIZE, [](uint8_t c) { return c == 0x00; });
}

void reopen_after_failure() {
    // What reached the disk is what counts: open the pair again.  The save
    // is tried once more first, as it is before a mode leaves.
    ks.recovering = true;
    flush_kind();
    close_kind_files();
    ks.recovering = false;
    open_kind_files();
    load_index();
}

void fail(const IoResult& r) {
    if (r.ok() || ks.recovering) return;
    switch (r.outcome) {
    case OUT_READ: report_file_result(r.status, FILE_OP_READ); break;
    case OUT_ERROR: report_file_result(r.status, FILE_OP_WRITE); break;
    case OUT_PROTECT:
        report_file_result(0, FILE_OP_WRITE);
        reopen_after_failure();
        break;
    case OUT_SHORT: handle_disk_full(ks.kind == KIND_SCHEDULE ? 1 : 0); break;
    case OUT_OK: break;
    }
}

}  // namespace record_io

void init_kind_state() {
    forget_open_pair();
    ks.deleted_count = 0;
    ks.records_per_block = RECORDS_PER_BLOCK;
    ks.cache.fill(0);
    ks.index_entries.fill(0);
    ks.recovering = false;
    ks.committing = false;
}

void reset_kind_state() {
    close_handles();
    ks = KindState{};
    init_kind_state();
}

void select_kind_files(int kind) {
    int i = (kind - 1) * 2;
    if (kind < KIND_TELEPHONE || kind > KIND_SCHEDULE) return;
    if (ks.secret_set_active)
        set_kind_files(kind, prog.secret_names[static_cast<size_t>(i)].data(), prog.secret_names[static_cast<size_t>(i + 1)].data());
    else
        set_kind_files(kind, prog.file_names[static_cast<size_t>(i)].data(), prog.file_names[static_cast<size_t>(i + 1)].data());
}

void set_kind_files(int kind, const char* data_name, const char* index_name) {
    ks.kind = static_cast<int16_t>(kind);
    copy_name(ks.data_name, data_name);
    copy_name(ks.index_name, index_name);
}

int open_kind_files() {
    close_handles();
    forget_open_pair();

    int r = open_existing(ks.data_name.data(), ks.data_handle);
    if (r == 0) {
        r = open_existing(ks.index_name.data(), ks.index_handle);
        if (r == DOS_FILE_NOT_FOUND) {
            // A data file without its index: when it holds records the pair
            // is damaged and they are taken back (the data file is copied
            // aside before the index is made); otherwise it is the leftover
            // of a first store that never finished.
            if (holds_sound_records(ks.data_handle) && !take_damaged_half()) return -1;
            r = create_index_file(ks.index_name.data(), ks.index_handle);
        } else if (r != 0) {
            // The data file exists but its index cannot be had: keep both.
            ks.damaged = true;
        }
    } else if (r == DOS_FILE_NOT_FOUND) {
        r = open_existing(ks.index_name.data(), ks.index_handle);
        if (r == 0) {
            // An index without its data file: entries that name records
            // which are gone.  The index is copied aside before the data
            // file is made anew; one that names nothing is simply kept.
            uint8_t word[2] = {0, 0};
            unsigned done = 0;
            bool names_any = dos_read(ks.index_handle, word, 2, done) != DOS_OK || done < 2 || (word[0] | word[1]) != 0;
            if (names_any && !take_damaged_half()) return -1;
            long at = 0;
            dos_seek(ks.index_handle, 0, SEEK_FROM_START, at);
            r = create_data_file(ks.data_name.data(), ks.data_handle);
        } else if (r == DOS_FILE_NOT_FOUND) {
            r = create_data_file(ks.data_name.data(), ks.data_handle);
            if (r == 0) r = create_index_file(ks.index_name.data(), ks.index_handle);
        }
    }
    if (r == RESULT_SHORT_WRITE && prog.current_kind != KIND_CALENDAR) ks.space_short = 1;
    if (r != 0) return r;

    // Word N, checked against what the index file can hold.
    long index_length = file_length(ks.index_handle);
    uint8_t word[2] = {0, 0};
    unsigned done = 0;
    long at = 0;
    dos.critical_error_code = CRIT_NONE;
    int e = dos_seek(ks.index_handle, 0, SEEK_FROM_START, at);
    if (e == DOS_OK) e = dos_read(ks.index_handle, word, 2, done);
    dos_seek(ks.index_handle, 0, SEEK_FROM_START, at);
    if (e != DOS_OK) {
        ks.damaged = true;
        report_file_result(e, FILE_OP_READ);
        return -1;
    }
    int n = done == 2 ? (word[0] | (word[1] << 8)) : 0;
    // An index too short for its count word.
    if (done < 2) ks.damaged = true;
    int present = index_length >= 2 ? static_cast<int>((index_length - 2) / index_entry_size()) : 0;
    if (n > max_entries_of_kind()) {
        ks.damaged = true;
        n = max_entries_of_kind();
    }
    if (n > present) {
        ks.damaged = true;
        n = present;
    }
    ks.entry_count = static_cast<int16_t>(n);
    ks.data_length = file_length(ks.data_handle);
    ks.disk.slots = static_cast<int>((ks.data_length + RECORD_SIZE - 1) / RECORD_SIZE);
    int result = 0;
    if (n > 0) {
        ks.last_slot = static_cast<int16_t>(n - 1);
        int got = load_block_reported(0);
        if (got < 0 && !ks.damaged) return -1;
        result = std::max(got, 0);
        if (n > RECORDS_PER_BLOCK) {
            got = load_block_reported(1);
            if (got < 0 && !ks.damaged) return -1;
            result += std::max(got, 0);
        }
    }
    return result;
}

int load_index() {
    if (!pair_open()) {
        if (ks.damaged) ks.entry_count = 0;
        return ks.damaged ? -1 : 0;
    }
    int result = check_loaded_pair();
    // The load's work areas (the whole index, the scan's tables) are freed
    // by now; their pages go back to the system, since after a load the
    // program mostly rests while the user reads.
    malloc_trim(0);
    return result;
}

namespace {

// Inside a run of stores: whether the commit of the entries appended so
// far waits for the rest of their group.
bool group_waits() {
    if (ks.run_depth == 0 || ks.damaged || ks.loaded_untidy) return false;
    if (!ks.appends_only) {
        if (!ks.run_groups_changes) return false;
        if (ks.group_changes == 0) ks.group_started = clock_ms();
        if (++ks.group_changes >= STORE_GROUP_ENTRIES) return false;
        return clock_ms() - ks.group_started < STORE_GROUP_MS;
    }
    const int pending = ks.appended_to - ks.disk.count;
    if (pending <= 0 || pending >= STORE_GROUP_ENTRIES || ks.entry_count != ks.appended_to) return false;
    return clock_ms() - ks.group_started < STORE_GROUP_MS;
}

int commit_now() {
    if (!pair_open()) return -1;
    IoResult r = commit();
    if (!r.ok()) {
        bool was = ks.recovering;
        fail(r);
        // A commit that stopped half way left the disk in one of its safe
        // steps; memory starts again from there.
        if (!was && (r.outcome == OUT_ERROR || r.outcome == OUT_READ)) reopen_after_failure();
        return -1;
    }
    return 0;
}

}  // namespace

int save_index() {
    if (!pair_open()) return -1;
    if (group_waits()) return 0;
    return commit_now();
}

void begin_store_run(bool changes_too) {
    if (ks.run_depth++ == 0) ks.run_groups_changes = changes_too;
}

int end_store_run() {
    if (ks.run_depth > 0) --ks.run_depth;
    if (ks.run_depth > 0) return 0;
    ks.run_groups_changes = false;
    if (!pair_open()) return 0;
    return commit_now();
}

int flush_kind() {
    if (!pair_open()) return 0;
    int r = commit_now();
    if (r == 0) ks.deleted_count = 0;
    return r;
}

void commit_open_pair() {
    if (ks.committing || ks.recovering || !pair_open() || !ks.maybe_changed) return;
    save_index();
}

unsigned pair_file_mode() { return ks.secret_set_active ? 0600 : 0644; }

void close_kind_files() { close_kind_files(ks.data_name.data(), ks.index_name.data()); }

void close_kind_files(const char* data_name, const char* index_name) {
    bool was_open = ks.data_handle >= 0 || ks.index_handle >= 0;
    // A damaged pair that nothing was changed in stays on the disk as found.
    bool keep = ks.damaged && !commit_needed();
    // UIDs given since the last commit (a rebuild at the load, say) are kept.
    if (ks.entry_count != 0 && entry_ids_dirty() && !keep) save_entry_ids(false);
    close_handles();
    forget_entry_ids();
    if (ks.entry_count != 0 || !was_open || keep) return;
    // The index goes first: a data file left alone holds no record and is
    // made whole again on the next opening.
    dos_delete(index_name);
    dos_delete(data_name);
    remove_entry_ids_file(data_name);
}

uint8_t* record_ptr(int slot) {
    if (slot < 0 || slot > HIGHEST_RECORD_NUMBER) return nullptr;
    slot = physical_slot(slot);
    uint8_t* p = cache_slot_of(slot);
    if (p) return p;
    load_block_reported(slot / RECORDS_PER_BLOCK);
    return cache_slot_of(slot);
}

int read_record(void* buffer, int slot, int length) {
    length = std::clamp(length, 0, RECORD_SIZE);
    uint8_t* p = record_ptr(slot);
    if (!p) {
        std::memset(buffer, 0, static_cast<size_t>(length));
        return -1;
    }
    std::memcpy(buffer, p, static_cast<size_t>(length));
    return 0;
}

int write_record(const void* buffer, int slot, int length) {
    length = std::clamp(length, 0, RECORD_SIZE);
    if (slot < 0 || slot > HIGHEST_RECORD_NUMBER) return -1;
    if (ks.data_handle < 0) {
        if (!ks.recovering) report_file_result(DOS_INVALID_HANDLE, FILE_OP_WRITE);
        return -1;
    }
    uint8_t* cached = record_ptr(slot);
    std::array<uint8_t, RECORD_SIZE> record{};
    if (cached) std::memcpy(record.data(), cached, RECORD_SIZE);
    std::memcpy(record.data(), buffer, static_cast<size_t>(length));
    if (ks.last_slot == slot - 1) ks.last_slot = static_cast<int16_t>(slot);
    IoResult r = put_record(slot, record.data());
    if (r.ok()) return 0;
    if (slot == ks.last_slot) --ks.last_slot;
    fail(r);
    return -1;
}

void handle_disk_full(int delete_when_empty) {
    if (ks.recovering) return;
    ks.recovering = true;
    int kind = prog.current_kind;
    if (kind != KIND_CALENDAR) flush_kind();
    if (storage_hooks.before_disk_given_up) storage_hooks.before_disk_given_up(delete_when_empty);
    close_kind_files();
    ks.recovering = false;
    report_file_result(-1, FILE_OP_WRITE);
    if (kind != KIND_CALENDAR) {
        open_kind_files();
        load_index();
    }
}

int probe_data_dir() {
    const char* name = ks.data_name[0] ? ks.data_name.data() : prog.file_names[FILE_TEL].data();
    // Drive, directory and base name of the data file.
    const char* rest = name;
    if (rest[0] && rest[1] == ':') rest += 2;
    const char* last_sep = std::strrchr(rest, '\\');
    const char* base = last_sep ? last_sep + 1 : rest;
    if (name[0] == '/' || rest[0] == '/' || base[0] == '/') {
        report_file_result(DOS_PATH_NOT_FOUND, FILE_OP_OPEN);
        return -1;
    }
    std::array<char, FILE_NAME_SIZE + 8> probe{};
    std::snprintf(probe.data(), probe.size(), "%.*s@dmmy", static_cast<int>(base - name), name);
    int handle = -1;
    dos.critical_error_code = CRIT_NONE;
    int r = dos_create_new(probe.data(), handle);
    if (r != DOS_OK) {
        report_file_result(r, FILE_OP_OPEN);
        return -1;
    }
    dos_close(handle);
    dos_delete(probe.data());
    return 0;
}

}  // namespace kem

