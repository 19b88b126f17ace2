/*
 * Packs schedule items into 12-byte index entries, unpacks their fields and works out where an
 * entry belongs in the loaded index. Both the placing of an edited item and the placing of an
 * entry read from a file end in one ordered walk, order_position, so they follow the same order.
 * That walk, and the range test's signal to stop, need the index in kind_state to be sorted
 * already. Nothing here inserts, moves or saves entries; the flag setters change a loaded entry in
 * place.
 */
#include "schedule/schedule_items.h"

#include <algorithm>

namespace kem {

// The reset also puts record and position back to -1, so the item counts as a new one afterwards.
void empty_schedule_item(ScheduleItem& item) {
    Date date = item.date;
    item = ScheduleItem{};
    item.date = date;
}

// ------------------------------------------------------------ entry bytes

namespace {

Date date_at(const uint8_t* e, int offset) {
    return Date{YEAR_BASE + e[offset], e[offset + 1], e[offset + 2]};
}

// Passes the year byte as stored, without YEAR_BASE. Its keys are compared with those date_key
// makes from a Date, so both forms must give the same key for the same day.
int32_t key_at(const uint8_t* e, int offset) { return date_key(e[offset], e[offset + 1], e[offset + 2]); }

ClockTime time_at(const uint8_t* e, int offset) {
    // Half a time is no time.
    if (e[offset] == NO_TIME || e[offset + 1] == NO_TIME) return ClockTime{};
    return ClockTime{e[offset], e[offset + 1]};
}

void put_time(uint8_t* e, int offset, const ClockTime& t) {
    e[offset] = t.present() ? static_cast<uint8_t>(t.hour) : NO_TIME;
    e[offset + 1] = t.present() ? static_cast<uint8_t>(t.minute) : NO_TIME;
}

void put_date(uint8_t* e, int offset, const Date& d) {
    e[offset] = static_cast<uint8_t>(d.year - YEAR_BASE);
    e[offset + 1] = static_cast<uint8_t>(d.month);
    e[offset + 2] = static_cast<uint8_t>(d.day);
}

// Start and end in minutes for the order: an end before its start counts
// as the end of the day.
void order_times(const uint8_t* e, int& start, int& end) {
    start = time_at(e, SE_START_HOUR).minutes();
    end = time_at(e, SE_END_HOUR).minutes();
    // 22:00 to 01:00 gives start 1320 and end 60, so the end becomes 1440, later than any real
    // time of the day. A missing end stays -1.
    if (end >= 0 && end < start) end = 1440;
}

// 1 when a's times sort before b's, 0 equal, -1 after.
int times_order(const uint8_t* a, const uint8_t* b) {
    int as = 0, ae = 0, bs = 0, be = 0;
    order_times(a, as, ae);
    order_times(b, bs, be);
    if (as == -1 && ae == -1 && bs == -1 && be == -1) return 0;
    // A missing start is -1 and so sorts before 00:00; with equal starts, a missing end likewise
    // comes before any given end.
    if (as != bs) return as < bs ? 1 : -1;
    if (ae == be) return 0;
    return ae < be ? 1 : -1;
}

bool alarm_equal(const uint8_t* a, const uint8_t* b) {
    return a[SE_ALARM_HOUR] == b[SE_ALARM_HOUR] && a[SE_ALARM_MINUTE] == b[SE_ALARM_MINUTE];
}

// The term test must come first: a term entry has zeros in its alarm bytes, which would read as an
// alarm at 00:00.
bool has_alarm(const uint8_t* e) { return !entry_is_term(e) && time_at(e, SE_ALARM_HOUR).present(); }

// The walk of the order over the open index for an item in entry form.
// check_alarm: -2 when another normal item of the date has its alarm time.
int order_position(const uint8_t* item, int changing, bool check_alarm) {
    const int n = kind_state.entry_count;
    const int32_t ikey = key_at(item, SE_YEAR);
    const bool iterm = entry_is_term(item);
    const bool alarm = check_alarm && has_alarm(item);
    int counted = 0;
    int found = -1;
    for (int i = 0; i < n; ++i) {
        // The entry being changed is neither counted nor compared, so the result is its position
        // after removal, and its own alarm does not count as taken.
        if (i == changing) continue;
        const uint8_t* e = schedule_entry(i);
        if (!e) break;
        const int32_t ekey = key_at(e, SE_YEAR);
        const bool eterm = entry_is_term(e);
        if (found >= 0) {
            // The place is known; the rest of the date is looked at only
            // for an alarm already in use.
            if (ekey != ikey) break;
            if (alarm && !eterm && alarm_equal(item, e)) return -2;
            continue;
        }
        if (ikey < ekey) {
            found = counted;
            break;
        }
        if (ikey > ekey) {
            ++counted;
            continue;
        }
        if (alarm && !eterm && alarm_equal(item, e)) return -2;
        // Stays false on a tie, so an equal item goes behind those already there, and also for a
        // normal item against a term entry. With a term item, 9:00 and 11:00 on the date, a new
        // 10:00 item passes two entries and lands two places after the date's first.
        bool here = false;
        if (!iterm && !eterm)
            here = times_order(item, e) == 1;
        else if (iterm && !eterm)
            here = true;  // term items first on their FROM date
        else if (iterm && eterm)
            here = key_at(item, SE_TO_YEAR) < key_at(e, SE_TO_YEAR);
        if (here)
            found = counted;
        else
            ++counted;
    }
    return found >= 0 ? found : counted;
}

}  // namespace

Date entry_date(const uint8_t* entry) { return date_at(entry, SE_YEAR); }
Date entry_to_date(const uint8_t* entry) { return date_at(entry, SE_TO_YEAR); }
ClockTime entry_start(const uint8_t* entry) { return time_at(entry, SE_START_HOUR); }
ClockTime entry_end(const uint8_t* entry) { return time_at(entry, SE_END_HOUR); }
ClockTime entry_alarm(const uint8_t* entry) { return time_at(entry, SE_ALARM_HOUR); }
bool entry_is_term(const uint8_t* entry) { return (entry[SE_FLAGS] & term_flag) != 0; }
bool entry_is_marked(const uint8_t* entry) { return (entry[SE_FLAGS] & mark_flag) != 0; }
// Bytes 05h 01h hold 261, which is slot 260; a stored 0 gives -1, no slot.
int entry_slot(const uint8_t* entry) { return (entry[SE_RECORD] | (entry[SE_RECORD + 1] << 8)) - 1; }

std::array<uint8_t, SCHEDULE_ENTRY_SIZE> item_entry_bytes(const ScheduleItem& item, int record) {
    std::array<uint8_t, SCHEDULE_ENTRY_SIZE> e{};
    uint8_t* p = e.data();
    if (item.term) {
        put_date(p, SE_YEAR, item.from);
        put_date(p, SE_TO_YEAR, item.to);
    } else {
        put_date(p, SE_YEAR, item.date);
        put_time(p, SE_START_HOUR, item.start);
        put_time(p, SE_END_HOUR, item.end);
        // An alarm time that was not switched on is written as absent, so it cannot clash in the
        // alarm check either.
        put_time(p, SE_ALARM_HOUR, item.alarm_set ? item.alarm : ClockTime{});
    }
    p[SE_FLAGS] = static_cast<uint8_t>((item.term ? term_flag : 0) | (item.mark ? mark_flag : 0));
    // Record -1 is stored as 0; the callers that only compare pass it, since the order never reads
    // these bytes.
    p[SE_RECORD] = static_cast<uint8_t>((record + 1) & 0xFF);
    p[SE_RECORD + 1] = static_cast<uint8_t>(((record + 1) >> 8) & 0xFF);
    return e;
}

int compare_date(const Date& item_date, const uint8_t* entry, int offset) {
    int32_t a = date_key(item_date), b = key_at(entry, offset);
    return a < b ? 1 : (a == b ? 0 : -1);
}

int compare_times(const ScheduleItem& item, const uint8_t* entry) {
    auto e = item_entry_bytes(item, -1);
    return times_order(e.data(), entry);
}

// -------------------------------------------------------------- the index

namespace {

void set_flag(int pos, uint8_t flag, bool on) {
    if (pos < 0 || pos >= kind_state.entry_count) return;
    uint8_t* e = schedule_entry(pos);
    e[SE_FLAGS] = static_cast<uint8_t>(on ? (e[SE_FLAGS] | flag) : (e[SE_FLAGS] & ~flag));
}

bool get_flag(int pos, uint8_t flag) {
    if (pos < 0 || pos >= kind_state.entry_count) return false;
    return (schedule_entry(pos)[SE_FLAGS] & flag) != 0;
}

}  // namespace

bool schedule_mark(int pos) { return get_flag(pos, mark_flag); }
void set_schedule_mark(int pos, bool on) { set_flag(pos, mark_flag, on); }
bool schedule_term(int pos) { return get_flag(pos, term_flag); }
// Only the flag changes. Bytes 3 to 5 are then read as a TO date instead of times, or the reverse,
// and the entry keeps its place in the index.
void set_schedule_term(int pos, bool on) { set_flag(pos, term_flag, on); }

// Test for -2 before using the result as an index position.
int schedule_insert_position(const ScheduleItem& item, int changing) {
    auto e = item_entry_bytes(item, -1);
    return order_position(e.data(), changing, true);
}

int schedule_entry_in_range(const Date& from, const Date& to, int pos) {
    if (pos < 0 || pos >= kind_state.entry_count) return 0;
    const uint8_t* e = schedule_entry(pos);
    int32_t start = key_at(e, SE_YEAR);
    if (start > date_key(to)) return -1;
    // A term item from the 8th to the 11th overlaps a range from the 10th to the 16th because its
    // end, not its start, is held against from. A 0 must not stop a walk, as a later entry may
    // still lie in the range.
    int32_t end = entry_is_term(e) ? key_at(e, SE_TO_YEAR) : start;
    return end >= date_key(from) ? 1 : 0;
}

// Looks at start dates only, so a term item that began earlier and still runs on the date is
// passed over.
int first_entry_from(const Date& date) {
    int32_t key = date_key(date);
    for (int i = 0; i < kind_state.entry_count; ++i)
        if (key_at(schedule_entry(i), SE_YEAR) >= key) return i;
    return kind_state.entry_count;
}

// ------------------------------------------------------ entries from files

namespace {

bool sound_time(const uint8_t* e, int offset) {
    uint8_t h = e[offset], m = e[offset + 1];
    if (h == NO_TIME && m == NO_TIME) return true;
    // Half a time fails here, since FFh is above both limits, whereas time_at reads it as absent.
    return h <= 23 && m <= 59;
}

bool sound_date(const uint8_t* e, int offset) { return valid_date(date_at(e, offset)); }

}  // namespace

bool schedule_entry_sound(const uint8_t* entry) {
    if (!entry || !sound_date(entry, SE_YEAR)) return false;
    // The flag decides how bytes 3 to 5 are checked: a TO date such as month 12, day 31 must not
    // be tested as times.
    if (entry_is_term(entry))
        return sound_date(entry, SE_TO_YEAR) && key_at(entry, SE_TO_YEAR) >= key_at(entry, SE_YEAR);
    return sound_time(entry, SE_START_HOUR) && sound_time(entry, SE_END_HOUR) && sound_time(entry, SE_ALARM_HOUR);
}

int schedule_recovery_position(const uint8_t*, const uint8_t* entry) {
    if (!entry || !schedule_entry_sound(entry)) return -1;
    // The alarm check is off, so an entry whose alarm time is already in use still gets a position
    // instead of -2.
    return order_position(entry, -1, false);
}

}  // namespace kem
