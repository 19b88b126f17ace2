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
    save_index_raw();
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

}  // namespace

namespace record_io {

IoResult read_slot(int slot, uint8_t* record) {
    if (slot < 0 || slot > HIGHEST_RECORD_NUMBER) return {OUT_READ, DOS_ACCESS_DENIED};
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
    uint8_t* cached = load_on_miss ? record_ptr(slot) : cache_slot_of(slot);
    std::array<uint8_t, RECORD_SIZE> disk{};
    std::memcpy(disk.data(), record, RECORD_SIZE);
    record_to_disk(disk.data());
    if (ks.secret_set_active) scramble_record(1, disk.data());
    long position = static_cast<long>(slot) * RECORD_SIZE;
    long length_before = file_length(ks.data_handle);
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
        if (position + RECORD_SIZE <= length_before && cached) {
            std::memcpy(disk.data(), cached, RECORD_SIZE);
            record_to_disk(disk.data());
            if (ks.secret_set_active) scramble_record(1, disk.data());
            if (seek_to(ks.data_handle, position).ok()) raw_write(ks.data_handle, disk.data(), RECORD_SIZE);
        } else if (position >= length_before) {
            cut_data_file(length_before);
        }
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
    ks.needs_compaction = highest_record_number() > ks.entry_count;
    if (!ks.needs_compaction) ks.loaded_index.clear();
    else take_snapshot();
    ks.records_written = false;
    ks.loaded_count = ks.entry_count;
}

}  // namespace record_io

void init_kind_state() {
    ks.entry_count = 0;
    ks.last_slot = -1;
    ks.deleted_count = 0;
    ks.records_per_block = RECORDS_PER_BLOCK;
    ks.cache_tags = {NO_BLOCK, NO_BLOCK};
    ks.cache.fill(0);
    ks.index_entries.fill(0);
    ks.damaged = false;
    ks.needs_compaction = false;
    ks.records_written = false;
    ks.loaded_count = 0;
    ks.loaded_index.clear();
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
    ks.entry_count = 0;
    ks.last_slot = -1;
    ks.cache_tags = {NO_BLOCK, NO_BLOCK};
    ks.damaged = false;
    ks.needs_compaction = false;
    ks.records_written = false;
    ks.loaded_count = 0;
    ks.loaded_index.clear();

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
    std::vector<bool> seen(static_cast<size_t>(limit) + 1, false);
    int kept = 0, high = 0;
    for (int i = 0; i < ks.entry_count; ++i) {
        int number = entry_record_number(i);
        if (number < 1 || number > limit || seen[static_cast<size_t>(number)]) {
            ks.damaged = true;
            continue;
        }
        seen[static_cast<size_t>(number)] = true;
        high = std::max(high, number);
        if (kept != i)
            std::memmove(ks.index_entries.data() + kept * size, ks.index_entries.data() + i * size, static_cast<size_t>(size));
        ++kept;
    }
    ks.entry_count = static_cast<int16_t>(kept);
    std::fill(ks.index_entries.begin() + kept * size, ks.index_entries.end(), uint8_t{0});
    ks.last_slot = static_cast<int16_t>(kept - 1);
    ks.needs_compaction = high > kept;
    ks.records_written = false;
    ks.deleted_count = 0;
    if (ks.damaged || ks.needs_compaction) take_snapshot();
    else {
        ks.loaded_count = ks.entry_count;
        ks.loaded_index.clear();
    }
    if (ks.damaged) report_file_result(DOS_ACCESS_DENIED, FILE_OP_READ);
    return 0;
}

int save_index() {
    if (!pair_open()) return -1;
    if (ks.damaged && !pair_changed()) return 0;
    IoResult r = save_index_raw();
    if (!r.ok()) {
        fail(r);
        return -1;
    }
    return 0;
}

int flush_kind() {
    if (ks.entry_count == 0 || !pair_open()) return 0;
    if ((ks.damaged || ks.needs_compaction) && !pair_changed()) return 0;
    IoResult r;
    if (ks.deleted_count > 0 || highest_record_number() > ks.entry_count) {
        // Compaction writes the end marker itself, after the holes are filled
        // (slot N may still hold a live record before that).
        r = compact_raw();
    } else if (ks.secret_set_active) {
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
    if (ks.damaged && !pair_changed()) return;
    dos_delete(data_name);
    dos_delete(index_name);
}

uint8_t* record_ptr(int slot) {
    if (slot < 0 || slot > HIGHEST_RECORD_NUMBER) return nullptr;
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
    // Records beyond the entries are appended there: first move the live
    // records that still lie above the entries down into the holes.
    if (ks.needs_compaction && slot >= ks.entry_count && !ks.recovering) {
        IoResult c = compact_raw();
        if (c.ok()) c = save_index_raw();
        if (!c.ok()) {
            fail(c);
            return -1;
        }
        mark_pair_clean();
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
