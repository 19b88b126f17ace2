// How entries, schedule items and calendar months become the records of an
// item block, and how received blocks are read back, bad ones included.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "comm/item_blocks.h"
#include "link/link_records.h"
#include "link/serial_driver.h"
#include "support/diary_peer.h"

namespace kem {
namespace {

using Block = std::array<uint8_t, TX_SIZE>;

// The text stops before the first 0xFF, the end mark of a block. Blocks here start zeroed, so a
// builder that forgot the mark would drag the trailing zero bytes into the string and fail the
// comparison.
std::string block_text(const Block& b) {
    std::string s;
    for (uint8_t c : b) {
        if (c == 0xFF) break;
        s += static_cast<char>(c);
    }
    return s;
}

// The array is zero-filled and the end mark goes right behind the text. Nothing checks the length,
// so s has to be shorter than RECORD_SIZE.
std::array<uint8_t, RECORD_SIZE> entry_text(const std::string& s) {
    std::array<uint8_t, RECORD_SIZE> t{};
    for (size_t i = 0; i < s.size(); ++i) t[i] = static_cast<uint8_t>(s[i]);
    t[s.size()] = TEXT_END;
    return t;
}

// The records of a block as (address, data) pairs, checked with the
// diary's own reader.
struct Rec {
    uint16_t address;
    // 0 for data records, REC_END_ITEM for the record that closes an item.
    uint8_t type;
    std::string data;
};
// Splitting at the colons is enough because everything else in a record is a hex digit. The last
// record runs to the end of the text. The checks in the loop do not stop it: a record that fails
// to parse is still added, so the counts in the callers stay meaningful, and p moves on at each
// turn.
std::vector<Rec> records_of(const std::string& text) {
    std::vector<Rec> out;
    size_t p = 0;
    while (p < text.size()) {
        EXPECT_EQ(text[p], ':');
        size_t e = text.find(':', p + 1);
        if (e == std::string::npos) e = text.size();
        uint16_t a = 0;
        uint8_t t = 0;
        std::vector<uint8_t> d;
        EXPECT_TRUE(test::peer_parse_record(text.substr(p, e - p), a, t, d)) << text.substr(p, e - p);
        out.push_back({a, t, std::string(d.begin(), d.end())});
        p = e;
    }
    return out;
}

// Both sides of the round trip below are built with the same second argument, so two entries
// differ only where the items do.
std::array<uint8_t, SCHEDULE_ENTRY_SIZE> schedule_entry_of(const ScheduleItem& it) { return item_entry_bytes(it, 0); }

// A received block from records written by the diary.
std::vector<uint8_t> received(const std::vector<std::string>& records) {
    // The records lie back to back with one 0xFF after the last. That mark counts in the size the
    // callers hand to the parsers.
    std::vector<uint8_t> b;
    for (const std::string& r : records) b.insert(b.end(), r.begin(), r.end());
    b.push_back(0xFF);
    return b;
}

TEST(ItemBlocks, AnEntryIsItsTextRecordsAndItsEndRecord) {
    Block b{};
    // The literal is split after \xE0 because a hex escape would otherwise take the digits 123
    // into itself.
    auto t = entry_text("ABC\xE0" "123");
    int n = build_entry_block(b.data(), t.data(), false);
    // Read as length 07, address 8000, type 00, seven data bytes and a checksum. The line mark
    // 0xE0 travels as 0A. The bytes before the checksum add up to 0x1ED, and 0x13 brings the low
    // byte to zero.
    EXPECT_EQ(block_text(b), ":078000004142430A31323313:00000001FF");
    // The returned length leaves out the end mark, so it is also the index of that mark.
    EXPECT_EQ(b[static_cast<size_t>(n)], 0xFF);
    build_entry_block(b.data(), t.data(), true);
    // The flag changes only the end record: its address becomes 8000 instead of 0000, and the
    // checksum follows from FF to 7F. The text record stays as it was.
    EXPECT_EQ(block_text(b), ":078000004142430A31323313:008000017F");
    // No text: the end record alone.
    auto empty = entry_text("");
    build_entry_block(b.data(), empty.data(), false);
    EXPECT_EQ(block_text(b), ":00000001FF");
}

TEST(ItemBlocks, LongTextsArePackedIntoRecordsOfWholeLines) {
    struct Case {
        std::string text;
        int width;
    };
    std::string forty;
    // Lines of 1 to 8 letters, each closed by 0xF0, 214 bytes in all with the END. That is more
    // than three records of 64 bytes can hold, so the packing has to choose several break points
    // among short lines.
    for (int i = 0; i < 39; ++i) forty += std::string(1 + i % 8, static_cast<char>('A' + i % 26)) + "\xF0";
    forty += "END";
    const Case cases[] = {
        {forty, 32},
        {std::string(200, 'W') + "\xE0" + std::string(100, 'X') + "\xE0" "12", 32},
        {std::string(150, 'S') + "\xF0" "AB", 26},
    };
    for (const Case& c : cases) {
        auto t = entry_text(c.text);
        std::array<uint8_t, LINE_TABLE_SIZE> lines{};
        int count = cut_display_lines(t.data(), c.width, lines.data());
        // Running sums of the line lengths give the offset at which each display line begins:
        // lengths 32, 32, 10 give 0, 32, 64, 74.
        std::vector<int> starts{0};
        for (int i = 0; i < count; ++i) starts.push_back(starts.back() + lines[static_cast<size_t>(i)]);
        Block b{};
        int n = put_text_records(b.data(), t.data(), c.width);
        // The end mark is set here by hand, since block_text needs it to find where the records
        // stop.
        b[static_cast<size_t>(n)] = 0xFF;
        std::string joined;
        for (const Rec& r : records_of(block_text(b))) {
            EXPECT_LE(r.data.size(), 64u);
            // The address is 0x8000 plus the number of text bytes sent before this record, so a
            // gap or an overlap between records shows up here.
            EXPECT_EQ(r.address, 0x8000 + joined.size());
            // Every record begins a display line.
            EXPECT_NE(std::find(starts.begin(), starts.end(), static_cast<int>(joined.size())), starts.end());
            joined += r.data;
        }
        // Each mark is replaced by exactly one control character, so offsets in the sent data and
        // in the stored text agree, which the line-start check above relies on.
        std::string expect = c.text;
        for (char& ch : expect) {
            if (ch == '\xE0') ch = '\n';
            if (ch == '\xF0') ch = '\r';
        }
        EXPECT_EQ(joined, expect);
    }
    EXPECT_GE(count_if(forty.begin(), forty.end(), [](char ch) { return ch == '\xF0'; }), 39);
}

TEST(ItemBlocks, ScheduleItemsSendTheirDatesTimesAndAlarm) {
    auto text = entry_text("MEETING");
    struct Case {
        ScheduleItem item;
        std::vector<std::string> expect;  // address and data of each record before the text
    };
    // With its times left at their defaults an item sends neither an E000 nor a C000 record.
    ScheduleItem plain;
    plain.date = {1994, 5, 1};
    ScheduleItem timed = plain;
    timed.start = {9, 5};
    timed.end = {10, 30};
    timed.alarm = {8, 55};
    timed.alarm_set = true;
    ScheduleItem start_only = plain;
    start_only.start = {23, 0};
    ScheduleItem term;
    term.term = true;
    term.date = term.from = {1994, 5, 1};
    term.to = {1994, 5, 3};
    const Case cases[] = {
        {plain, {"F000 1994-05-01"}},
        {timed, {"F000 1994-05-01", "E000 09:05~10:30", "C000 08:55"}},
        {start_only, {"F000 1994-05-01", "E000 23:00"}},
        {term, {"F000 1994-05-01~1994-05-03"}},
    };
    for (const Case& c : cases) {
        auto e = schedule_entry_of(c.item);
        Block b{};
        build_schedule_block(b.data(), e.data(), text.data());
        std::vector<Rec> recs = records_of(block_text(b));
        // The two extra records are the text and the end of the item.
        ASSERT_EQ(recs.size(), c.expect.size() + 2);
        for (size_t i = 0; i < c.expect.size(); ++i) {
            char address[8];
            std::snprintf(address, sizeof address, "%04X ", recs[i].address);
            EXPECT_EQ(address + recs[i].data, c.expect[i]);
        }
        EXPECT_EQ(recs[c.expect.size()].address, 0x8000);
        EXPECT_EQ(recs[c.expect.size()].data, "MEETING");
        EXPECT_EQ(recs.back().type, REC_END_ITEM);

        // And back: the same item.
        ScheduleItem got;
        // Starts as true so that the check below proves the parser clears it.
        bool cut = true;
        // One more than the text, for the end mark that block_text leaves out.
        const int size = static_cast<int>(block_text(b).size()) + 1;
        ASSERT_EQ(parse_schedule_item(b.data(), size, 0, got, cut), PARSE_OK);
        EXPECT_FALSE(cut);
        EXPECT_EQ(schedule_entry_of(got), e);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(got.text.data()), 8), "MEETING\xFF");
    }
}

TEST(ItemBlocks, MonthsSendTheirFirstDayAndTheirDayBitsMirrored) {
    struct Case {
        std::vector<int> days;
        const char* day_bytes;
    };
    const Case cases[] = {{{1}, "00000001"}, {{31}, "40000000"}, {{1, 2, 9, 17, 25}, "01010103"}, {{}, "00000000"}};
    for (const Case& c : cases) {
        uint32_t stored = 0;
        // Stored, day 1 is the top bit and day 31 is bit 1. On the line day d is bit d - 1, so day
        // 31 goes from 0x00000002 to 0x40000000, and days 1, 2, 9, 17 and 25 give 0x01010103.
        for (int d : c.days) stored |= 0x80000000u >> (d - 1);
        Block b{};
        build_month_block(b.data(), 1994, 5, stored);
        std::string text = block_text(b);
        std::vector<Rec> recs = records_of(text);
        ASSERT_EQ(recs.size(), 3u);
        EXPECT_EQ(recs[0].address, 0xF000);
        EXPECT_EQ(recs[0].data, "1994-05-01");
        EXPECT_EQ(recs[1].address, 0xD000);
        // The day record's data follow the 31 characters of the date record.
        EXPECT_EQ(text.substr(31 + 9, 8), c.day_bytes);
        int year = 0, month = 0;
        uint32_t back = 0;
        ASSERT_EQ(parse_calendar_item(b.data(), static_cast<int>(text.size()) + 1, 0, year, month, back), PARSE_OK);
        EXPECT_EQ(year, 1994);
        EXPECT_EQ(month, 5);
        EXPECT_EQ(back, stored);
    }
    EXPECT_EQ(mirror_day_bits(mirror_day_bits(0x12345678u)), 0x12345678u);
}

TEST(ItemBlocks, ReceivedTextsAreJoinedInArrivalOrderAndCutAt383) {
    // Addresses out of order: arrival order counts.
    std::vector<uint8_t> b = received({test::peer_record(0x8003, 0, {'1', '2', '3'}),
                                       test::peer_record(0x8000, 0, {'A', 'B', 'C', '\n'}),
                                       test::peer_end_of_item(false)});
    // The same object takes all three texts, so each parse must also replace what the one before
    // left, the cut flag included.
    ReceivedText t;
    parse_text_item(b.data(), static_cast<int>(b.size()), 0, t);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t.text.data()), 8), std::string("123ABC\xE0\xFF", 8));
    EXPECT_EQ(t.text[8], 0);

    // 400 bytes: cut at 383 with the end mark in the last byte.
    std::vector<std::string> recs = test::peer_text_records(std::string(400, 'Q'));
    recs.push_back(test::peer_end_of_item(false));
    b = received(recs);
    parse_text_item(b.data(), static_cast<int>(b.size()), 0, t);
    EXPECT_TRUE(t.cut);
    // 383 bytes of text fill indexes 0 to 382; the remaining 17 are dropped.
    EXPECT_EQ(t.text[382], 'Q');
    EXPECT_EQ(t.text[383], TEXT_END);

    // CR inside a line; a stray 0xFF byte ends the text.
    b = received({test::peer_record(0x8000, 0, {'A', '\r', 'B', 0xFF, 'C'}), test::peer_end_of_item(false)});
    parse_text_item(b.data(), static_cast<int>(b.size()), 0, t);
    // Text lost behind a stray 0xFF does not count as cut; only running out of room does.
    EXPECT_FALSE(t.cut);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t.text.data()), 4), "A\xF0" "B\xFF");
}

std::vector<uint8_t> ascii(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(ItemBlocks, ReceivedScheduleItemsAreReadAsTheDiaryWritesThemAndBadOnesRefused) {
    struct Case {
        std::vector<std::string> records;
        int result;
        // An hour of -1 stands for a time that is not given. For refused items these fields are
        // not compared.
        int start_hour, start_minute, end_hour, alarm_hour;
        bool term;
    };
    auto date = [](const std::string& d) { return test::peer_record(0xF000, 0, ascii(d)); };
    auto rec = [](uint16_t a, const std::string& d) { return test::peer_record(a, 0, ascii(d)); };
    // The colon and semicolon follow 9 in ASCII and so count as digits 10 and 11: "1:" is 10 + 10.
    // The record at C100 shows that an unknown address is passed over without refusing the item.
    const Case cases[] = {
        // The diary's hour digits: "1:" is 20, "1;" 21.
        {{date("1994-05-01"), rec(0xE000, "1::30")}, PARSE_OK, 20, 30, -1, -1, false},
        {{date("1994-05-01"), rec(0xE000, "1;:00~1;:45"), rec(0xC000, "1::15"), rec(0xC100, "XX")}, PARSE_OK, 21, 0, 21,
         20, false},
        {{date("1994-05-01~1994-05-03"), rec(0x8000, "TRIP")}, PARSE_OK, -1, -1, -1, -1, true},
        {{date("1900-12-31")}, PARSE_REFUSED, 0, 0, 0, 0, false},
        {{date("2100-01-01")}, PARSE_REFUSED, 0, 0, 0, 0, false},
        {{date("1995-02-29")}, PARSE_REFUSED, 0, 0, 0, 0, false},
        {{date("1994-13-01")}, PARSE_REFUSED, 0, 0, 0, 0, false},
        {{date("1994-05-03~1994-05-01")}, PARSE_REFUSED, 0, 0, 0, 0, false},
        {{date("1994-05-01"), rec(0xE000, "25:00")}, PARSE_REFUSED, 0, 0, 0, 0, false},
        {{date("1994-05-01"), rec(0xE000, "12:6")}, PARSE_REFUSED, 0, 0, 0, 0, false},
        {{rec(0x8000, "NO DATE")}, PARSE_REFUSED, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> recs = c.records;
        recs.push_back(test::peer_end_of_item(false));
        std::vector<uint8_t> b = received(recs);
        ScheduleItem item;
        bool cut = false;
        int r = parse_schedule_item(b.data(), static_cast<int>(b.size()), 0, item, cut);
        EXPECT_EQ(r, c.result) << c.records[0];
        if (r != PARSE_OK) continue;
        EXPECT_EQ(item.term, c.term);
        EXPECT_EQ(item.start.hour, c.start_hour);
        EXPECT_EQ(item.start.minute, c.start_minute);
        EXPECT_EQ(item.end.hour, c.end_hour);
        EXPECT_EQ(item.alarm_set ? item.alarm.hour : -1, c.alarm_hour);
    }
    // A record of the item that does not begin with ":" stops the run.
    std::vector<uint8_t> b = received({date("1994-05-01")});
    // The two bytes go in before the closing 0xFF, directly behind the date record, where the next
    // colon is expected. The result differs from PARSE_REFUSED, which is for well-formed records
    // with unacceptable contents.
    b.insert(b.end() - 1, {'X', 'Y'});
    ScheduleItem item;
    bool cut = false;
    EXPECT_EQ(parse_schedule_item(b.data(), static_cast<int>(b.size()), 0, item, cut), PARSE_BAD_RECORD);
}

TEST(ItemBlocks, ReceivedMonthsDropDaysPastTheirEndAndImpossibleMonths) {
    // The day bits go out as four raw bytes, highest first, so {0, 0, 0, 1} is day 1 alone.
    auto month = [](const std::string& d, std::vector<uint8_t> days) {
        return received({test::peer_record(0xF000, 0, ascii(d)), test::peer_record(0xD000, 0, days),
                         test::peer_end_of_item(false)});
    };
    int y = 0, m = 0;
    uint32_t bits = 0;
    // February 1995 with days 28 to 31 set: only the 28th is a day of it.
    uint32_t sent_28_to_31 = (1u << 27) | (1u << 28) | (1u << 29) | (1u << 30);
    // Bits 27 to 30 all lie in the top byte, 0x78, so the other three are zero.
    std::vector<uint8_t> b = month("1995-02-01", {static_cast<uint8_t>(sent_28_to_31 >> 24), 0, 0, 0});
    ASSERT_EQ(parse_calendar_item(b.data(), static_cast<int>(b.size()), 0, y, m, bits), PARSE_OK);
    EXPECT_EQ(bits, 0x80000000u >> 27);
    // Day 1 exists in every month, so only the year can be the reason for refusing; the next case
    // does the same for month 0.
    b = month("1900-05-01", {0, 0, 0, 1});
    EXPECT_EQ(parse_calendar_item(b.data(), static_cast<int>(b.size()), 0, y, m, bits), PARSE_REFUSED);
    b = month("1994-00-01", {0, 0, 0, 1});
    EXPECT_EQ(parse_calendar_item(b.data(), static_cast<int>(b.size()), 0, y, m, bits), PARSE_REFUSED);
}

}  // namespace
}  // namespace kem
