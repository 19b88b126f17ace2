// Screen flows of the memo mode on the headless screen: memos kept in the
// order the user gives them with SET and INSERT SET, the memo view in the
// right box scrolled across memos with the list highlight following it,
// and the view over search results that searches on at both ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "addressbook/book_state.h"
#include "addressbook/entry_text.h"
#include "screen/messages.h"
#include "screen/program_state.h"
#include "storage/record_files.h"
#include "support/book_files.h"
#include "support/flow.h"

namespace kem {
namespace {

using test::code_at;
using test::box_row;
using test::is_reverse;
using test::list_row;
using test::row_text;
using test::run_keys;
using test::run_with_menu;
using test::screen_dump;
using test::TempDir;
using test::trimmed;
using test::two;

bool highlighted(int r) { return is_reverse(5, 2 + r) && is_reverse(37, 2 + r); }

// The memos of the file in dir in list order, LINE_BREAK as '/'.
std::vector<std::string> stored_memos(const TempDir& dir) {
    return test::stored_texts(dir.path, KIND_MEMO, false);
}

using Memos = std::vector<std::string>;

// Memo m of ten lines "Mm Ln", n = 0 .. 9.
std::string ten_lines(int m) {
    std::string keys;
    for (int l = 0; l < 10; ++l) keys += (l ? " Enter 'M" : "'M") + std::to_string(m) + " L" + std::to_string(l) + "'";
    return keys;
}

TEST(MemoFlowOrder, SetAndInsertSetPlaceNewMemos) {
    TempDir dir;
    run_keys(dir.path, "F3 F2 'A' F4 'B' F4 'C' F4");
    EXPECT_EQ(row_text(14, 2, 15), "*** M E M O ***");
    EXPECT_TRUE(highlighted(3)) << "the stored memo is highlighted\n" << screen_dump();
    EXPECT_EQ(box_row(0), "C");
    EXPECT_EQ(row_text(45, 4, 12), "D  A  T  A  ");
    EXPECT_EQ(row_text(17, 23, 7), " INSERT") << "F3 of the IN bar";
    EXPECT_EQ(row_text(17, 24, 7), " SET   ");
    EXPECT_EQ(stored_memos(dir), (Memos{"A", "B", "C"}));
    run_keys(dir.path, "F3");
    EXPECT_EQ(row_text(17, 23, 7), "       ") << "no COMBINE on the OUT bar";
    EXPECT_EQ(row_text(12, 6, 10), "DATA ITEMS");
    EXPECT_EQ(row_text(26, 6, 5), "    3");
    EXPECT_EQ(row_text(12, 9, 6), "MARKED");

    // INSERT SET with the second memo selected puts the new one before it.
    run_keys(dir.path, "F3 S-Down S-Down F2 'D' F3");
    EXPECT_EQ(list_row(2), "D");
    EXPECT_TRUE(highlighted(2));
    EXPECT_EQ(box_row(0), "D");
    EXPECT_EQ(box_row(1), "B");
    EXPECT_EQ(stored_memos(dir), (Memos{"A", "D", "B", "C"}));
    // With nothing selected INSERT SET puts it first; SET always last.
    run_keys(dir.path, "F3 F2 'E' F3");
    EXPECT_EQ(stored_memos(dir), (Memos{"E", "A", "D", "B", "C"}));
    run_keys(dir.path, "F3 S-Down F2 'F' F4");
    EXPECT_EQ(stored_memos(dir), (Memos{"E", "A", "D", "B", "C", "F"}));
}

TEST(MemoFlowOrder, InsertSetInResultsGoesBeforeTheSelectedResult) {
    TempDir dir;
    run_keys(dir.path, "F3 F2 'X1' F4 'Y' F4 'X2' F4");
    // The second result selected: in front of its memo.
    run_keys(dir.path, "F3 'X' F8 S-Down S-Down F2 'N' F3");
    EXPECT_EQ(row_text(12, 21, 8), "        ") << "the stored memo leaves the results";
    EXPECT_EQ(list_row(3), "N");
    EXPECT_TRUE(highlighted(3));
    EXPECT_EQ(stored_memos(dir), (Memos{"X1", "Y", "N", "X2"}));
    // No result selected: behind the last memo.
    run_keys(dir.path, "F3 'X' F8 F2 'M' F3");
    EXPECT_EQ(stored_memos(dir), (Memos{"X1", "Y", "N", "X2", "M"}));
}

TEST(MemoFlowOrder, AChangedMemoKeepsItsPlace) {
    for (const char* set : {"F4", "F3"}) {
        TempDir dir;
        run_keys(dir.path, "F3 F2 'A' F4 'B' F4 'C' F4");
        run_with_menu(dir.path, std::string("F3 S-Up F2 F6 'Z' ") + set, 4);
        EXPECT_TRUE(highlighted(3)) << set;
        EXPECT_EQ(box_row(0), "Z") << set;
        EXPECT_EQ(stored_memos(dir), (Memos{"A", "B", "Z"})) << set;
    }
}

TEST(MemoFlowText, LongLinesTrailingBreaksAndEmptyMemos) {
    TempDir dir;
    const std::string forty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
    run_keys(dir.path, "F3 F2 '" + forty + "' F4");
    EXPECT_EQ(box_row(0), forty.substr(0, 32));
    EXPECT_EQ(box_row(1), forty.substr(32));
    EXPECT_EQ(box_row(2), "");
    EXPECT_EQ(list_row(1), forty.substr(0, 32));
    // Two trailing line breaks are not stored; a memo of line breaks only
    // is not stored at all and the form stays.
    run_keys(dir.path, "F3 F2 'TAIL' Enter Enter F4");
    run_keys(dir.path, "F3 F2 'Z' BS Enter Enter F4");
    EXPECT_EQ(row_text(45, 4, 12), "DATA INPUT  ");
    EXPECT_EQ(stored_memos(dir), (Memos{forty, "TAIL"}));
    // MARK in the form shows at (42,5); the marked memo carries the symbol
    // in the list and in the view.
    run_keys(dir.path, "F3 F2 'MARKED' F7");
    EXPECT_EQ(code_at(42, 5), 16);
    run_keys(dir.path, "F3 F2 'MARKED' F7 F4");
    EXPECT_EQ(code_at(5, 5), 16);
    EXPECT_EQ(code_at(42, 5), 16);
    run_keys(dir.path, "F3 S-Down");
    EXPECT_EQ(code_at(42, 8), 16) << "the mark on the first line of the marked memo in view\n" << screen_dump();
    EXPECT_EQ(code_at(42, 5), ' ');
}

TEST(MemoFlowText, ADiskShortOfRoomStillStoresTheMemo) {
    // The menu stand-in sets the condition that the disk lacks the room
    // the files are reserved; SET saves and reopens them, shows the
    // notice, and stores the memo all the same.
    auto short_disk = [] {
        book_hooks.function_menu = [](MenuRequest&) {
            kind_state.space_short = 1;
            return -1;
        };
    };
    TempDir dir;
    run_keys(dir.path, "F3 F2 'OLD' F4");
    test::run_program(dir.path, {}, "Enter F3 F2 'NEW' F6 F4", short_disk);
    EXPECT_EQ(row_text(45, 10, 27), "       DISK FULL !!        ") << screen_dump();
    test::run_program(dir.path, {}, "Enter F3 F2 'NEW' F6 F4 Esc", short_disk);
    EXPECT_EQ(box_row(0), "NEW");
    EXPECT_TRUE(highlighted(2));
    EXPECT_EQ(stored_memos(dir), (Memos{"OLD", "NEW"}));
}

TEST(MemoFlowView, ANoticeLeavesTheShownMemoInPlace) {
    // The telephone directory gives up a shown entry when a notice closes
    // under the IN bar; the memo mode keeps its selected memo (the notice
    // erases the right box in every mode, the memo view with it).
    TempDir dir;
    test::run_program(dir.path, {}, "Enter F3 F2 'AAA' F4 'BBB' F4 S-Up F6 Esc", [] {
        book_hooks.function_menu = [](MenuRequest&) {
            notice_box(NOTICE_READ_ERROR);
            return -1;
        };
    });
    EXPECT_TRUE(highlighted(1)) << screen_dump();
    EXPECT_EQ(book.current_entry, 1);
    EXPECT_EQ(box_row(0), "");
}

TEST(MemoFlowView, TenLineMemosScrollWithTheListHighlight) {
    TempDir dir;
    run_keys(dir.path, "F3 F2 " + ten_lines(1) + " F4 " + ten_lines(2) + " F4 " + ten_lines(3) + " F4");
    const std::string first = "F3 S-Down";
    run_keys(dir.path, first);
    for (int l = 0; l < 10; ++l) EXPECT_EQ(box_row(l), "M1 L" + std::to_string(l)) << l;
    for (int l = 0; l < 5; ++l) EXPECT_EQ(box_row(10 + l), "M2 L" + std::to_string(l)) << l;
    EXPECT_TRUE(highlighted(1));

    // Nine Downs leave the first memo's last line on row 5; the tenth
    // brings the second memo to the top, and the highlight follows.
    std::string down;
    for (int i = 0; i < 9; ++i) down += " Down";
    run_keys(dir.path, first + down);
    EXPECT_EQ(box_row(0), "M1 L9");
    EXPECT_TRUE(highlighted(1));
    run_keys(dir.path, first + down + " Down");
    EXPECT_EQ(box_row(0), "M2 L0");
    EXPECT_EQ(box_row(14), "M3 L4");
    EXPECT_TRUE(highlighted(2)) << screen_dump();
    EXPECT_FALSE(highlighted(1));
    // Up takes the first memo's last line back to the top.
    run_keys(dir.path, first + down + " Down Up");
    EXPECT_EQ(box_row(0), "M1 L9");
    EXPECT_TRUE(highlighted(1));
    EXPECT_FALSE(highlighted(2));
    // The selected memo is the current entry: DATA ITEM EDIT changes M2.
    run_with_menu(dir.path, first + down + " Down F2 F6 'X' F4", 4);
    EXPECT_EQ(stored_memos(dir)[1].substr(0, 5), "X2 L0");

    // Up at the very top does nothing; PgDn moves 15 lines, PgUp back.
    run_keys(dir.path, first + " Up");
    EXPECT_EQ(box_row(0), "M1 L0");
    run_keys(dir.path, first + " PgDn");
    EXPECT_EQ(box_row(0), "M2 L5");
    EXPECT_TRUE(highlighted(2));
    run_keys(dir.path, first + " PgDn PgUp");
    EXPECT_EQ(box_row(0), "M1 L0");
    EXPECT_TRUE(highlighted(1));
    run_keys(dir.path, first + " Down Down PgUp");
    EXPECT_EQ(box_row(0), "M1 L0") << "PgUp stops at the first line";

    // At the end the last memo's last line goes up to row 5 and stays.
    const std::string m3 = first + " PgDn Down Down Down Down Down";
    run_keys(dir.path, m3);
    EXPECT_EQ(box_row(0), "M3 L0");
    EXPECT_EQ(box_row(9), "M3 L9");
    EXPECT_EQ(box_row(10), "");
    EXPECT_TRUE(highlighted(3));
    run_keys(dir.path, first + " PgDn PgDn");
    EXPECT_EQ(box_row(0), "M3 L9") << "PgDn stops at the last line";
    std::string end = m3;
    for (int i = 0; i < 9; ++i) end += " Down";
    run_keys(dir.path, end);
    EXPECT_EQ(box_row(0), "M3 L9");
    for (int r = 1; r < 15; ++r) EXPECT_EQ(box_row(r), "") << r;
    run_keys(dir.path, end + " Down PgDn");
    EXPECT_EQ(box_row(0), "M3 L9");
    EXPECT_TRUE(highlighted(3));
}

TEST(MemoFlowView, TheListScrollsAndPagesWithTheView) {
    TempDir dir;
    std::string keys = "F3 F2";
    for (int i = 1; i <= 40; ++i) keys += " 'MEMO" + two(i) + "' F4";
    run_keys(dir.path, keys);
    // Shift+Up in INDEX: the last page with the last memo selected.
    run_keys(dir.path, "F3 S-Up");
    EXPECT_EQ(list_row(1), "MEMO24");
    EXPECT_TRUE(highlighted(17));
    EXPECT_EQ(box_row(0), "MEMO40");
    // From the bottom row of the first page Down scrolls the list one row.
    std::string memo17 = "F3";
    for (int i = 0; i < 17; ++i) memo17 += " S-Down";
    run_keys(dir.path, memo17);
    ASSERT_TRUE(highlighted(17)) << screen_dump();
    EXPECT_EQ(box_row(0), "MEMO17");
    run_keys(dir.path, memo17 + " Down");
    EXPECT_EQ(box_row(0), "MEMO18");
    EXPECT_EQ(list_row(1), "MEMO02");
    EXPECT_EQ(list_row(17), "MEMO18");
    EXPECT_TRUE(highlighted(17));
    // From the top row Up scrolls it back; PgDn jumps to the page holding
    // the memo now at the top.
    run_keys(dir.path, "F3 S-Down S-PgDn Up");
    EXPECT_EQ(box_row(0), "MEMO17");
    EXPECT_EQ(list_row(1), "MEMO17");
    EXPECT_TRUE(highlighted(1));
    run_keys(dir.path, "F3 S-Down PgDn PgDn");
    EXPECT_EQ(box_row(0), "MEMO31");
    EXPECT_EQ(list_row(1), "MEMO18");
    EXPECT_TRUE(highlighted(14));
}

TEST(MemoFlowSearch, TheViewOverResultsSearchesOnBothWays) {
    TempDir dir;
    // K01 X01 K02 X02 ... K30 X30: SEARCH K finds the thirty K memos.
    std::string keys = "F3 F2";
    for (int i = 1; i <= 30; ++i) keys += " 'K" + two(i) + "' F4 'X" + two(i) + "' F4";
    run_keys(dir.path, keys);
    run_keys(dir.path, "F3 'K' F8");
    EXPECT_EQ(list_row(1), "K01");
    EXPECT_EQ(list_row(17), "K17");
    EXPECT_EQ(box_row(0), "") << "no result selected, the view is empty";
    // The view shows the found memos only, from the selected one on.
    const std::string k01 = "F3 'K' F8 S-Down";
    run_keys(dir.path, k01);
    for (int r = 0; r < 15; ++r) EXPECT_EQ(box_row(r), "K" + two(r + 1)) << r;
    EXPECT_EQ(row_text(12, 21, 8), " SEARCH ");
    run_keys(dir.path, k01 + " Up");
    EXPECT_EQ(box_row(0), "K01") << "nothing before the first match";
    // Down past the page's last row searches on: K18 comes in at the bottom.
    std::string to_k18 = k01;
    for (int i = 0; i < 17; ++i) to_k18 += " Down";
    run_keys(dir.path, to_k18);
    EXPECT_EQ(box_row(0), "K18") << screen_dump();
    EXPECT_EQ(box_row(12), "K30");
    EXPECT_EQ(box_row(13), "");
    EXPECT_EQ(list_row(1), "K02");
    EXPECT_EQ(list_row(17), "K18");
    EXPECT_TRUE(highlighted(17));
    // Back up to K01: the page searches backward and K01 comes in on top.
    std::string back = to_k18;
    for (int i = 0; i < 17; ++i) back += " Up";
    run_keys(dir.path, back);
    EXPECT_EQ(box_row(0), "K01");
    EXPECT_EQ(list_row(1), "K01");
    EXPECT_TRUE(highlighted(1));
    // PgDn moves fifteen found memos at once; the result page follows.
    run_keys(dir.path, to_k18 + " PgDn");
    EXPECT_EQ(box_row(0), "K30");
    EXPECT_EQ(list_row(17), "K30");
    EXPECT_TRUE(highlighted(17));
    // F8 leaves the results at the selected memo.
    run_keys(dir.path, to_k18 + " F8");
    EXPECT_EQ(row_text(12, 21, 8), "        ");
    EXPECT_EQ(box_row(0), "K18");
    EXPECT_EQ(box_row(1), "X18") << "the whole list again";
    EXPECT_TRUE(highlighted(1));
    EXPECT_EQ(list_row(1), "K18");
}

}  // namespace
}  // namespace kem
