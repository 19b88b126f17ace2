// PRINT as the user goes through it in the modes: what the PRINT box and
// the titles box offer, the entries chosen with SET, the wait while the
// printer is not ready with its cancel line, and Esc before and during a
// run.
#include <gtest/gtest.h>

#include "comm/transfer_state.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "platform/system.h"
#include "print_support.h"
#include "storage/record_files.h"
#include "support/book_files.h"
#include "support/flow.h"
#include "support/schedule_files.h"
#include "support/transfer_data.h"

namespace kem {
namespace {

using test::row_text;
using test::TempDir;

// Three entries under three different letters, so each gets a letter separator of its own. BAKER
// alone carries mark_bit, which lets the selection test tell an entry's stored mark from the print
// mark.
void write_telephone(const TempDir& d) {
    test::write_book(d.path, "KEMTOOL.TEL", "KEMTOOL.TMK", {{"ADAMS", "0171"}, {"BAKER", "0181"}, {"CLARK", "0191"}},
                     {1, 2 | mark_bit, 3});
}

std::string box_row(int row) { return test::trimmed(row_text(44, row, 30)); }

TEST(PrintFlow, WhatThePrintBoxesOfferInEachMode) {
    struct Case {
        const char* keys;
        std::vector<std::pair<int, std::string>> rows;  // (row, text at column 44)
    };
    // The digits after F6 3 4 answer the boxes in turn, so a longer key string looks one box
    // deeper: 2 in the directory opens the titles box at rows 14 and 16. Choice 1 for the business
    // cards leads to the same titles box.
    const Case cases[] = {
        {"F10 F1 F6 3 4", {{9, "1 SELECTED DATA ITEMS"}, {11, "2 MODE DATA ITEMS"}}},
        {"F10 F1 F6 3 4 2", {{14, "1 INCLUDE ENTRY TITLES"}, {16, "2 DO NOT INCLUDE ENTRY TITLES"}}},
        {"F10 F2 F6 3 4 1", {{14, "1 INCLUDE ENTRY TITLES"}}},
        {"F10 F4 F6 3 4", {{9, "1 ONE DATA ITEM"}, {11, "2 MODE DATA ITEMS"}}},
        {"F10 F5 F6 3 4", {{9, "1 MONTH"}, {11, "2 MODE DATA ITEMS"}}},
    };
    for (const Case& c : cases) {
        TempDir d;
        write_telephone(d);
        test::write_book(d.path, "KEMTOOL.BSI", "KEMTOOL.BMK", {{"ACME", "ANNA"}}, {1 | group_head_bit});
        test::write_schedule(d.path, {test::timed(Date{2026, 12, 22}, 9, 0, -1, -1, "X")});
        test::printout(d.path, c.keys);
        // This also holds for the cases that have gone on to the titles box: the PRINT box stays
        // on the screen under its reverse title.
        EXPECT_EQ(row_text(46, 7, 18), "  P R I N T       ") << c.keys;
        EXPECT_TRUE(test::is_reverse(46, 7));
        for (const auto& [row, text] : c.rows) EXPECT_EQ(box_row(row), text) << c.keys << "\n" << test::screen_dump();
        EXPECT_TRUE(printer.scripted.printed.empty());
    }
    // Memos have no titles: 2 goes straight to the confirmation.
    TempDir d;
    test::write_book(d.path, "KEMTOOL.MEM", "KEMTOOL.MMK", {{"NOTE"}}, {1});
    test::printout(d.path, "F10 F3 F6 3 4 2");
    EXPECT_EQ(row_text(45, 4, 19), "MODE DATA PRINT    ");
    EXPECT_EQ(row_text(43, 19, 28), " PRINT   YES[ENTER]/NO[ESC] ");
}

TEST(PrintFlow, SelectedEntriesAloneArePrintedAndTheSelectionIsGoneAfterwards) {
    TempDir d;
    write_telephone(d);
    // The print mark while choosing.
    test::printout(d.path, "F10 F1 F6 3 4 1 2 F4 S-Down S-Down F4");
    // F4 marked ADAMS, the two S-Down went past BAKER, and the second F4 marked CLARK. That leaves
    // the print mark in rows 3 and 5 only.
    EXPECT_EQ(test::code_at(5, 3), 0xB0);
    EXPECT_EQ(test::code_at(5, 4), 16);  // BAKER keeps its own mark
    EXPECT_EQ(test::code_at(5, 5), 0xB0);
    EXPECT_EQ(row_text(42, 19, 28), " PRINT   YES[ENTER]/NO[ESC] ");
    // Each printout is a run of its own, so the keys choose the entries again before Enter
    // confirms. No B separator is expected, since a letter without a chosen entry prints nothing.
    const auto bytes = test::printout(d.path, "F10 F1 F6 3 4 1 2 F4 S-Down S-Down F4 Enter");
    EXPECT_EQ(test::printed_lines(bytes),
              "\n\n          ----------  A  ----------\n\n           ADAMS \n           0171\n\n\n\n\n"
              "          ----------  C  ----------\n\n           CLARK \n           0191\n\n\n\n\n");
    EXPECT_EQ(transfer.selection.count, 0);
    EXPECT_EQ(printer.scripted.finished, 1);
    // The directory's screen is back, without the cancel line.
    EXPECT_EQ(row_text(12, 6, 10), "DATA ITEMS") << test::screen_dump();
    EXPECT_NE(row_text(45, 19, 25), "PRESS [ESC] KEY TO CANCEL");
}

// The setup passed to printout is a plain function pointer, so its lambdas cannot capture. What
// the printer hooks share with the test bodies has to live at namespace scope.
std::string seen_row;
int esc_after = 0;

TEST(PrintFlow, ANotReadyPrinterIsWaitedForWithTheCancelLine) {
    TempDir d;
    write_telephone(d);
    // The same run on a ready printer gives the bytes that the waiting run must match.
    const auto ready = test::printout(d.path, "F10 F1 F6 3 4 2 2 Enter");
    seen_row.clear();
    const auto waited = test::printout(d.path, "F10 F1 F6 3 4 2 2 Enter", [] {
        printer.scripted.not_ready = 40;
        // The row is taken only while not_ready is above zero, so seen_row ends up holding what
        // the user saw during the wait and not the screen after it.
        printer.scripted.on_check = [] {
            if (printer.scripted.not_ready > 0) seen_row = row_text(42, 19, 33);
        };
    });
    EXPECT_EQ(seen_row, "   PRESS [ESC] KEY TO CANCEL     ");
    EXPECT_EQ(waited, ready);
    EXPECT_EQ(printer.scripted.finished, 1);
}

TEST(PrintFlow, EscWhileThePrinterIsNotReadyPrintsNothingAndTheModeGoesOn) {
    TempDir d;
    write_telephone(d);
    // The hook counts this down and queues Esc at the fifth check. Later checks take it below
    // zero, so Esc is queued once. The huge not_ready keeps the printer from becoming ready first.
    esc_after = 5;
    const auto bytes = test::printout(d.path, "F10 F1 F6 3 4 2 2 Enter", [] {
        printer.scripted.not_ready = 1000000;
        printer.scripted.on_check = [] {
            if (--esc_after == 0) test::queue_keys("Esc");
        };
    });
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(printer.scripted.finished, 0);
    EXPECT_EQ(row_text(12, 6, 10), "DATA ITEMS") << test::screen_dump();
    EXPECT_EQ(test::stored_texts(d.path, KIND_TELEPHONE),
              (std::vector<std::string>{"ADAMS|0171", "BAKER|0181", "CLARK|0191"}));
}

TEST(PrintFlow, EscDuringARunEndsItWithTheLinesPrintedSoFar) {
    TempDir d;
    write_telephone(d);
    const auto whole = test::printout(d.path, "F10 F1 F6 3 4 2 1 Enter");
    // The numbers are printer checks, so Esc arrives at three different depths of the same run.
    for (int at : {3, 60, 100}) {
        esc_after = at;
        const auto part = test::printout(d.path, "F10 F1 F6 3 4 2 1 Enter", [] {
            printer.scripted.on_check = [] {
                if (--esc_after == 0) test::queue_keys("Esc");
            };
        });
        // Strictly shorter, since a run that ignored Esc would pass the comparison of beginnings
        // below. It also keeps std::equal from reading past the end of whole.
        ASSERT_LT(part.size(), whole.size()) << at;
        EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin())) << at;
        // Esc is seen after a whole line.
        ASSERT_GE(part.size(), 2u);
        // The size check above keeps this index from wrapping round on a printout of fewer than
        // two bytes.
        EXPECT_EQ(part[part.size() - 2], '\r');
        EXPECT_EQ(part.back(), '\n');
    }
}

// The before_input hook that was in place before the test put its own in front. While it is null,
// the test's hook has not been installed yet.
void (*mode_before_input)() = nullptr;
bool notice_answered = false;

TEST(PrintFlow, APrinterThatTookEverythingAndFailedIsToldOnceAndNotSentAgain) {
    TempDir d;
    write_telephone(d);
    const auto whole = test::printout(d.path, "F10 F1 F6 3 4 2 1 Enter");
    const auto failed = test::printout(d.path, "F10 F1 F6 3 4 2 1 Enter", [] { printer.scripted.fail_finish = 1; });
    EXPECT_EQ(failed, whole) << "one copy";
    EXPECT_EQ(printer.scripted.finished, 0);
    EXPECT_EQ(row_text(45, 10, 27), "     PRINTER ERROR !!      ") << test::screen_dump();
    EXPECT_EQ(row_text(48, 19, 23), "PLEASE PRESS [ESC] KEY.");
    // Esc at the notice: the run is over, the directory is back and goes on.
    const auto after = test::printout(d.path, "F10 F1 F6 3 4 2 1 Enter", [] {
        printer.scripted.fail_finish = 1;
        printer.scripted.on_check = [] {
            // Wrapping happens once. A second time would save the wrapper as the hook to call
            // first, and it would then call itself without end.
            if (mode_before_input) return;
            mode_before_input = sys.before_input;
            sys.before_input = [] {
                if (mode_before_input) mode_before_input();
                // Esc is queued only when the notice is on the screen, so it answers the notice
                // and nothing earlier. The flag keeps the keys from being queued again while the
                // text is still showing.
                if (!notice_answered && row_text(45, 10, 27) == "     PRINTER ERROR !!      ") {
                    notice_answered = true;
                    test::queue_keys("Esc S-Down S-Down");
                }
            };
        };
    });
    EXPECT_TRUE(notice_answered);
    EXPECT_EQ(after, whole);
    EXPECT_EQ(row_text(43, 5, 5), "ADAMS") << test::screen_dump();
    EXPECT_EQ(printer.scripted.fail_finish, 0) << "asked once";
}

TEST(PrintFlow, EveryModeIsDrawnAgainAfterItsRun) {
    TempDir d;
    write_telephone(d);
    test::write_schedule(d.path, {test::timed(Date{2026, 12, 22}, 9, 0, -1, -1, "X")});
    // One run for the directory, then an item and a period of the schedule, then a month and a
    // period of the calendar. There is no KEMTOOL.CAL here, so the calendar prints without any
    // highlights stored.
    for (const char* keys : {"F10 F1 F6 3 4 2 1 Enter", "F10 F4 F6 3 4 1 Enter Esc",
                             "F10 F4 F6 3 4 2 '2026' F5 '12' F5 '1' F5 '2026' F5 '12' F5 '31' F5 Enter",
                             "F10 F5 F6 3 4 1 Enter Esc", "F10 F5 F6 3 4 2 '2026' F5 '1' F5 '2026' F5 '12' F5 Enter"}) {
        const auto bytes = test::printout(d.path, keys);
        EXPECT_FALSE(bytes.empty()) << keys;
        // The count is one after each pass of the loop, because the scripted printer's record
        // starts afresh with every printout.
        EXPECT_EQ(printer.scripted.finished, 1) << keys;
        EXPECT_EQ(row_text(42, 19, 33).find("PRESS [ESC]"), std::string::npos) << keys << "\n" << test::screen_dump();
        EXPECT_NE(row_text(46, 7, 18), "  P R I N T       ") << keys;
    }
}

TEST(PrintFlow, EscInTheBoxesOrAPeriodTheWrongWayRoundPrintsNothing) {
    TempDir d;
    write_telephone(d);
    test::write_schedule(d.path, {test::timed(Date{1994, 5, 2}, 9, 0, -1, -1, "X")});
    // Esc is tried at the print box, the titles box, the confirmation and the choosing of entries.
    // The last string asks for 3 May to 1 May 1994, a period that ends before it begins.
    for (const char* keys : {"F10 F1 F6 3 4 Esc", "F10 F1 F6 3 4 2 Esc", "F10 F1 F6 3 4 2 1 Esc",
                             "F10 F1 F6 3 4 1 1 F4 Esc",
                             "F10 F4 F6 3 4 2 '1994' F5 '5' F5 '3' F5 '1994' F5 '5' F5 '1' F5 Enter"}) {
        test::printout(d.path, keys);
        // Zero checks means the printer was not even asked whether it is ready, which is stricter
        // than finding no bytes printed.
        EXPECT_EQ(printer.scripted.checks, 0) << keys;
        EXPECT_NE(row_text(46, 7, 18), "  P R I N T       ") << keys;
    }
}

}  // namespace
}  // namespace kem
