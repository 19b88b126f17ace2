/*
 * Lets the user pick what a print, a file conversion or a transmit works on. Each picker draws its
 * screen, then loops on wait_command until Enter or Esc, ignoring input it has no use for. Results
 * go to the shared transfer state (chosen entries, period), to the schedule's current item, or to
 * the caller's year and month. The pickers read the files and cursors of the mode already open, so
 * that kind must be open before they are called.
 */
#include "comm/selection_screens.h"

#include <algorithm>
#include <array>

#include "addressbook/book_profile.h"
#include "addressbook/book_screen.h"
#include "addressbook/book_state.h"
#include "addressbook/entry_text.h"
#include "calendar/calendar_state.h"
#include "calendar/calendar_view.h"
#include "schedule/calendar_data.h"
#include "schedule/date_fields.h"
#include "schedule/day_marks.h"
#include "schedule/schedule_driver.h"
#include "schedule/schedule_mode.h"
#include "schedule/schedule_screen.h"
#include "schedule/schedule_state.h"
#include "screen/keys.h"
#include "screen/program_state.h"
#include "screen/screen.h"
#include "storage/record_files.h"

namespace kem {

namespace {

constexpr int ROWS = ENTRIES_PER_PAGE;

// A purpose other than print or convert reads as a transmit, here and in selection_symbol, so the
// prompt and the symbol agree.
const char* prompt_text(int purpose) {
    switch (purpose) {
    case PURPOSE_PRINT: return " PRINT   YES[ENTER]/NO[ESC] ";
    case PURPOSE_CONVERT: return "FILE CONVERT YES[ENTER]/NO[ESC]";
    default: return " TRANSMIT  YES[ENTER]/NO[ESC]";
    }
}

uint8_t selection_symbol(int purpose) {
    switch (purpose) {
    case PURPOSE_PRINT: return 0xB0;
    case PURPOSE_CONVERT: return 0xB2;
    default: return 0xB1;
    }
}

// A command can come from the mode bar or as a plain key; either form counts, for Esc and for
// Enter.
bool is_escape(const Command& cmd, int16_t key) { return cmd.mode == MODE_ESC || key == KEY_ESC; }
bool is_enter(const Command& cmd, int16_t key) { return cmd.bar == CMD_ENTER || key == KEY_ENTER; }

// ------------------------------------------------------------ the list

struct ListCursor {
    int top = 0;  // index of the entry on the first row
    int at = 0;   // index of the entry under the cursor
};

// How a kind's row reads in the list: the telephone directory as in its
// mode, a card with its EMPLOYER and NAME (one row per card, since each
// card is chosen on its own), a memo by its first line.
void draw_selection_row(int kind, int row, int pos, bool cursor, int purpose) {
    const int screen_row = LIST_TOP_ROW + row;
    // Rows past the last entry are drawn empty, which also wipes what an earlier page left there.
    if (pos < 0 || pos >= kind_state.entry_count) {
        draw_text_row(screen_row, nullptr, 0, RowRule::FIELD_ONLY, 0, 0, false, false);
        return;
    }
    const KindProfile& p = kind_profile(kind);
    const uint16_t word = index_word(pos);
    const uint8_t* text = entry_at_position(pos);
    if (kind == KIND_BUSINESS_CARD)
        draw_text_row(screen_row, text, word, RowRule::FIELD_AND_SECOND, 0, 1, false, cursor);
    else
        draw_text_row(screen_row, text, word, p.list_rule, p.list_field, 1, false, cursor);
    // The selection holds positions counted from 1, so index position 0 is looked up as 1. A
    // chosen row shows the purpose's symbol in place of its own mark.
    if (transfer.selection.holds(pos + 1))
        put_char(5, screen_row, selection_symbol(purpose), 2);
    else
        put_char(5, screen_row, (word & mark_bit) ? MARK_SYMBOL : ' ', cursor ? 2 : 1);
}

void draw_selection_page(int kind, const ListCursor& c, int purpose) {
    for (int r = 0; r < ROWS; ++r) draw_selection_row(kind, r, c.top + r, c.top + r == c.at, purpose);
}

void draw_selection_hint(int purpose) {
    fill_area(42, 18, 74, 19, 0);
    put_text(43, 18, "USE [SET] KEY TO SELECT DATA", 1);
    // The convert prompt has no leading blank as the other two have, so starting it at column 43
    // instead of 42 lines up the first letters.
    put_prompt_line(purpose, purpose == PURPOSE_CONVERT ? 43 : 42);
}

void draw_selection_screen(int kind, const ListCursor& c, int purpose) {
    const KindProfile& p = kind_profile(kind);
    fill_area(4, 2, 38, 20, 0);
    fill_area(25, 4, 75, 20, 0);
    draw_frame(4, 2, 38, 20);
    clear_cells(4, 2, 38, 2);
    put_text(p.title_col, 2, p.title, 2);
    draw_frame(41, 4, 75, 20);
    clear_cells(41, 4, 75, 4);
    put_text(45, 4, "D  A  T  A  ", 2);
    draw_selection_page(kind, c, purpose);
    draw_selection_hint(purpose);
}

// The Shift keys over the list, as the mode steps and pages.
bool move_list_cursor(ListCursor& c, int move, int n) {
    // Kept to tell the caller whether anything moved; at either end of the list the page need not
    // be drawn again.
    const ListCursor before = c;
    switch (move) {
    case MOVE_NEXT_ENTRY:
        // Scrolls by one row when the cursor leaves the page: with top 0 and the cursor on the
        // last row, at becomes ROWS and top becomes 1.
        if (c.at + 1 < n) {
            ++c.at;
            if (c.at >= c.top + ROWS) ++c.top;
        }
        break;
    case MOVE_PREV_ENTRY:
        if (c.at > 0) {
            --c.at;
            if (c.at < c.top) c.top = c.at;
        }
        break;
    case MOVE_NEXT_PAGE:
        // Pages on while an entry lies beyond this page. With 2 * ROWS entries, top goes from 0 to
        // ROWS and then stays, as 2 * ROWS is not below the count.
        if (c.top + ROWS < n) {
            c.top += ROWS;
            c.at = c.top;
        }
        break;
    case MOVE_PREV_PAGE:
        // After single steps top need not be a multiple of ROWS. From top 3, less than a page
        // down, the list goes to its first entry instead of a negative top.
        if (c.top >= ROWS) {
            c.top -= ROWS;
            c.at = c.top;
        } else if (c.top > 0 || c.at > 0) {
            c.top = 0;
            c.at = 0;
        }
        break;
    default: break;
    }
    return c.top != before.top || c.at != before.at;
}

// --------------------------------------------------------------- dates

constexpr int FIELD_COLS[3] = {54, 61, 66};
const char* const PART_LABELS[3] = {" YEAR", "MONTH", " DATE"};

void show_date_part(int field, int row, int value) {
    put_number(FIELD_COLS[field], row, field == DATE_FIELD_YEAR ? "%4d" : "%2d", value, 1);
    if (field == DATE_FIELD_YEAR) put_char(59, row, '-', 1);
    if (field == DATE_FIELD_MONTH) put_char(64, row, '-', 1);
}

// One date of the period on row; fields 2 (year and month) or 3.  0, or
// -1 after Esc or a mode request.
int period_date(int row, const char* label, int fields, DateEntryResult& out) {
    out = DateEntryResult{};
    fill_area(43, row, 74, row, 0);
    put_text(43, row, label, 1);
    int f = 0;
    // Fields are asked in the order year, month, day, and f moves on only after an accepted value.
    // date_field is given out with the parts accepted so far.
    while (f < fields) {
        put_text(48, row, PART_LABELS[f], 1);
        DateFieldOutcome o = date_field(f, DateFieldSpot{FIELD_COLS[f], row, 0, false}, out);
        if (o.end == DateFieldEnd::ACCEPTED) {
            if (f == DATE_FIELD_YEAR) out.year = o.value;
            if (f == DATE_FIELD_MONTH) out.month = o.value;
            if (f == DATE_FIELD_DAY) out.day = o.value;
            show_date_part(f, row, o.value);
            ++f;
        } else if (o.end == DateFieldEnd::CLEAR) {
            // Clearing drops the whole date, not just the current field: a clear while the day is
            // asked starts again at the year.
            fill_area(48, row, 74, row, 0);
            out = DateEntryResult{};
            f = 0;
        } else {
            cursor_enable(0);
            return -1;
        }
    }
    // Covers the last part label, columns 48 to 52, and puts the colon before the finished date.
    put_text(47, row, ":     ", 1);
    if (fields == 3) {
        // A weekday needs a full date, so the calendar's year and month go without one.
        const Date d{out.year, out.month, out.day};
        put_char(69, row, '(', 1);
        put_text(70, row, weekday_names[weekday_of(d)], 1);
        put_char(73, row, ')', 1);
    }
    cursor_enable(0);
    return 0;
}

}  // namespace

void put_prompt_line(int purpose, int col) { put_text(col, 19, prompt_text(purpose), 1); }

int confirm_line(int which) {
    const char* title = which == CONFIRM_MODE_PRINT    ? "MODE DATA PRINT    "
                        : which == CONFIRM_ALL_TRANSMIT ? "ALL DATA TRANSMIT  "
                                                         : "MODE DATA TRANSMIT ";
    // With the data box open in the telephone or card mode, the bar and the cleared area start at
    // column 25 instead of 41.
    const bool wide = which == CONFIRM_ALL_TRANSMIT && book.running && book.data_box_open &&
                      (prog.current_kind == KIND_TELEPHONE || prog.current_kind == KIND_BUSINESS_CARD);
    if (wide) {
        fill_area(25, 5, 75, 20, 0);
        clear_cells(25, 4, 75, 4);
        put_text(32, 4, title, 2);
    } else {
        clear_cells(41, 4, 75, 4);
        put_text(45, 4, title, 2);
    }
    fill_area(42, 19, 74, 19, 0);
    // Transmitting everything and transmitting one mode share the transmit prompt; the title alone
    // tells them apart.
    put_prompt_line(which == CONFIRM_MODE_PRINT ? PURPOSE_PRINT : PURPOSE_TRANSMIT, 43);
    Command cmd;
    while (true) {
        int16_t key = wait_command(cmd);
        if (is_enter(cmd, key)) return ANSWER_YES;
        if (is_escape(cmd, key)) return ANSWER_ESC;
    }
}

int select_items(int purpose) {
    const int kind = prog.current_kind;
    // Each call starts with nothing chosen. Esc leaves the entries chosen so far in the list, so a
    // caller must go by the answer and not by the count.
    transfer.selection = SelectionList{};
    transfer.selection_purpose = static_cast<int16_t>(purpose);
    const int n = kind_state.entry_count;
    ListCursor c;
    draw_selection_screen(kind, c, purpose);
    Command cmd;
    while (true) {
        int16_t key = wait_command(cmd);
        if (is_escape(cmd, key)) return ANSWER_ESC;
        if (is_enter(cmd, key)) {
            // Enter with nothing chosen is ignored, so ANSWER_YES guarantees at least one entry.
            if (transfer.selection.count > 0) return ANSWER_YES;
            continue;
        }
        if (key == KEY_F4) {
            // A full list takes nothing more, and gives nothing back either.
            if (transfer.selection.count >= MAX_SELECTION || n <= 0) continue;
            // remove fails when the entry is not in the list, and then it is inserted; one key
            // thus chooses and unchooses.
            if (!transfer.selection.remove(c.at + 1)) transfer.selection.insert(c.at + 1);
            // One row changed, so the page is not redrawn; the cursor's row on the screen is its
            // index less top.
            draw_selection_row(kind, c.at - c.top, c.at, true, purpose);
            continue;
        }
        if (cmd.move >= MOVE_PREV_PAGE && cmd.move <= MOVE_NEXT_PAGE && n > 0) {
            if (move_list_cursor(c, cmd.move, n)) draw_selection_page(kind, c, purpose);
            draw_selection_hint(purpose);
        }
    }
}

// Runs the two dates and the confirmation in turn, and gives up with -1 at the first that is not
// completed.
int enter_period(int kind, int purpose) {
    const bool calendar = kind == KIND_CALENDAR;
    if (calendar)
        set_calendar_title(45, purpose == PURPOSE_PRINT ? "MODE DATA PRINT    " : "MODE DATA TRANSMIT ");
    else
        set_schedule_header(purpose == PURPOSE_PRINT ? "MODE DATA PRINT    " : "MODE DATA TRANSMIT ");
    fill_area(42, 5, 74, calendar ? 20 : 19, 0);
    const int fields = calendar ? 2 : 3;
    DateEntryResult from, to;
    if (period_date(6, "FROM", fields, from) != 0) return -1;
    put_char(calendar ? 58 : 61, 8, 0xDD, 1);
    if (period_date(10, "  TO", fields, to) != 0) return -1;
    if (confirm_line(purpose == PURPOSE_PRINT ? CONFIRM_MODE_PRINT : CONFIRM_MODE_TRANSMIT) != ANSWER_YES) return -1;
    Period p;
    // Calendar dates have no day, so the period is widened to whole months: FROM 1995-2 and TO
    // 1996-2 become 1 February 1995 to 29 February 1996.
    p.from = Date{from.year, from.month, calendar ? 1 : from.day};
    p.to = Date{to.year, to.month, calendar ? days_in_month(to.year, to.month) : to.day};
    // Equal dates pass, giving a period of one day. transfer.period is written after this test, so
    // a result of -1 leaves the former period in place.
    if (date_key(p.from) > date_key(p.to)) return -1;
    transfer.period = p;
    return 0;
}

// Works directly on schedule.run: the moves change the schedule's own date and current item, and
// Esc does not put them back.
int pick_schedule_item(int purpose) {
    ScheduleRun& run = schedule.run;
    fill_area(42, 5, 74, 19, 0);
    show_schedule_date(run.item.date, true);
    put_prompt_line(purpose, 42);
    Command cmd;
    while (true) {
        int16_t key = wait_command(cmd);
        if (is_escape(cmd, key)) return ANSWER_ESC;
        if (is_enter(cmd, key)) {
            // A day without items has nothing to pick, so Enter waits until a move reaches an
            // item.
            if (run.current >= 0 && run.day_count > 0) return ANSWER_YES;
            continue;
        }
        if (cmd.move >= MOVE_PREV_PAGE && cmd.move <= MOVE_NEXT_PAGE) {
            // Date moves and item steps are handled by the schedule's own routines, after which
            // the cursor and prompt are refreshed; other input skips that.
            move_schedule_date(cmd.move);
        } else if (cmd.move == MOVE_UP || cmd.move == MOVE_DOWN) {
            scroll_list(cmd.move);
        } else {
            continue;
        }
        update_schedule_cursor();
        put_prompt_line(purpose, 42);
    }
}

int pick_month(int purpose, int& year, int& month) {
    int y = 0, m = 0;
    // y and m are working copies. The caller's year and month and the calendar's position change
    // on Enter alone, so Esc leaves all three as they were.
    cursor_month(calendar.run.pos, y, m);
    auto draw = [&] {
        fill_area(39, 5, 74, 20, 0);
        set_calendar_title(45, "CALENDAR");
        MonthPairDays pair;
        pair.year = y;
        pair.month = m;
        load_month_pair(y, m, pair.highlight);
        day_marks(pair, y, m, is_leap_year(y), 1);
        day_marks(pair, y, m, is_leap_year(y), 2);
        // The load and the marks cover a pair of months, but one block is drawn, from element 0:
        // the month being picked.
        draw_month_block(FIRST_MONTH_ROW, y, m, pair.highlight[0], pair.marks[0]);
        put_prompt_line(purpose, 42);
    };
    draw();
    Command cmd;
    while (true) {
        int16_t key = wait_command(cmd);
        if (is_escape(cmd, key)) return ANSWER_ESC;
        if (is_enter(cmd, key)) {
            year = y;
            month = m;
            // Moves the calendar to a position that shows the picked month, so its cursor agrees
            // with the choice.
            calendar.run.pos = pair_showing(y, m, 0);
            return ANSWER_YES;
        }
        if (cmd.move == MOVE_UP || cmd.move == MOVE_PGUP) {
            // The limit is tested before the step, so y and m do not leave the range from January
            // of FIRST_YEAR to December of LAST_YEAR, and nothing is redrawn there.
            if (y == FIRST_YEAR && m == 1) continue;
            prev_month(y, m);
        } else if (cmd.move == MOVE_DOWN || cmd.move == MOVE_PGDN) {
            if (y == LAST_YEAR && m == 12) continue;
            next_month(y, m);
        } else {
            continue;
        }
        draw();
    }
}

}  // namespace kem
