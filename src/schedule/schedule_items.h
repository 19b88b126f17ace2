// Schedule items: the 12-byte index entry and its order, the item being
// shown or edited, storing and deleting items on the open pair, and the
// checks the record files apply to schedule entries read from a file.
//
// Index entry (little-endian):
//   0-2  date (year - 1900, month, day); a term item's FROM date
//   3-8  start, end and alarm time (hour, minute; FFh FFh none);
//        a term item: its TO date in 3-5, zeros in 6-8
//   9    bit 0 mark, bit 7 term item
//   10   record number + 1 (16 bits)
#pragma once
#include <array>
#include <cstdint>

#include "schedule/dates.h"
#include "screen/editor.h"
#include "storage/record_files.h"

namespace kem {

enum ScheduleEntryByte : int {
    SE_YEAR = 0,
    SE_MONTH = 1,
    SE_DAY = 2,
    SE_START_HOUR = 3,
    SE_START_MINUTE = 4,
    SE_END_HOUR = 5,
    SE_END_MINUTE = 6,
    SE_ALARM_HOUR = 7,
    SE_ALARM_MINUTE = 8,
    SE_FLAGS = 9,
    SE_RECORD = 10,
    SE_TO_YEAR = 3,
    SE_TO_MONTH = 4,
    SE_TO_DAY = 5,
};

constexpr uint8_t mark_flag = 0x01;
constexpr uint8_t term_flag = 0x80;
constexpr uint8_t NO_TIME = 0xFF;
constexpr int SCHEDULE_LINE_WIDTH = 26;
constexpr int SCHEDULE_TEXT_BUFFER = RECORD_SIZE + 1;  // a record and a spare zero

// A time as minutes of the day, -1 when absent.
struct ClockTime {
    int16_t hour = -1;
    int16_t minute = -1;
    bool present() const { return hour >= 0 && minute >= 0; }
    int minutes() const { return present() ? hour * 60 + minute : -1; }
};

// The item being shown or edited.  Its date is also the date the schedule
// screen stands on.
struct ScheduleItem {
    Date date{};
    ClockTime start{}, end{}, alarm{};
    // The alarm was switched on in this entry; only then is it stored.
    bool alarm_set = false;
    bool term = false;
    Date from{};  // term item: FROM date
    Date to{};    // term item: TO date
    // A term copy took its FROM date from the entry screen instead of the
    // current date.
    bool from_entered = false;
    bool mark = false;
    int16_t record = -1;    // slot of the item being changed, -1 for a new one
    int16_t position = -1;  // its index position
    // The text as in the record (without its TEXT_END while it is edited)
    // and its display lines of 26 characters.
    std::array<uint8_t, SCHEDULE_TEXT_BUFFER> text{};
    std::array<uint8_t, LINE_TABLE_SIZE> lines{};
    int16_t length = 0;
};

// Times, alarm, mark, term data and text emptied; the date stays.
void empty_schedule_item(ScheduleItem& item);

// ------------------------------------------------------------ entry bytes

Date entry_date(const uint8_t* entry);     // bytes 0-2
Date entry_to_date(const uint8_t* entry);  // bytes 3-5 of a term item
ClockTime entry_start(const uint8_t* entry);
ClockTime entry_end(const uint8_t* entry);
ClockTime entry_alarm(const uint8_t* entry);
bool entry_is_term(const uint8_t* entry);
bool entry_is_marked(const uint8_t* entry);
// Record slot the entry names (its record number - 1).
int entry_slot(const uint8_t* entry);

// The 12 bytes the item is stored as; record number record + 1.
std::array<uint8_t, SCHEDULE_ENTRY_SIZE> item_entry_bytes(const ScheduleItem& item, int record);

// 1 when the first date is earlier than the date at offset 0 or 3 of the
// entry, 0 when equal, -1 when later.
int compare_date(const Date& item_date, const uint8_t* entry, int offset);
// 1 when the item's times sort before the entry's, 0 equal, -1 after
// (normal items; an end before its start counts as 24:00).
int compare_times(const ScheduleItem& item, const uint8_t* entry);

// -------------------------------------------------------------- the index

// Mark and term flags of the open pair's entry at pos.
bool schedule_mark(int pos);
void set_schedule_mark(int pos, bool on);
bool schedule_term(int pos);
void set_schedule_term(int pos, bool on);

// Where the item belongs in the open pair's index: for a new item
// (changing -1) the position to insert it at, for a change (changing its
// position) its position once it is taken out and put back.  -2 when a
// normal item's alarm time is already used by another normal item of its
// date.
int schedule_insert_position(const ScheduleItem& item, int changing);

enum ScheduleStoreResult : int {
    SCHEDULE_STORED = 0,
    SCHEDULE_TEXT_REFUSED = -1,  // COMBINE_MARK in the text; nothing written
    SCHEDULE_ALARM_TAKEN = -2,   // the alarm refusal box was answered with CLEAR
    SCHEDULE_DATA_FULL = -3,     // 2500 items; "DATA FULL !!" was shown
    SCHEDULE_WRITE_FAILED = -4,  // a record could not be written (reported)
};
// Stores the item: a new one (record -1) at the end of the data file with
// its entry at its place in the order, a changed one in its slot with its
// entry moved.  The index is saved at once.  On SCHEDULE_STORED position is
// the item's index position and the item is emptied (its date stays, and
// for a term item whose dates were given the wrong way round it is the
// former TO date).  When the alarm refusal box is answered with a mode
// request or a key, that answer is returned instead (a value above 0, or
// -1 for Left and Right).
int store_schedule_item(ScheduleItem& item, int& position);

// Removes the item at pos; the last record moves into its slot so that the
// data file keeps no holes (exactly one other entry changes).  The index is
// saved at once.  0, or -1 when pos is out of range or the move failed
// (reported; the entry is gone all the same).
int delete_schedule_item(int pos);

// Removes every item that is not marked and whose date (a term item's FROM
// date) is not later than to, keeping the order of the rest, and rewrites
// the pair without their records.  The number removed, or -1 when the
// rewrite failed (reported).
int delete_unmarked_items(const Date& to);

// For an index entry of the open pair: -1 when its date (a term item's FROM
// date) is later than to (an ordered walk can stop), 1 when the item lies in
// from .. to (a term item: the ranges overlap), else 0.
int schedule_entry_in_range(const Date& from, const Date& to, int pos);

// The first index position dated on or after the date (entry_count when
// none).
int first_entry_from(const Date& date);

// ------------------------------------------------------ entries from files

// Whether an entry read from an index file is sound: a date of 1901-2099,
// times complete or absent and within the day, a term item's TO date
// valid and not before its FROM date.  The record number is the record
// files' own check.
bool schedule_entry_sound(const uint8_t* entry);
// Where an entry found for a record beyond the index's count belongs in the
// loaded index by the schedule order (0 .. entry_count); -1 without an
// entry (the record holds only the text) or for an unsound one.
int schedule_recovery_position(const uint8_t* record, const uint8_t* entry);

}  // namespace kem
