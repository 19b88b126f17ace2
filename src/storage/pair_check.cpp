// The checks of a pair as it is loaded: the index against the data file,
// the records that no entry names, and what is taken back into the index.
#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/dos_files.h"
#include "screen/messages.h"
#include "storage/entry_ids.h"
#include "storage/record_files.h"
#include "storage/record_io.h"
#include "storage/record_texts.h"

namespace kem::record_io {

namespace {

KindState& ks = kind_state;

// Reads count bytes at offset; the number read, or -1 on a read error.
long read_at(int handle, long offset, uint8_t* buffer, unsigned count) {
    long at = 0;
    unsigned done = 0;
    dos.critical_error_code = CRIT_NONE;
    if (dos_seek(handle, offset, SEEK_FROM_START, at) != DOS_OK) return -1;
    if (dos_read(handle, buffer, count, done) != DOS_OK) return -1;
    return static_cast<long>(done);
}

uint64_t record_hash(const uint8_t* r) {
    uint64_t h = 1469598103934665603ULL;
    for (int i = 0; i < RECORD_SIZE; ++i) h = (h ^ r[i]) * 1099511628211ULL;
    return h;
}

void to_memory(uint8_t* r) {
    if (ks.secret_set_active) unscramble_record(1, r);
    record_to_memory(r);
}

// A record that no entry names, in memory form.
struct Unnamed {
    int slot;
    std::array<uint8_t, RECORD_SIZE> record;
    bool duplicate = false;  // equals a named record or an earlier unnamed one
    bool taken = false;
};

struct Scan {
    int marker = 0;                   // first end marker (the whole slots when none)
    std::vector<uint8_t> named_marker;  // a named slot that holds an end marker or nothing
    std::vector<Unnamed> unnamed;     // sound records in front of the marker
    bool read_failed = false;
};

// Reads count bytes where the last read ended; the number read, or -1 on
// a read error.
long read_on(int handle, uint8_t* buffer, unsigned count) {
    unsigned done = 0;
    dos.critical_error_code = CRIT_NONE;
    if (dos_read(handle, buffer, count, done) != DOS_OK) return -1;
    return static_cast<long>(done);
}

// Reads the data file once in large pieces: where the first end marker
// lies, which named slots hold one, and the sound records in front of it
// that no entry names.
Scan scan_data_file(const std::vector<uint8_t>& named, int whole_slots, int highest_named) {
    Scan s;
    s.marker = whole_slots;
    s.named_marker.assign(static_cast<size_t>(whole_slots) + 1, 0);
    // The pieces follow one another from the file's start: one seek, then
    // reads into one buffer whose bytes are all read before they are looked
    // at (so it is not cleared first).  64 records: a bigger piece saves
    // no time and stays resident in the heap after the load.
    constexpr int PIECE = 64;
    std::unique_ptr<uint8_t[]> piece(new uint8_t[static_cast<size_t>(PIECE) * RECORD_SIZE]);
    long at = 0;
    if (dos_seek(ks.data_handle, 0, SEEK_FROM_START, at) != DOS_OK) {
        s.read_failed = whole_slots > 0;
        return s;
    }
    // The end marker as it lies on disk starts with FFh, in the secret set
    // with the scrambled pair of FFh bytes.
    const uint8_t first = ks.secret_set_active ? static_cast<uint8_t>(0xFE ^ ks.area_key) : uint8_t{0xFF};
    bool marker_found = false;
    for (int base = 0; base < whole_slots; base += PIECE) {
        if (marker_found && base > highest_named) break;
        int count = std::min(PIECE, whole_slots - base);
        long got = read_on(ks.data_handle, piece.get(), static_cast<unsigned>(count) * RECORD_SIZE);
        if (got < 0) {
            s.read_failed = true;
            break;
        }
        int whole = static_cast<int>(got / RECORD_SIZE);
        for (int k = 0; k < whole; ++k) {
            int slot = base + k;
            const uint8_t* disk = piece.get() + k * RECORD_SIZE;
            bool is_named = named[static_cast<size_t>(slot)] != 0;
            if (marker_found && !is_named) continue;
            // Every record an entry names or may come to name is kept in
            // memory as it is read.
            std::array<uint8_t, RECORD_SIZE> plain;
            if (ks.secret_set_active) {
                std::memcpy(plain.data(), disk, RECORD_SIZE);
                unscramble_record(1, plain.data());
                note_disk_record(slot, plain.data());
            } else {
                note_disk_record(slot, disk);
            }
            std::array<uint8_t, RECORD_SIZE> r;
            bool marker = false;
            if (disk[0] == first) {
                std::memcpy(r.data(), disk, RECORD_SIZE);
                if (ks.secret_set_active) unscramble_record(1, r.data());
                marker = is_end_marker(r.data());
            }
            // A slot of zeros was never written: a named one names no record.
            if (is_named && disk[0] == 0 && std::all_of(disk, disk + RECORD_SIZE, [](uint8_t c) { return c == 0; })) {
                s.named_marker[static_cast<size_t>(slot)] = 1;
                continue;
            }
            if (marker) {
                if (is_named) s.named_marker[static_cast<size_t>(slot)] = 1;
                if (!marker_found) {
                    marker_found = true;
                    s.marker = slot;
                }
                continue;
            }
            if (is_named || marker_found) continue;
            std::memcpy(r.data(), disk, RECORD_SIZE);
            to_memory(r.data());
            if (is_sound_record(r.data())) s.unnamed.push_back(Unnamed{slot, r});
        }
        if (whole < count) break;
    }
    return s;
}

// Marks the unnamed records that repeat a named record or an earlier
// unnamed one: the leftovers of a move or a compaction that was cut short.
void mark_duplicates(std::vector<Unnamed>& unnamed, int count) {
    if (unnamed.empty()) return;
    std::unordered_map<uint64_t, std::vector<int>> named_hashes;
    std::array<uint8_t, RECORD_SIZE> r;
    for (int i = 0; i < count; ++i) {
        int slot = entry_record_number(i) - 1;
        if (read_at(ks.data_handle, static_cast<long>(slot) * RECORD_SIZE, r.data(), RECORD_SIZE) != RECORD_SIZE) continue;
        to_memory(r.data());
        named_hashes[record_hash(r.data())].push_back(slot);
    }
    std::unordered_map<uint64_t, std::vector<size_t>> seen;
    for (size_t u = 0; u < unnamed.size(); ++u) {
        Unnamed& x = unnamed[u];
        uint64_t h = record_hash(x.record.data());
        auto n = named_hashes.find(h);
        if (n != named_hashes.end()) {
            for (int slot : n->second) {
                if (read_at(ks.data_handle, static_cast<long>(slot) * RECORD_SIZE, r.data(), RECORD_SIZE) != RECORD_SIZE) continue;
                to_memory(r.data());
                if (r == x.record) x.duplicate = true;
            }
        }
        auto& earlier = seen[h];
        for (size_t e : earlier)
            if (unnamed[e].record == x.record) x.duplicate = true;
        earlier.push_back(u);
    }
}

// What appending new records leaves until their index is written: the
// sound records that no entry names lie in the slots right behind the
// last named one, one after the other (a group of a run of stores at
// most), and the end marker right behind
// them, or one slot further when the last record was torn as it was
// written over the old marker; and the index file, always written whole
// with zeros behind its entries, holds nothing behind its count.  Nothing
// else leaves unnamed records in front of the marker of a dense index; a
// count that came out too small leaves the same records, but with their
// entries still standing behind it.
bool appended_run(const Scan& s, int kept, const std::vector<uint8_t>& file) {
    // No more are appended before their index is written.
    if (s.unnamed.empty() || s.unnamed.size() > static_cast<size_t>(STORE_GROUP_ENTRIES)) return false;
    for (size_t i = 0; i < s.unnamed.size(); ++i)
        if (s.unnamed[i].slot != kept + static_cast<int>(i)) return false;
    const int behind = kept + static_cast<int>(s.unnamed.size());
    if (s.marker != behind && s.marker != behind + 1) return false;
    const size_t size = static_cast<size_t>(index_entry_size());
    const size_t from = std::min(file.size(), 2 + static_cast<size_t>(kept) * size);
    const size_t to = std::min(file.size(), 2 + static_cast<size_t>(behind) * size);
    return std::all_of(file.begin() + static_cast<long>(from), file.begin() + static_cast<long>(to),
                       [](uint8_t c) { return c == 0; });
}

// Where a record goes when it is taken back: the kind's own order through
// the hook; without one, the end of the index (a schedule record only with
// its entry, since it holds no date of its own).
int recovery_position(const uint8_t* record, const uint8_t* entry) {
    if (storage_hooks.recovery_position) return storage_hooks.recovery_position(ks.kind, record, entry);
    if (ks.kind == KIND_SCHEDULE && !entry) return -1;
    return ks.entry_count;
}

// Puts one record back into the index.
void take_back(const Unnamed& u, const uint8_t* found_entry) {
    int size = index_entry_size();
    std::array<uint8_t, SCHEDULE_ENTRY_SIZE> entry{};
    if (found_entry) std::memcpy(entry.data(), found_entry, static_cast<size_t>(size));
    int pos = recovery_position(u.record.data(), found_entry ? entry.data() : nullptr);
    if (pos < 0 || pos > ks.entry_count) return;
    if (!found_entry && ks.kind == KIND_SCHEDULE) return;
    set_entry_bytes_number(entry.data(), u.slot + 1);
    insert_index_entry(pos, entry.data());
}

// Damage: the records that no entry names are taken back, first through
// the entries the index file still holds behind its count (a count that
// came out too small leaves them there), then on their own.
void take_back_all(std::vector<Unnamed>& unnamed, const std::vector<uint8_t>& file, int count) {
    int size = index_entry_size();
    std::unordered_map<int, size_t> by_slot;
    for (size_t u = 0; u < unnamed.size(); ++u) by_slot[unnamed[u].slot] = u;
    size_t start = 2 + static_cast<size_t>(count) * static_cast<size_t>(size);
    for (size_t at = start; at + static_cast<size_t>(size) <= file.size(); at += static_cast<size_t>(size)) {
        if (ks.entry_count >= max_entries_of_kind()) return;
        const uint8_t* e = file.data() + at;
        auto it = by_slot.find(entry_bytes_number(e) - 1);
        if (it == by_slot.end() || unnamed[it->second].taken) continue;
        if (storage_hooks.entry_sound && !storage_hooks.entry_sound(ks.kind, e)) continue;
        unnamed[it->second].taken = true;
        take_back(unnamed[it->second], e);
    }
    for (Unnamed& u : unnamed) {
        if (ks.entry_count >= max_entries_of_kind()) return;
        if (u.taken || u.duplicate) continue;
        u.taken = true;
        take_back(u, nullptr);
    }
}

}  // namespace

int check_loaded_pair() {
    const int size = index_entry_size();
    int n = ks.entry_count;
    bool damaged = ks.damaged;

    // The whole index file: the entries and what lies behind them.
    long index_length = file_length(ks.index_handle);
    std::vector<uint8_t> file(static_cast<size_t>(std::max<long>(index_length, 0)));
    long got = file.empty() ? 0 : read_at(ks.index_handle, 0, file.data(), static_cast<unsigned>(file.size()));
    long at = 0;
    dos_seek(ks.index_handle, 0, SEEK_FROM_START, at);
    if (got < 0) {
        // Nothing of the pair is trusted; it is kept on disk as it is.
        ks.entry_count = 0;
        ks.damaged = true;
        report_file_result(DOS_ACCESS_DENIED, FILE_OP_READ);
        return -1;
    }
    file.resize(static_cast<size_t>(got));
    size_t have = file.size() >= 2 ? (file.size() - 2) / static_cast<size_t>(size) : 0;
    if (static_cast<size_t>(n) > have) {
        damaged = true;
        n = static_cast<int>(have);
    }
    std::fill(ks.index_entries.begin(), ks.index_entries.end(), uint8_t{0});
    if (n > 0) std::memcpy(ks.index_entries.data(), file.data() + 2, static_cast<size_t>(n) * static_cast<size_t>(size));
    ks.entry_count = static_cast<int16_t>(n);

    // The disk's index as it stands, for the writes that must leave it whole.
    long data_length = file_length(ks.data_handle);
    ks.data_length = data_length;
    int whole_slots = static_cast<int>(data_length / RECORD_SIZE);
    ks.disk.slots = static_cast<int>((data_length + RECORD_SIZE - 1) / RECORD_SIZE);
    ks.disk.count = n;
    ks.disk.entries.assign(ks.index_entries.begin(), ks.index_entries.begin() + n * size);
    ks.disk.named.assign(static_cast<size_t>(HIGHEST_RECORD_NUMBER) + 2, 0);
    bool dense = true;
    for (int i = 0; i < n; ++i) {
        int number = entry_record_number(i);
        if (number >= 1 && number <= std::min(ks.disk.slots, HIGHEST_RECORD_NUMBER + 1)) {
            if (ks.disk.named[static_cast<size_t>(number - 1)]) dense = false;
            ks.disk.named[static_cast<size_t>(number - 1)] = 1;
        }
        if (number < 1 || number > n) dense = false;
    }

    // Keep the entries that name a whole record of the data file, each
    // record once, and that the kind itself finds sound, in their order.
    int limit = std::min(whole_slots, HIGHEST_RECORD_NUMBER);
    std::vector<uint8_t> named(static_cast<size_t>(std::max(limit, whole_slots)) + 2, 0);
    int kept = 0;
    int highest = -1;
    for (int i = 0; i < n; ++i) {
        int number = entry_record_number(i);
        const uint8_t* e = ks.index_entries.data() + i * size;
        bool ok = number >= 1 && number <= limit && !named[static_cast<size_t>(number - 1)] &&
                  (!storage_hooks.entry_sound || storage_hooks.entry_sound(ks.kind, e));
        if (!ok) {
            damaged = true;
            continue;
        }
        named[static_cast<size_t>(number - 1)] = 1;
        highest = std::max(highest, number - 1);
        if (kept != i) std::memmove(ks.index_entries.data() + kept * size, e, static_cast<size_t>(size));
        ++kept;
    }

    forget_records();
    reserve_records(whole_slots);
    Scan scan = scan_data_file(named, whole_slots, highest);
    if (scan.read_failed) damaged = true;
    // An entry that names the end marker (or a slot never written) names
    // no record.
    int k = 0;
    for (int i = 0; i < kept; ++i) {
        int slot = entry_record_number(i) - 1;
        if (scan.named_marker[static_cast<size_t>(slot)]) {
            damaged = true;
            named[static_cast<size_t>(slot)] = 0;
            continue;
        }
        if (k != i) std::memmove(ks.index_entries.data() + k * size, ks.index_entries.data() + i * size, static_cast<size_t>(size));
        ++k;
    }
    kept = k;
    std::fill(ks.index_entries.begin() + kept * size, ks.index_entries.end(), uint8_t{0});
    ks.entry_count = static_cast<int16_t>(kept);

    mark_duplicates(scan.unnamed, kept);
    int fresh = 0;
    for (const Unnamed& u : scan.unnamed)
        if (!u.duplicate) ++fresh;
    bool named_past_marker = false;
    bool kept_dense = true;
    for (int i = 0; i < kept; ++i) {
        int slot = entry_record_number(i) - 1;
        if (slot > scan.marker) named_past_marker = true;
        if (slot >= kept) kept_dense = false;
    }

    if (!damaged && fresh == 0) {
        // Nothing to take back; any leftovers repeat named records.
    } else if (!damaged && named_past_marker) {
        // A change was cut short after its index was written: what the
        // index no longer names is the old state of that change.
    } else if (!damaged && kept_dense && appended_run(scan, kept, file)) {
        // New entries whose index was never written (one, or a group of a
        // run of stores): taken in, in the order they were stored.
        for (Unnamed& u : scan.unnamed) {
            u.taken = true;
            take_back(u, nullptr);
        }
    } else {
        damaged = true;
        take_back_all(scan.unnamed, file, n);
    }

    ks.disk.marker = scan.marker;
    ks.disk.dense = dense;
    // Clean: the form every commit leaves, or an empty pair with nothing
    // in it worth keeping (as a new pair is made).
    ks.disk.tidy = dense && !damaged && scan.unnamed.empty() && (scan.marker == n || n == 0);
    ks.fresh_from = ks.disk.slots;
    ks.appended_to = ks.disk.count;
    ks.appends_only = true;
    ks.damaged = damaged;
    // Holes below N are closed in memory at once, so that the index names
    // slots 1 .. N and a record appended at slot N can hit no live record;
    // the disk follows at the next commit.
    close_holes();
    // The UIDs are matched once the entries name slots 1 .. N again, as
    // every commit leaves them.
    load_entry_ids();
    ks.redirects_changed = false;
    ks.last_slot = static_cast<int16_t>(ks.entry_count - 1);
    ks.records_written = false;
    ks.maybe_changed = false;
    ks.deleted_count = 0;
    size_t bytes = static_cast<size_t>(ks.entry_count) * static_cast<size_t>(size);
    ks.loaded_untidy = !ks.disk.tidy || ks.redirects > 0 || ks.entry_count != ks.disk.count ||
                       (bytes > 0 && std::memcmp(ks.index_entries.data(), ks.disk.entries.data(), bytes) != 0);
    if (ks.loaded_untidy) ks.loaded_index.assign(ks.index_entries.begin(), ks.index_entries.begin() + static_cast<long>(bytes));
    else ks.loaded_index.clear();
    if (damaged) report_file_result(DOS_ACCESS_DENIED, FILE_OP_READ);
    if (ks.commit_after_load) {
        ks.commit_after_load = false;
        ks.maybe_changed = true;
        ks.records_written = true;  // forces the commit
        save_index();
    }
    return 0;
}

}  // namespace kem::record_io
