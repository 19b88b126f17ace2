// Schedule files built from their formats for tests: the items as a test
// writes them, the data file of their texts in the order of arrival and
// the index of their 12-byte entries in display order.
#pragma once
#include <string>
#include <vector>

#include "schedule/dates.h"

namespace kem::test {

// One item: a date (a term item's FROM date), times as hour and minute
// (-1 none), the term item's TO date, the mark, and the text in plain
// ASCII with '|' for a line break.
struct TestItem {
    Date date{};
    int start_hour = -1, start_minute = -1;
    int end_hour = -1, end_minute = -1;
    int alarm_hour = -1, alarm_minute = -1;
    bool term = false;
    Date to{};
    bool mark = false;
    std::string text;
};

TestItem timed(const Date& d, int sh, int sm, int eh, int em, const std::string& text);
TestItem term_item(const Date& from, const Date& to, const std::string& text);

// The data file: slot k holds items[k]'s text in the disk code, the end
// marker follows.
std::vector<unsigned char> schedule_data_file(const std::vector<TestItem>& items);
// The index file: the count, the entries of items[order[0]], items[order[1]],
// ... (record number k + 1 for items[k]), the room of 2500 entries.
std::vector<unsigned char> schedule_index_file(const std::vector<TestItem>& items, const std::vector<int>& order);
// Both written into dir as KEMTOOL.SCH and KEMTOOL.SMK; without an order
// the entries go in the order of the items.
void write_schedule(const std::string& dir, const std::vector<TestItem>& items, std::vector<int> order = {});

// An index entry of the open kind as the test's own form, for comparisons.
std::vector<unsigned char> entry_bytes(const TestItem& item, int record_number);

}  // namespace kem::test
