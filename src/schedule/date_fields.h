// Typed dates: the digit rules of the year, month and day fields, which
// never reject a digit with a message but restart the field so that it
// holds the last digits that still make a date, and the TO entry of the
// range operations (a year and month, or a full date, on row 10).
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

enum RangeEntryKind : int { RANGE_YEAR_MONTH = 1, RANGE_FULL_DATE = 2 };
// The TO entry on row 10: " YEAR", "MONTH" (and " DATE" for kind 2), each
// accepted with DATE/TIME (F5); CLEAR starts again at the year.  Result 0
// when every field was accepted (the values in out), 7 after Esc or NEXT,
// or the mode picked on the mode selection bar (1-5, 8).
int month_range_entry(int kind, DateEntryResult& out);

}  // namespace kem
