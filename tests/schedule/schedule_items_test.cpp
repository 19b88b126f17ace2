// The order of schedule items, storing and deleting them on a real pair,
// and the checks applied to entries read from an index file.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/dos_files.h"
#include "schedule/schedule_items.h"
#include "schedule_fixture.h"
#include "support/fault_plan.h"

namespace kem {
namespace {

using namespace kem::test;

// Checks the order of schedule items, their storage and deletion, and the soundness test for
// single index entries. The fixture tests open a pair of files, some of them filled beforehand,
// call the schedule functions, then compare the entries in memory and the bytes of KEMTOOL.SMK and
// KEMTOOL.SCH. Two numbers must be kept apart throughout: an entry's position in the sorted list,
// and the slot of its text record in the data file. The entry names the slot, so the list can be
// reordered without moving records. The open pair and kind_state are shared state, so the calls
// within a test build on one another.
const Date D{2024, 5, 15};

using ScheduleOrder = SchedulePair;

// Stores eleven items in a scrambled order, so the final list can only come from the insertion
// position found for each one.
TEST_F(ScheduleOrder, OneDateOrdersTermsThenUntimedThenByStartAndEnd) {
    open();
    // Stored out of order; the later of two equal items goes behind.
    ASSERT_EQ(store(item(D, 23, 0, 1, 0, "PAST MIDNIGHT")), SCHEDULE_STORED);
    ASSERT_EQ(store(item(D, 8, 0, 9, 0, "FIRST EIGHT")), SCHEDULE_STORED);
    ASSERT_EQ(store(item(D, 0, 0, -1, -1, "MIDNIGHT")), SCHEDULE_STORED);
    ASSERT_EQ(store(item(D, -1, -1, -1, -1, "NO TIME")), SCHEDULE_STORED);
    // Has the same start as PAST MIDNIGHT, so the end decides: 23:30 comes before an end of 01:00,
    // which counts as 24:00.
    ASSERT_EQ(store(item(D, 23, 0, 23, 30, "HALF AN HOUR")), SCHEDULE_STORED);
    ASSERT_EQ(store(item(D, 8, 0, 9, 0, "SECOND EIGHT")), SCHEDULE_STORED);
    ASSERT_EQ(store(item(D, 8, 0, -1, -1, "EIGHT NO END")), SCHEDULE_STORED);
    // Stored ahead of the shorter term on purpose: the end date must put 16 May before 20 May, not
    // the order of storing.
    ASSERT_EQ(store(term(D, {2024, 5, 20}, "LONG TERM")), SCHEDULE_STORED);
    ASSERT_EQ(store(term(D, {2024, 5, 16}, "SHORT TERM")), SCHEDULE_STORED);
    // The date outranks everything else: noon on the 14th precedes the term items of the 15th, and
    // 00:00 on the 16th follows 23:00 on the 15th.
    ASSERT_EQ(store(item({2024, 5, 14}, 12, 0, -1, -1, "DAY BEFORE")), SCHEDULE_STORED);
    ASSERT_EQ(store(item({2024, 5, 16}, 0, 0, -1, -1, "DAY AFTER")), SCHEDULE_STORED);
    EXPECT_EQ(texts(), (std::vector<std::string>{"DAY BEFORE", "SHORT TERM", "LONG TERM", "NO TIME", "MIDNIGHT",
                                                 "EIGHT NO END", "FIRST EIGHT", "SECOND EIGHT", "HALF AN HOUR",
                                                 "PAST MIDNIGHT", "DAY AFTER"}));
    // The records lie in the order they were stored.
    EXPECT_EQ(entry_slot(schedule_entry(0)), 9);
    // Slots count from 0. DAY BEFORE was the tenth item stored and has slot 9 although it heads
    // the list; DAY AFTER was the eleventh and has slot 10.
    EXPECT_EQ(entry_slot(schedule_entry(10)), 10);
}

// Both comparisons return 1 when the first argument sorts before the entry, -1 when it sorts after
// it and 0 when they are equal, which is the reverse of the strcmp convention.
TEST_F(ScheduleOrder, CompareTimesCountsAnEndBeforeItsStartAsMidnight) {
    open();
    // In minutes, the end 60 is less than the start 1380, so it is taken as 1440. That is later
    // than 23:30, which is 1410.
    ScheduleItem late = item(D, 23, 0, 1, 0, "");
    auto e = item_entry_bytes(item(D, 23, 0, 23, 30, ""), 0);
    EXPECT_EQ(compare_times(late, e.data()), -1) << "23:00-01:00 ends at 24:00, after 23:30";
    auto no_time = item_entry_bytes(item(D, -1, -1, -1, -1, ""), 0);
    EXPECT_EQ(compare_times(item(D, -1, -1, -1, -1, ""), no_time.data()), 0);
    auto midnight = item_entry_bytes(item(D, 0, 0, -1, -1, ""), 0);
    EXPECT_EQ(compare_times(item(D, -1, -1, -1, -1, ""), midnight.data()), 1) << "no start before 00:00";
    auto nine_ten = item_entry_bytes(item(D, 9, 0, 10, 0, ""), 0);
    EXPECT_EQ(compare_times(item(D, 9, 0, -1, -1, ""), nine_ten.data()), 1) << "no end before any end";
    EXPECT_EQ(compare_date({2024, 5, 14}, e.data(), 0), 1);
    EXPECT_EQ(compare_date(D, e.data(), 0), 0);
    EXPECT_EQ(compare_date({2025, 1, 1}, e.data(), 0), -1);
}

// schedule_insert_position returns a list position, or -2 when another item of that date already
// has the alarm time. Its second argument is the position of the item being changed, whose own
// entry is then left out, or -1 for a new item.
TEST_F(ScheduleOrder, AnAlarmTimeOfTheDateIsRefusedBothWays) {
    open();
    ASSERT_EQ(store(with_alarm(item(D, 10, 0, -1, -1, "TEN"), 9, 45)), SCHEDULE_STORED);
    // The term item sorts first, so TERM is at position 0 and TEN at position 1 in the checks
    // below.
    ASSERT_EQ(store(term(D, D, "TERM")), SCHEDULE_STORED);
    // Sorting before and after the item with that alarm.
    EXPECT_EQ(schedule_insert_position(with_alarm(item(D, 8, 0, -1, -1, ""), 9, 45), -1), -2);
    EXPECT_EQ(schedule_insert_position(with_alarm(item(D, 12, 0, -1, -1, ""), 9, 45), -1), -2);
    // Another date, another alarm, and an alarm that was not switched on.
    EXPECT_EQ(schedule_insert_position(with_alarm(item({2024, 5, 16}, 8, 0, -1, -1, ""), 9, 45), -1), 2);
    EXPECT_EQ(schedule_insert_position(with_alarm(item(D, 12, 0, -1, -1, ""), 9, 46), -1), 2);
    ScheduleItem off = with_alarm(item(D, 12, 0, -1, -1, ""), 9, 45);
    // The alarm time stays in the item; only the switch is off. The clash test must therefore look
    // at alarm_set and not just at the hour and minute.
    off.alarm_set = false;
    EXPECT_EQ(schedule_insert_position(off, -1), 2);
    // The term item's zero bytes are no 00:00 alarm.
    EXPECT_EQ(schedule_insert_position(with_alarm(item(D, 11, 0, -1, -1, ""), 0, 0), -1), 2);
    // Changing the item itself keeps its own alarm.
    ScheduleItem self = with_alarm(item(D, 10, 30, -1, -1, "TEN"), 9, 45);
    // Without its own entry only TERM is left in front, so 10:30 gets position 1 and its alarm of
    // 9:45 does not clash with itself.
    EXPECT_EQ(schedule_insert_position(self, 1), 1);

    // Through the store: the refusal box answered with CLEAR stores nothing.
    auto data = file("KEMTOOL.SCH");
    // The key has to be queued before the store, because the refusal box reads its answer during
    // that call.
    queue_keys("F1");
    EXPECT_EQ(store(with_alarm(item(D, 8, 0, -1, -1, "EARLY"), 9, 45)), SCHEDULE_ALARM_TAKEN);
    EXPECT_EQ(kind_state.entry_count, 2);
    EXPECT_EQ(file("KEMTOOL.SCH"), data);
}

// Follows one change through the list, the slot and both files: the entry moves while the text
// record stays where it was.
TEST_F(ScheduleOrder, AChangedItemMovesToItsNewPlaceAndKeepsItsRecord) {
    open_with({timed(D, 8, 0, -1, -1, "A"), timed(D, 9, 0, -1, -1, "B"), timed(D, 10, 0, -1, -1, "C")});
    ScheduleItem it = item(D, 11, 0, -1, -1, "A LATER");
    // Record 0 and position 0 tie the item to the existing A, so the store replaces it instead of
    // adding a fourth item.
    it.record = 0;
    it.position = 0;
    // The position is counted with the item's old entry taken out: B is then 0 and C is 1, so
    // 11:00 goes to 2.
    EXPECT_EQ(schedule_insert_position(it, 0), 2);
    int pos = -1;
    ASSERT_EQ(store_schedule_item(it, pos), SCHEDULE_STORED);
    EXPECT_EQ(pos, 2);
    EXPECT_EQ(texts(), (std::vector<std::string>{"B", "C", "A LATER"}));
    EXPECT_EQ(entry_slot(schedule_entry(2)), 0);
    // Three records of 384 bytes plus one more block for the end marker. An added record would
    // have made it five blocks.
    EXPECT_EQ(file("KEMTOOL.SCH").size(), 4u * 384) << "rewritten in place";
    // The index on disk already holds the change.
    auto index = file("KEMTOOL.SMK");
    // The index begins with a two-byte count, followed by entries of 12 bytes, so the third entry
    // covers bytes 26 to 37. The record number in an entry counts from 1, hence 1 here for slot 0.
    EXPECT_EQ(std::vector<unsigned char>(index.begin() + 2 + 24, index.begin() + 2 + 36),
              entry_bytes(timed(D, 11, 0, -1, -1, ""), 1));
}

// Compares both files byte for byte with ones built by the test helpers, then checks that a
// refused text leaves them alone.
TEST_F(ScheduleOrder, StoredTextAndFilesFollowTheFormats) {
    open();
    ScheduleItem it = with_alarm(item(D, 9, 30, 10, 0, "LINE ONE|LINE TWO||"), 9, 15);
    it.mark = true;
    int pos = -1;
    ASSERT_EQ(store_schedule_item(it, pos), SCHEDULE_STORED);
    // A successful store clears the caller's item, so anything needed from it later must be read
    // beforehand. The date survives because the screen goes on standing on it.
    EXPECT_EQ(it.length, 0) << "the item is emptied";
    EXPECT_EQ(it.date, D) << "its date stays";
    TestItem t = timed(D, 9, 30, 10, 0, "LINE ONE|LINE TWO");
    t.alarm_hour = 9;
    t.alarm_minute = 15;
    t.mark = true;
    // Trailing line breaks go; the end marker follows the record.
    EXPECT_EQ(file("KEMTOOL.SCH"), schedule_data_file({t}));
    EXPECT_EQ(file("KEMTOOL.SMK"), schedule_index_file({t}, {0}));

    ScheduleItem bad = item(D, -1, -1, -1, -1, "A");
    // The mark is put in by hand as the second and last character, with nothing behind it, and the
    // length is raised to include it.
    bad.text[1] = COMBINE_MARK;
    bad.length = 2;
    EXPECT_EQ(store(bad), SCHEDULE_TEXT_REFUSED);
    EXPECT_EQ(kind_state.entry_count, 1);
    EXPECT_EQ(file("KEMTOOL.SCH"), schedule_data_file({t}));
}

// Covers the two sources of a term's first day, the item's current date and a separately entered
// FROM date, and what the exchange does to the current date in either case.
TEST_F(ScheduleOrder, ATermItemGivenBackwardsIsStoredWithItsDatesExchanged) {
    open();
    ScheduleItem it = term({2024, 3, 10}, {2024, 3, 5}, "TRIP");
    int pos = -1;
    ASSERT_EQ(store_schedule_item(it, pos), SCHEDULE_STORED);
    EXPECT_EQ(it.date, (Date{2024, 3, 5})) << "the schedule moves to the earlier date";
    EXPECT_EQ(entry_date(schedule_entry(0)), (Date{2024, 3, 5}));
    EXPECT_EQ(entry_to_date(schedule_entry(0)), (Date{2024, 3, 10}));
    EXPECT_TRUE(entry_is_term(schedule_entry(0)));

    // A copy whose FROM date was given on its own screen keeps the current date.
    ScheduleItem copy = term({2024, 4, 1}, {2024, 4, 2}, "COPY");
    copy.from = {2024, 4, 9};
    // With this flag the term starts from the from field, not from date. 9 April to 2 April is
    // backwards, so it is stored as 2 to 9 April, while date stays at 1 April.
    copy.from_entered = true;
    ASSERT_EQ(store_schedule_item(copy, pos), SCHEDULE_STORED);
    EXPECT_EQ(copy.date, (Date{2024, 4, 1}));
    EXPECT_EQ(entry_date(schedule_entry(1)), (Date{2024, 4, 2}));
    EXPECT_EQ(entry_to_date(schedule_entry(1)), (Date{2024, 4, 9}));
}

// Deletion fills the freed slot with the last record, so the data file has no gaps and at most one
// other entry needs a new record number.
TEST_F(ScheduleOrder, DeletingMovesOnlyTheLastRecordAndItsEntry) {
    std::vector<TestItem> items = {timed(D, 8, 0, -1, -1, "REC1"), timed(D, 9, 0, -1, -1, "REC2"),
                                   timed(D, 10, 0, -1, -1, "REC3"), timed(D, 11, 0, -1, -1, "REC4")};
    // Display order 4 1 3 2 by record: the last record is second in the list.
    open_with(items, {3, 0, 2, 1});
    // The entries are copied because deletion shifts them in memory; pointers kept from before
    // would show the new contents.
    std::vector<std::vector<uint8_t>> before;
    for (int i = 0; i < 4; ++i) before.emplace_back(schedule_entry(i), schedule_entry(i) + SCHEDULE_ENTRY_SIZE);
    // Position 1 holds slot 0 (REC1). REC4 moves from slot 3 into slot 0, and its entry at
    // position 0 has to be changed to match.
    ASSERT_EQ(delete_schedule_item(1), 0);  // record 1
    ASSERT_EQ(kind_state.entry_count, 3);
    int changed = 0;
    // Maps the new positions to the old ones: position 1 is gone, so the new 0, 1 and 2 were 0, 2
    // and 3.
    const int was[3] = {0, 2, 3};
    for (int i = 0; i < 3; ++i)
        if (std::memcmp(schedule_entry(i), before[static_cast<size_t>(was[i])].data(), SCHEDULE_ENTRY_SIZE) != 0) ++changed;
    EXPECT_EQ(changed, 1) << "only the entry of the last record names another slot";
    EXPECT_EQ(entry_slot(schedule_entry(0)), 0) << "record 4 moved into slot 1";
    EXPECT_EQ(texts(), (std::vector<std::string>{"REC4", "REC3", "REC2"}));

    // Deleting the item in the last record (REC3, slot 3) moves nothing.
    ASSERT_EQ(entry_slot(schedule_entry(1)), 2);
    // REC3 is in slot 2, the last of the three, so the entries of REC4 and REC2 keep slots 0 and
    // 1.
    ASSERT_EQ(delete_schedule_item(1), 0);
    EXPECT_EQ(entry_slot(schedule_entry(0)), 0);
    EXPECT_EQ(entry_slot(schedule_entry(1)), 1);
    // Flushing, closing and opening again makes the next checks read the result from disk and not
    // from memory.
    flush_kind();
    close_kind_files();
    open();
    EXPECT_EQ(texts(), (std::vector<std::string>{"REC4", "REC2"}));
    EXPECT_EQ(file("KEMTOOL.SCH").size(), 3u * 384);
}

// Fills the index to its limit through the files, then checks that one more store is refused with
// a notice and leaves the count as it was.
TEST_F(ScheduleOrder, TheAreaHoldsAtMost2500Items) {
    std::vector<TestItem> items;
    // Spreads the items a minute apart and keeps every time valid: item 1439 starts at 23:59, and
    // item 1440 wraps round to 00:00.
    for (int i = 0; i < MAX_SCHEDULE_ENTRIES; ++i) items.push_back(timed(D, i / 60 % 24, i % 60, -1, -1, "X"));
    write_schedule(dir.path, items, {});
    open();
    ASSERT_EQ(kind_state.entry_count, MAX_SCHEDULE_ENTRIES);
    EXPECT_EQ(store(item(D, 1, 0, -1, -1, "ONE TOO MANY")), SCHEDULE_DATA_FULL);
    EXPECT_EQ(schedule_notices(), (std::vector<std::string>{"DATA FULL !!"}));
    EXPECT_EQ(kind_state.entry_count, MAX_SCHEDULE_ENTRIES);
}

// Adding writes the record first, then the end marker, and the index entry only after both. A
// failure in between must leave the old pair readable.
TEST_F(ScheduleOrder, AnItemWhoseEndMarkerCannotFollowIsNotAdded) {
    open_with({timed(D, 8, 0, -1, -1, "OLD")});
    auto index = file("KEMTOOL.SMK");
    // The record goes in; the end marker behind it does not.
    fault_plan.write_error_at = fault_plan.write_calls + 2;
    // The new record goes into slot 1, over the old end marker. When the second write fails, the
    // store has to put that marker back and leave the index unchanged.
    EXPECT_EQ(store(item(D, 9, 0, -1, -1, "NEW")), SCHEDULE_WRITE_FAILED);
    EXPECT_EQ(kind_state.entry_count, 1);
    EXPECT_EQ(file("KEMTOOL.SMK"), index);
    auto data = file("KEMTOOL.SCH");
    // Makes sure the file reaches past the first block before byte 384, the start of slot 1, is
    // read.
    ASSERT_GE(data.size(), 2u * 384);
    EXPECT_EQ(data[384], 0xFF) << "the end marker is back behind the old record";
    EXPECT_EQ(schedule_notices(), (std::vector<std::string>{"WRITE ERROR !!"}));
}

// Needs no files, since the check works on the 12 bytes alone. They hold the date with the year
// counted from 1900, then start, end and alarm as hour and minute, the flags and the record
// number. 0xFF in both bytes of a time means none is given. Flag 0x80 makes it a term item, whose
// end date takes the place of the start time and the end hour.
TEST(ScheduleEntries, DamagedEntriesAreNotSound) {
    // Pads short rows with zeros, so a row that stops before the flags is a timed item. The term
    // rows get record number 0 and still count as sound, so the record number is not part of this
    // check.
    auto e = [](std::vector<uint8_t> b) {
        b.resize(SCHEDULE_ENTRY_SIZE, 0);
        return b;
    };
    struct Case {
        std::vector<uint8_t> entry;
        bool sound;
        const char* what;
    } cases[] = {
        {e({124, 5, 15, 9, 0, 10, 0, 0xFF, 0xFF, 0, 1, 0}), true, "a normal item"},
        {e({124, 5, 15, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 1, 0}), true, "no times, marked"},
        {e({124, 2, 29, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 0}), true, "29 February 2024"},
        {e({123, 2, 29, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 0}), false, "29 February 2023"},
        {e({124, 0, 15, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), false, "month 0"},
        {e({124, 13, 15, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), false, "month 13"},
        {e({124, 4, 31, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), false, "31 April"},
        {e({0, 5, 15, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), false, "year 1900"},
        {e({200, 5, 15, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), false, "year 2100"},
        {e({124, 5, 15, 24, 0, 0xFF, 0xFF, 0xFF, 0xFF}), false, "hour 24"},
        {e({124, 5, 15, 9, 60, 0xFF, 0xFF, 0xFF, 0xFF}), false, "minute 60"},
        {e({124, 5, 15, 9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), false, "half a start time"},
        {e({124, 5, 15, 9, 0, 0xFF, 30, 0xFF, 0xFF}), false, "half an end time"},
        {e({124, 5, 15, 9, 0, 0xFF, 0xFF, 8, 99}), false, "a bad alarm"},
        {e({124, 5, 15, 124, 5, 20, 0, 0, 0, 0x80}), true, "a term item"},
        {e({124, 5, 15, 124, 5, 15, 0, 0, 0, 0x80}), true, "a one-day term item"},
        {e({124, 5, 15, 124, 5, 14, 0, 0, 0, 0x80}), false, "a term item ending before it begins"},
        {e({124, 5, 15, 124, 13, 1, 0, 0, 0, 0x80}), false, "a term item ending in month 13"},
    };
    for (const Case& c : cases) EXPECT_EQ(schedule_entry_sound(c.entry.data()), c.sound) << c.what;
}

// Recovery places an entry by the normal order of date and time, and returns -1 when there is no
// sound entry to place.
TEST_F(ScheduleOrder, ARecoveredEntryGoesWhereTheOrderPutsIt) {
    open_with({timed(D, 8, 0, -1, -1, "A"), timed(D, 10, 0, -1, -1, "B"), timed({2024, 5, 16}, 8, 0, -1, -1, "C")});
    auto nine = entry_bytes(timed(D, 9, 0, -1, -1, ""), 4);
    EXPECT_EQ(schedule_recovery_position(nullptr, nine.data()), 1);
    // Later than all three items, so the position equals the entry count, which means the end of
    // the list.
    auto late = entry_bytes(timed({2030, 1, 1}, 9, 0, -1, -1, ""), 4);
    EXPECT_EQ(schedule_recovery_position(nullptr, late.data()), 3);
    // The same alarm as another item does not keep a recovered item out.
    TestItem alarmed = timed(D, 9, 0, -1, -1, "");
    alarmed.alarm_hour = 7;
    alarmed.alarm_minute = 0;
    auto a = entry_bytes(alarmed, 4);
    EXPECT_EQ(schedule_recovery_position(nullptr, a.data()), 1);
    EXPECT_EQ(schedule_recovery_position(nullptr, nullptr), -1) << "a text alone cannot be placed";
    // Month 13 fails the soundness check, so there is no date to sort by.
    auto bad = entry_bytes(timed({2024, 13, 1}, 9, 0, -1, -1, ""), 4);
    EXPECT_EQ(schedule_recovery_position(nullptr, bad.data()), -1);
}

// The result has three values because the list is sorted by first date: 0 means skip this entry
// and go on, 1 means it is in the range, and -1 means no later entry can be in it either.
TEST_F(ScheduleOrder, EntriesInARangeOfDates) {
    open_with({timed({2024, 5, 1}, 8, 0, -1, -1, "A"), term_item({2024, 5, 3}, {2024, 5, 9}, "T"),
               timed({2024, 5, 20}, 8, 0, -1, -1, "B")});
    // The term of 3 to 9 May begins before this range but reaches into it, so its last day has to
    // be compared as well as its first.
    const Date from{2024, 5, 5}, to{2024, 5, 10};
    EXPECT_EQ(schedule_entry_in_range(from, to, 0), 0) << "before the range";
    EXPECT_EQ(schedule_entry_in_range(from, to, 1), 1) << "a term item overlapping the range";
    EXPECT_EQ(schedule_entry_in_range(from, to, 2), -1) << "after the range: the walk can stop";
    EXPECT_EQ(schedule_entry_in_range({2024, 5, 1}, {2024, 5, 1}, 0), 1);
    EXPECT_EQ(first_entry_from({2024, 5, 2}), 1);
    // With no entry on or after the date the result is the entry count, 3, and not a negative
    // value, so a loop starting there simply does not run.
    EXPECT_EQ(first_entry_from({2024, 6, 1}), 3);
}

// The mark is bit 0x01 and the term flag is bit 0x80 of the same byte, so each setter must
// preserve the other's bit: 0x80 becomes 0x81, then 0x01, then 0x00.
TEST_F(ScheduleOrder, MarkAndTermFlagsChangeOnlyTheirBit) {
    open_with({term_item({2024, 5, 3}, {2024, 5, 9}, "T")});
    set_schedule_mark(0, true);
    EXPECT_EQ(schedule_entry(0)[SE_FLAGS], 0x81);
    EXPECT_TRUE(schedule_mark(0));
    set_schedule_term(0, false);
    EXPECT_EQ(schedule_entry(0)[SE_FLAGS], 0x01);
    EXPECT_FALSE(schedule_term(0));
    set_schedule_mark(0, false);
    EXPECT_EQ(schedule_entry(0)[SE_FLAGS], 0x00);
}

}  // namespace
}  // namespace kem
