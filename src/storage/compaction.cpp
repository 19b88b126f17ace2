// Compaction of the data file and the operations built on it: keeping only
// the marked entries, rebuilding the schedule files and the single deletion
// that keeps the data file without holes.  They change the index in memory;
// the commit (record_io::commit) moves the records on disk, in an order that
// leaves a whole pair after a crash at any point.
#include <algorithm>
#include <cstring>

#include "platform/dos_files.h"
#include "screen/messages.h"
#include "storage/entry_ids.h"
#include "storage/record_files.h"
#include "storage/record_io.h"

namespace kem {

using namespace record_io;

namespace {

KindState& ks = kind_state;

bool pair_open() { return ks.data_handle >= 0 && ks.index_handle >= 0; }

bool entry_marked(int pos) {
    if (ks.kind == KIND_SCHEDULE) return (schedule_entry(pos)[9] & 0x01) != 0;
    return (index_word(pos) & mark_bit) != 0;
}

// Writes the kept records into slots 1 .. N and the index behind them, then
// opens the pair again so that the cache and the counts start from what is
// on disk.  -1 after a failed write (already reported and recovered).
int compact_save_reopen() {
    if (save_index() != 0) return -1;
    ks.deleted_count = 0;
    close_kind_files();
    open_kind_files();
    load_index();
    return 0;
}

int keep_marked(bool pass_group_head) {
    if (!pair_open()) return -1;
    record_io::entry_ids_before_change();
    int size = index_entry_size();
    int kept = 0;
    bool pending_head = false;
    bool schedule = ks.kind == KIND_SCHEDULE;
    for (int i = 0; i < ks.entry_count; ++i) {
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
    ks.maybe_changed = true;
    ks.appends_only = false;
    return compact_save_reopen();
}

}  // namespace

int compact_data_file() { return save_index(); }

int keep_marked_entries() { return keep_marked(false); }

int keep_marked_entries_flagged() { return keep_marked(true); }

int rebuild_schedule_files() {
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
    record_io::entry_ids_before_change();
    int number = entry_record_number(pos);
    int size = index_entry_size();
    std::memmove(ks.index_entries.data() + pos * size, ks.index_entries.data() + (pos + 1) * size,
                 static_cast<size_t>((n - pos - 1) * size));
    std::fill(ks.index_entries.begin() + (n - 1) * size, ks.index_entries.begin() + n * size, uint8_t{0});
    ks.entry_count = static_cast<int16_t>(n - 1);
    ++ks.deleted_count;
    ks.maybe_changed = true;
    ks.appends_only = false;
    if (number == n || number < 1) return 0;
    // The record of the last slot moves into the freed one: its entry names
    // the freed slot from now on, and the record follows on disk at the
    // next commit.
    for (int i = 0; i < n - 1; ++i) {
        if (entry_record_number(i) != n) continue;
        int from = physical_slot(n - 1);
        set_entry_record_number(i, number);
        // Reads of the freed slot find the moved record until then.
        set_redirect(n - 1, n - 1);
        set_redirect(number - 1, from);
        break;
    }
    return 0;
}

}  // namespace kem
