// The DATA COMMUNICATION menu and the screens it leads to, as the user
// sees them in the modes: what each variant offers, the selection list with
// SET, and the picking of one item or month, which sends on its own
// connection each time and tells the diary "!" when picking ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "calendar/calendar_state.h"
#include "comm/selection_screens.h"
#include "comm/transfer_state.h"
#include "link/link.h"
#include "link/serial_driver.h"
#include "platform/keyboard.h"
#include "platform/system.h"
#include "screen/program_state.h"
#include "storage/record_files.h"
#include "support/book_files.h"
#include "support/calendar_files.h"
#include "support/diary_peer.h"
#include "support/flow.h"
#include "support/kemtool_terminal.h"
#include "support/schedule_files.h"

namespace kem {
namespace {

using test::row_text;
using test::TempDir;

void write_telephone(const TempDir& dir, int n) {
    std::vector<std::vector<std::string>> records;
    std::vector<unsigned> words;
    for (int i = 1; i <= n; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "NAME%03d", i);
        records.push_back({name, "1"});
        words.push_back(static_cast<unsigned>(i) | (i == 2 ? mark_bit : 0));
    }
    test::write_file_bytes(dir.file("KEMTOOL.TEL"), test::disk_data_file(records));
    test::write_file_bytes(dir.file("KEMTOOL.TMK"), test::disk_index_file(words));
}

std::string menu_row(int row) { return test::trimmed(row_text(44, row, 30)); }

TEST(CommMenu, WhatTheMenuAndTheTransmitBoxOffer) {
    TempDir dir;
    struct Case {
        const char* keys;
        int entries;
        const char* rows[4];  // rows 9, 11, 13, 15
    };
    const Case cases[] = {
        // OUT state, empty directory: no RECEIVE, no PRINT.
        {"F10 F1 F6 3", 0, {"1 TRANSMIT", "", "3 SET HARDWARE PARAMETERS", ""}},
        // Key 2 does nothing in the OUT state; 4 without entries neither.
        {"F10 F1 F6 3 2 4", 0, {"1 TRANSMIT", "", "3 SET HARDWARE PARAMETERS", ""}},
        {"F10 F1 F2 F6 3", 0, {"1 TRANSMIT", "2 RECEIVE", "3 SET HARDWARE PARAMETERS", ""}},
        {"F10 F1 F2 F6 3", 3, {"1 TRANSMIT", "2 RECEIVE", "3 SET HARDWARE PARAMETERS", "4 PRINT"}},
        // The TRANSMIT box of an empty directory offers all kinds only.
        {"F10 F1 F6 3 1", 0, {"", "", "3 ALL DATA ITEMS", ""}},
        {"F10 F1 F6 3 1 1 2", 0, {"", "", "3 ALL DATA ITEMS", ""}},
        {"F10 F1 F6 3 1", 3, {"1 SELECTED DATA ITEMS", "2 MODE DATA ITEMS", "3 ALL DATA ITEMS", ""}},
    };
    for (const Case& c : cases) {
        TempDir d;
        if (c.entries) write_telephone(d, c.entries);
        test::run_keys(d.path, c.keys);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(menu_row(9 + 2 * i), c.rows[i]) << c.keys << "\n" << test::screen_dump();
    }
}

TEST(CommMenu, EscPrintAndTheMenuKeysCloseItWithNothingRequested) {
    for (const char* keys : {"F10 F1 F2 F6 3 Esc", "F10 F1 F2 F6 3 F6", "F10 F1 F2 F6 3 4", "F10 F1 F2 F6 3 1 Esc"}) {
        TempDir d;
        write_telephone(d, 3);
        test::run_keys(d.path, keys);
        EXPECT_NE(row_text(46, 7, 18), "DATA COMMUNICATION") << keys;
        EXPECT_NE(row_text(46, 7, 18), "  T R A N S M I T ") << keys;
        EXPECT_EQ(prog.receive_request, 0);
        EXPECT_EQ(prog.transmit_all_request, 0);
        // The mode's screen is there again as it was (INDEX with its counts).
        EXPECT_EQ(row_text(12, 6, 10), "DATA ITEMS") << keys << "\n" << test::screen_dump();
        EXPECT_EQ(row_text(45, 4, 12), "D  A  T  A  ") << keys;
    }
}

TEST(CommMenu, SetChoosesAndUnchoosesUpToAHundredEntries) {
    TempDir d;
    write_telephone(d, 101);
    std::string keys = "F10 F1 F6 3 1 1";
    for (int i = 0; i < 100; ++i) keys += " F4 S-Down";
    // Entry 101 stays out; SET on entry 100, which is chosen, changes
    // nothing either.
    keys += " F4 S-Up F4";
    test::run_keys(d.path, keys);
    EXPECT_EQ(transfer.selection.count, 100);
    EXPECT_TRUE(transfer.selection.holds(100));
    EXPECT_FALSE(transfer.selection.holds(101));
    EXPECT_EQ(row_text(43, 18, 28), "USE [SET] KEY TO SELECT DATA");
    // The page shows entries 85-101: the chosen ones with the transmit
    // mark, entry 101 (row 19) without one.
    EXPECT_EQ(test::code_at(5, 18), 0xB1);
    EXPECT_EQ(test::code_at(5, 19), ' ');
    EXPECT_EQ(test::trimmed(row_text(6, 19, 10)), "NAME101");
}

TEST(CommMenu, EnterWithNothingChosenStaysOnTheListAndEscLeavesIt) {
    TempDir d;
    write_telephone(d, 3);
    test::run_keys(d.path, "F10 F1 F6 3 1 1 Enter Enter");
    EXPECT_EQ(row_text(43, 18, 28), "USE [SET] KEY TO SELECT DATA");
    EXPECT_EQ(row_text(42, 19, 29), " TRANSMIT  YES[ENTER]/NO[ESC]");
    // The marked entry shows its mark in the list, the cursor row reverse.
    EXPECT_EQ(test::code_at(5, 4), 16);
    EXPECT_TRUE(test::is_reverse(6, 3));
    test::run_keys(d.path, "F10 F1 F6 3 1 1 S-Down Esc");
    EXPECT_NE(row_text(43, 18, 28), "USE [SET] KEY TO SELECT DATA");
    EXPECT_EQ(transfer.selection.count, 0);
}

TEST(CommMenu, MonthPickingStopsAtTheEndsOfTheCalendar) {
    struct Case {
        int year, month;
        const char* keys;
        int want_year, want_month;
    };
    const Case cases[] = {
        {1901, 2, "Up PgUp Up Enter", 1901, 1},
        {2099, 11, "Down PgDn Down Enter", 2099, 12},
        {1994, 12, "Down Enter", 1995, 1},
        {1995, 1, "PgUp Enter", 1994, 12},
    };
    for (const Case& c : cases) {
        test::reset_for_test();
        calendar.run.pos = CalendarPosition{c.year, c.month, 0, 0};
        test::queue_keys(c.keys);
        int y = 0, m = 0;
        EXPECT_EQ(pick_month(PURPOSE_TRANSMIT, y, m), ANSWER_YES);
        EXPECT_EQ(y, c.want_year) << c.keys;
        EXPECT_EQ(m, c.want_month) << c.keys;
        EXPECT_EQ(row_text(45, 4, 8), "CALENDAR");
    }
}

// Keys that go in stage by stage, each once the pick screen asks again
// (keys typed while a transfer runs are taken by its Esc check).
std::vector<std::string> stages;
size_t next_stage = 0;
void (*program_before_input)() = nullptr;

void queue_stage_when_asked() {
    if (program_before_input) program_before_input();
    if (next_stage < stages.size() && bios_keys_waiting() == 0 && serial.link_status != LINK_BUSY &&
        row_text(42, 19, 29) == " TRANSMIT  YES[ENTER]/NO[ESC]")
        test::queue_keys(stages[next_stage++]);
}

// Picking one item or month after another: each goes on a connection of
// its own, and Esc after the last tells the diary "!" with "S T O P".
TEST(CommMenu, PickedItemsAndMonthsAreSentOneByOneAndEscStopsTheDiary) {
    TempDir d;
    // The fake clock's today, 22 December 2026.
    test::write_schedule(d.path, {test::timed(Date{2026, 12, 22}, 9, 0, -1, -1, "FIRST"),
                                  test::timed(Date{2026, 12, 22}, 11, 0, -1, -1, "SECOND")});
    test::write_file_bytes(d.file("KEMTOOL.CAL"), test::calendar_file({{2026, 12, {24}}}));
    struct Case {
        const char* keys;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        // The first item, then Down to the second one.
        {"F10 F4 F6 3 1 1 Enter", {"2026-12-2209:00FIRST", "2026-12-2211:00SECOND"}},
        {"F10 F5 F6 3 1 1 Enter",
         {std::string("2026-12-01\x00\x80\x00\x00", 14), std::string("2027-01-01\x00\x00\x00\x00", 14)}},
    };
    for (const Case& c : cases) {
        test::DiaryPeer peer;
        ASSERT_TRUE(test::peer_open_pty(peer));
        ::setenv("KEM_COM1", peer.slave_path.c_str(), 1);
        test::peer_start(peer);
        stages = {"Down Enter", "Esc"};
        next_stage = 0;
        program_before_input = nullptr;
        test::run_program(d.path, {}, std::string("Enter ") + c.keys, [] {
            link_hooks.message_wait = [] { test::queue_keys("Enter"); };
            // From the first transfer on, the stages follow the program's own
            // step before every key.
            static bool wrapped;
            wrapped = false;
            link_hooks.wait_turn = [] {
                if (wrapped) return;
                wrapped = true;
                program_before_input = sys.before_input;
                sys.before_input = queue_stage_when_asked;
            };
        });
        ASSERT_TRUE(test::peer_wait(peer, [](const test::PeerLog& l) { return l.stopped; })) << c.keys;
        test::PeerLog log = test::peer_log(peer);
        std::vector<std::string> got;
        for (const test::PeerItem& it : log.items) {
            std::vector<uint8_t> data = it.data();
            got.emplace_back(data.begin(), data.end());
        }
        EXPECT_EQ(got, c.items) << c.keys;
        EXPECT_EQ(log.headers_accepted, 2);
        EXPECT_FALSE(log.end_of_transmission);
        EXPECT_EQ(next_stage, stages.size());
        reset_serial_driver();
        test::peer_stop(peer);
        ::unsetenv("KEM_COM1");
    }
}

}  // namespace
}  // namespace kem
