// iCalendar (RFC 5545) for the schedule, the memos and the calendar's
// highlighted days, built and read with libical.
//
//   normal item        VEVENT, DTSTART/DTEND as local (floating) times on
//                      its date; an end before the start lies on the next
//                      day; without a start time an all-day event (an end
//                      time alone travels as X-KEMTOOL-END)
//   its alarm          VALARM, ACTION DISPLAY, TRIGGER relative to the
//                      start (before it: negative); all-day: from midnight
//   term item          all-day VEVENT from FROM to TO (DTEND the day after
//                      TO), X-KEMTOOL-KIND:TERM
//   text               SUMMARY the first line, DESCRIPTION the whole text
//                      when it has more lines
//   mark               CATEGORIES MARKED
//   memo               VJOURNAL, SUMMARY and DESCRIPTION as above
//   highlighted day    all-day VEVENT in the category DIARY HIGHLIGHT
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "exchange/vcard_format.h"
#include "platform/clock.h"
#include "schedule/schedule_items.h"

namespace kem {

constexpr const char* HIGHLIGHT_CATEGORY = "DIARY HIGHLIGHT";

struct CalendarItemOut {
    std::array<uint8_t, SCHEDULE_ENTRY_SIZE> entry{};
    std::array<uint8_t, RECORD_SIZE> text{};
};
struct CalendarMemoOut {
    std::array<uint8_t, RECORD_SIZE> text{};
    bool marked = false;
};
struct CalendarMonthOut {
    int year = 0, month = 0;
    uint32_t day_bits = 0;  // day d is bit 0x80000000 >> (d - 1)
};
struct CalendarOut {
    std::vector<CalendarItemOut> items;
    std::vector<CalendarMemoOut> memos;
    std::vector<CalendarMonthOut> months;
};
// The whole calendar as iCalendar text; stamp is the moment of the export
// (local time), written as every component's DTSTAMP.  False when libical
// could not build it.
bool build_calendar_text(const CalendarOut& in, const DosDate& date, const DosTime& time, std::string& text);

struct ImportedItem {
    ScheduleItem item;
    int line = 0;
    int cut = 0;
    int replaced = 0;
    bool repeats = false;  // an RRULE: only the first date is taken
};
struct ImportedMonth {
    int year = 0, month = 0;
    uint32_t day_bits = 0;
    int line = 0;  // the first event that highlighted a day of it
};
struct CalendarIn {
    std::vector<ImportedItem> items;
    std::vector<ImportedEntry> memos;
    std::vector<ImportedMonth> months;
    // Components that cannot become an item (the reason says why).
    std::vector<ExchangeError> refused;
};
// Reads the calendar.  False when libical cannot read it, or reports a
// damaged line; errors tell the lines.
bool parse_calendar_text(const std::string& data, CalendarIn& out, std::vector<ExchangeError>& errors);

}  // namespace kem
