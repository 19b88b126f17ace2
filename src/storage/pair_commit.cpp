// Crash-safe placement of records and the commit of the open pair (see
// record_io.h for the rules a crash leaves the pair in), and the copies of
// a damaged pair.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dos_files.h"
#include "storage/copies_aside.h"
#include "storage/entry_ids.h"
#include "storage/record_files.h"
#include "storage/record_io.h"

namespace kem::record_io {

namespace {

KindState& ks = kind_state;

bool pair_open() { return ks.data_handle >= 0 && ks.index_handle >= 0; }

// A slot whose content the disk's index, or another index slot of memory,
// still needs.
bool slot_protected(int phys) {
    if (phys >= 0 && static_cast<size_t>(phys) < ks.disk.named.size() && ks.disk.named[static_cast<size_t>(phys)]) return true;
    return !ks.phys_target.empty() && ks.phys_target[static_cast<size_t>(phys)];
}

// A slot behind everything the disk holds, for a record nothing names yet.
// -1 when no slot an index entry could name is left.
int new_scratch_slot() {
    int s = std::max({ks.disk.slots, ks.disk.marker + 1, ks.entry_count + 1});
    if (s > HIGHEST_RECORD_NUMBER - 1) return -1;
    return s;
}

IoResult copy_slot(int from, int to) {
    std::array<uint8_t, RECORD_SIZE> r{};
    IoResult x = read_slot(from, r.data());
    if (x.ok()) x = write_slot(to, r.data());
    return x;
}

void set_number(std::vector<uint8_t>& entries, int pos, int number) {
    set_entry_bytes_number(entries.data() + pos * index_entry_size(), number);
}

int number_of(const std::vector<uint8_t>& entries, int pos) { return number_in(entries.data(), pos, index_entry_size()); }

// The index file's bytes: count, entries, and the reserved room of the
// largest index (more when the file was longer: it is never shortened).
std::vector<uint8_t> index_file_bytes(const std::vector<uint8_t>& entries, int count) {
    long end = file_length(ks.index_handle);
    size_t length = std::max<size_t>({static_cast<size_t>(NEW_INDEX_FILE_SIZE), static_cast<size_t>(end),
                                      2 + entries.size()});
    std::vector<uint8_t> b(length, 0);
    b[0] = static_cast<uint8_t>(count & 0xFF);
    b[1] = static_cast<uint8_t>((count >> 8) & 0xFF);
    std::copy(entries.begin(), entries.end(), b.begin() + 2);
    return b;
}

void note_disk_index(const std::vector<uint8_t>& entries, int count) {
    // An index that only adds the slots appended behind a dense one keeps
    // the disk dense: only the new slots are noted.
    if (ks.appends_only && ks.disk.dense && count == ks.appended_to && count >= ks.disk.count &&
        ks.disk.named.size() > static_cast<size_t>(count)) {
        std::fill(ks.disk.named.begin() + ks.disk.count, ks.disk.named.begin() + count, uint8_t{1});
        ks.disk.entries = entries;
        ks.disk.count = count;
        return;
    }
    ks.disk.entries = entries;
    ks.disk.count = count;
    ks.disk.named.assign(static_cast<size_t>(HIGHEST_RECORD_NUMBER) + 2, 0);
    bool dense = true;
    const int size = index_entry_size();
    for (int i = 0; i < count; ++i) {
        int number = number_in(entries.data(), i, size);
        if (number >= 1 && number <= HIGHEST_RECORD_NUMBER + 1) ks.disk.named[static_cast<size_t>(number - 1)] = 1;
        if (number < 1 || number > count) dense = false;
    }
    ks.disk.dense = dense;
}

// Replaces the index file whole.  When the disk has no room for the new
// file beside the old one, the index is written over the old one in its
// reserved room instead, as the file format was made for: a full disk
// still takes a save, though that save is not crash-safe.
IoResult write_index(const std::vector<uint8_t>& entries, int count) {
    std::vector<uint8_t> bytes = index_file_bytes(entries, count);
    dos.critical_error_code = CRIT_NONE;
    unsigned done = 0;
    int fresh = -1;
    int e = dos_replace_file(ks.index_name.data(), bytes.data(), static_cast<unsigned>(bytes.size()), done, nullptr, &fresh,
                             pair_file_mode());
    if (e != DOS_OK) return {OUT_ERROR, e};
    if (dos.critical_error_code == CRIT_WRITE_PROTECT) return {OUT_PROTECT, 0};
    if (done < bytes.size()) {
        long at = 0;
        if (dos_seek(ks.index_handle, 0, SEEK_FROM_START, at) != DOS_OK) return {OUT_SHORT, 0};
        unsigned want = static_cast<unsigned>(2 + entries.size());
        dos.critical_error_code = CRIT_NONE;
        e = dos_write(ks.index_handle, bytes.data(), want, done);
        if (e != DOS_OK) return {OUT_ERROR, e};
        if (dos.critical_error_code == CRIT_WRITE_PROTECT) return {OUT_PROTECT, 0};
        if (done < want) return {OUT_SHORT, 0};
        dos_sync(ks.index_handle);
    } else if (fresh >= 0) {
        // The old handle reads the file that was replaced.
        dos_close(ks.index_handle);
        ks.index_handle = fresh;
    }
    note_disk_index(entries, count);
    return {};
}

std::vector<uint8_t> memory_entries() {
    size_t bytes = static_cast<size_t>(ks.entry_count) * static_cast<size_t>(index_entry_size());
    return std::vector<uint8_t>(ks.index_entries.begin(), ks.index_entries.begin() + static_cast<long>(bytes));
}

void settled(int n) {
    clear_redirects();
    ks.holes_possible = false;
    ks.records_written = false;
    ks.maybe_changed = false;
    ks.loaded_untidy = false;
    ks.loaded_index.clear();
    ks.disk.marker = n;
    ks.disk.tidy = true;
    ks.fresh_from = ks.disk.slots;
    ks.damaged = false;
    ks.appended_to = n;
    ks.appends_only = true;
    ks.group_changes = 0;
}

IoResult cut_behind(int n) {
    if (ks.disk.slots <= n + 1) return {};
    return cut_data_file(static_cast<long>(n + 1) * RECORD_SIZE);
}

// Without room for fresh copies: the records are moved straight into
// their slots and the index written over the old one, as the program did
// before it kept its files crash-safe.
IoResult commit_in_place(const std::vector<int>& final_slot, const std::vector<int>& phys) {
    int n = ks.entry_count;
    std::vector<std::array<uint8_t, RECORD_SIZE>> moving;
    std::vector<int> targets;
    for (int i = 0; i < n; ++i) {
        if (phys[static_cast<size_t>(i)] == final_slot[static_cast<size_t>(i)]) continue;
        moving.emplace_back();
        IoResult r = read_slot(phys[static_cast<size_t>(i)], moving.back().data());
        if (!r.ok()) return r;
        targets.push_back(final_slot[static_cast<size_t>(i)]);
    }
    for (size_t m = 0; m < moving.size(); ++m) {
        IoResult r = write_slot(targets[m], moving[m].data());
        if (!r.ok()) return r;
    }
    IoResult r = write_end_marker(n);
    if (r.ok()) r = cut_behind(n);
    if (r.ok()) r = sync_data();
    if (r.ok()) r = write_index(memory_entries(), n);
    if (r.ok()) settled(n);
    return r;
}

// An empty index over a data file that held records: slot 0 is freed from
// the disk's index first, then the end marker goes there, then the index
// is emptied, so every step leaves either the old or the empty pair.
IoResult commit_empty() {
    if (ks.disk.count > 0 && ks.disk.named[0]) {
        int s = new_scratch_slot();
        if (s < 0) return commit_in_place({}, {});
        IoResult r = copy_slot(0, s);
        if (r.outcome == OUT_SHORT) return commit_in_place({}, {});
        if (r.ok()) r = sync_data();
        if (!r.ok()) return r;
        std::vector<uint8_t> moved = ks.disk.entries;
        for (int i = 0; i < ks.disk.count; ++i)
            if (number_of(moved, i) == 1) set_number(moved, i, s + 1);
        r = write_index(moved, ks.disk.count);
        if (!r.ok()) return r;
    }
    IoResult r = write_end_marker(0);
    if (r.ok()) r = sync_data();
    if (!r.ok()) return r;
    ks.disk.marker = 0;
    r = write_index({}, 0);
    if (r.ok()) r = cut_behind(0);
    if (r.ok()) settled(0);
    return r;
}

// Whether everything since the last commit or load was new records put
// right behind the last named one with their entries (marks and the
// order of the index aside): the index in memory then names exactly the
// disk's slots and the appended ones, with nothing to move.
bool only_appended(int n) {
    return ks.appends_only && !ks.holes_possible && ks.redirects == 0 && !ks.damaged && !ks.loaded_untidy &&
           ks.disk.dense && ks.disk.tidy && n == ks.appended_to && n > ks.disk.count && ks.disk.marker == n;
}

}  // namespace

namespace {
void ensure_redirect_tables() {
    if (!ks.phys_of.empty()) return;
    ks.phys_of.assign(HIGHEST_RECORD_NUMBER + 1, -1);
    ks.phys_target.assign(HIGHEST_RECORD_NUMBER + 2, 0);
}

}  // namespace

void set_redirect(int slot, int phys) {
    ensure_redirect_tables();
    int16_t& p = ks.phys_of[static_cast<size_t>(slot)];
    if (p >= 0) {
        ks.phys_target[static_cast<size_t>(p)] = 0;
        --ks.redirects;
    }
    p = -1;
    if (phys == slot) return;
    p = static_cast<int16_t>(phys);
    ks.phys_target[static_cast<size_t>(phys)] = 1;
    ++ks.redirects;
    ks.redirects_changed = true;
}

// Entries naming slots at or above N leave holes below N: the highest
// record goes into the lowest hole, as compaction does.
void close_holes() {
    int n = ks.entry_count;
    int high = 0;
    const int size = index_entry_size();
    for (int i = 0; i < n; ++i) high = std::max(high, number_in(ks.index_entries.data(), i, size));
    if (high <= n) return;
    std::vector<int> entry_of(static_cast<size_t>(high) + 1, -1);
    for (int i = 0; i < n; ++i) entry_of[static_cast<size_t>(number_in(ks.index_entries.data(), i, size))] = i;
    int top = high;
    for (int hole = 1; hole <= n; ++hole) {
        if (entry_of[static_cast<size_t>(hole)] >= 0) continue;
        while (top > n && entry_of[static_cast<size_t>(top)] < 0) --top;
        if (top <= n) break;
        int e = entry_of[static_cast<size_t>(top)];
        int phys = physical_slot(top - 1);
        set_redirect(top - 1, top - 1);
        set_redirect(hole - 1, phys);
        set_entry_record_number(e, hole);
        entry_of[static_cast<size_t>(top)] = -1;
        --top;
    }
}

int physical_slot(int slot) {
    if (ks.phys_of.empty() || slot < 0 || slot > HIGHEST_RECORD_NUMBER) return slot;
    int16_t p = ks.phys_of[static_cast<size_t>(slot)];
    return p >= 0 ? p : slot;
}

void clear_redirects() {
    ks.phys_of.clear();
    ks.phys_target.clear();
    ks.redirects = 0;
    ks.redirects_changed = false;
}

bool commit_needed() {
    if (!pair_open()) return false;
    if (ks.records_written || (ks.redirects > 0 && ks.redirects_changed)) return true;
    size_t bytes = static_cast<size_t>(ks.entry_count) * static_cast<size_t>(index_entry_size());
    const std::vector<uint8_t>& base = ks.loaded_untidy ? ks.loaded_index : ks.disk.entries;
    if (base.size() != bytes) return true;
    if (!ks.loaded_untidy && ks.disk.count != ks.entry_count) return true;
    return bytes > 0 && std::memcmp(base.data(), ks.index_entries.data(), bytes) != 0;
}

IoResult put_record(int slot, const uint8_t* record) {
    entry_ids_before_change();
    ks.maybe_changed = true;
    // Only the append below, and the end marker already in place, keep a
    // run of appends.
    const bool appending = ks.appends_only;
    ks.appends_only = false;
    if (ks.damaged && !ks.copied_aside) {
        IoResult c = copy_pair_aside();
        if (!c.ok()) return c;
    }
    // A new record goes behind the last entry; an entry taken out of the
    // index may have left one that still names that slot, so the holes are
    // closed first.
    if (slot >= ks.entry_count && ks.holes_possible) {
        close_holes();
        ks.holes_possible = false;
    }
    // A record behind the last entry is a new entry's: it gets its UID.
    if (slot >= ks.entry_count && !is_end_marker(record)) new_entry_id(slot);
    int phys = physical_slot(slot);
    if (phys != slot) {
        // A copy this operation made already is written again.
        if (phys >= ks.fresh_from && !(static_cast<size_t>(phys) < ks.disk.named.size() && ks.disk.named[static_cast<size_t>(phys)]))
            return write_slot(phys, record);
    } else if (!slot_protected(slot)) {
        bool marker = is_end_marker(record);
        // The end marker where the disk has it already.
        if (marker && slot == ks.disk.marker && !ks.secret_set_active) {
            ks.appends_only = appending;
            return {};
        }
        // Behind the end marker nothing is seen until an index names it.
        if (slot > ks.disk.marker) return write_slot(slot, record);
        // A new record behind the last one of a dense index, or behind the
        // new records appended since the last commit: the end marker moves
        // behind it first, so that a crash before the index is written
        // leaves a run of unnamed records right behind the named ones with
        // the end marker right behind them, which the next opening takes in.
        // (A group holds so many at most; more wait behind the marker.)
        if (ks.disk.dense && slot == ks.appended_to && slot >= ks.disk.count &&
            slot - ks.disk.count < STORE_GROUP_ENTRIES && !marker && !slot_protected(slot + 1)) {
            if (ks.appended_to == ks.disk.count) ks.group_started = clock_ms();
            IoResult r;
            if (ks.disk.marker != slot + 1) r = write_end_marker(slot + 1);
            if (r.ok()) r = write_slot(slot, record);
            if (r.ok()) {
                ks.disk.marker = slot + 1;
                ks.appended_to = slot + 1;
                ks.appends_only = appending;
            }
            return r;
        }
        if (marker) {
            // Written again where it stands (the secret set's carries the
            // key), an end marker changes nothing a run appended.
            IoResult r = write_slot(slot, record);
            if (r.ok() && slot == ks.disk.marker) ks.appends_only = appending;
            if (r.ok()) ks.disk.marker = std::min(ks.disk.marker, slot);
            return r;
        }
    }
    // An end marker for a slot that no entry names: the commit puts the end
    // marker where it belongs itself.
    if (is_end_marker(record) && slot >= ks.entry_count) return {};
    // The slot holds a record that the disk's index names (or one in front
    // of the end marker): the new content goes to a fresh slot until the
    // next commit.  Only the record of this very slot may ever be written
    // over in place.
    bool own = phys != slot || ks.phys_target.empty() || !ks.phys_target[static_cast<size_t>(phys)];
    bool overwrite = own && slot_protected(phys);
    int s = new_scratch_slot();
    IoResult r = s < 0 ? IoResult{OUT_SHORT, 0} : write_slot(s, record);
    if (r.outcome == OUT_SHORT && overwrite) {
        // No room (or no nameable slot) for a copy: a record that exists is
        // written over in place, as a full disk still allows.
        return write_slot(phys, record);
    }
    if (r.ok()) set_redirect(slot, s);
    return r;
}

namespace {

IoResult commit_pair() {
    if (!pair_open()) return {OUT_ERROR, DOS_INVALID_HANDLE};
    if (!commit_needed()) {
        ks.maybe_changed = false;
        return {};
    }
    if (ks.committing) return {};
    ks.committing = true;
    struct Leave {
        ~Leave() { kind_state.committing = false; }
    } leave;
    if (ks.damaged && !ks.copied_aside) {
        IoResult c = copy_pair_aside();
        if (!c.ok()) return c;
    }
    const int n = ks.entry_count;
    if (only_appended(n)) {
        // New entries behind a dense index and nothing else: the records
        // lie where they belong, the index alone names the new slots.
        IoResult r = ks.records_written ? sync_data() : IoResult{};
        if (r.ok()) r = write_index(memory_entries(), n);
        if (r.ok()) r = cut_behind(n);
        if (r.ok()) settled(n);
        return r;
    }
    close_holes();
    if (n == 0) {
        if (ks.disk.marker == 0 && ks.disk.count == 0) {
            settled(0);
            return cut_behind(0);
        }
        return commit_empty();
    }
    std::vector<int> final_slot(static_cast<size_t>(n)), phys(static_cast<size_t>(n));
    bool moves = false;
    int below_marker = 0;
    for (int i = 0; i < n; ++i) {
        final_slot[static_cast<size_t>(i)] = number_in(ks.index_entries.data(), i, index_entry_size()) - 1;
        phys[static_cast<size_t>(i)] = physical_slot(final_slot[static_cast<size_t>(i)]);
        if (phys[static_cast<size_t>(i)] != final_slot[static_cast<size_t>(i)]) moves = true;
        if (phys[static_cast<size_t>(i)] < ks.disk.marker) ++below_marker;
    }
    // Slots in front of the disk's end marker that the new index would not
    // name: left unnamed there, a crash would make them look like damage.
    bool leftovers = below_marker < ks.disk.marker;

    if (!moves && !leftovers) {
        // New entries, marks, a new order: the records are where they
        // belong, the index alone changes.
        IoResult r = ks.records_written ? sync_data() : IoResult{};
        if (r.ok()) r = write_index(memory_entries(), n);
        if (r.ok()) r = cut_behind(n);
        if (r.ok()) settled(n);
        return r;
    }

    // First step: every moving record gets a fresh copy behind the end
    // marker (unless its content lies there already), and the index names
    // those copies.  After this the old slots may be overwritten.
    std::vector<int> where = phys;
    std::vector<bool> copy_only(static_cast<size_t>(n), false);
    const int safe_from = n + 1;
    for (int i = 0; i < n; ++i) {
        size_t u = static_cast<size_t>(i);
        if (where[u] == final_slot[u] || where[u] >= safe_from) continue;
        int s = new_scratch_slot();
        IoResult r = s < 0 ? IoResult{OUT_SHORT, 0} : copy_slot(where[u], s);
        if (r.outcome == OUT_SHORT) return commit_in_place(final_slot, phys);
        if (!r.ok()) return r;
        where[u] = s;
    }
    bool past_marker = false;
    for (int i = 0; i < n; ++i)
        if (where[static_cast<size_t>(i)] != final_slot[static_cast<size_t>(i)] && where[static_cast<size_t>(i)] > ks.disk.marker)
            past_marker = true;
    if (!past_marker) {
        // Nothing moves behind the marker: one record is copied there so
        // that the intermediate index shows what it is.
        int pick = 0;
        for (int i = 1; i < n; ++i)
            if (final_slot[static_cast<size_t>(i)] > final_slot[static_cast<size_t>(pick)]) pick = i;
        int s = new_scratch_slot();
        IoResult r = s < 0 ? IoResult{OUT_SHORT, 0} : copy_slot(where[static_cast<size_t>(pick)], s);
        if (r.outcome == OUT_SHORT) return commit_in_place(final_slot, phys);
        if (!r.ok()) return r;
        if (where[static_cast<size_t>(pick)] == final_slot[static_cast<size_t>(pick)]) copy_only[static_cast<size_t>(pick)] = true;
        where[static_cast<size_t>(pick)] = s;
    }
    IoResult r = sync_data();
    if (!r.ok()) return r;
    std::vector<uint8_t> between = memory_entries();
    for (int i = 0; i < n; ++i) set_number(between, i, where[static_cast<size_t>(i)] + 1);
    r = write_index(between, n);
    if (r.outcome == OUT_SHORT) return commit_in_place(final_slot, phys);
    if (!r.ok()) return r;
    // From here on the disk's index names the copies: memory reads them
    // too, so that a commit tried again after a failure starts from there.
    for (int i = 0; i < n; ++i) {
        size_t u = static_cast<size_t>(i);
        if (where[u] != final_slot[u]) set_redirect(final_slot[u], where[u]);
    }

    // Second step: the end marker at N, the records into their slots, the
    // final index.
    r = write_end_marker(n);
    if (r.ok()) ks.disk.marker = std::min(ks.disk.marker, n);
    for (int i = 0; r.ok() && i < n; ++i) {
        size_t u = static_cast<size_t>(i);
        if (where[u] == final_slot[u] || copy_only[u]) continue;
        r = copy_slot(where[u], final_slot[u]);
        // Every slot in front of N holds a record now or will: the first
        // end marker is the one just written.
        if (r.ok() && final_slot[u] == ks.disk.marker) ks.disk.marker = n;
    }
    if (r.ok()) r = sync_data();
    if (!r.ok()) return r;
    ks.disk.marker = n;
    r = write_index(memory_entries(), n);
    if (r.ok()) r = cut_behind(n);
    if (r.ok()) settled(n);
    return r;
}

}  // namespace

IoResult commit() {
    // The identities go first, with the lines of the pair before and after
    // the commit (a commit inside a commit leaves that to the outer one).
    if (!ks.committing && pair_open()) {
        const int e = save_entry_ids(commit_needed(), only_appended(ks.entry_count));
        if (e != DOS_OK) return dos.critical_error_code == CRIT_WRITE_PROTECT ? IoResult{OUT_PROTECT, 0} : IoResult{OUT_ERROR, e};
    }
    return commit_pair();
}

IoResult copy_pair_aside() {
    const std::string suffix = damaged_suffix();
    for (const char* name : {ks.data_name.data(), ks.index_name.data()}) {
        if (!dos_exists(name)) continue;
        int e = copy_file_aside(name, suffix);
        if (e == -1) return {OUT_SHORT, 0};
        if (e != DOS_OK) return {OUT_ERROR, e};
    }
    ks.copied_aside = true;
    return {};
}

}  // namespace kem::record_io

