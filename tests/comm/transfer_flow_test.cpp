// The transfers as the user runs them: the communication menu reached with
// F6 3 in the modes, its screens, and the runs against the diary peer over
// a real pty pair, with the files read back afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/mode_loop.h"
#include "comm/link.h"
#include "comm/receive_run.h"
#include "comm/serial_driver.h"
#include "comm/transfer_state.h"
#include "schedule/calendar_data.h"
#include "schedule/schedule_items.h"
#include "screen/program_state.h"
#include "storage/char_codes.h"
#include "storage/record_files.h"
#include "support/book_files.h"
#include "support/calendar_files.h"
#include "support/diary_peer.h"
#include "support/flow.h"
#include "support/kemtool_terminal.h"
#include "support/schedule_files.h"

namespace kem {
namespace {

using test::DiaryPeer;
using test::PeerItem;
using test::PeerLog;
using test::TempDir;

// ------------------------------------------------------------ the data set

void write_book(const TempDir& dir, const char* data, const char* index, const std::vector<std::vector<std::string>>& records,
                const std::vector<unsigned>& words) {
    test::write_file_bytes(dir.file(data), test::disk_data_file(records));
    test::write_file_bytes(dir.file(index), test::disk_index_file(words));
}

const Date MAY1{1994, 5, 1};

std::vector<test::TestItem> schedule_set() {
    test::TestItem meeting = test::timed(MAY1, 9, 5, 10, 30, "MEETING|ROOM 4");
    meeting.alarm_hour = 8;
    meeting.alarm_minute = 55;
    meeting.mark = true;
    test::TestItem call;
    call.date = Date{1994, 5, 2};
    call.text = "CALL";
    test::TestItem late = test::timed(Date{1994, 5, 2}, 23, 0, -1, -1, "LATE");
    test::TestItem trip = test::term_item(MAY1, Date{1994, 5, 3}, "TRIP");
    return {trip, meeting, call, late};
}

// Entries of every kind, lists in their order, one slot each in that order.
void write_data_set(const TempDir& dir) {
    write_book(dir, "KEMTOOL.TEL", "KEMTOOL.TMK", {{"ADAMS", "777"}, {"JONES", "555", "HIGH ST"}, {"SMITH", "0171 123"}},
               {1, 2 | mark_bit, 3});
    write_book(dir, "KEMTOOL.BSI", "KEMTOOL.BMK", {{"ACME", "ALAN", "ENGINEER"}, {"ACME", "BETTY"}, {"BETA", "CAROL"}},
               {1 | group_head_bit, 2 | mark_bit, 3 | group_head_bit});
    const std::string line_break(1, static_cast<char>(memory_to_disk(LINE_BREAK)));
    write_book(dir, "KEMTOOL.MEM", "KEMTOOL.MMK", {{"SHOPPING" + line_break + "MILK" + line_break + "BREAD"}, {"IDEA"}},
               {1, 2 | mark_bit});
    test::write_schedule(dir.path, schedule_set());
    test::write_file_bytes(dir.file("KEMTOOL.CAL"), test::calendar_file({{1994, 5, {1, 31}}, {2001, 2, {14}}}));
}

// The entries of a book kind in list order, a marked one with "+" in front
// (and "*" for a group head with heads).
std::vector<std::string> book_entries(const std::string& dir, int kind) {
    static const char* const names[3][2] = {
        {"T:KEMTOOL.TEL", "T:KEMTOOL.TMK"}, {"T:KEMTOOL.BSI", "T:KEMTOOL.BMK"}, {"T:KEMTOOL.MEM", "T:KEMTOOL.MMK"}};
    std::vector<std::string> v;
    test::reset_for_test();
    ::setenv("KEM_DRIVE_T", dir.c_str(), 1);
    prog.current_kind = static_cast<int16_t>(kind);
    init_kind_state();
    set_kind_files(kind, names[kind - 1][0], names[kind - 1][1]);
    if (open_kind_files() >= 0 && load_index() == 0) {
        for (int pos = 0; pos < kind_state.entry_count; ++pos) {
            uint16_t w = index_word(pos);
            v.push_back(std::string(w & mark_bit ? "+" : "") + (w & group_head_bit ? "*" : "") +
                        test::shown_text(entry_at_position(pos)));
        }
    }
    close_kind_files();
    ::unsetenv("KEM_DRIVE_T");
    return v;
}

// The schedule's items in index order: the entry's bytes 0-9 and the text.
std::vector<std::string> schedule_entries(const std::string& dir) {
    std::vector<std::string> v;
    test::reset_for_test();
    ::setenv("KEM_DRIVE_T", dir.c_str(), 1);
    prog.current_kind = KIND_SCHEDULE;
    init_kind_state();
    set_kind_files(KIND_SCHEDULE, "T:KEMTOOL.SCH", "T:KEMTOOL.SMK");
    if (open_kind_files() >= 0 && load_index() == 0) {
        for (int pos = 0; pos < kind_state.entry_count; ++pos) {
            const uint8_t* e = schedule_entry(pos);
            char key[40];
            std::snprintf(key, sizeof key, "%02X%02X%02X %02X%02X %02X%02X %02X%02X %02X ", e[0], e[1], e[2], e[3], e[4],
                          e[5], e[6], e[7], e[8], e[9]);
            v.push_back(key + test::shown_text(record_ptr(entry_slot(e))));
        }
    }
    close_kind_files();
    ::unsetenv("KEM_DRIVE_T");
    return v;
}

// What a diary's item carries, as text: its kind, mark and data bytes.
std::string item_text(const PeerItem& it) {
    std::vector<uint8_t> d = it.data();
    char head[16];
    std::snprintf(head, sizeof head, "%04X%s ", it.kind, it.marked ? "+" : "");
    std::string s = head;
    for (uint8_t b : d) {
        if (b >= 0x20 && b < 0x7F) {
            s += static_cast<char>(b);
        } else {
            char x[8];
            std::snprintf(x, sizeof x, "<%02X>", b);
            s += x;
        }
    }
    return s;
}

std::vector<std::string> item_texts(const std::vector<PeerItem>& items) {
    std::vector<std::string> v;
    for (const PeerItem& it : items) v.push_back(item_text(it));
    return v;
}

// ------------------------------------------------------------- the fixture

DiaryPeer* the_peer = nullptr;
std::vector<PeerItem> to_send;
bool send_queued = false;
int messages_seen = 0;
std::vector<std::string> messages_shown;

class TransferFlow : public ::testing::Test {
protected:
    TempDir dir;
    DiaryPeer peer;

    void SetUp() override {
        ASSERT_TRUE(test::peer_open_pty(peer));
        ::setenv("KEM_COM1", peer.slave_path.c_str(), 1);
        the_peer = &peer;
        to_send.clear();
        send_queued = false;
        messages_seen = 0;
        messages_shown.clear();
    }
    void TearDown() override {
        reset_serial_driver();
        test::peer_stop(peer);
        ::unsetenv("KEM_COM1");
        the_peer = nullptr;
    }

    // Runs the program past the banner.  Link messages are answered with
    // Enter (and noted); the items in to_send go out once the program is
    // waiting for the diary to wake it up.
    test::FlowResult run(const std::string& d, const std::string& keys) {
        return test::run_program(d, {}, "Enter " + keys, [] {
            link_hooks.message_wait = [] {
                ++messages_seen;
                messages_shown.push_back(test::row_text(50, 10, 16));
                test::queue_keys("Enter");
            };
            link_hooks.wait_turn = [] {
                if (!send_queued && !to_send.empty() && serial.line_state == LINE_RECEIVING) {
                    send_queued = true;
                    test::peer_send(*the_peer, to_send);
                }
            };
        });
    }

    PeerLog wait_end() {
        EXPECT_TRUE(test::peer_wait(peer, [](const PeerLog& l) { return l.end_of_transmission; }));
        return test::peer_log(peer);
    }
};

const std::vector<std::string> SENT_SET = {
    "9000 ADAMS<0A>777",
    "9000+ JONES<0A>555<0A>HIGH ST",
    "9000 SMITH<0A>0171 123",
    "C000 ACME<0A>ALAN<0A>ENGINEER",
    "C000+ ACME<0A>BETTY",
    "C000 BETA<0A>CAROL",
    "A000 SHOPPING<0D>MILK<0D>BREAD",
    "A000+ IDEA",
    "B000 1994-05-01~1994-05-03TRIP",
    "B000+ 1994-05-0109:05~10:3008:55MEETING<0D>ROOM 4",
    "B000 1994-05-02CALL",
    "B000 1994-05-0223:00LATE",
    "8000 1994-05-01<00><00><00><01>",
};

TEST_F(TransferFlow, AllKindsGoOutInOneRunAndComeBackIntoAnEmptyDirectoryAsTheyWere) {
    write_data_set(dir);
    test::peer_start(peer);
    run(dir.path, "F10 F1 F6 3 1 3 Enter");
    PeerLog log = wait_end();
    std::vector<std::string> got = item_texts(log.items);
    // The first month has its 31st too (0x40 is "@"); the second month is
    // February 2001 with the 14th (0x20, a blank).
    std::vector<std::string> expect = SENT_SET;
    expect[12] = "8000 1994-05-01@<00><00><01>";
    expect.push_back("8000 2001-02-01<00><00> <00>");
    EXPECT_EQ(got, expect);
    EXPECT_EQ(log.headers_accepted, 5);
    EXPECT_EQ(messages_seen, 0);
    // The transmit left the program in the kind it began with.
    EXPECT_EQ(prog.current_kind, KIND_TELEPHONE);

    // Back into an empty data directory, from the telephone directory.
    TempDir empty;
    to_send = log.items;
    send_queued = false;
    run(empty.path, "F10 F1 F2 F6 3 2");
    EXPECT_TRUE(send_queued);
    EXPECT_EQ(messages_seen, 0);
    EXPECT_TRUE(test::peer_wait(peer, [](const PeerLog& l) { return l.sessions_done >= 1; }));
    EXPECT_EQ(test::peer_log(peer).last_session, 0);
    for (int kind = KIND_TELEPHONE; kind <= KIND_MEMO; ++kind)
        EXPECT_EQ(book_entries(empty.path, kind), book_entries(dir.path, kind)) << kind;
    EXPECT_EQ(schedule_entries(empty.path), schedule_entries(dir.path));
    EXPECT_EQ(test::read_file_bytes(empty.file("KEMTOOL.CAL")), test::read_file_bytes(dir.file("KEMTOOL.CAL")));
}

TEST_F(TransferFlow, ASpoiledRecordAndALostAcknowledgementStoreNothingTwice) {
    peer.script.ack_wait_ms = 300;
    std::vector<PeerItem> items;
    for (const char* name : {"ALPHA", "BRAVO", "CHARLIE", "DELTA"})
        items.push_back(PeerItem{0x9000, false, test::peer_text_records(std::string(name) + "\n123")});
    // The diary's wake-up (2) and header (15), then a digit in the first
    // item's record: "?", and the diary starts over.
    peer.script.faults.push_back({true, test::PeerFault::SPOIL, 2 + 15 + 12, 0});
    // The "#" of the second item never reaches the diary.  What the diary
    // hears from the program: XON, "#" (header), "?" and XON (the repeat),
    // XON and "#" (the new wake-up and header), "#" (ALPHA), "#" (BRAVO).
    peer.script.faults.push_back({false, test::PeerFault::DROP, 8, 0});
    to_send = items;
    test::peer_start(peer);
    run(dir.path, "F10 F1 F2 F6 3 2");
    ASSERT_TRUE(test::peer_wait(peer, [](const PeerLog& l) { return l.sessions_done >= 1; }));
    EXPECT_EQ(test::peer_log(peer).last_session, 0);
    EXPECT_EQ(messages_seen, 0) << messages_shown.front();
    // The program woke up three times: the start, after the spoiled record,
    // after the lost "#".
    EXPECT_EQ(serial.wakeups_answered, 3);
    EXPECT_EQ(book_entries(dir.path, KIND_TELEPHONE),
              (std::vector<std::string>{"ALPHA|123", "BRAVO|123", "CHARLIE|123", "DELTA|123"}));
}

TEST_F(TransferFlow, OnlyTheMemosAreSentWhenOnlyTheyHaveEntries) {
    write_book(dir, "KEMTOOL.MEM", "KEMTOOL.MMK", {{"ONE"}, {"TWO"}}, {1, 2});
    test::peer_start(peer);
    run(dir.path, "F10 F3 F6 3 1 3 Enter");
    PeerLog log = wait_end();
    EXPECT_EQ(item_texts(log.items), (std::vector<std::string>{"A000 ONE", "A000 TWO"}));
    EXPECT_EQ(log.headers_accepted, 1);
    EXPECT_TRUE(log.end_of_transmission);
    EXPECT_EQ(prog.current_kind, KIND_MEMO);
    // The received log ends with the end-of-transmission record, behind
    // the memo header and items.
    const std::string& r = log.received;
    EXPECT_NE(r.find(":02000002A0005C"), std::string::npos);
    EXPECT_EQ(r.substr(r.size() - 11), ":000000FF01");
}

TEST_F(TransferFlow, ARefusedKindIsSkippedAndTheOthersGoOut) {
    write_data_set(dir);
    peer.script.refused_kinds = {0xC000, 0x8000};
    test::peer_start(peer);
    run(dir.path, "F10 F1 F6 3 1 3 Enter");
    PeerLog log = wait_end();
    EXPECT_EQ(log.headers_refused, 2);
    std::vector<std::string> got = item_texts(log.items);
    std::vector<std::string> expect;
    for (const std::string& s : SENT_SET)
        if (s.rfind("C000", 0) != 0 && s.rfind("8000", 0) != 0) expect.push_back(s);
    EXPECT_EQ(got, expect);
}

TEST_F(TransferFlow, SelectedEntriesAndTheModesEntriesAreSentWithTheirEndRecord) {
    write_data_set(dir);
    test::peer_start(peer);
    // The first and third entry chosen; SET again on the second undoes it.
    run(dir.path, "F10 F1 F6 3 1 1 F4 S-Down F4 F4 S-Down F4 Enter");
    PeerLog log = wait_end();
    EXPECT_EQ(item_texts(log.items), (std::vector<std::string>{"9000 ADAMS<0A>777", "9000 SMITH<0A>0171 123"}));
    EXPECT_EQ(transfer.selection.count, 0) << "the selection goes with the run";

    // MODE DATA ITEMS of the business cards.
    test::peer_stop(peer);
    DiaryPeer second;
    ASSERT_TRUE(test::peer_open_pty(second));
    ::setenv("KEM_COM1", second.slave_path.c_str(), 1);
    test::peer_start(second);
    run(dir.path, "F10 F2 F6 3 1 2 Enter");
    ASSERT_TRUE(test::peer_wait(second, [](const PeerLog& l) { return l.end_of_transmission; }));
    EXPECT_EQ(item_texts(test::peer_log(second).items),
              (std::vector<std::string>{"C000 ACME<0A>ALAN<0A>ENGINEER", "C000+ ACME<0A>BETTY", "C000 BETA<0A>CAROL"}));
    test::peer_stop(second);
}

TEST_F(TransferFlow, APeriodOfTheScheduleAndOfTheCalendar) {
    write_data_set(dir);
    test::peer_start(peer);
    // 2 May 1994 alone: the term item over it, the untimed and the late item.
    run(dir.path, "F10 F4 F6 3 1 2 '1994' F5 '5' F5 '2' F5 '1994' F5 '5' F5 '2' F5 Enter");
    PeerLog log = wait_end();
    EXPECT_EQ(item_texts(log.items), (std::vector<std::string>{"B000 1994-05-01~1994-05-03TRIP", "B000 1994-05-02CALL",
                                                               "B000 1994-05-0223:00LATE"}));
}

TEST_F(TransferFlow, APeriodEndingBeforeItBeginsSendsNothing) {
    write_data_set(dir);
    test::peer_start(peer);
    run(dir.path, "F10 F4 F6 3 1 2 '1994' F5 '5' F5 '3' F5 '1994' F5 '5' F5 '1' F5 Enter");
    run(dir.path, "F10 F5 F6 3 1 2 '2001' F5 '2' F5 '1994' F5 '5' F5 Enter");
    PeerLog log = test::peer_log(peer);
    EXPECT_TRUE(log.items.empty());
    EXPECT_EQ(log.headers_accepted, 0);
    EXPECT_FALSE(log.end_of_transmission);
}

TEST_F(TransferFlow, AReceivedMonthThatHasHighlightsStaysAsItWas) {
    test::write_file_bytes(dir.file("KEMTOOL.CAL"), test::calendar_file({{1994, 5, {7}}}));
    auto month = [](const std::string& date, std::vector<uint8_t> days) {
        return PeerItem{0x8000, false,
                        {test::peer_record(0xF000, 0, std::vector<uint8_t>(date.begin(), date.end())),
                         test::peer_record(0xD000, 0, days)}};
    };
    to_send = {month("1994-05-01", {0, 0, 0, 1}), month("1994-06-01", {0, 0, 0, 3})};
    test::peer_start(peer);
    run(dir.path, "F10 F1 F2 F6 3 2");
    ASSERT_TRUE(test::peer_wait(peer, [](const PeerLog& l) { return l.sessions_done >= 1; }));
    EXPECT_EQ(test::read_file_bytes(dir.file("KEMTOOL.CAL")),
              test::calendar_file({{1994, 5, {7}}, {1994, 6, {1, 2}}}));
}

TEST_F(TransferFlow, ItemsThatCannotBeStoredAreAcknowledgedAndTheRunGoesOn) {
    auto sched = [](const std::vector<std::string>& recs) {
        std::vector<std::string> r;
        for (size_t i = 0; i < recs.size(); i += 2)
            r.push_back(test::peer_record(static_cast<uint16_t>(std::stoi(recs[i], nullptr, 16)), 0,
                                          std::vector<uint8_t>(recs[i + 1].begin(), recs[i + 1].end())));
        return PeerItem{0xB000, false, r};
    };
    to_send = {
        sched({"F000", "1994-02-30", "8000", "BAD DAY"}),
        sched({"F000", "1994-05-01", "E000", "1::30", "C000", "1::00", "8000", "LATE"}),
        // The same alarm on the same day: told, not stored.
        sched({"F000", "1994-05-01", "E000", "21:00", "C000", "20:00", "8000", "CLASH"}),
        sched({"F000", "2100-01-01", "8000", "TOO LATE"}),
        PeerItem{0xB000, true, test::peer_text_records(std::string(400, 'X'))},
    };
    // The last one has no date: refused as well.
    test::peer_start(peer);
    run(dir.path, "F10 F1 F2 F6 3 2");
    ASSERT_TRUE(test::peer_wait(peer, [](const PeerLog& l) { return l.sessions_done >= 1; }));
    EXPECT_EQ(test::peer_log(peer).last_session, 0);
    EXPECT_EQ(test::peer_log(peer).items_sent, 5);
    EXPECT_EQ(schedule_entries(dir.path), (std::vector<std::string>{"5E0501 141E FFFF 1400 00 LATE"}));
}

TEST_F(TransferFlow, TextsLongerThanAnEntryAreCutAndAnUnknownKindIsRefused) {
    to_send = {PeerItem{0x7000, false, test::peer_text_records("WHAT")},
               PeerItem{0xA000, false, test::peer_text_records(std::string(390, 'M'))},
               PeerItem{0xA000, true, test::peer_text_records("SHORT")}};
    test::peer_start(peer);
    run(dir.path, "F10 F3 F2 F6 3 2");
    ASSERT_TRUE(test::peer_wait(peer, [](const PeerLog& l) { return l.sessions_done >= 1; }));
    EXPECT_EQ(test::peer_log(peer).kinds_skipped, 1);
    EXPECT_EQ(book_entries(dir.path, KIND_MEMO), (std::vector<std::string>{std::string(383, 'M'), "+SHORT"}));
}

}  // namespace
}  // namespace kem
