// Item entry in the IN state of the schedule: the entry layout of the right
// pane (mark, start and end time, alarm, the text in lines of 26), the
// time fields, the text, the alarm line and its fields, SET, CLEAR, NEXT,
// MARK and the rest of the IN keys; the change of an existing item (DATA
// ITEM EDIT) and the copy and date change of a normal item.  Term items
// enter their dates on a screen of their own (term_entry.h) and their text
// here.
#pragma once
#include <cstdint>

#include "screen/keys.h"

namespace kem {

// What an entry leaves for the schedule screen to carry out: a mode
// request, a date move, DATE/TIME with nothing typed (the date entry), or
// Shift+F1 (in key).
struct EntryExit {
    Command cmd{};
    int16_t key = 0;
};

enum EntryStart : int { ENTRY_NEW = 0, ENTRY_AS_SHOWN = 1 };

// Runs the entry until the item is stored (the list of the date is shown
// again, still in the IN state), abandoned, or a key must be handled by the
// schedule screen.  how: ENTRY_NEW an empty new item (CLEAR too),
// ENTRY_AS_SHOWN what the item holds (the typed text or start time, or an
// item loaded for a change), with the input where the entry state says.
// first: a MARK, NEXT or SCH. ALARM pressed on the schedule screen,
// carried out as the entry begins.
void item_entry(int how, const Command& first, EntryExit& out);

// The item at index position pos of the open pair into it: times, alarm,
// mark, a term item's dates, its text and record (the date is left alone).
// Nothing changes for a pos outside the index.
struct ScheduleItem;
void read_schedule_item(int pos, ScheduleItem& it);
// The item at index position pos of the open pair into the schedule's
// item (times, alarm, mark, a term item's dates, its text and record); the
// date stays the current one.
void load_schedule_item(int pos);
// DATA ITEM EDIT of the item at pos.
void edit_schedule_item(int pos, EntryExit& out);
// DATA ITEM COPY (which -1) or DATE CHANGE (0) of the normal item at pos:
// the new date is asked, then the entry runs on it.
void copy_or_date_change(int pos, int which, EntryExit& out);

// The entry's panes drawn again as they stand (after a notice, a refused
// store, a disk that filled): the week strip, the date line (a term item's
// range), the header and the layout.
void draw_entry_screen();
// The item being entered as the entry layout shows it.
void draw_entry_layout();
// Row 5 for a term item: its FROM and TO date.
void draw_term_range();

}  // namespace kem
