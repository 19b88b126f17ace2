#include "schedule/date_fields.h"

#include <algorithm>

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
        if (n <= 2) return true;
        if (n > 4 || !year_prefix(s)) return false;
        return !(n == 4 && s[2] == '0' && s[3] == '0' && s[0] == '1');
    }
    if (n == 1) return true;
    if (n > 2) return false;
    if (field == DATE_FIELD_MONTH) return s[0] == '1' && s[1] >= '0' && s[1] <= '2';
    switch (s[0]) {
    case '1': return true;
    case '2': return !(s[1] == '9' && month == 2 && !is_leap_year(year));
    case '3': {
        int days = days_in_month(year, month);
        if (month == 2 || days == 0) return false;
        return s[1] == '0' || (days == 31 && s[1] == '1');
    }
    default: return false;
    }
}

void set_digits(DateDigits& dg, const char* s, int n) {
    dg.d.fill(0);
    for (int i = 0; i < n; ++i) dg.d[static_cast<size_t>(i)] = s[i];
    dg.count = n;
}

}  // namespace

bool date_field_digit(int field, DateDigits& digits, char digit, int year, int month) {
    if (digit < '0' || digit > '9') return false;
    const int n = digits.count;
    if (field == DATE_FIELD_YEAR) {
        // No fifth digit, and no year 1900.
        if (n >= 4) return false;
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
        if (v >= 1 && v <= 99) v += YEAR_BASE;
        return v >= FIRST_YEAR && v <= LAST_YEAR ? v : 0;
    case DATE_FIELD_MONTH: return v >= 1 && v <= 12 ? v : 0;
    default: return v >= 1 && v <= 31 ? v : 0;
    }
}

namespace {

void show_digits(int col, int row, int width, const DateDigits& dg) {
    for (int i = 0; i < width; ++i) put_char(col + i, row, i < dg.count ? static_cast<uint8_t>(dg.d[static_cast<size_t>(i)]) : ' ', 1);
}

}  // namespace

int month_range_entry(int kind, DateEntryResult& out) {
    static const char* const labels[3] = {" YEAR", "MONTH", " DATE"};
    const int row = 10;
    const bool full = kind == RANGE_FULL_DATE;
    const int label = full ? 48 : 46;
    const std::array<int, 3> cols = full ? std::array<int, 3>{54, 61, 66} : std::array<int, 3>{52, 59, 0};
    const int fields = full ? 3 : 2;
    put_text(label - 3, row, "TO", 1);
    out = DateEntryResult{};
    cursor_enable(1);
    int f = 0;
    while (f < fields) {
        const int width = f == DATE_FIELD_YEAR ? 4 : 2;
        const int col = cols[static_cast<size_t>(f)];
        put_text(label, row, labels[f], 1);
        DateDigits dg;
        show_digits(col, row, width, dg);
        bool restart = false;
        while (true) {
            place_cursor(col + std::min(dg.count, width - 1), row);
            Command cmd;
            int16_t key = wait_command(cmd);
            mode_bar_key(key);
            if (key >= '0' && key <= '9') {
                if (date_field_digit(f, dg, static_cast<char>(key), out.year, out.month)) show_digits(col, row, width, dg);
            } else if (cmd.bar == CMD_DATE_TIME) {
                int v = accepted_field_value(f, dg);
                if (f == DATE_FIELD_DAY && v > days_in_month(out.year, out.month)) v = 0;
                if (v == 0) {
                    // Asked again.
                    dg = DateDigits{};
                    show_digits(col, row, width, dg);
                    continue;
                }
                (f == DATE_FIELD_YEAR ? out.year : f == DATE_FIELD_MONTH ? out.month : out.day) = v;
                put_number(col, row, f == DATE_FIELD_YEAR ? "%4d" : "%-2d", v, 1);
                if (f + 1 < fields) put_char(col + (f == DATE_FIELD_YEAR ? 5 : 3), row, '-', 1);
                break;
            } else if (cmd.bar == CMD_CLEAR) {
                restart = true;
                break;
            } else if (cmd.mode == MODE_ESC || cmd.bar == CMD_NEXT) {
                cursor_enable(0);
                return 7;
            } else if ((cmd.mode >= KIND_TELEPHONE && cmd.mode <= KIND_CALENDAR) || cmd.mode == MODE_QUIT) {
                cursor_enable(0);
                return cmd.mode;
            }
        }
        if (restart) {
            fill_area(cols[0], row, 74, row, 0);
            out = DateEntryResult{};
            f = 0;
            continue;
        }
        ++f;
    }
    put_text(label - 1, row, ":     ", 1);
    cursor_enable(0);
    return 0;
}

}  // namespace kem
