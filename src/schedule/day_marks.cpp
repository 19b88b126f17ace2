/*
 * Turns schedule index entries into morning and afternoon bits for each day of two consecutive
 * months. Entries come from the open schedule or from other_area_index, which must be filled by
 * read_other_area_index beforehand. Term items mark whole days across their span, and other items
 * mark one day according to their times. Bits are ORed in and not cleared here, so the caller
 * supplies marks in the state it wants to add to.
 */
#include "schedule/day_marks.h"

#include <algorithm>

#include "platform/dos_files.h"
#include "schedule/schedule_items.h"
#include "storage/record_files.h"

namespace kem {

OtherAreaIndex other_area_index;

void reset_other_area_index() { other_area_index = OtherAreaIndex{}; }

void read_other_area_index(const char* data_name, const char* index_name) {
    other_area_index = OtherAreaIndex{};
    if (!dos_exists(data_name)) return;
    int h = -1;
    dos.critical_error_code = CRIT_NONE;
    if (dos_open(index_name, OPEN_READ, h) != DOS_OK) return;
    uint8_t word[2] = {0, 0};
    unsigned done = 0;
    if (dos_read(h, word, 2, done) == DOS_OK && done == 2) {
        // The count is stored low byte first and capped, so a damaged count cannot ask for more
        // than MAX_SCHEDULE_ENTRIES.
        int count = std::min(word[0] | (word[1] << 8), MAX_SCHEDULE_ENTRIES);
        other_area_index.entries.assign(static_cast<size_t>(count) * SCHEDULE_ENTRY_SIZE, 0);
        // count stays 0 unless this read succeeds, and after a short read only the entries that
        // arrived whole are counted.
        if (count > 0 && dos_read(h, other_area_index.entries.data(), static_cast<unsigned>(count * SCHEDULE_ENTRY_SIZE),
                                  done) == DOS_OK)
            other_area_index.count = static_cast<int>(done) / SCHEDULE_ENTRY_SIZE;
    }
    dos_close(h);
}

namespace {

// Numbers months without a break over the year's end: December 1999 is 1200 and January 2000 is
// 1201, so a difference of 1 means the next month.
int month_number(const Date& d) { return (d.year - YEAR_BASE) * 12 + d.month; }

// The range is cut to the month, which lets callers pass 31 for its end.
void mark_days(MonthPairDays& pair, int half, int year, int month, int first, int last, uint8_t bits) {
    first = std::max(first, 1);
    last = std::min(last, days_in_month(year, month));
    auto& row = pair.marks[static_cast<size_t>(half)];
    for (int d = first; d <= last; ++d) row[static_cast<size_t>(d - 1)] |= bits;
}

// A term item's days within the pair.
void mark_term(MonthPairDays& pair, const Date& first_of_pair, const Date& second, const uint8_t* e) {
    Date from = entry_date(e), to = entry_to_date(e);
    const int f = month_number(first_of_pair), tm = month_number(to), fm = month_number(from);
    const int fy = first_of_pair.year, fmo = first_of_pair.month;
    if (date_key(from) < date_key(first_of_pair)) {
        // Begun before the pair: it covers it from its first day on.
        if (date_key(to) < date_key(first_of_pair)) return;
        if (tm == f) {
            mark_days(pair, 0, fy, fmo, 1, to.day, MARK_WHOLE_DAY);
        } else {
            mark_days(pair, 0, fy, fmo, 1, 31, MARK_WHOLE_DAY);
            mark_days(pair, 1, second.year, second.month, 1, tm == f + 1 ? to.day : 31, MARK_WHOLE_DAY);
        }
        return;
    }
    if (fm != f && fm != f + 1) return;
    int half = fm - f;
    if (tm == fm) {
        mark_days(pair, half, from.year, from.month, from.day, to.day, MARK_WHOLE_DAY);
        return;
    }
    mark_days(pair, half, from.year, from.month, from.day, 31, MARK_WHOLE_DAY);
    // An item from 20 January to 5 March, seen in the January and February pair, marks 20 to 31
    // January and then the whole of February.
    if (half == 0) mark_days(pair, 1, second.year, second.month, 1, tm == f + 1 ? to.day : 31, MARK_WHOLE_DAY);
}

uint8_t item_marks(const uint8_t* e) {
    ClockTime s = entry_start(e), t = entry_end(e);
    if (!s.present()) return MARK_WHOLE_DAY;
    // From noon on the start alone decides; the end time is not looked at.
    if (s.hour >= 12) return MARK_AFTERNOON;
    if (!t.present() || t.hour < 12) {
        // Before noon, unless it runs on past midnight.
        bool past_midnight = t.present() && (t.hour < s.hour || (t.hour == s.hour && t.minute < s.minute));
        // An end earlier than the start is taken as the next day: 10:00 to 01:00 marks the whole
        // day, 10:00 to 11:00 the morning.
        return past_midnight ? MARK_WHOLE_DAY : MARK_MORNING;
    }
    // An end at exactly 12:00 still counts as morning; 12:01 reaches into the afternoon.
    return (t.hour == 12 && t.minute == 0) ? MARK_MORNING : MARK_WHOLE_DAY;
}

}  // namespace

void day_marks_of(MonthPairDays& pair, int year, int month, const uint8_t* entries, int count) {
    Date first{year, month, 1};
    Date second = first;
    next_month(second.year, second.month);
    const int f = month_number(first);
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = entries + i * SCHEDULE_ENTRY_SIZE;
        // Entries that are not sound name no day of any month.
        if (!schedule_entry_sound(e)) continue;
        if (entry_is_term(e)) {
            mark_term(pair, first, second, e);
            continue;
        }
        Date d = entry_date(e);
        int m = month_number(d);
        if (m != f && m != f + 1) continue;
        // m - f is 0 or 1 and picks the half of the pair. A morning item and an afternoon item on
        // one day add up to 1 | 2 = MARK_WHOLE_DAY.
        mark_days(pair, m - f, d.year, d.month, d.day, d.day, item_marks(e));
    }
}

void day_marks(MonthPairDays& pair, int year, int month, int, int area) {
    if (area == 2)
        day_marks_of(pair, year, month, other_area_index.entries.data(), other_area_index.count);
    else if (kind_state.kind == KIND_SCHEDULE)
        day_marks_of(pair, year, month, kind_state.index_entries.data(), kind_state.entry_count);
}

}  // namespace kem
