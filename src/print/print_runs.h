// What a print run puts on paper: entries of the address book kinds, one
// schedule item or the items of a period, one calendar month or the months
// of a period in pairs.  Each starts with wait_printer and returns 0, or
// -1 when Esc ended it; the caller ends the run (end_print_run).
#pragma once

#include "comm/transfer_state.h"

namespace kem {

// The entries of the open telephone, business card or memo pair: those of
// the selection (list positions) or, with none, all in list order; with
// the field titles in front of the lines or without (memos have none).
int print_entries(const SelectionList* selection, bool titles);

// The schedule item at index position pos with its date; the first of a
// picking run is preceded by two blank lines.
int print_schedule_item(int pos, bool first_of_run);
// The schedule items of the period day by day, each term item once.
int print_schedule_period(const Period& period);

// One calendar month with its year; the first of a picking run is preceded
// by a blank line.
int print_one_month(int year, int month, bool first_of_run);
// The months from the period's FROM month to its TO month, two side by
// side; nothing when TO's month is not after FROM's.
int print_month_period(const Period& period);

}  // namespace kem
