// The screens that pick what a transmit (and later a print or an export)
// works on: the confirmation line, the list of entries chosen with SET,
// the FROM/TO period, one schedule item, one calendar month.
#pragma once

#include "comm/transfer_state.h"

namespace kem {

enum ScreenAnswer : int { ANSWER_YES = 0, ANSWER_ESC = 7 };

enum ConfirmWhich : int { CONFIRM_MODE_TRANSMIT = 1, CONFIRM_MODE_PRINT = 2, CONFIRM_ALL_TRANSMIT = 3 };

// The prompt line of a purpose (" TRANSMIT  YES[ENTER]/NO[ESC]", ...) at
// its column on row 19.
void put_prompt_line(int purpose, int col);

// The title bar on row 4 and the question on row 19; Enter 0, Esc 7.
int confirm_line(int which);

// The entries of the open address book kind in list order with a cursor;
// SET chooses and unchooses (at most 100) into transfer.selection.  0 on
// Enter with at least one chosen, 7 on Esc.
int select_items(int purpose);

// FROM and TO of the schedule (year, month, day) or the calendar (year,
// month), then the confirmation; into transfer.period (the calendar's TO
// on its month's last day).  0, or -1 after Esc or when FROM lies after TO.
int enter_period(int kind, int purpose);

// One item of the schedule, the date moved with the schedule's date keys
// and the items stepped with Up and Down: 0 with the item picked (the
// schedule's current item), 7 on Esc.
int pick_schedule_item(int purpose);

// One calendar month, from the cursor's month, Up or PgUp a month back (not
// before January 1901), Down or PgDn a month on (not past December 2099):
// 0 with year and month set, 7 on Esc.
int pick_month(int purpose, int& year, int& month);

}  // namespace kem
