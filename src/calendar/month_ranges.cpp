/*
 * These operations work on the calendar table, where each month's highlights are one 32-bit word
 * with day 1 in the top bit. Setting builds a word from the weekdays and ORs it into each month of
 * the range; clearing writes zero or drops whole entries. Nothing is drawn or saved, so the caller
 * does both afterwards.
 */
#include "calendar/month_ranges.h"

#include <utility>

#include "schedule/calendar_data.h"
#include "schedule/dates.h"

namespace kem {

uint32_t weekday_day_bits(int year, int month, WeekdaySet weekdays) {
    const int w = first_weekday(year, month);
    // Bit 8 - d of the pattern stands for day d of the first seven; bit 0
    // is the eighth day, which falls on the first day's weekday.
    unsigned pattern = 0;
    // In a 31-day month starting on Wednesday with only Sunday chosen, d = 5 matches and the
    // pattern is 0x08. The four bytes become 08 10 20 40, which are days 5, 12, 19 and 26.
    for (int d = 1; d <= 7; ++d)
        if (weekdays & (1u << ((w + d - 1) % 7))) pattern |= 1u << (8 - d);
    static const uint8_t last_byte_mask[4] = {0xF0, 0xF8, 0xFC, 0xFE};  // 28, 29, 30, 31 days
    const int days = days_in_month(year, month);
    uint32_t bits = 0;
    for (int j = 0; j < 4; ++j) {
        pattern = (pattern & 0xFEu) | ((pattern >> 7) & 1u);
        unsigned byte = pattern;
        if (j == 3) byte &= last_byte_mask[days - 28];
        bits |= static_cast<uint32_t>(byte & 0xFFu) << (8 * (3 - j));
        // The next byte begins eight days later, one weekday further on, so the pattern moves up
        // by one bit.
        pattern = (pattern << 1) & 0xFFu;
    }
    return bits;
}

int highlight_weekdays(int year_a, int month_a, int year_b, int month_b, WeekdaySet weekdays) {
    if (year_a * 12 + month_a > year_b * 12 + month_b) {
        std::swap(year_a, year_b);
        std::swap(month_a, month_b);
    }
    int result = 0;
    for (int y = year_a, m = month_a; y * 12 + m <= year_b * 12 + month_b; next_month(y, m)) {
        const int index = calendar_month_entry(y - YEAR_BASE, m);
        if (index < 0) {
            result = -1;
            // A month without room is skipped, but the later ones are still tried.
            continue;
        }
        set_month_day_bits(index, month_day_bits(index) | weekday_day_bits(y, m, weekdays));
    }
    return result;
}

void clear_month_highlights(int year, int month) {
    int index = 0;
    if (find_calendar_month(year - YEAR_BASE, month, index) == 0) set_month_day_bits(index, 0);
}

void clear_months_up_to(int year, int month) {
    drop_months_before(year - YEAR_BASE, month);
    clear_month_highlights(year, month);
}

int any_highlight() {
    for (int i = 0; i < calendar_data.month_count; ++i)
        if (month_day_bits(i) != 0) return 0;
    return -1;
}

}  // namespace kem
