#include "schedule/term_entry.h"

#include "schedule/date_fields.h"
#include "schedule/schedule_mode.h"
#include "schedule/schedule_screen.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "storage/record_files.h"

namespace kem {

namespace {

constexpr uint8_t CH_CONNECT = 221;

ScheduleRun& run = schedule.run;

void put_row_date(int row, const Date& d) {
    put_number(54, row, "%4d", d.year, 1);
    put_char(59, row, '-', 1);
    put_number(61, row, "%-2d", d.month, 1);
    put_char(64, row, '-', 1);
    put_number(66, row, "%-2d", d.day, 1);
}

void put_weekday(int row, const Date& d) {
    put_char(69, row, '(', 1);
    put_text(70, row, weekday_names[weekday_of(d)], 1);
    put_char(73, row, ')', 1);
}

void put_to_label() {
    put_char(61, 8, CH_CONNECT, 1);
    put_text(45, 10, "TO:", 1);
}

DateEntryResult values_of(const Date& d) { return DateEntryResult{d.year, d.month, d.day}; }
Date date_of(const DateEntryResult& v) { return Date{v.year, v.month, v.day}; }

// Esc in a date: the list of the current date under "D  A  T  A  ".
void back_to_list() {
    empty_schedule_item(run.item);
    show_quiet_list();
}

// The dates are given: the text follows under "DATA INPUT" with the range
// on the date line.
void enter_text(EntryExit& out) {
    run.item.term = true;
    run.item.start = run.item.end = run.item.alarm = ClockTime{};
    run.item.alarm_set = false;
    item_entry(ENTRY_AS_SHOWN, Command{}, out);
}

// A date row ended other than by its day: Esc goes back to the list, a
// mode request is passed on.  true when the screen is left.
bool row_left(int r, EntryExit& out) {
    if (r == 0) return false;
    if (r == MODE_ESC)
        back_to_list();
    else
        out.cmd.mode = static_cast<int16_t>(r);
    return true;
}

}  // namespace

void term_item_entry(EntryExit& out) {
    out = EntryExit{};
    empty_schedule_item(run.item);
    empty_typed_text();
    set_schedule_header("TERM DATA ITEM ENTRY");
    fill_area(42, 5, 74, LIST_BOTTOM, 0);
    put_text(43, 6, "FROM:", 1);
    put_row_date(6, run.item.date);
    put_weekday(6, run.item.date);
    put_to_label();
    DateEntryResult to{};
    bool cleared = false;
    if (row_left(term_date_row(10, to, cleared), out)) return;
    // The FROM date is the current date; the store puts the two in order.
    run.item.from = run.item.date;
    run.item.to = date_of(to);
    enter_text(out);
}

void term_copy_or_date_change(int pos, int which, EntryExit& out) {
    out = EntryExit{};
    if (pos < 0 || pos >= kind_state.entry_count) return;
    load_schedule_item(pos);
    const Date old_to = run.item.to;
    fill_area(42, 5, 74, LIST_BOTTOM, 0);
    put_text(43, 6, "FROM:", 1);
    put_row_date(6, run.item.from);
    put_to_label();
    put_row_date(10, old_to);
    DateEntryResult from = values_of(run.item.from);
    bool cleared = false;
    if (row_left(term_date_row(6, from, cleared), out)) return;
    run.item.from = date_of(from);
    put_weekday(6, run.item.from);
    // A FROM row cleared with CLEAR leaves the TO date to be typed in full.
    DateEntryResult to = cleared ? DateEntryResult{} : values_of(old_to);
    if (cleared) put_to_label();
    bool unused = false;
    if (row_left(term_date_row(10, to, unused), out)) return;
    run.item.to = date_of(to);
    if (which == -1) {
        run.item.record = -1;
        run.item.position = -1;
        run.item.from_entered = true;
    }
    enter_text(out);
}

}  // namespace kem
