// The calendar file and its reserve: the month entries as the format gives
// them, the lengths of the two files, damaged files read for what is
// sound, the reservation of the area, and the schedule marks of a month
// pair.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/dos_files.h"
#include "schedule/calendar_data.h"
#include "schedule/day_marks.h"
#include "schedule_fixture.h"
#include "support/calendar_files.h"
#include "support/fault_plan.h"

namespace kem {
namespace {

using namespace kem::test;
using Bytes = std::vector<unsigned char>;

// Adds to the schedule fixture a short way to write down a month pair. Days are given as numbers
// from 1, and an empty list is a month without highlights, which is how the tests clear one.
class CalendarFile : public SchedulePair {
protected:
    // A month pair whose highlight flags are the given days.
    static MonthPairDays pair(int year, int month, std::vector<int> first, std::vector<int> second) {
        MonthPairDays p;
        p.year = year;
        p.month = month;
        // The flags count from 0, so day 31 sits at index 30.
        for (int d : first) p.highlight[0][static_cast<size_t>(d - 1)] = 1;
        for (int d : second) p.highlight[1][static_cast<size_t>(d - 1)] = 1;
        return p;
    }
};

TEST_F(CalendarFile, TwoMonthsTake18BytesAndTheReserveTheRestOfTheArea) {
    // The first argument 1 asks for the calendar's area to be reserved. The probes @dmmy and @dmm2
    // are written to see whether it fits and must not be left behind.
    ASSERT_EQ(open_calendar_data(1, 0), 0);
    EXPECT_EQ(kind_state.space_short, 0);
    EXPECT_FALSE(file_exists(dir.file("@dmmy")) || file_exists(dir.file("@dmm2"))) << "the probes are gone";
    // Days 1, 8 and 31 of March 2024 and 2 April: the bits the format gives.
    ASSERT_EQ(store_month_pair(pair(2024, 3, {1, 8, 31}, {2})), 0);
    ASSERT_EQ(calendar_data.month_count, 2);
    int index = -1;
    // The table and the file hold the year less 1900, so 2024 is 124, while the month pair
    // functions take the full year.
    ASSERT_EQ(find_calendar_month(124, 3, index), 0);
    EXPECT_EQ(highlight_get(index, 8), 1);
    EXPECT_EQ(highlight_get(index, 9), 0);
    // On a miss the result is -1, but index is still set: with two months in the table it is 2,
    // the place where a new entry would go.
    EXPECT_EQ(find_calendar_month(124, 5, index), -1);
    EXPECT_EQ(index, 2) << "a new month goes behind the others";
    ASSERT_EQ(save_calendar_data(), 0);
    // Day 1 is the top bit of an entry's third byte. Days 1 and 8 give 0x80 + 0x01 = 0x81, day 31
    // is 0x02 in the last byte, and 2 April is 0x40. Two entries and the end entry of six bytes
    // each make 18.
    EXPECT_EQ(file("KEMTOOL.CAL"),
              (Bytes{124, 3, 0x81, 0x00, 0x00, 0x02, 124, 4, 0x40, 0x00, 0x00, 0x00, 0xFF, 0, 0, 0, 0, 0}));
    // The two files together fill the area of 15000 bytes: 15000 - 18 = 14982.
    EXPECT_EQ(file("KEMTOOL.CDM").size(), 14982u);

    // Read back as it was written.
    ASSERT_EQ(open_calendar_data(1, 0), 0);
    std::array<std::array<uint8_t, 32>, 2> flags{};
    load_month_pair(2024, 3, flags);
    EXPECT_EQ(flags[0][0] + flags[0][7] + flags[0][30], 3);
    EXPECT_EQ(flags[1][1], 1);
    EXPECT_FALSE(file_exists(dir.file("KEMTOOL.CDM"))) << "reserving deletes the reserve file";
}

TEST_F(CalendarFile, MonthsLeftEmptyDisappearAndNoMonthLeavesNoCalendarFile) {
    ASSERT_EQ(open_calendar_data(1, 0), 0);
    // The second month of a December pair is January of the next year, here 2025.
    ASSERT_EQ(store_month_pair(pair(2024, 12, {25}, {})), 0);
    EXPECT_EQ(calendar_data.month_count, 2) << "both months get an entry";
    ASSERT_EQ(save_calendar_data(), 0);
    // Six bytes for December and six for the end entry. An empty month keeps its place in the
    // table but is dropped when the file is written.
    EXPECT_EQ(file("KEMTOOL.CAL").size(), 12u) << "January had no day";

    ASSERT_EQ(open_calendar_data(1, 0), 0);
    ASSERT_EQ(store_month_pair(pair(2024, 12, {}, {})), 0);
    ASSERT_EQ(save_calendar_data(), 0);
    EXPECT_FALSE(file_exists(dir.file("KEMTOOL.CAL")));
    // With no calendar file, the reserve takes the whole area.
    EXPECT_EQ(file("KEMTOOL.CDM").size(), 15000u);
}

TEST_F(CalendarFile, ADamagedFileIsReadForWhatIsSoundAndNotDeletedUnsaved) {
    // Odd length; a month 13; a duplicate; days past the end of February;
    // a year of 2100; then the end entry and rubbish.
    Bytes bytes = {124, 2, 0x00, 0x00, 0x00, 0x07,  // days 30-32 of February 2024
                   124, 13, 0xFF, 0xFF, 0xFF, 0xFF,
                   124, 5, 0x80, 0, 0, 0,
                   124, 5, 0x40, 0, 0, 0,
                   200, 1, 0x80, 0, 0, 0,
                   124, 6, 0x01, 0, 0, 0,
                   0xFF, 0, 0, 0, 0, 0, 7, 7, 7};
    write_file_bytes(dir.file("KEMTOOL.CAL"), bytes);
    ASSERT_EQ(open_calendar_data(0, 0), 0);
    // February, May and June remain. February counts although its three day bits are all refused;
    // month 13, the second May and the year 2100 are left out.
    EXPECT_EQ(calendar_data.month_count, 3);
    EXPECT_TRUE(calendar_data.keep_file);
    int index = -1;
    ASSERT_EQ(find_calendar_month(124, 2, index), 0);
    for (int d = 1; d <= 32; ++d) EXPECT_EQ(highlight_get(index, d), 0) << d;
    ASSERT_EQ(find_calendar_month(124, 5, index), 0);
    EXPECT_EQ(highlight_get(index, 1), 1) << "the first of the two May entries counts";
    EXPECT_EQ(highlight_get(index, 2), 0);
    ASSERT_EQ(find_calendar_month(124, 6, index), 0);
    EXPECT_EQ(highlight_get(index, 8), 1);
    close_calendar_data(1);
    EXPECT_EQ(file("KEMTOOL.CAL"), bytes) << "nothing is written until the highlights are saved";

    // Saved, the sound months are what remains.
    ASSERT_EQ(open_calendar_data(0, 0), 0);
    ASSERT_EQ(save_calendar_data(), 0);
    // February has no day left after the refused bits, so the save drops it like any other empty
    // month.
    EXPECT_EQ(file("KEMTOOL.CAL"), (Bytes{124, 5, 0x80, 0, 0, 0, 124, 6, 0x01, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0}));
}

// The months a calendar file holds, entry by entry: year byte, month and
// day bits (the end entry and anything after it left out).
std::vector<std::array<uint8_t, 6>> months_of(const Bytes& file) {
    std::vector<std::array<uint8_t, 6>> m;
    // Stops at the first year byte of FFh and ignores a tail of fewer than six bytes, so a short
    // file cannot be read past its end.
    for (size_t i = 0; i + 6 <= file.size() && file[i] != 0xFF; i += 6)
        m.push_back({file[i], file[i + 1], file[i + 2], file[i + 3], file[i + 4], file[i + 5]});
    return m;
}

// Five months, one of them in 2027, whose year byte 7Fh is one bit away
// from the end mark.
const std::vector<TestMonth> FIVE = {
    {2024, 1, {1}}, {2024, 2, {29}}, {2027, 3, {5}}, {2024, 4, {30}}, {2025, 12, {31}}};

TEST_F(CalendarFile, ADamagedFileKeepsEverySoundMonthAndGoesAsideBeforeItIsWrittenOver) {
    // Five months and the end entry make 36 bytes, and entry n begins at byte 6n. The cases below
    // rely on this: byte 12 is the year of the third month and byte 25 the month of the fifth.
    const Bytes whole = calendar_file(FIVE);
    // Takes positions in FIVE counted from 0, so without({2}) leaves out March 2027.
    auto without = [](std::initializer_list<size_t> gone) {
        std::vector<TestMonth> m;
        for (size_t i = 0; i < FIVE.size(); ++i)
            if (std::find(gone.begin(), gone.end(), i) == gone.end()) m.push_back(FIVE[i]);
        return m;
    };
    // kept lists the months a save must write back after reading bytes. For 31 April all five are
    // kept, because only the impossible day is dropped and 30 April stays.
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<TestMonth> kept;
    } cases[] = {
        {"cut inside the third month", Bytes(whole.begin(), whole.begin() + 15), without({2, 3, 4})},
        {"cut before the end entry", Bytes(whole.begin(), whole.begin() + 30), FIVE},
        {"2027's year become the end mark", [&] { Bytes b = whole; b[12] ^= 0x80; return b; }(), without({2})},
        {"a month of 13", [&] { Bytes b = whole; b[25] ^= 0x01; return b; }(), without({4})},
        {"a month of 0", [&] { Bytes b = whole; b[7] = 0; return b; }(), without({1})},
        {"a year of 0", [&] { Bytes b = whole; b[6] = 0; return b; }(), without({1})},
        {"day 31 of April", [&] { Bytes b = whole; b[18 + 5] |= 0x02; return b; }(), FIVE},
        {"an end entry in the middle", [&] {
             // Byte 12 lies between the second and third months. All five are expected back, so
             // reading must go on past an end entry that has sound months behind it.
             Bytes b = whole;
             b.insert(b.begin() + 12, {0xFF, 0, 0, 0, 0, 0});
             return b;
         }(), FIVE},
        {"one byte too many", [&] { Bytes b = whole; b.push_back(0); return b; }(), FIVE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(dir.file("KEMTOOL.CAL.damaged-20261222-1000").c_str());
        write_file_bytes(dir.file("KEMTOOL.CAL"), c.bytes);
        ::chmod(dir.file("KEMTOOL.CAL").c_str(), 0640);
        schedule_notices().clear();
        ASSERT_EQ(open_calendar_data(0, 0), 0);
        EXPECT_EQ(schedule_notices(), std::vector<std::string>{"READ ERROR !!"});
        // Nothing was changed or saved since the file was opened, so closing must neither repair
        // the file nor make the copy.
        close_calendar_data(1);
        EXPECT_EQ(file("KEMTOOL.CAL"), c.bytes) << "closed unchanged, the file stays as it is";
        EXPECT_FALSE(file_exists(dir.file("KEMTOOL.CAL.damaged-20261222-1000")));

        // Opened a second time because the copy aside belongs to the save, not to the reading or
        // the closing.
        ASSERT_EQ(open_calendar_data(0, 0), 0);
        ASSERT_EQ(save_calendar_data(), 0);
        // The result must equal a file freshly made from the kept months, so the order of the
        // entries and the end entry are checked as well.
        EXPECT_EQ(file("KEMTOOL.CAL"), calendar_file(c.kept));
        EXPECT_EQ(file("KEMTOOL.CAL.damaged-20261222-1000"), c.bytes) << "the file as it was, aside";
        struct stat st {};
        ASSERT_EQ(::stat(dir.file("KEMTOOL.CAL.damaged-20261222-1000").c_str(), &st), 0);
        // The mask removes the file type bits that stat returns along with the permissions.
        EXPECT_EQ(st.st_mode & 0777, 0640u) << "the copy keeps the original's bits";
        // Sound now: opened again, nothing is reported or copied.
        schedule_notices().clear();
        // The first save has to leave a file that reads without complaint, or every later opening
        // would report the damage again.
        ASSERT_EQ(open_calendar_data(0, 0), 0);
        EXPECT_TRUE(schedule_notices().empty());
        close_calendar_data(1);
    }
}

TEST_F(CalendarFile, AnyOneBitFlippedLosesAtMostTheMonthItHit) {
    const Bytes whole = calendar_file(FIVE);
    const auto original = months_of(whole);
    // Covers all 36 bytes, 288 flips in all, the end entry included.
    for (size_t bit = 0; bit < whole.size() * 8; ++bit) {
        SCOPED_TRACE("bit " + std::to_string(bit));
        Bytes b = whole;
        // Bit 0 is the top bit of the first byte, the same order in which the format counts days.
        b[bit / 8] = static_cast<uint8_t>(b[bit / 8] ^ (0x80 >> (bit % 8)));
        write_file_bytes(dir.file("KEMTOOL.CAL"), b);
        schedule_notices().clear();
        ASSERT_EQ(open_calendar_data(0, 0), 0);
        // Taken before the save, so that only what the reading noticed counts. Some flips cannot
        // be noticed: bit 17 merely adds 2 January, which is a sound day.
        const bool reported = !schedule_notices().empty();
        ASSERT_EQ(save_calendar_data(), 0);
        const auto saved = months_of(file("KEMTOOL.CAL"));
        for (size_t m = 0; m < original.size(); ++m) {
            // An entry has 48 bits, so bits 96 to 143 belong to month 2. A flip in the end entry
            // gives 5, which matches no month, and then all five must survive.
            if (m == bit / 48) continue;  // the entry the flip fell in
            EXPECT_NE(std::find(saved.begin(), saved.end(), original[m]), saved.end()) << "month " << m << " lost";
        }
        // A flip the program saw leaves the file as it was beside it.
        const std::string aside = dir.file("KEMTOOL.CAL.damaged-20261222-1000");
        // A copy must exist exactly when a notice was given: damage is not overwritten silently,
        // and a file that looked sound leaves no copy.
        EXPECT_EQ(file_exists(aside), reported);
        if (reported) {
            EXPECT_EQ(read_file_bytes(aside), b);
        }
        ::unlink(aside.c_str());
    }
}

TEST_F(CalendarFile, ShortFilesHoldNoMonthAndAreNeverReadPastTheirEnd) {
    // No bytes, one byte, one byte short of an entry, and a proper file with only the end entry.
    // The last one stays on the disk for the check after the loop.
    for (Bytes bytes : {Bytes{}, Bytes{124}, Bytes{124, 5, 0x80, 0, 0}, Bytes{0xFF, 0, 0, 0, 0, 0}}) {
        write_file_bytes(dir.file("KEMTOOL.CAL"), bytes);
        ASSERT_EQ(open_calendar_data(0, 0), 0);
        EXPECT_EQ(calendar_data.month_count, 0) << bytes.size();
        close_calendar_data(1);
    }
    // Only the file that held exactly no month goes.
    EXPECT_FALSE(file_exists(dir.file("KEMTOOL.CAL")));
    // A file of months without its end entry keeps them.
    write_file_bytes(dir.file("KEMTOOL.CAL"), Bytes{124, 5, 0x80, 0, 0, 0});
    ASSERT_EQ(open_calendar_data(0, 0), 0);
    // The end of the file closes the table just as the end entry does.
    EXPECT_EQ(calendar_data.month_count, 1);
}

TEST_F(CalendarFile, ACommitReplacesTheFileOnlyWhenItsMonthsChangedAndTakesBackWhatItCouldNotWrite) {
    prog.current_kind = KIND_CALENDAR;
    ASSERT_EQ(open_calendar_data(1, 0), 0);
    ASSERT_EQ(store_month_pair(pair(2024, 3, {1}, {})), 0);
    // Unlike a save, a commit leaves the calendar open with its area still held, so the reserve
    // file is not written back here.
    ASSERT_EQ(commit_calendar_data(), 0);
    const Bytes one = {124, 3, 0x80, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0};
    EXPECT_EQ(file("KEMTOOL.CAL"), one) << "the empty April is not written";
    EXPECT_FALSE(file_exists(dir.file("KEMTOOL.CDM"))) << "the area stays free while the calendar is open";
    // Nothing changed: nothing written.
    const int writes = fault_plan.write_calls;
    ASSERT_EQ(store_month_pair(pair(2024, 3, {1}, {})), 0);
    EXPECT_EQ(commit_calendar_data(), 0);
    // The same highlights were stored again, so the commit must see that the months equal those on
    // the disk and make no write call at all.
    EXPECT_EQ(fault_plan.write_calls, writes);

    // A member pointer picks which fault of the plan to set, so one loop body serves all three
    // kinds of failure.
    struct Fault { const char* what; int FaultPlan::*at; const char* notice; };
    const Fault faults[] = {{"write error", &FaultPlan::write_error_at, "WRITE ERROR !!"},
                            {"write protect", &FaultPlan::write_protect_at, "WRITE PROTECT ERROR !!"},
                            {"full disk", &FaultPlan::short_write_at, "CANNOT RESERVE"}};
    for (const Fault& f : faults) {
        schedule_notices().clear();
        kind_state.space_short = 0;
        ASSERT_EQ(store_month_pair(pair(2024, 5, {2}, {3})), 0);
        // Aims the fault at the next write call, whichever number that is, since the calls before
        // it have been counted too.
        fault_plan.*(f.at) = fault_plan.write_calls + 1;
        EXPECT_EQ(commit_calendar_data(), -1) << f.what;
        reset_fault_plan();
        EXPECT_EQ(file("KEMTOOL.CAL"), one) << f.what;
        EXPECT_EQ(schedule_notices(), std::vector<std::string>{f.notice}) << f.what;
        // Only the full disk means that the area is short. A write error or write protection must
        // leave space_short alone.
        EXPECT_EQ(kind_state.space_short, f.at == &FaultPlan::short_write_at ? 1 : 0) << f.what;
        // The table is as the disk holds it.
        std::array<std::array<uint8_t, 32>, 2> flags{};
        load_month_pair(2024, 5, flags);
        // 2 May and 3 June were stored before the commit failed. Both must be gone again, or the
        // table would show highlights that the file does not have.
        EXPECT_EQ(flags[0][1] + flags[1][2], 0) << f.what;
        load_month_pair(2024, 3, flags);
        EXPECT_EQ(flags[0][0], 1) << f.what;
    }
    // The last highlight gone: the file goes.
    kind_state.space_short = 0;
    ASSERT_EQ(store_month_pair(pair(2024, 3, {}, {})), 0);
    // March is emptied, so no month has a day left and the commit removes the file instead of
    // writing a bare end entry.
    EXPECT_EQ(commit_calendar_data(), 0);
    EXPECT_FALSE(file_exists(dir.file("KEMTOOL.CAL")));
}

TEST_F(CalendarFile, AFullDiskLeavesTheOldCalendarWhole) {
    prog.current_kind = KIND_CALENDAR;
    ASSERT_EQ(open_calendar_data(1, 0), 0);
    ASSERT_EQ(store_month_pair(pair(2024, 3, {1}, {})), 0);
    ASSERT_EQ(save_calendar_data(), 0);
    Bytes old = file("KEMTOOL.CAL");
    ASSERT_EQ(open_calendar_data(1, 0), 0);
    ASSERT_EQ(store_month_pair(pair(2024, 5, {1}, {1})), 0);
    fault_plan.short_write_at = fault_plan.write_calls + 1;
    // The write takes three bytes and then the disk is full, so a save that wrote straight over
    // the old file would leave it damaged.
    fault_plan.short_write_bytes = 3;
    EXPECT_EQ(save_calendar_data(), -1);
    EXPECT_EQ(file("KEMTOOL.CAL"), old);
    EXPECT_EQ(schedule_notices(), (std::vector<std::string>{"CANNOT RESERVE"}));
    // Even after the failed save the reserve is put back, sized to fit beside the old file: 15000
    // - 12 = 14988 bytes.
    EXPECT_EQ(file("KEMTOOL.CDM").size(), 15000u - old.size());
}

TEST_F(CalendarFile, AnAreaThatCannotBeReservedSetsSpaceShort) {
    prog.current_kind = KIND_CALENDAR;
    // A new calendar: 15000 bytes and one more must fit.
    fault_plan.short_write_at = 1;
    fault_plan.short_write_bytes = 100;
    // The second argument 1 suppresses the notice. The caller learns of the failure from the
    // result and space_short alone; the call with 0 further down also tells the user.
    EXPECT_EQ(open_calendar_data(1, 1), -1);
    EXPECT_EQ(kind_state.space_short, 1);
    EXPECT_TRUE(schedule_notices().empty()) << "quietly";
    EXPECT_FALSE(file_exists(dir.file("@dmmy")));
    // A failed reservation must not leave the calendar half open.
    EXPECT_FALSE(calendar_data.open);

    reset_fault_plan();
    kind_state.space_short = 0;
    fault_plan.short_write_at = 2;  // the one byte of @dmm2
    // The 15000 bytes went through this time and the one extra byte does not, which must count as
    // a failure just the same.
    fault_plan.short_write_bytes = 0;
    EXPECT_EQ(open_calendar_data(1, 0), -1);
    EXPECT_EQ(kind_state.space_short, 1);
    EXPECT_EQ(schedule_notices(), (std::vector<std::string>{"CANNOT RESERVE"}));
    EXPECT_FALSE(file_exists(dir.file("@dmmy")) || file_exists(dir.file("@dmm2")));
}

TEST_F(CalendarFile, HighlightBitsFollowTheFormat) {
    ASSERT_EQ(open_calendar_data(0, 0), 0);
    // Storing a pair without days still makes table entries, and highlight_set needs the index of
    // an entry that exists.
    ASSERT_EQ(store_month_pair(pair(2024, 1, {}, {})), 0);
    int index = -1;
    ASSERT_EQ(find_calendar_month(124, 1, index), 0);
    highlight_set(index, 1, 1);
    highlight_set(index, 8, 1);
    highlight_set(index, 31, 1);
    // Points into the table itself. Bytes 0 and 1 of the entry are the year and the month, and the
    // day bits begin at byte 2.
    const uint8_t* e = calendar_data.table.data() + index * MONTH_ENTRY_SIZE;
    EXPECT_EQ(e[2], 0x81);
    EXPECT_EQ(e[5], 0x02);
    highlight_set(index, 8, 0);
    // Clearing day 8 takes away its own bit only: 0x81 becomes 0x80, and day 1 stays.
    EXPECT_EQ(e[2], 0x80);
}

// ---------------------------------------------------------------- marks

class DayMarks : public SchedulePair {
protected:
    // Area 1 gives the marks of the open schedule alone; area 2 adds the items read by
    // read_other_area_index.
    MonthPairDays marks_of(int year, int month, int area = 1) {
        MonthPairDays p;
        day_marks(p, year, month, is_leap_year(year), area);
        return p;
    }
};

TEST_F(DayMarks, MorningAfternoonAndBoth) {
    const Date d{2024, 1, 10};
    // An end at 12:00 is still morning, and 12:01 makes the day both. An end before the start runs
    // on to the end of the day: 13:00 to 1:00 is afternoon only, 10:00 to 9:00 is both. An item
    // without a time counts as both.
    open_with({timed({2024, 1, 1}, 9, 0, 12, 0, ""), timed({2024, 1, 2}, 9, 0, 12, 1, ""),
               timed({2024, 1, 3}, 11, 0, -1, -1, ""), timed({2024, 1, 4}, 13, 0, 1, 0, ""),
               timed({2024, 1, 5}, -1, -1, -1, -1, ""), timed({2024, 1, 6}, 10, 0, 9, 0, ""),
               timed({2024, 1, 7}, 8, 0, -1, -1, ""), timed({2024, 1, 7}, 15, 0, -1, -1, ""),
               timed(d, 11, 0, 11, 30, ""), timed({2024, 2, 29}, 14, 0, -1, -1, ""),
               timed({2024, 3, 1}, 9, 0, -1, -1, "")});
    MonthPairDays p = marks_of(2024, 1);
    // 1 is morning, 2 is afternoon and 3 is both. Day 7 reaches 3 through two separate items, at
    // 8:00 and 15:00.
    const uint8_t expected[] = {1, 3, 1, 2, 3, 3, 3};
    for (int day = 1; day <= 7; ++day)
        EXPECT_EQ(p.marks[0][static_cast<size_t>(day - 1)], expected[day - 1]) << "1/" << day;
    EXPECT_EQ(p.marks[0][9], 1);
    EXPECT_EQ(p.marks[0][7], 0);
    EXPECT_EQ(p.marks[1][28], 2) << "29 February in the second month";
    // The item of 1 March lies outside the pair and must not spill into the unused places behind
    // 29 February.
    for (int day = 1; day <= 32; ++day) EXPECT_LE(p.marks[1][static_cast<size_t>(day - 1)], day == 29 ? 2 : 0);
}

TEST_F(DayMarks, TermItemsMarkEveryDayTheyCoverInThePair) {
    open_with({term_item({2023, 12, 20}, {2024, 2, 3}, "WINTER"), term_item({2024, 3, 30}, {2024, 4, 2}, "EASTER"),
               term_item({2024, 4, 28}, {2024, 6, 1}, "LONG")});
    // WINTER begins before the pair and ends in its second month, so January is covered from the
    // first day to the last.
    MonthPairDays jan = marks_of(2024, 1);
    for (int day = 1; day <= 31; ++day) EXPECT_EQ(jan.marks[0][static_cast<size_t>(day - 1)], 3) << "1/" << day;
    for (int day = 1; day <= 29; ++day) EXPECT_EQ(jan.marks[1][static_cast<size_t>(day - 1)], day <= 3 ? 3 : 0) << "2/" << day;

    MonthPairDays mar = marks_of(2024, 3);
    for (int day = 1; day <= 31; ++day) EXPECT_EQ(mar.marks[0][static_cast<size_t>(day - 1)], day >= 30 ? 3 : 0) << "3/" << day;
    // April gets the end of EASTER and the start of LONG, which runs on to June and is cut off at
    // 30 April.
    for (int day = 1; day <= 30; ++day)
        EXPECT_EQ(mar.marks[1][static_cast<size_t>(day - 1)], day <= 2 || day >= 28 ? 3 : 0) << "4/" << day;

    // Starting in the second month of the pair it ends with that month.
    MonthPairDays feb = marks_of(2024, 2);
    for (int day = 1; day <= 29; ++day) EXPECT_EQ(feb.marks[0][static_cast<size_t>(day - 1)], day <= 3 ? 3 : 0) << "2/" << day;
    for (int day = 1; day <= 31; ++day) EXPECT_EQ(feb.marks[1][static_cast<size_t>(day - 1)], day >= 30 ? 3 : 0) << "3/" << day;
}

TEST_F(DayMarks, TheOtherAreasItemsAddToTheMarks) {
    open_with({timed({2024, 1, 3}, 8, 0, -1, -1, "")});
    write_file_bytes(dir.file("OTHER.SCH"), schedule_data_file({timed({2024, 1, 3}, 15, 0, -1, -1, "")}));
    // The same item goes into the data file and the index file, since the other area is read from
    // the two together.
    write_file_bytes(dir.file("OTHER.SMK"), schedule_index_file({timed({2024, 1, 3}, 15, 0, -1, -1, "")}, {0}));
    read_other_area_index("OTHER.SCH", "OTHER.SMK");
    EXPECT_EQ(other_area_index.count, 1);
    MonthPairDays p;
    day_marks(p, 2024, 1, 1, 1);
    EXPECT_EQ(p.marks[0][2], 1);
    // Morning from the open schedule and afternoon from the other area combine on 3 January: 1 + 2
    // = 3.
    day_marks(p, 2024, 1, 1, 2);
    EXPECT_EQ(p.marks[0][2], 3);
    // No data file: no items, whatever the index says.
    read_other_area_index("NONE.SCH", "OTHER.SMK");
    // The count was 1 from the reading before, so a missing data file must also clear what was
    // read earlier.
    EXPECT_EQ(other_area_index.count, 0);
}

}  // namespace
}  // namespace kem
