// The changes of an existing item through the item entry: DATA ITEM EDIT
// loads it as it stands, the copy and the date change of a normal item ask
// for the new date first.
#include <cstring>

#include "schedule/date_fields.h"
#include "schedule/item_entry.h"
#include "schedule/schedule_mode.h"
#include "schedule/schedule_screen.h"
#include "screen/screen.h"
#include "storage/record_files.h"

namespace kem {

namespace {

// Shared with the rest of the schedule mode: the item loaded here is the one item_entry goes on to
// work with.
ScheduleRun& run = schedule.run;

}  // namespace

// Fills only what the entry provides and leaves the date alone, so callers pass a fresh item with
// its date set. A position outside the index changes nothing.
void read_schedule_item(int pos, ScheduleItem& it) {
    if (pos < 0 || pos >= kind_state.entry_count) return;
    const uint8_t* e = schedule_entry(pos);
    if (entry_is_term(e)) {
        it.term = true;
        it.from = entry_date(e);
        it.to = entry_to_date(e);
    } else {
        it.start = entry_start(e);
        it.end = entry_end(e);
        it.alarm = entry_alarm(e);
        it.alarm_set = it.alarm.present();
    }
    it.mark = entry_is_marked(e);
    it.record = static_cast<int16_t>(entry_slot(e));
    it.position = static_cast<int16_t>(pos);
    // Without a record the text stays as passed in. The text ends at TEXT_END, at a zero byte or
    // at the full record size.
    if (const uint8_t* r = record_ptr(it.record)) {
        int n = 0;
        while (n < RECORD_SIZE && r[n] != TEXT_END && r[n] != 0) ++n;
        std::memcpy(it.text.data(), r, static_cast<size_t>(n));
        it.length = static_cast<int16_t>(n);
    }
    cut_display_lines(it.text.data(), SCHEDULE_LINE_WIDTH, it.lines.data());
}

void load_schedule_item(int pos) {
    ScheduleItem it;
    // The date is carried over because read_schedule_item does not set it.
    it.date = run.item.date;
    if (pos < 0 || pos >= kind_state.entry_count) {
        run.item = it;
        return;
    }
    read_schedule_item(pos, it);
    run.item = it;
    // Offset, cursor and entry state belong to the previous item and must start afresh with the
    // new text.
    run.offset = 0;
    run.cursor = EditCursor{TEXT_LEFT, LIST_TOP, 0};
    run.entry = ItemEntryState{};
}

void edit_schedule_item(int pos, EntryExit& out) {
    out = EntryExit{};
    if (pos < 0 || pos >= kind_state.entry_count) return;
    load_schedule_item(pos);
    item_entry(ENTRY_AS_SHOWN, Command{}, out);
}

void copy_or_date_change(int pos, int which, EntryExit& out) {
    out = EntryExit{};
    if (pos < 0 || pos >= kind_state.entry_count) return;
    // Kept so that an abandoned date entry can put the screen and the item back on the old day.
    const Date old_date = run.item.date;
    load_schedule_item(pos);
    fill_area(42, 5, 74, LIST_BOTTOM, 0);
    DateEntryResult d;
    int last = 0;
    const int r = date_entry(d, last);
    if (r == -1) {
        empty_schedule_item(run.item);
        // The mode request is handed to the caller through out; the week is not redrawn.
        out.cmd.mode = static_cast<int16_t>(last);
        return;
    }
    if (r < 3) {
        empty_schedule_item(run.item);
        run.item.date = old_date;
        ScheduleDrawing dr;
        draw_week_strip(old_date, true);
        show_quiet_list();
        return;
    }
    run.item.date = Date{d.year, d.month, d.day};
    // With record and position at -1 the item no longer refers to the stored entry it was loaded
    // from; for other values of which it keeps that link.
    if (which == -1) {
        run.item.record = -1;
        run.item.position = -1;
    }
    {
        // The inner block ends this ScheduleDrawing before item_entry starts.
        ScheduleDrawing dr;
        draw_week_strip(run.item.date, true);
    }
    item_entry(ENTRY_AS_SHOWN, Command{}, out);
}

}  // namespace kem
