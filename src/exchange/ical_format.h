// iCalendar (RFC 5545) for the schedule, the memos and the calendar's
// highlighted days, built and read with libical (opened when first
// needed: ical_library.h).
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
//
// Read from other programs' files besides: a timed event over several
// days becomes a term item over them with its times at the head of its
// text; a LOCATION is a line of the text after the SUMMARY; a cancelled
// event is left out; a to-do becomes a memo (its due date a line of it);
// of a repeating event the first date is taken.  The file is read into
// its components first (content_lines.h) and libical gets one component
// at a time, property by property: a property it cannot read is left out
// and reported, the rest of its component kept.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "exchange/content_lines.h"
#include "exchange/vcard_format.h"
#include "platform/clock.h"
#include "schedule/schedule_items.h"

namespace kem {

constexpr const char* HIGHLIGHT_CATEGORY = "DIARY HIGHLIGHT";

// Each with its UID (storage/entry_ids.h), the same in every export.
struct CalendarItemOut {
    std::array<uint8_t, SCHEDULE_ENTRY_SIZE> entry{};
    std::array<uint8_t, RECORD_SIZE> text{};
    std::string uid;
};
struct CalendarMemoOut {
    std::array<uint8_t, RECORD_SIZE> text{};
    bool marked = false;
    std::string uid;
};
// A highlighted day is its date: its UID is made from it
// (highlight_uid), unless day_uids names another one for day d at d - 1.
struct CalendarMonthOut {
    int year = 0, month = 0;
    uint32_t day_bits = 0;  // day d is bit 0x80000000 >> (d - 1)
    std::vector<std::string> day_uids;
};
std::string highlight_uid(int year, int month, int day);
struct CalendarOut {
    std::vector<CalendarItemOut> items;
    std::vector<CalendarMemoOut> memos;
    std::vector<CalendarMonthOut> months;
};
// The whole calendar as iCalendar text; stamp is the moment of the export
// (local time), written as every component's DTSTAMP.  False, error
// saying why, when libical cannot be opened or could not build it.
bool build_calendar_text(const CalendarOut& in, const DosDate& date, const DosTime& time, std::string& text,
                         std::string& error);

struct ImportedItem {
    ScheduleItem item;
    int line = 0;
    int cut = 0;
    int transliterated = 0, unknown = 0;  // of its letters (exchange_text.h)
    std::string uid;                      // the event's UID, as written
    // What the report says of it once stored ("runs over 3 days: ...").
    std::vector<std::string> notes;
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
    // What the report says besides (properties left out, lines outside
    // every component, a component cut short).
    std::vector<ExchangeError> notes;
    int cancelled = 0;  // cancelled events, left out
    // The file as read, every property kept: items, memos and refusals
    // name their component by its line.
    ContentFile file;
};
// Reads the calendar.  False, errors saying why, when the file is no
// iCalendar at all (nor a bare event), is vCalendar 1.0, or libical cannot
// be opened; a damaged component is refused or reported, never the file.
bool parse_calendar_text(const std::string& data, CalendarIn& out, std::vector<ExchangeError>& errors);

}  // namespace kem
