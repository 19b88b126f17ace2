// Compaction of the data file and the operations built on it: keeping only
// the marked entries, rebuilding the schedule files and the single deletion
// that keeps the data file without holes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/dos_files.h"
#include "screen/messages.h"
#include "storage/record_files.h"
#include "storage/record_io.h"

namespace kem {

using namespace record_io;

namespace {

KindState& ks = kind_state;

constexpr uint16_t MAPPED = 0x8000;

bool pair_open() { return ks.data_handle >= 0 && ks.index_handle >= 0; }

// A compaction that stopped: a plain error is reported and the index,
// whose entries all still name intact records, is saved at once; a full
// or write-protected disk goes through the recovery, which retries.
void compaction_failed(const IoResult& r) {
    if (r.outcome == OUT_SHORT || r.outcome == OUT_PROTECT) {
        fail(r);
        return;
    }
    fail(r);
    bool was = ks.recovering;
    ks.recovering = true;
    save_index_raw();
    ks.recovering = was;
    ks.needs_compaction = true;
}

bool entry_marked(int pos) {
    if (ks.kind == KIND_SCHEDULE) return (schedule_entry(pos)[9] & 0x01) != 0;
    return (index_word(pos) & mark_bit) != 0;
}

// Writes the kept records into slots 1 .. N and the index behind them, then
// opens the pair again so that the cache and the counts start from what is
// on disk.  -1 after a failed write (already reported and recovered).
int compact_save_reopen() {
    IoResult r = compact_raw();
    if (!r.ok()) {
        compaction_failed(r);
        return -1;
    }
    IoResult s = save_index_raw();
    if (!s.ok()) {
        fail(s);
        return -1;
    }
    ks.deleted_count = 0;
    mark_pair_clean();
    close_kind_files();
    open_kind_files();
    load_index();
    return 0;
}

int keep_marked(bool pass_group_head) {
    if (!pair_open()) return -1;
    int size = index_entry_size();
    int kept = 0;
    bool pending_head = false;
    for (int i = 0; i < ks.entry_count; ++i) {
        bool schedule = ks.kind == KIND_SCHEDULE;
        if (!entry_marked(i)) {
            if (pass_group_head && !schedule && (index_word(i) & group_head_bit)) pending_head = true;
            continue;
        }
        if (kept != i)
            std::memmove(ks.index_entries.data() + kept * size, ks.index_entries.data() + i * size, static_cast<size_t>(size));
        if (pass_group_head && !schedule) {
            uint16_t w = index_word(kept);
            if (pending_head) w = static_cast<uint16_t>(w | group_head_bit);
            set_index_word(kept, w);
            pending_head = false;
        }
        ++kept;
    }
    std::fill(ks.index_entries.begin() + kept * size, ks.index_entries.begin() + ks.entry_count * size, uint8_t{0});
    ks.entry_count = static_cast<int16_t>(kept);
    ks.needs_compaction = true;
    if (compact_save_reopen() != 0) return -1;
    return 0;
}

}  // namespace

namespace record_io {

IoResult compact_raw() {
    if (ks.data_handle < 0) return {OUT_ERROR, DOS_INVALID_HANDLE};
    int n = ks.entry_count;
    // map[record number - 1] = entry position with bit 15 set.
    std::vector<uint16_t> map(HIGHEST_RECORD_NUMBER + 1, 0);
    int top = -1;
    for (int i = 0; i < n; ++i) {
        int number = entry_record_number(i);
        if (number < 1 || number > HIGHEST_RECORD_NUMBER) continue;
        map[static_cast<size_t>(number - 1)] = static_cast<uint16_t>(i | MAPPED);
        top = std::max(top, number - 1);
    }
    std::array<uint8_t, RECORD_SIZE> record{};
    for (int s = 0; s < n; ++s) {
        if (map[static_cast<size_t>(s)] != 0) continue;
        // Every hole below N has a live record above N - 1 to fill it.
        if (top <= s) break;
        IoResult r = read_slot(top, record.data());
        if (!r.ok()) return r;
        r = write_slot(s, record.data(), false);
        if (!r.ok()) return r;
        int entry = map[static_cast<size_t>(top)] & ~MAPPED;
        set_entry_record_number(entry, s + 1);
        map[static_cast<size_t>(s)] = map[static_cast<size_t>(top)];
        map[static_cast<size_t>(top)] = 0;
        while (top >= 0 && map[static_cast<size_t>(top)] == 0) --top;
    }
    IoResult r = write_end_marker(n);
    if (!r.ok()) return r;
    r = cut_data_file(static_cast<long>(n + 1) * RECORD_SIZE);
    if (r.ok()) ks.needs_compaction = false;
    return r;
}

}  // namespace record_io

int compact_data_file() {
    IoResult r = compact_raw();
    if (!r.ok()) {
        compaction_failed(r);
        return -1;
    }
    return 0;
}

int keep_marked_entries() { return keep_marked(false); }

int keep_marked_entries_flagged() { return keep_marked(true); }

int rebuild_schedule_files() {
    if (!pair_open()) return -1;
    if (flush_kind() != 0) return -1;
    if (!pair_open()) return -1;
    if (compact_save_reopen() != 0) return -1;
    if (ks.entry_count == 0) {
        if (uint8_t* p = record_ptr(0)) std::memset(p, 0xFF, RECORD_SIZE);
    }
    return 0;
}

int delete_index_entry(int pos) {
    int n = ks.entry_count;
    if (pos < 0 || pos >= n) return -1;
    int number = entry_record_number(pos);
    int size = index_entry_size();
    std::memmove(ks.index_entries.data() + pos * size, ks.index_entries.data() + (pos + 1) * size,
                 static_cast<size_t>((n - pos - 1) * size));
    std::fill(ks.index_entries.begin() + (n - 1) * size, ks.index_entries.begin() + n * size, uint8_t{0});
    ks.entry_count = static_cast<int16_t>(n - 1);
    ++ks.deleted_count;
    if (number == n) return 0;
    int last = -1;
    for (int i = 0; i < n - 1; ++i) {
        if (entry_record_number(i) == n) {
            last = i;
            break;
        }
    }
    if (last < 0 || number < 1) {
        // The slots were not without holes already; the next flush compacts.
        ks.needs_compaction = true;
        return 0;
    }
    std::array<uint8_t, RECORD_SIZE> record{};
    IoResult r = read_slot(n - 1, record.data());
    if (r.ok()) r = write_slot(number - 1, record.data(), true);
    if (!r.ok()) {
        // The moved entry still names its old slot, which is intact.
        ks.needs_compaction = true;
        fail(r);
        return -1;
    }
    set_entry_record_number(last, number);
    return 0;
}

}  // namespace kem
