// The FUNCTION menu's operations over whole months of the calendar table:
// highlighting chosen weekdays over a range of months, clearing one month,
// and clearing every month up to a month.  They change the table only; the
// mode stores and draws.
#pragma once
#include <cstdint>

namespace kem {

// Weekdays as a set: bit w for weekday w (0 = Sunday).
using WeekdaySet = uint8_t;

// The day bits (day d = 0x80000000 >> (d - 1)) of the days of a month
// that fall on the chosen weekdays.
uint32_t weekday_day_bits(int year, int month, WeekdaySet weekdays);

// Highlights the chosen weekdays in every month from the earlier to the
// later of the two months, keeping the days already highlighted; a month
// without an entry gets one.  -1 when the table had no room for a month.
int highlight_weekdays(int year_a, int month_a, int year_b, int month_b, WeekdaySet weekdays);

// The month loses all its highlighted days.
void clear_month_highlights(int year, int month);

// Every month before year/month is taken out of the table and the month
// itself loses its highlighted days; later months keep theirs, in their
// order.
void clear_months_up_to(int year, int month);

// 0 when some month of the table has a highlighted day, else -1.
int any_highlight();

}  // namespace kem
