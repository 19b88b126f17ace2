#include "storage/record_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/dos_files.h"
#include "screen/messages.h"
#include "storage/record_io.h"

namespace kem {

KindState kind_state;
StorageHooks storage_hooks;

using namespace record_io;

namespace {

KindState& ks = kind_state;

constexpr int16_t NO_BLOCK = -1;

bool pair_open() { return ks.data_handle >= 0 && ks.index_handle >= 0; }

long file_length(int handle) {
    long here = 0, end = 0;
    if (dos_seek(handle, 0, SEEK_FROM_CURRENT, here) != DOS_OK) return 0;
    if (dos_seek(handle, 0, SEEK_FROM_END, end) != DOS_OK) return 0;
    dos_seek(handle, here, SEEK_FROM_START, here);
    return end;
}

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

// slot is a slot on disk.
uint8_t* cache_slot_of(int slot) {
    int block = slot / RECORDS_PER_BLOCK;
    int s = block % 2;
    if (ks.cache_tags[static_cast<size_t>(s)] != block) return nullptr;
    return ks.cache.data() + s * BLOCK_SIZE + (slot % RECORDS_PER_BLOCK) * RECORD_SIZE;
}

}  // namespace

namespace record_io {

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
    for (int i = 0; i < whole; ++i) record_to_memory(base + i * RECORD_SIZE);
    return done == 0 ? -1 : whole;
}

}  // namespace record_io

namespace {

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

// An inconsistent pair: one of the two files is missing.  A data file this
// opening created is removed again so the disk stays as it was.
void abort_open(bool data_created) {
    close_handles();
    if (data_created) dos_delete(ks.data_name.data());
    if (storage_hooks.stop_link) storage_hooks.stop_link();
    fatal_error(FATAL_OPEN);
}

// Creates a file and gives it its first bytes.  0, -1 after a reported
// error, RESULT_SHORT_WRITE when fewer bytes were written.
int create_file(const char* name, int& handle, const uint8_t* bytes, const unsigned* counts, int parts) {
    dos.critical_error_code = CRIT_NONE;
    int r = dos_create(name, handle);
    if (r == DOS_TOO_MANY_FILES) fatal_error(FATAL_OPEN);
    if (r != DOS_OK) {
        handle = -1;
        report_file_result(r, FILE_OP_OPEN);
        return -1;
    }
    for (int i = 0; i < parts; ++i) {
        IoResult w = raw_write(handle, bytes, counts[i]);
        if (w.outcome == OUT_SHORT) return RESULT_SHORT_WRITE;
        if (w.outcome == OUT_PROTECT) {
            report_file_result(0, FILE_OP_WRITE);
            return -1;
        }
        if (w.outcome == OUT_ERROR) {
            report_file_result(w.status, FILE_OP_WRITE);
            return -1;
        }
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

void take_snapshot() {
    ks.loaded_count = ks.entry_count;
    size_t bytes = static_cast<size_t>(ks.entry_count) * static_cast<size_t>(index_entry_size());
    ks.loaded_index.assign(ks.index_entries.begin(), ks.index_entries.begin() + static_cast<long>(bytes));
}

void save_index_then_disk_full() {
    bool was = ks.recovering;
    ks.recovering = true;
    // A damaged pair whose change never took stays on the disk as found.
    if (!ks.clean_on_flush || pair_changed()) save_index_raw();
    ks.recovering = was;
    handle_disk_full(ks.kind == KIND_SCHEDULE ? 1 : 0);
}

// After a write that the disk refused: save what memory holds, close and
// open the pair again, so memory and disk agree.
void reopen_after_failure() {
    ks.recovering = true;
    flush_kind();
    close_kind_files();
    ks.recovering = false;
    open_kind_files();
    load_index();
}

// Marks with 2 every named slot (named[number] == 1) that holds the end
// marker, reading the data file in large pieces; the count of such slots.
// A read error stops the check.
int marked_end_slots(std::vector<uint8_t>& named, bool& read_failed) {
    int high = static_cast<int>(named.size()) - 1;
    while (high > 0 && !named[static_cast<size_t>(high)]) --high;
    if (high <= 0) return 0;
    constexpr int PIECE = 8 * RECORDS_PER_BLOCK;
    std::vector<uint8_t> piece(static_cast<size_t>(PIECE) * RECORD_SIZE);
    // The end marker as it lies on disk starts with FFh, in the secret set
    // with the scrambled pair of FFh bytes.
    const uint8_t first = ks.secret_set_active ? static_cast<uint8_t>(0xFE ^ ks.area_key) : uint8_t{0xFF};
    int found = 0;
    long at = 0;
    dos.critical_error_code = CRIT_NONE;
    if (dos_seek(ks.data_handle, 0, SEEK_FROM_START, at) != DOS_OK) {
        read_failed = true;
        return 0;
    }
    for (int base = 0; base < high; base += PIECE) {
        unsigned want = static_cast<unsigned>(std::min(PIECE, high - base)) * RECORD_SIZE, done = 0;
        if (dos_read(ks.data_handle, piece.data(), want, done) != DOS_OK) {
            read_failed = true;
            break;
        }
        for (int k = 0; k < static_cast<int>(done / RECORD_SIZE); ++k) {
            size_t number = static_cast<size_t>(base + k + 1);
            const uint8_t* disk = piece.data() + k * RECORD_SIZE;
            if (named[number] != 1 || disk[0] != first) continue;
            std::array<uint8_t, RECORD_SIZE> r;
            std::memcpy(r.data(), disk, RECORD_SIZE);
            if (ks.secret_set_active) unscramble_record(1, r.data());
            // A record's text ends with FFh and zeros follow; only the end
            // marker has FFh in all but its last byte.
            if (std::all_of(r.begin(), r.end() - 1, [](uint8_t c) { return c == 0xFF; })) {
                named[number] = 2;
                ++found;
            }
        }
        if (done < want) break;
    }
    dos_seek(ks.data_handle, 0, SEEK_FROM_START, at);
    return found;
}

// Entries that name slots at or above N leave holes below N.  They are
// closed in memory the way compaction closes them (the highest record into
// the lowest hole), so that the index names slots 1 .. N from the start and
// a record appended at slot N can hit no live record.  The disk is not
// touched until something is written.
void close_holes_in_memory() {
    int n = ks.entry_count;
    int high = 0;
    for (int i = 0; i < n; ++i) high = std::max(high, entry_record_number(i));
    if (high <= n) return;
    std::vector<int> entry_of(static_cast<size_t>(high) + 1, -1);
    for (int i = 0; i < n; ++i) entry_of[static_cast<size_t>(entry_record_number(i))] = i;
    ks.moved_from.assign(static_cast<size_t>(n), 0);
    int top = high;
    for (int hole = 1; hole <= n; ++hole) {
        if (entry_of[static_cast<size_t>(hole)] >= 0) continue;
        while (top > n && entry_of[static_cast<size_t>(top)] < 0) --top;
        if (top <= n) break;
        int e = entry_of[static_cast<size_t>(top)];
        set_entry_record_number(e, hole);
        ks.moved_from[static_cast<size_t>(hole - 1)] = static_cast<uint16_t>(top);
        entry_of[static_cast<size_t>(top)] = -1;
        --top;
    }
    ks.needs_compaction = true;
}

}  // namespace

namespace record_io {

int physical_slot(int slot) {
    if (slot >= 0 && static_cast<size_t>(slot) < ks.moved_from.size() && ks.moved_from[static_cast<size_t>(slot)] != 0)
        return ks.moved_from[static_cast<size_t>(slot)] - 1;
    return slot;
}

IoResult settle_moves() {
    if (ks.moved_from.empty()) return {};
    std::vector<uint16_t> moves;
    moves.swap(ks.moved_from);
    std::array<uint8_t, RECORD_SIZE> record{};
    IoResult r;
    size_t s = 0;
    // Every source lies at or above N and every target below it, so no move
    // overwrites a record another move still has to read.
    for (; s < moves.size(); ++s) {
        if (moves[s] == 0) continue;
        r = read_slot(moves[s] - 1, record.data());
        if (r.ok()) r = write_slot(static_cast<int>(s), record.data(), false);
        if (!r.ok()) break;
    }
    if (!r.ok()) {
        // The records not moved are still where the disk index says.
        for (int i = 0; i < ks.entry_count; ++i) {
            size_t at = static_cast<size_t>(entry_record_number(i) - 1);
            if (at >= s && at < moves.size() && moves[at] != 0) set_entry_record_number(i, moves[at]);
        }
        ks.needs_compaction = true;
        return r;
    }
    // The disk index must not keep naming source slots that the next
    // appended records overwrite.
    return save_index_raw();
}

IoResult read_slot(int slot, uint8_t* record) {
    if (slot < 0 || slot > HIGHEST_RECORD_NUMBER) return {OUT_READ, DOS_ACCESS_DENIED};
    slot = physical_slot(slot);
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

IoResult write_slot(int slot, const uint8_t* record, bool load_on_miss) {
    if (slot < 0 || slot > HIGHEST_RECORD_NUMBER) return {OUT_ERROR, DOS_ACCESS_DENIED};
    if (ks.data_handle < 0) return {OUT_ERROR, DOS_INVALID_HANDLE};
    if (!ks.moved_from.empty()) {
        IoResult m = settle_moves();
        if (!m.ok()) return m;
    }
    uint8_t* cached = load_on_miss ? record_ptr(slot) : cache_slot_of(slot);
    std::array<uint8_t, RECORD_SIZE> disk{};
    std::memcpy(disk.data(), record, RECORD_SIZE);
    record_to_disk(disk.data());
    if (ks.secret_set_active) scramble_record(1, disk.data());
    long position = static_cast<long>(slot) * RECORD_SIZE;
    long length_before = file_length(ks.data_handle);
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
        ks.records_written = true;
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
    return write_slot(slot, marker.data(), false);
}

IoResult cut_data_file(long position) {
    IoResult r = seek_to(ks.data_handle, position);
    if (!r.ok()) return r;
    unsigned done = 0;
    int e = dos_write(ks.data_handle, nullptr, 0, done);
    if (e != DOS_OK) return {OUT_ERROR, e};
    return {};
}

IoResult save_index_raw() {
    if (ks.index_handle < 0) return {OUT_ERROR, DOS_INVALID_HANDLE};
    // The index in memory names the slots of moves not yet made.
    if (!ks.moved_from.empty()) return settle_moves();
    IoResult r = seek_to(ks.index_handle, 0);
    if (!r.ok()) return r;
    uint8_t count[2] = {static_cast<uint8_t>(ks.entry_count & 0xFF), static_cast<uint8_t>((ks.entry_count >> 8) & 0xFF)};
    r = raw_write(ks.index_handle, count, 2);
    if (!r.ok()) return r;
    unsigned bytes = static_cast<unsigned>(ks.entry_count) * static_cast<unsigned>(index_entry_size());
    // A write of 0 bytes would cut the file and give up its reserved room.
    if (bytes > 0) r = raw_write(ks.index_handle, ks.index_entries.data(), bytes);
    return r;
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
    case OUT_SHORT: save_index_then_disk_full(); break;
    case OUT_OK: break;
    }
}

int highest_record_number() {
    int high = 0;
    for (int i = 0; i < ks.entry_count; ++i) high = std::max(high, entry_record_number(i));
    return high;
}

bool pair_changed() {
    if (ks.records_written || ks.deleted_count > 0 || ks.entry_count != ks.loaded_count) return true;
    size_t bytes = static_cast<size_t>(ks.entry_count) * static_cast<size_t>(index_entry_size());
    if (ks.loaded_index.size() != bytes) return true;
    return bytes > 0 && std::memcmp(ks.loaded_index.data(), ks.index_entries.data(), bytes) != 0;
}

void mark_pair_clean() {
    ks.damaged = false;
    ks.clean_on_flush = false;
    ks.moved_from.clear();
    ks.needs_compaction = highest_record_number() > ks.entry_count;
    ks.loaded_index.clear();
    ks.records_written = false;
    ks.loaded_count = ks.entry_count;
}

}  // namespace record_io

namespace {
// What a pair knows only while it is open: forgotten before the next open.
void forget_open_pair() {
    ks.entry_count = 0;
    ks.last_slot = -1;
    ks.cache_tags = {NO_BLOCK, NO_BLOCK};
    ks.damaged = false;
    ks.needs_compaction = false;
    ks.moved_from.clear();
    ks.clean_on_flush = false;
    ks.records_written = false;
    ks.loaded_count = 0;
    ks.loaded_index.clear();
}
}  // namespace

void init_kind_state() {
    forget_open_pair();
    ks.deleted_count = 0;
    ks.records_per_block = RECORDS_PER_BLOCK;
    ks.cache.fill(0);
    ks.index_entries.fill(0);
    ks.recovering = false;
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

    static const std::array<uint8_t, INDEX_BUFFER_SIZE> zeros{};
    bool data_created = false;
    int r = open_existing(ks.data_name.data(), ks.data_handle);
    if (r == DOS_FILE_NOT_FOUND) {
        const unsigned counts[] = {NEW_DATA_FILE_SIZE};
        r = create_file(ks.data_name.data(), ks.data_handle, zeros.data(), counts, 1);
        data_created = ks.data_handle >= 0;
    }
    if (r == 0) {
        r = open_existing(ks.index_name.data(), ks.index_handle);
        if (r == DOS_FILE_NOT_FOUND) {
            if (!data_created) {
                abort_open(false);
                return -1;
            }
            const unsigned counts[] = {2, INDEX_BUFFER_SIZE};
            r = create_file(ks.index_name.data(), ks.index_handle, zeros.data(), counts, 2);
        } else if (r == 0 && data_created) {
            abort_open(true);
            return -1;
        } else if (r != 0 && !data_created) {
            // The data file exists but its index cannot be had: keep both.
            ks.damaged = true;
        }
    }
    if (r == RESULT_SHORT_WRITE && prog.current_kind != KIND_CALENDAR) ks.space_short = 1;
    if (r != 0) return r;

    // Word N, checked against what the two files can hold.
    long index_length = file_length(ks.index_handle);
    long data_length = file_length(ks.data_handle);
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
    // An index too short for its count while the data file holds records.
    if (done < 2 && data_length > NEW_DATA_FILE_SIZE) ks.damaged = true;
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
    int result = 0;
    if (n > 0) {
        ks.last_slot = static_cast<int16_t>(n - 1);
        int got = load_block_reported(0);
        if (got < 0) return -1;
        result = got;
        if (n > RECORDS_PER_BLOCK) {
            got = load_block_reported(1);
            if (got < 0) return -1;
            result += got;
        }
    }
    return result;
}

int load_index() {
    if (!pair_open()) {
        if (ks.damaged) {
            ks.loaded_count = ks.entry_count = 0;
            ks.loaded_index.clear();
        }
        return ks.damaged ? -1 : 0;
    }
    int size = index_entry_size();
    if (ks.entry_count > 0) {
        long at = 0;
        unsigned done = 0;
        unsigned want = static_cast<unsigned>(ks.entry_count) * static_cast<unsigned>(size);
        dos.critical_error_code = CRIT_NONE;
        int e = dos_seek(ks.index_handle, 2, SEEK_FROM_START, at);
        if (e == DOS_OK) e = dos_read(ks.index_handle, ks.index_entries.data(), want, done);
        dos_seek(ks.index_handle, 0, SEEK_FROM_START, at);
        if (e != DOS_OK) {
            // Nothing of the pair is trusted; it is kept on disk as it is.
            ks.entry_count = 0;
            ks.damaged = true;
            take_snapshot();
            report_file_result(e, FILE_OP_READ);
            return -1;
        }
        if (done < want) {
            ks.damaged = true;
            ks.entry_count = static_cast<int16_t>(done / static_cast<unsigned>(size));
        }
    }

    // Keep the entries that name a whole record of the data file, each
    // record once, in their order.
    long slots = file_length(ks.data_handle) / RECORD_SIZE;
    int limit = static_cast<int>(std::min<long>(slots, HIGHEST_RECORD_NUMBER));
    std::vector<uint8_t> named(static_cast<size_t>(limit) + 1, 0);
    int kept = 0;
    for (int i = 0; i < ks.entry_count; ++i) {
        int number = entry_record_number(i);
        if (number < 1 || number > limit || named[static_cast<size_t>(number)]) {
            ks.damaged = true;
            continue;
        }
        named[static_cast<size_t>(number)] = 1;
        if (kept != i)
            std::memmove(ks.index_entries.data() + kept * size, ks.index_entries.data() + i * size, static_cast<size_t>(size));
        ++kept;
    }
    // An entry that names the end marker names no record.
    bool read_failed = false;
    int marker_entries = marked_end_slots(named, read_failed);
    if (marker_entries > 0 || read_failed) ks.damaged = true;
    if (marker_entries > 0) {
        int k = 0;
        for (int i = 0; i < kept; ++i) {
            if (named[static_cast<size_t>(entry_record_number(i))] == 2) continue;
            if (k != i)
                std::memmove(ks.index_entries.data() + k * size, ks.index_entries.data() + i * size, static_cast<size_t>(size));
            ++k;
        }
        kept = k;
    }
    ks.entry_count = static_cast<int16_t>(kept);
    std::fill(ks.index_entries.begin() + kept * size, ks.index_entries.end(), uint8_t{0});
    ks.last_slot = static_cast<int16_t>(kept - 1);
    ks.records_written = false;
    ks.deleted_count = 0;
    ks.needs_compaction = false;
    close_holes_in_memory();
    ks.clean_on_flush = ks.damaged || ks.needs_compaction;
    if (ks.clean_on_flush) take_snapshot();
    else {
        ks.loaded_count = ks.entry_count;
        ks.loaded_index.clear();
    }
    if (ks.damaged) report_file_result(DOS_ACCESS_DENIED, FILE_OP_READ);
    return 0;
}

int save_index() {
    if (!pair_open()) return -1;
    if (ks.clean_on_flush && !pair_changed()) return 0;
    IoResult r = save_index_raw();
    if (!r.ok()) {
        fail(r);
        return -1;
    }
    return 0;
}

int flush_kind() {
    if (ks.entry_count == 0 || !pair_open()) return 0;
    if (ks.clean_on_flush && !pair_changed()) return 0;
    IoResult r;
    if (ks.deleted_count > 0 || ks.clean_on_flush || ks.needs_compaction) {
        // Compaction writes the end marker itself, after the holes are filled
        // (slot N may still hold a live record before that).
        r = compact_raw();
    } else if (ks.secret_set_active || ks.recovering) {
        // After a failed append slot N may hold the record that was never
        // entered in the index: the end marker goes back there.
        r = write_end_marker(ks.entry_count);
    }
    if (r.outcome == OUT_SHORT || r.outcome == OUT_PROTECT) {
        // The recovery saves what memory holds and reopens.
        if (!ks.recovering) {
            fail(r);
            return -1;
        }
    } else if (!r.ok()) {
        fail(r);
    }
    IoResult s = save_index_raw();
    ks.deleted_count = 0;
    if (!s.ok()) {
        fail(s);
        return -1;
    }
    if (r.ok()) mark_pair_clean();
    return r.ok() ? 0 : -1;
}

void close_kind_files() { close_kind_files(ks.data_name.data(), ks.index_name.data()); }

void close_kind_files(const char* data_name, const char* index_name) {
    bool was_open = ks.data_handle >= 0 || ks.index_handle >= 0;
    close_handles();
    if (ks.entry_count != 0 || !was_open) return;
    // A damaged pair that nothing was changed in stays on the disk as found.
    if (ks.clean_on_flush && !pair_changed()) return;
    dos_delete(data_name);
    dos_delete(index_name);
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
    if (!ks.moved_from.empty()) {
        IoResult m = settle_moves();
        if (!m.ok()) {
            fail(m);
            return -1;
        }
    }
    // Records beyond the entries are appended there: first move the live
    // records that still lie above the entries down into the holes.  The
    // flag is only a hint (an entry taken out and put back leaves no hole).
    if (ks.needs_compaction && slot >= ks.entry_count && !ks.recovering) {
        if (highest_record_number() <= ks.entry_count) {
            ks.needs_compaction = false;
        } else {
            IoResult c = compact_raw();
            if (c.ok()) c = save_index_raw();
            if (!c.ok()) {
                fail(c);
                return -1;
            }
        }
    }
    uint8_t* cached = record_ptr(slot);
    std::array<uint8_t, RECORD_SIZE> record{};
    if (cached) std::memcpy(record.data(), cached, RECORD_SIZE);
    std::memcpy(record.data(), buffer, static_cast<size_t>(length));
    if (ks.last_slot == slot - 1) ks.last_slot = static_cast<int16_t>(slot);
    IoResult r = write_slot(slot, record.data(), true);
    if (r.ok()) return 0;
    if (slot == ks.last_slot) --ks.last_slot;
    fail(r);
    return -1;
}

void handle_disk_full(int keep_empty_calendar) {
    if (ks.recovering) return;
    ks.recovering = true;
    int kind = prog.current_kind;
    if (kind != KIND_CALENDAR) flush_kind();
    if ((kind == KIND_SCHEDULE || kind == KIND_CALENDAR || ks.kind == KIND_SCHEDULE) && storage_hooks.close_calendar)
        storage_hooks.close_calendar(keep_empty_calendar);
    close_kind_files();
    if (prog.receive_request && storage_hooks.stop_link) storage_hooks.stop_link();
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
    int r = dos_create(probe.data(), handle);
    if (r != DOS_OK) {
        report_file_result(r, FILE_OP_OPEN);
        return -1;
    }
    dos_close(handle);
    dos_delete(probe.data());
    return 0;
}

}  // namespace kem
