// The calendar's highlighted days: the month entries of the calendar file,
// held in memory while the schedule or the calendar runs and saved whole,
// and the reservation that keeps the 15000-byte calendar area free on the
// data disk.
//
// Calendar file: 6-byte month entries (year - 1900, month, 32 day bits:
// day d is bit 0x80 >> ((d - 1) % 8) of byte 2 + (d - 1) / 8) in the order
// the months were first highlighted, then an end entry whose first byte is
// FFh.  The calendar file and the reserve file together take 15000 bytes.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "schedule/dates.h"
#include "screen/program_state.h"

namespace kem {

constexpr int CALENDAR_AREA = 15000;
constexpr int MONTH_ENTRY_SIZE = 6;
constexpr int CALENDAR_READ_LIMIT = 14406;  // 2400 months and the end entry
constexpr int MAX_CALENDAR_MONTHS = CALENDAR_READ_LIMIT / MONTH_ENTRY_SIZE - 1;
constexpr uint8_t CALENDAR_END = 0xFF;

struct CalendarData {
    std::array<uint8_t, CALENDAR_READ_LIMIT> table{};
    int16_t month_count = 0;
    bool open = false;
    // The file could not be read, or held more than its sound months: it is
    // neither deleted nor replaced unless the highlights are saved.
    bool keep_file = false;
    // The file held something this program does not write (a month out of
    // range or twice, days past a month's end, an entry cut short or no end
    // entry last): its sound months are kept, "READ ERROR !!" is shown, and
    // it is copied aside (copied_aside) before it is first written over.
    bool damaged = false;
    bool copied_aside = false;
    // The file is on the disk, with file_bytes bytes as far as they were read.
    bool file_found = false;
    int32_t file_bytes = 0;
    std::array<char, FILE_NAME_SIZE> name{};
    std::array<char, FILE_NAME_SIZE> reserve_name{};
    // The months with highlighted days as the file on the disk holds them
    // (6 bytes each, in file order): what a commit compares with, and what
    // the table goes back to when a commit fails.
    std::vector<uint8_t> saved;
};
extern CalendarData calendar_data;
void reset_calendar_data();

// Opens the data set's calendar file and loads what is sound in it: every
// whole entry with a year of 1901-2099 and a month of 1-12, wherever it
// stands, each month once; day bits past a month's end are dropped.  A
// file that held anything else is damaged: "READ ERROR !!" is shown, and it
// is copied aside before the first save writes over it.  With reserve
// 1 the rest of the calendar area is reserved (quiet 1: a failure only
// sets space_short, without the disk-full notice).  0, or -1 when the file
// could not be opened or read (the calendar then has no months).
int open_calendar_data(int reserve, int quiet);
// Deletes the reserve file and checks that n bytes still fit beside the
// calendar file (and one more for a new calendar); sets space_short when
// they do not.  0 or -1.
int reserve_calendar_space(int n, int quiet);
// Writes the calendar file back whole (empty months dropped; no month
// left: the file is deleted) and the reserve file for the rest of the
// area, and closes the calendar.  The reserve file goes first, so that the
// new file has room beside the old one until it takes its name; on a full
// disk the old file stays as it was.  0, or -1 after a reported failure,
// or -1 at once when the calendar is not open (its file could not be read,
// and is not written over).
int save_calendar_data();
// Makes the highlights durable while the calendar stays open: the file is
// replaced whole by the months that have a highlighted day (no month left:
// the file is deleted); nothing is written when the disk already holds
// them.  On a failure the old file stays as it was and the table goes back
// to it: a full disk shows the disk-full notice and sets space_short, a
// write error is reported.  0 or -1.
int commit_calendar_data();
// The table back to the months the disk holds.
void calendar_back_to_saved();
// Closes the calendar without saving; with delete_when_empty 1 a calendar
// file that holds no month is deleted.
void close_calendar_data(int delete_when_empty);

// 0 and the entry's index, or -1 and the index where a new month goes.
int find_calendar_month(int year_byte, int month, int& index);
int highlight_get(int index, int day);
void highlight_set(int index, int day, int on);
// The month's entry, appended with no day set when it is missing; -1 when
// the table has no room (or the month lies outside 1901-2099).
int calendar_month_entry(int year_byte, int month);
// The 32 day bits of an entry: day d is bit 0x80000000 >> (d - 1).
uint32_t month_day_bits(int index);
void set_month_day_bits(int index, uint32_t bits);
// Takes out every entry of a month before year_byte/month; the others keep
// their order.
void drop_months_before(int year_byte, int month);

// Two consecutive months (the second follows the first) with their
// highlighted days and the schedule marks of each day: bit 0 an item in
// the morning, bit 1 one in the afternoon.
struct MonthPairDays {
    std::array<std::array<uint8_t, 32>, 2> highlight{};
    std::array<std::array<uint8_t, 32>, 2> marks{};
    int year = FIRST_YEAR;
    int month = 1;
};

// The highlights of the pair starting at year/month into two arrays of 32
// day flags (cleared first).
void load_month_pair(int year, int month, std::array<std::array<uint8_t, 32>, 2>& flags);
// The highlight half of the pair back into the calendar: each month gets
// an entry (appended when missing, even with no day set), its days 1 to
// the month's end copied.  -1 when the calendar has no room for a month.
int store_month_pair(const MonthPairDays& pair);

}  // namespace kem
