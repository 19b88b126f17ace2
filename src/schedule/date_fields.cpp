/*
 * Reads dates from the keyboard one field at a time and draws them as they are typed. date_field
 * runs the key loop of one field: each digit goes through date_field_digit, which edits the digit
 * buffer, and DATE/TIME turns the buffer into a number through field_value. The three entry
 * functions step an index over year, month and day and store each accepted value in the caller's
 * DateEntryResult before the next field runs, because the day rules read the year and month from
 * there. CLEAR sends them back to the year; Esc or a mode request ends them with the cursor off.
 */
#include "schedule/date_fields.h"

#include <algorithm>
#include <cstdio>

#include "schedule/dates.h"
#include "schedule/schedule_screen.h"
#include "screen/keys.h"
#include "screen/mode_bar.h"
#include "screen/program_state.h"
#include "screen/screen.h"

namespace kem {

int DateDigits::value() const {
    int v = 0;
    for (int i = 0; i < count; ++i) v = v * 10 + (d[static_cast<size_t>(i)] - '0');
    return v;
}

namespace {

bool year_prefix(const char* s) { return (s[0] == '1' && s[1] == '9') || (s[0] == '2' && s[1] == '0'); }

// Whether the digits can stand in the field (as they are or on the way to
// a value).
bool digits_fit(int field, const char* s, int n, int year, int month) {
    if (n < 1) return false;
    if (field == DATE_FIELD_YEAR) {
        // One or two digits pass unchecked, since they may be a short year: 85 is later accepted
        // as 1985. The century test needs two characters and starts at the third digit.
        if (n <= 2) return true;
        if (n > 4 || !year_prefix(s)) return false;
        return !(n == 4 && s[2] == '0' && s[3] == '0' && s[0] == '1');
    }
    if (n == 1) return true;
    if (n > 2) return false;
    // A two-digit month is 10 to 12. 05 does not fit, so typing 0 and then 5 leaves just 5 in the
    // field.
    if (field == DATE_FIELD_MONTH) return s[0] == '1' && s[1] >= '0' && s[1] <= '2';
    switch (s[0]) {
    case '1': return true;
    // In February of a common year 29 does not fit, and typing 2 then 9 leaves 9.
    case '2': return !(s[1] == '9' && month == 2 && !is_leap_year(year));
    case '3': {
        // With April entered, 30 fits and 31 does not, so 3 then 1 leaves 1. February takes no day
        // that starts with 3.
        int days = days_in_month(year, month);
        if (month == 2 || days == 0) return false;
        return s[1] == '0' || (days == 31 && s[1] == '1');
    }
    default: return false;
    }
}

// The buffer is zeroed before the copy, so s must not point into dg.d; the callers pass local
// copies.
void set_digits(DateDigits& dg, const char* s, int n) {
    dg.d.fill(0);
    for (int i = 0; i < n; ++i) dg.d[static_cast<size_t>(i)] = s[i];
    dg.count = n;
}

}  // namespace

// Tries the longest reading first: all digits plus the new one, then the last digit plus the new
// one, then the new one alone. In the month field, 11 followed by 2 becomes 12 (112 is too long),
// and a further 5 leaves 5, since neither 125 nor 25 fits.
bool date_field_digit(int field, DateDigits& digits, char digit, int year, int month) {
    if (digit < '0' || digit > '9') return false;
    const int n = digits.count;
    if (field == DATE_FIELD_YEAR) {
        // No fifth digit, and no year 1900.
        if (n >= 4) return false;
        // Returning here keeps 190 in the field. Going on would fail the 1900 test below and
        // restart the field as 00, just as a fifth digit after 1985 would restart it with its last
        // two digits.
        if (n == 3 && digits.d[0] == '1' && digits.d[1] == '9' && digits.d[2] == '0' && digit == '0') return false;
    }
    char s[6] = {};
    for (int i = 0; i < n && i < 4; ++i) s[i] = digits.d[static_cast<size_t>(i)];
    s[n] = digit;
    if (digits_fit(field, s, n + 1, year, month)) {
        set_digits(digits, s, n + 1);
        return true;
    }
    // The field starts again with the last digits typed.
    if (n >= 1) {
        // In the year field, 18 followed by 5 lands here: 185 has no valid century, so the field
        // becomes 85.
        char two[2] = {digits.d[static_cast<size_t>(n - 1)], digit};
        if (digits_fit(field, two, 2, year, month)) {
            set_digits(digits, two, 2);
            return true;
        }
    }
    if (digits_fit(field, &digit, 1, year, month)) {
        set_digits(digits, &digit, 1);
        return true;
    }
    return false;
}

int accepted_field_value(int field, const DateDigits& digits) {
    int v = digits.value();
    if (digits.count == 0) return 0;
    switch (field) {
    case DATE_FIELD_YEAR:
        // Only 1 to 99 is moved into the century. An unfinished year such as 198 stays as it is,
        // falls below FIRST_YEAR and gives 0.
        if (v >= 1 && v <= 99) v += YEAR_BASE;
        return v >= FIRST_YEAR && v <= LAST_YEAR ? v : 0;
    case DATE_FIELD_MONTH: return v >= 1 && v <= 12 ? v : 0;
    default: return v >= 1 && v <= 31 ? v : 0;
    }
}

namespace {

constexpr int width_of(int field) { return field == DATE_FIELD_YEAR ? 4 : 2; }

// Cells behind the last digit are blanked, so a field that restarts with fewer digits leaves none
// of the old ones on the screen.
void show_digits(int col, int row, int width, const DateDigits& dg) {
    for (int i = 0; i < width; ++i)
        put_char(col + i, row, i < dg.count ? static_cast<uint8_t>(dg.d[static_cast<size_t>(i)]) : ' ', 1);
}

DateDigits digits_of(int value, int width) {
    DateDigits dg;
    char text[8];
    int n = std::snprintf(text, sizeof text, "%d", value);
    for (int i = 0; i < n && i < width; ++i) dg.d[static_cast<size_t>(i)] = text[i];
    // snprintf returns the full length of the number, so the count is cut to the digits actually
    // copied.
    dg.count = std::min(n, width);
    return dg;
}

// What the digits stand for once accepted, 0 when the field must be asked
// again (a day must also lie within the month already given).
int field_value(int field, const DateDigits& dg, const DateEntryResult& entered) {
    int v = accepted_field_value(field, dg);
    // The digit rules already hold typed days to the month; this catches a day that was there
    // beforehand, such as 31 after the month was changed to 4.
    if (field == DATE_FIELD_DAY && entered.month >= 1 && v > days_in_month(entered.year, entered.month)) v = 0;
    return v;
}

bool ends_with_mode(int mode) { return (mode >= KIND_TELEPHONE && mode <= KIND_CALENDAR) || mode == MODE_QUIT; }

}  // namespace

DateFieldOutcome date_field(int field, const DateFieldSpot& spot, const DateEntryResult& entered) {
    const int width = width_of(field);
    // The value already there stands until a digit is typed.
    DateDigits present = spot.present > 0 ? digits_of(spot.present, width) : DateDigits{};
    DateDigits typed;
    // The first typed digit replaces the present value as a whole; typing does not append to it.
    auto shown = [&]() -> const DateDigits& { return typed.count > 0 ? typed : present; };
    show_digits(spot.col, spot.row, width, shown());
    cursor_enable(1);
    while (true) {
        const DateDigits& s = shown();
        // While typing, the cursor stops on the last cell of a full field; behind a present value
        // it stands one cell after the last digit.
        place_cursor(spot.col + (typed.count > 0 ? std::min(s.count, width - 1) : s.count), spot.row);
        Command cmd;
        const int16_t key = wait_command(cmd);
        mode_bar_key(key);
        if (key >= '0' && key <= '9') {
            if (date_field_digit(field, typed, static_cast<char>(key), entered.year, entered.month))
                show_digits(spot.col, spot.row, width, typed);
        } else if (cmd.bar == CMD_DATE_TIME) {
            // Uses the shown digits, so DATE/TIME alone takes over the present value.
            int v = field_value(field, shown(), entered);
            if (v > 0) return DateFieldOutcome{DateFieldEnd::ACCEPTED, v, 0};
            // Asked again, from an empty field.
            typed = present = DateDigits{};
            show_digits(spot.col, spot.row, width, typed);
        } else if (cmd.bar == CMD_CLEAR) {
            return DateFieldOutcome{DateFieldEnd::CLEAR, 0, 0};
        } else if (cmd.mode == MODE_ESC) {
            return DateFieldOutcome{DateFieldEnd::ESC, 0, 0};
        } else if (cmd.bar == CMD_NEXT && spot.next_ends) {
            return DateFieldOutcome{DateFieldEnd::NEXT, 0, 0};
        } else if (ends_with_mode(cmd.mode)) {
            // Only typed digits count here: a value that was merely shown is reported as 0.
            int v = typed.count > 0 ? field_value(field, typed, entered) : 0;
            return DateFieldOutcome{DateFieldEnd::MODE, v, cmd.mode};
        }
    }
}

namespace {

int& value_of(DateEntryResult& r, int field) {
    return field == DATE_FIELD_YEAR ? r.year : field == DATE_FIELD_MONTH ? r.month : r.day;
}

// The calendar's CALENDAR key inside a date: the entry ends with what is
// complete.  Returns the number of fields that stand.
int calendar_early_end(int field, int typed, DateEntryResult& out) {
    // With 1999 accepted and 5 typed as the month, the result is 1999-5 and 2. Digits typed in the
    // year field are dropped.
    switch (field) {
    case DATE_FIELD_YEAR:
        out = DateEntryResult{};
        return 0;
    case DATE_FIELD_MONTH:
        if (typed > 0) {
            out.month = typed;
            return 2;
        }
        out = DateEntryResult{};
        return 0;
    default:
        if (typed > 0) {
            out.day = typed;
            return 3;
        }
        return 2;
    }
}

}  // namespace

int date_entry(DateEntryResult& out, int& last) {
    static const char* const labels[3] = {" YEAR", "MONTH", " DATE"};
    static const int value_cols[3] = {54, 61, 66};
    static const char* const formats[3] = {"%4d", "%2d", "%2d"};
    const bool calendar = prog.current_kind == KIND_CALENDAR;
    out = DateEntryResult{};
    last = 0;
    int f = 0;
    while (f < 3) {
        put_text(43, 6, labels[f], 1);
        // The fields share their cells: a month or a day must not stand
        // beside the last digits of the year.
        fill_area(49, 6, 52, 6, 0);
        DateFieldOutcome o = date_field(f, DateFieldSpot{49, 6, 0, false}, out);
        switch (o.end) {
        case DateFieldEnd::ACCEPTED:
            value_of(out, f) = o.value;
            put_number(value_cols[f], 5, formats[f], o.value, 1);
            // The dashes land in columns 59 and 64, one cell past each printed value.
            if (f < 2) put_char(value_cols[f] + (f == 0 ? 5 : 3), 5, '-', 1);
            ++f;
            break;
        case DateFieldEnd::CLEAR:
            out = DateEntryResult{};
            fill_area(54, 5, 68, 5, 0);
            f = 0;
            break;
        case DateFieldEnd::MODE:
            cursor_enable(0);
            last = o.mode;
            // Outside the calendar the half-typed value is dropped, but the fields accepted so far
            // stay in out.
            if (calendar && o.mode == KIND_CALENDAR) return calendar_early_end(f, o.value, out);
            return -1;
        default:
            cursor_enable(0);
            last = MODE_ESC;
            // f advances only on acceptance, so it is also the number of fields that stand in out.
            return f;
        }
    }
    cursor_enable(0);
    return 3;
}

// values is both input and result, and keeps the fields accepted before an early end. cleared is
// only ever set to true, so the caller must initialise it.
int term_date_row(int row, DateEntryResult& values, bool& cleared) {
    static const char* const labels[3] = {"  YEAR", " MONTH", "  DATE"};
    static const int cols[3] = {54, 61, 66};
    const bool from_row = row == 6;
    int f = 0;
    while (f < 3) {
        put_text(47, row, labels[f], 1);
        DateFieldOutcome o = date_field(f, DateFieldSpot{cols[f], row, value_of(values, f), false}, values);
        if (o.end == DateFieldEnd::ACCEPTED) {
            value_of(values, f) = o.value;
            put_number(cols[f], row, f == DATE_FIELD_YEAR ? "%4d" : "%-2d", o.value, 1);
            if (f < 2) put_char(cols[f] + (f == 0 ? 5 : 3), row, '-', 1);
            ++f;
        } else if (o.end == DateFieldEnd::CLEAR) {
            fill_area(47, row, 74, row, 0);
            // This also removes the starting values, so the month and day fields begin empty on
            // the next pass.
            values = DateEntryResult{};
            if (from_row) {
                // Rows 8 to 10 include the TO row, so clearing FROM wipes a TO date from the
                // screen as well.
                fill_area(45, 8, 74, 10, 0);
                cleared = true;
            }
            f = 0;
        } else {
            cursor_enable(0);
            return o.end == DateFieldEnd::MODE ? o.mode : MODE_ESC;
        }
    }
    // The row's own label again where the field labels stood.
    fill_area(47, row, 52, row, 0);
    // The colon falls in column 47, the first cell of the field labels, so the row label must be
    // drawn after that area is blanked.
    put_text(from_row ? 43 : 45, row, from_row ? "FROM:" : "TO:", 1);
    cursor_enable(0);
    return 0;
}

int month_range_entry(int kind, DateEntryResult& out) {
    static const char* const labels[3] = {" YEAR", "MONTH", " DATE"};
    const int row = 10;
    const bool full = kind == RANGE_FULL_DATE;
    const int label = full ? 48 : 46;
    // The third column is a filler for the year and month form, whose loop ends after two fields.
    const std::array<int, 3> cols = full ? std::array<int, 3>{54, 61, 66} : std::array<int, 3>{52, 59, 0};
    const int fields = full ? 3 : 2;
    put_text(label - 3, row, "TO", 1);
    out = DateEntryResult{};
    int f = 0;
    while (f < fields) {
        const int col = cols[static_cast<size_t>(f)];
        put_text(label, row, labels[f], 1);
        DateFieldOutcome o = date_field(f, DateFieldSpot{col, row, 0, true}, out);
        if (o.end == DateFieldEnd::ACCEPTED) {
            value_of(out, f) = o.value;
            put_number(col, row, f == DATE_FIELD_YEAR ? "%4d" : "%-2d", o.value, 1);
            if (f + 1 < fields) put_char(col + (f == DATE_FIELD_YEAR ? 5 : 3), row, '-', 1);
            ++f;
        } else if (o.end == DateFieldEnd::CLEAR) {
            fill_area(cols[0], row, 74, row, 0);
            out = DateEntryResult{};
            f = 0;
        } else {
            cursor_enable(0);
            // NEXT ends up here too and is returned as MODE_ESC, so the caller cannot tell it from
            // Esc.
            return o.end == DateFieldEnd::MODE ? o.mode : MODE_ESC;
        }
    }
    // The colon goes directly behind TO, and the five blanks erase the five-character field label.
    put_text(label - 1, row, ":     ", 1);
    cursor_enable(0);
    return 0;
}

}  // namespace kem
