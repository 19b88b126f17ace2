// The time fields of a schedule item: two-digit fields whose digits are
// never refused with a message but restart the field, and the four fields
// of the start and end time (hour, minute, hour, minute) in the right pane,
// with their moves, DATE/TIME, MARK and the keys that end them.
#pragma once
#include <array>
#include <cstdint>

#include "schedule/schedule_items.h"
#include "screen/keys.h"

namespace kem {

// What a two-digit field shows: none, one or two digits.
struct TimeDigits {
    std::array<char, 2> d{};
    int8_t count = 0;
    // The number they form, -1 when the field is empty.
    int value() const;
};

// A value shown "%02d", or an empty field for -1.
TimeDigits time_digits_of(int value);
// Takes a typed digit: an hour keeps the last two digits typed while they
// form 00-23 (a first digit stands alone until the second comes), a
// minute always shows two digits, the last two typed while they form
// 00-59; otherwise the field holds "0" and the last digit.
void time_field_digit(bool hour, TimeDigits& digits, char digit);

// Edits one two-digit field at (col, row), starting from value (-1 empty:
// the cursor on the first cell, else on the second with the value shown
// "%02d").  Digits follow time_field_digit; F10 puts up the mode selection
// bar and editing goes on.  Ends on a function key, Enter, Esc, Del, the
// arrows and the Shift moves, leaving the value (-1 when empty) and the
// decoded key in cmd; returns that key.
int16_t two_digit_field(int col, int row, bool hour, int16_t& value, Command& cmd);

// The four time fields.
enum TimeField : int { START_HOUR = 1, START_MINUTE = 2, END_HOUR = 3, END_MINUTE = 4 };

// The times drawn at (43,6) and (43,8) as they stand: hours "%02d", ":"
// behind an hour, the connector at (45,7) once the start is complete.
void draw_item_times(const ScheduleItem& item);
// An hour without its minute gets minute 0; a minute without its hour
// goes.
void normalise_times(ScheduleItem& item);
// Start, end and alarm back to none.
void clear_item_times(ScheduleItem& item);

// Edits the start and end time of item from field on (the field is left
// where the input stood).  changing: an existing item is being changed
// (SEARCH and RANDOM SEARCH then do not end the fields).  Returns the key
// that ended the fields, its command in cmd; the times are normalised
// (Enter, NEXT, SET, SEARCH, RANDOM SEARCH, Esc, and Right past the last
// field, which ends them like Enter) or cleared (CLEAR, the date moves, a
// mode request), and in the IN state Enter and NEXT complete the display.
// FUNCTION ends them with the times as they stand.
// Del in the start hour of the IN state switches the alarm off
// (alarm_off is called to erase it).
int16_t time_fields(int& field, ScheduleItem& item, bool changing, Command& cmd, void (*alarm_off)());

}  // namespace kem
