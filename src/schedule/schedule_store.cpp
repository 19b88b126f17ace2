// Storing and deleting schedule items on the open pair.  The record is
// written before the index changes, and the index is saved as soon as it
// has changed, so the pair on disk never names a record that is not there.
#include <algorithm>
#include <cstring>

#include "schedule/schedule_items.h"
#include "screen/messages.h"

namespace kem {

namespace {

// The record as stored: the text without trailing line or field ends,
// TEXT_END behind it, zeros after.  False when the text holds the COMBINE
// mark, which the diary's character set cannot carry.
bool build_record(const ScheduleItem& item, std::array<uint8_t, RECORD_SIZE>& record) {
    int n = 0;
    int limit = std::clamp<int>(item.length, 0, RECORD_SIZE);
    while (n < limit && item.text[static_cast<size_t>(n)] != TEXT_END && item.text[static_cast<size_t>(n)] != 0) ++n;
    for (int i = 0; i < n; ++i)
        if (item.text[static_cast<size_t>(i)] == COMBINE_MARK) return false;
    while (n > 0 && (item.text[static_cast<size_t>(n - 1)] == LINE_BREAK || item.text[static_cast<size_t>(n - 1)] == FIELD_END))
        --n;
    record.fill(0);
    std::memcpy(record.data(), item.text.data(), static_cast<size_t>(n));
    if (n < RECORD_SIZE) record[static_cast<size_t>(n)] = TEXT_END;
    return true;
}

// A term item's dates in order.  A new term item entered for the current
// date starts there; when that lies after its TO date the two change
// places and the schedule moves to the earlier one.
void settle_term_dates(ScheduleItem& item) {
    if (!item.term) return;
    bool from_current = item.record < 0 && !item.from_entered;
    Date from = from_current ? item.date : item.from;
    Date to = item.to;
    if (date_key(from) > date_key(to)) {
        std::swap(from, to);
        if (from_current) item.date = from;
    }
    item.from = from;
    item.to = to;
}

int alarm_refused() {
    int answer = search_notice(SEARCH_ALARM_CLASH);
    return answer == 0 ? SCHEDULE_ALARM_TAKEN : answer;
}

int write_end_marker_at(int slot) {
    std::array<uint8_t, RECORD_SIZE> marker;
    marker.fill(0xFF);
    if (kind_state.secret_set_active) marker[RECORD_SIZE - 1] = kind_state.area_key;
    return write_record(marker.data(), slot, RECORD_SIZE);
}

// Moves the entry at from to position to in the open index; the entries
// between shift by one towards from.
void move_entry(int from, int to) {
    if (from == to) return;
    uint8_t* base = kind_state.index_entries.data();
    std::array<uint8_t, SCHEDULE_ENTRY_SIZE> moving;
    std::memcpy(moving.data(), base + from * SCHEDULE_ENTRY_SIZE, SCHEDULE_ENTRY_SIZE);
    if (from < to)
        std::memmove(base + from * SCHEDULE_ENTRY_SIZE, base + (from + 1) * SCHEDULE_ENTRY_SIZE,
                     static_cast<size_t>((to - from) * SCHEDULE_ENTRY_SIZE));
    else
        std::memmove(base + (to + 1) * SCHEDULE_ENTRY_SIZE, base + to * SCHEDULE_ENTRY_SIZE,
                     static_cast<size_t>((from - to) * SCHEDULE_ENTRY_SIZE));
    std::memcpy(base + to * SCHEDULE_ENTRY_SIZE, moving.data(), SCHEDULE_ENTRY_SIZE);
}

}  // namespace

int store_schedule_item(ScheduleItem& item, int& position) {
    std::array<uint8_t, RECORD_SIZE> record;
    if (!build_record(item, record)) return SCHEDULE_TEXT_REFUSED;
    settle_term_dates(item);
    const int n = kind_state.entry_count;
    int pos = 0;
    if (item.record < 0) {
        if (n >= MAX_SCHEDULE_ENTRIES) {
            notice_box(NOTICE_DATA_FULL);
            return SCHEDULE_DATA_FULL;
        }
        pos = schedule_insert_position(item, -1);
        if (pos == -2) return alarm_refused();
        if (write_record(record.data(), n, RECORD_SIZE) != 0) return SCHEDULE_WRITE_FAILED;
        if (write_end_marker_at(n + 1) != 0) {
            // Without its end marker behind it the new record is not added;
            // the marker goes back over it.
            write_end_marker_at(n);
            return SCHEDULE_WRITE_FAILED;
        }
        auto bytes = item_entry_bytes(item, n);
        if (insert_index_entry(pos, bytes.data()) != 0) return SCHEDULE_WRITE_FAILED;
    } else {
        int old = item.position;
        if (old < 0 || old >= n || entry_slot(schedule_entry(old)) != item.record) return SCHEDULE_WRITE_FAILED;
        pos = schedule_insert_position(item, old);
        if (pos == -2) return alarm_refused();
        if (write_record(record.data(), item.record, RECORD_SIZE) != 0) return SCHEDULE_WRITE_FAILED;
        move_entry(old, pos);
        auto bytes = item_entry_bytes(item, item.record);
        std::memcpy(schedule_entry(pos), bytes.data(), SCHEDULE_ENTRY_SIZE);
    }
    // The item is stored once it is on disk; a save that failed has shown
    // its notice and opened the files again without it.
    if (save_index() != 0) return SCHEDULE_WRITE_FAILED;
    position = pos;
    empty_schedule_item(item);
    return SCHEDULE_STORED;
}

int delete_schedule_item(int pos) {
    if (pos < 0 || pos >= kind_state.entry_count) return -1;
    int r = delete_index_entry(pos);
    if (r == 0 && save_index() != 0) return -1;
    return r;
}

int delete_unmarked_items(const Date& to) {
    const int32_t limit = date_key(to);
    int removed = 0;
    // From the end, so that the positions still to be looked at stay put.
    for (int i = kind_state.entry_count - 1; i >= 0; --i) {
        const uint8_t* e = schedule_entry(i);
        if (entry_is_marked(e) || date_key(entry_date(e)) > limit) continue;
        remove_index_entry(i);
        ++removed;
    }
    if (removed > 0 && rebuild_schedule_files() != 0) return -1;
    return removed;
}

}  // namespace kem
