// Typed dates: the digit rules of the year, month and day fields, which
// never reject a digit with a message but restart the field so that it
// holds the last digits that still make a date; one field on the screen;
// and the three entries built of such fields: the date entry of the
// schedule and the calendar, the FROM and TO rows of a term item, and the
// TO entry of the range operations (a year and month, or a full date, on
// row 10).
#pragma once
#include <array>
#include <cstdint>

namespace kem {

enum DateFieldKind : int { DATE_FIELD_YEAR = 0, DATE_FIELD_MONTH = 1, DATE_FIELD_DAY = 2 };

// The digits typed into one field.
struct DateDigits {
    std::array<char, 5> d{};
    int count = 0;
    int value() const;
};

// Takes a typed digit into the field.  year and month are those already
// entered (the day's rules depend on them).  False when the digit is
// refused (the field stays as it was).
bool date_field_digit(int field, DateDigits& digits, char digit, int year, int month);
// The value the field stands for once accepted: a year of 1 to 99 is 1901
// to 1999; 0 when the field must be asked again (empty, a year before 1901,
// month or day 0).
int accepted_field_value(int field, const DateDigits& digits);

// What a date entry leaves behind: full year, month, day (0 = not given).
struct DateEntryResult {
    int year = 0;
    int month = 0;
    int day = 0;
};

// One field of a date on the screen: where its digits stand, and the value
// already there (shown, and taken by DATE/TIME while nothing is typed; 0
// none).  next_ends: NEXT ends the field as Esc would.
struct DateFieldSpot {
    int col = 0;
    int row = 0;
    int present = 0;
    bool next_ends = false;
};
enum class DateFieldEnd : int8_t { ACCEPTED, CLEAR, ESC, NEXT, MODE };
struct DateFieldOutcome {
    DateFieldEnd end = DateFieldEnd::ESC;
    // ACCEPTED: the value; MODE: what the digits typed so far stand for (0
    // none).
    int value = 0;
    int mode = 0;  // MODE: the request (1-5 or 8)
};
// Runs one field (year, month or day; entered holds the fields before it,
// which the day's rules need): digits by date_field_digit, F10 the mode
// selection bar, DATE/TIME accepts (a value that must be asked again
// empties the field and editing goes on: an empty field, a year before
// 1901, a day past the month's end).  Draws only the field's own cells.
DateFieldOutcome date_field(int field, const DateFieldSpot& spot, const DateEntryResult& entered);

// The date entry of the schedule and the calendar: " YEAR", "MONTH" and
// " DATE" asked in turn, the label at (43,6), the digits at (49,6), each
// accepted value printed on row 5 as the date line shows it (year at 54,
// "-" at 59, month to column 62, "-" at 64, day to column 67).  CLEAR
// starts again at the year.  Returns 3 when all three were accepted, -1
// after a mode request (1-4 or 8, and 5 outside the calendar; the request
// in last), otherwise the number of fields accepted, with last 7 after Esc.
// In the calendar, CALENDAR (5) again ends the entry early with last 5:
// with the year cleared in the year field; with the month typed in the
// month field (the year cleared when none was typed); with the day typed
// in the day field (year and month only when none was typed).
int date_entry(DateEntryResult& out, int& last);

// The three fields of one date on row 6 (FROM) or row 10 (TO) of the term
// entry, at columns 54, 61 and 66 under the label at (47,row); each field
// starts with the value in values.  An accepted value is printed in its
// column with "-" behind the year and the month.  CLEAR empties the row
// and starts at the year again; on the FROM row it also empties rows 8-10
// and sets cleared.  Returns 0 once the day is accepted, 7 after Esc, or
// the mode request (1-5, 8).
int term_date_row(int row, DateEntryResult& values, bool& cleared);

enum RangeEntryKind : int { RANGE_YEAR_MONTH = 1, RANGE_FULL_DATE = 2 };
// The TO entry on row 10: " YEAR", "MONTH" (and " DATE" for kind 2), each
// accepted with DATE/TIME (F5); CLEAR starts again at the year.  Result 0
// when every field was accepted (the values in out), 7 after Esc or NEXT,
// or the mode picked on the mode selection bar (1-5, 8).
int month_range_entry(int kind, DateEntryResult& out);

}  // namespace kem
