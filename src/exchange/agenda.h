// The schedule as a look from outside the screen sees it: the agenda's
// lines of --agenda and the alarms that --remind rings.  The pair of the
// area now selected (the secret one while secret_set_active) is read
// whole, without the data directory's lock and without changing a file,
// consistently even while kemtool writes it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "schedule/dates.h"
#include "schedule/schedule_items.h"

namespace kem {

struct AgendaItem {
    Date date{};  // a term item's FROM date
    Date to{};    // a term item's TO date; a normal item's own date
    bool term = false;
    ClockTime start{}, end{}, alarm{};
    std::string text;  // UTF-8, the item's lines joined by "\n"
};

// The items in the schedule's order; unsound entries are left out.  0, or
// -1 with the reason in why.
int read_agenda_items(std::vector<AgendaItem>& items, std::string& why);

// The agenda of the days from `from` through `days` days after it: a
// heading for each day that has items ("Today, 2026-12-22", "Tomorrow,
// ...", then the weekday's name), then one line per item: the term items
// first (↦ on the first day, ↔ on the days between and on a one-day term,
// ⇥ on the last), then the items of the day in the schedule's order, each
// with its times ("10:30-11:00", "10:30", "..:..-11:00" for an end alone),
// its text on one line and "⏰ 10:15" for an alarm.  Empty when no day has
// an item.  today is the date the headings count from.
std::string agenda_text(const std::vector<AgendaItem>& items, const Date& from, int days, const Date& today);

// The text of an item on one line: its lines, trailing blanks cut, joined
// by " / ".
std::string one_line(const std::string& text);
// "10:30".
std::string clock_text(const ClockTime& t);

// The moment of a date and time on the scale of local_clock_ms.
int64_t local_ms_of(const Date& d, int hour, int minute);
// The date the local clock shows at such a moment.
Date date_of_local_ms(int64_t ms);

}  // namespace kem
