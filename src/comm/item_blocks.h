// What one item of each kind looks like on the line: the data records of
// an entry, a schedule item and a calendar month, built into a block to
// send and read back from a received block.
//
// Texts travel in the internal code with FIELD_END as LF and LINE_BREAK as
// CR, cut into display lines of 32 characters (26 for the schedule) and
// packed whole into records of at most 64 bytes at address 8000 + the
// offset of their first byte.  Schedule dates, times and alarms travel as
// "YYYY-MM-DD", "HH:MM" and "HH:MM~HH:MM"; a calendar month as the date of
// its first day and its 32 day bits.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "schedule/schedule_items.h"

namespace kem {

enum RecordAddress : uint16_t {
    ADDRESS_TEXT = 0x8000,
    ADDRESS_DATE = 0xF000,
    ADDRESS_TIME = 0xE000,
    ADDRESS_DAYS = 0xD000,
    ADDRESS_ALARM = 0xC000,
    ADDRESS_ALARM_EXTRA = 0xC100,
};

constexpr int MAX_TEXT_RECORD = 64;

// The text records of text (up to its TEXT_END, at most 384 bytes) at out;
// width is the display line width (32, or 26 for schedule texts).  Returns
// the characters written.  An empty text writes nothing.
int put_text_records(uint8_t* out, const uint8_t* text, int width);

// Whole item blocks (the records, the end-of-item record and the closing
// 0xFF) at out, which holds TX_SIZE bytes.  They return the characters
// before the 0xFF.
int build_entry_block(uint8_t* out, const uint8_t* text, bool marked);
// entry: the item's 12-byte index entry (dates, times, alarm, flags);
// text: its record.
int build_schedule_block(uint8_t* out, const uint8_t* entry, const uint8_t* text);
int build_month_block(uint8_t* out, int year, int month, uint32_t day_bits);

// The calendar file's day bits (day d is bit 0x80000000 >> (d - 1)) as
// they travel (day d is bit 1 << (d - 1)), and back: the bits of the
// 32-bit word mirrored, its own inverse.
uint32_t mirror_day_bits(uint32_t bits);

// ------------------------------------------------------------- receiving

enum ParseResult : int {
    PARSE_OK = 0,
    PARSE_BAD_RECORD = -1,  // a record of the item does not begin with ":"
    PARSE_REFUSED = -2,     // the item holds a date, time or month that cannot be stored
};

// The item's text from its data records at start (-1: none): their bytes
// joined in arrival order whatever their addresses, LF as FIELD_END and CR
// as LINE_BREAK, ended by TEXT_END and zero-filled.  A text longer than
// 383 bytes is cut there (cut set); a 0x00 or 0xFF byte ends it.
struct ReceivedText {
    std::array<uint8_t, RECORD_SIZE> text{};
    bool cut = false;
};
int parse_text_item(const uint8_t* block, int size, int start, ReceivedText& out);

// A schedule item: its date (F000, a term item's range with "~"), times
// (E000), alarm (C000; C100 passed over) and text (8000-8FFF).  The hour
// digits are taken as the diary writes them ("1:" is 20, "1;" 21); a date
// outside 1901-2099 or not in the calendar, a term whose TO lies before its
// FROM, a time outside the day or an item without a date is PARSE_REFUSED.
int parse_schedule_item(const uint8_t* block, int size, int start, ScheduleItem& item, bool& cut);

// A calendar month: year and month from its date (F000), the day bits
// (D000) in the calendar file's order with the days past the month's end
// dropped.  PARSE_REFUSED for a month outside 1901-2099 or none given.
int parse_calendar_item(const uint8_t* block, int size, int start, int& year, int& month, uint32_t& day_bits);

// "HH:MM" as the diary writes it: the digits' values taken as they come.
ClockTime parse_clock(const uint8_t* five);

}  // namespace kem
