// Screen flows of the telephone directory on the headless screen: the
// INDEX screen, list pages, the data box, marks and counts, and the data
// input form, driven by key scripts as a user would type them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "addressbook/book_state.h"
#include "addressbook/entry_text.h"
#include "app/mode_loop.h"
#include "platform/dos_files.h"
#include "screen/messages.h"
#include "storage/record_files.h"
#include "storage/storage_support.h"
#include "support/book_files.h"
#include "support/fault_plan.h"
#include "support/flow.h"

namespace kem {
namespace {

using test::code_at;
using test::is_reverse;
using test::row_text;
using test::run_keys;
using test::screen_dump;
using test::TempDir;
using test::trimmed;
using test::two;

const std::string NO_RECORD = "DATA ITEM NOT FOUND NO RECORD !";

// Stores entries NAME01 .. NAMEnn (NUMBER 1nn) through the data input.
void make_entries(const TempDir& dir, int n) {
    std::string keys = "F1 F2";
    for (int i = 1; i <= n; ++i) keys += " 'NAME" + two(i) + "' F3 '1" + two(i) + "' F4";
    run_keys(dir.path, keys);
}

// The list text of row r (1-17): columns 6-37.
std::string list_row(int r) { return row_text(6, 2 + r, 32); }

// The entries of the telephone file in dir, in list order, with
// FIELD_END as '|' and LINE_BREAK as '/'.
std::vector<std::string> stored_entries(const TempDir& dir) { return test::stored_texts(dir.path, KIND_TELEPHONE); }

bool input_form_open() { return row_text(32, 4, 19) == "D A T A   I N P U T"; }

TEST(TelephoneIndex, EmptyFileShowsZeroCountsAndNoRecordForEveryMoveKey) {
    TempDir dir;
    run_keys(dir.path, "F1");
    EXPECT_EQ(row_text(8, 2, 27), "*** TELEPHONE DIRECTORY ***");
    EXPECT_TRUE(is_reverse(8, 2));
    EXPECT_TRUE(is_reverse(4, 2)) << "the whole title bar is reverse";
    EXPECT_EQ(row_text(12, 6, 10), "DATA ITEMS");
    EXPECT_EQ(row_text(26, 6, 5), "    0");
    EXPECT_EQ(row_text(12, 9, 6), "MARKED");
    EXPECT_EQ(row_text(26, 9, 5), "    0");
    EXPECT_EQ(row_text(45, 4, 12), "D  A  T  A  ");
    EXPECT_TRUE(is_reverse(45, 4));
    EXPECT_TRUE(is_reverse(42, 1)) << "the TEL tab shows the running mode";

    // Shift+PgUp and Shift+PgDn reach the mode once "SEARCH FOR ?" is up;
    // before that the search-text editor keeps them.
    for (const char* keys : {"S-Down", "S-Up", "C-D", "Up", "Down", "PgUp", "PgDn", "F1 S-PgDn", "F1 S-PgUp"}) {
        const char* key = keys;
        run_keys(dir.path, std::string("F1 ") + keys);
        EXPECT_EQ(row_text(43, 9, 31), NO_RECORD) << key << "\n" << screen_dump();
    }
    // The key typed at the notice: a character begins a search text, CLEAR
    // an empty one; Esc and Left only take the notice away.
    struct Answer {
        const char* key;
        const char* title;
        const char* text;
    };
    for (const Answer& a : {Answer{"'X'", "SEARCH FOR ?", "X "}, Answer{"F1", "SEARCH FOR ?", "  "},
                            Answer{"Esc", "D  A  T  A  ", "  "}, Answer{"Left", "D  A  T  A  ", "  "}}) {
        run_keys(dir.path, std::string("F1 S-Down ") + a.key);
        EXPECT_EQ(row_text(45, 4, 12), a.title) << a.key;
        EXPECT_EQ(row_text(43, 5, 2), a.text) << a.key;
        EXPECT_EQ(row_text(43, 9, 31), std::string(31, ' ')) << a.key;
    }
    // Typing goes on in the search text after the character.
    run_keys(dir.path, "F1 S-Down 'X' 'YZ'");
    EXPECT_EQ(row_text(43, 5, 4), "XYZ ");
}

TEST(TelephoneList, FullPageOfSeventeenAndSecondPageOfOne) {
    TempDir dir;
    make_entries(dir, 17);
    run_keys(dir.path, "F1");
    EXPECT_EQ(row_text(26, 6, 5), "   17");
    run_keys(dir.path, "F1 S-Down");
    for (int r = 1; r <= 17; ++r) EXPECT_EQ(trimmed(row_text(6, 2 + r, 6)), "NAME" + two(r)) << r;
    EXPECT_EQ(row_text(34, 3, 4), " 101") << "the NUMBER ends in column 37";
    EXPECT_FALSE(is_reverse(5, 3)) << "PAGE selects nothing";
    EXPECT_EQ(row_text(45, 4, 12), "D  A  T  A  ") << "the right box stays, the data box is closed";

    // BROWSE on the only page: Shift+PgDn has nowhere to go.
    run_keys(dir.path, "F1 S-Down S-Down S-PgDn");
    EXPECT_TRUE(is_reverse(5, 3));
    EXPECT_TRUE(is_reverse(24, 3)) << "row 3 is highlighted over its 32 columns";
    EXPECT_EQ(row_text(43, 5, 6), "NAME01");
    EXPECT_EQ(trimmed(row_text(26, 5, 15)), "           NAME");

    make_entries(dir, 1);  // a second NAME01 goes behind the first
    EXPECT_EQ(stored_entries(dir)[1], "NAME01|101");
    run_keys(dir.path, "F1 S-Down S-PgDn");
    EXPECT_EQ(list_row(1), "NAME17" + std::string(23, ' ') + "117") << screen_dump();
    for (int r = 2; r <= 17; ++r) EXPECT_EQ(trimmed(list_row(r)), "") << r;
    // Back: Shift+PgUp from page top 17 shows the first page again.
    run_keys(dir.path, "F1 S-Down S-PgDn S-PgUp");
    EXPECT_EQ(trimmed(row_text(6, 3, 6)), "NAME01");
    EXPECT_EQ(trimmed(row_text(6, 19, 6)), "NAME16");
}

TEST(TelephoneList, StepsScrollThePageAtItsEdges) {
    TempDir dir;
    make_entries(dir, 20);
    // Shift+Up in INDEX: the last page, entries 4 to 20.
    run_keys(dir.path, "F1 S-Up");
    EXPECT_EQ(trimmed(row_text(6, 3, 6)), "NAME04");
    EXPECT_EQ(trimmed(row_text(6, 19, 6)), "NAME20");
    // From page top 3 Shift+PgUp goes to the first page with entry 1 selected.
    run_keys(dir.path, "F1 S-Up S-PgUp");
    EXPECT_EQ(trimmed(row_text(6, 3, 6)), "NAME01");
    EXPECT_TRUE(is_reverse(6, 3));
    EXPECT_EQ(row_text(43, 5, 6), "NAME01");

    // Shift+Up in PAGE selects the last row; Shift+Down there scrolls one row.
    run_keys(dir.path, "F1 S-Down S-Up S-Down");
    EXPECT_EQ(trimmed(row_text(6, 3, 6)), "NAME02");
    EXPECT_EQ(trimmed(row_text(6, 19, 6)), "NAME18");
    EXPECT_TRUE(is_reverse(6, 19));
    EXPECT_FALSE(is_reverse(6, 18));
    EXPECT_EQ(row_text(43, 5, 6), "NAME18");
    // On row 1 Shift+Up scrolls the page down; at entry 1 nothing moves.
    run_keys(dir.path, "F1 S-Down S-Down S-Down S-Up S-Up S-Up");
    EXPECT_EQ(trimmed(row_text(6, 3, 6)), "NAME01");
    EXPECT_TRUE(is_reverse(6, 3));
    EXPECT_EQ(row_text(43, 5, 6), "NAME01");
    // Shift+PgDn in BROWSE: the next page with its first entry selected.
    run_keys(dir.path, "F1 S-Down S-Down S-PgDn");
    EXPECT_EQ(trimmed(row_text(6, 3, 6)), "NAME18");
    EXPECT_TRUE(is_reverse(6, 3));
    EXPECT_EQ(row_text(43, 5, 6), "NAME18");
    EXPECT_EQ(trimmed(row_text(6, 5, 6)), "NAME20");
}

TEST(TelephoneList, RowsAreCutByLineBreakLengthAndTheOpenDataBox) {
    TempDir dir;
    const std::string long_name(20, 'B');
    run_keys(dir.path, "F1 F2 'AAAA' F3 '0123' F4 '" + long_name + "' F3 '123456789012' F4 'CC' Enter 'DD' F3 '555' F4 "
                       "'DDDDDDDDDD' F3 '123456789012345' F4 'EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE' F4");
    run_keys(dir.path, "F1 S-Down");
    EXPECT_EQ(list_row(1), "AAAA                        0123");
    EXPECT_EQ(list_row(2), long_name + std::string(12, ' ')) << "20 + 12 characters do not both fit";
    EXPECT_EQ(list_row(3), "CC" + std::string(30, ' ')) << "a NAME cut at its line break shows no NUMBER";
    EXPECT_EQ(list_row(4), "DDDDDDDDDD" + std::string(7, ' ') + "123456789012345");
    EXPECT_EQ(list_row(5), std::string(32, 'E')) << "a NAME is cut at 32 characters";

    // With the data box open row 3 keeps its 32 columns, the others end at 24.
    run_keys(dir.path, "F1 S-Down S-Down");
    EXPECT_EQ(list_row(1), "AAAA                        0123");
    EXPECT_TRUE(is_reverse(37, 3));
    EXPECT_EQ(row_text(6, 4, 19), long_name.substr(0, 19));
    EXPECT_EQ(row_text(6, 6, 19), "DDDDDDDDDD" + std::string(7, ' ') + "12") << "only the NUMBER's part left of column 25 shows";
    EXPECT_EQ(code_at(25, 20), 193);
    EXPECT_EQ(code_at(41, 20), 193);
    // The highlight of a limited row ends at column 24.
    run_keys(dir.path, "F1 S-Down S-Down S-Down");
    EXPECT_TRUE(is_reverse(24, 4));
    EXPECT_FALSE(is_reverse(5, 3));
    EXPECT_EQ(row_text(43, 5, 20), long_name);
}

TEST(TelephoneEntry, TwentyLinesScrollInsideTheDataBox) {
    TempDir dir;
    std::string keys = "F1 F2 'L01'";
    for (int i = 2; i <= 20; ++i) keys += " Enter 'L" + two(i) + "'";
    run_keys(dir.path, keys + " F4");
    const std::string browse = "F1 S-Down S-Down";
    auto top_line = [] { return row_text(43, 5, 3); };

    run_keys(dir.path, browse);
    EXPECT_EQ(top_line(), "L01");
    EXPECT_EQ(row_text(43, 19, 3), "L15");
    EXPECT_EQ(trimmed(row_text(26, 5, 15)), "           NAME");

    std::string down;
    for (int i = 1; i <= 6; ++i) {
        down += " Down";
        run_keys(dir.path, browse + down);
        EXPECT_EQ(top_line(), "L" + two(1 + i)) << i;
    }
    EXPECT_EQ(row_text(43, 18, 3), "L20");
    EXPECT_EQ(row_text(43, 19, 3), "   ") << "the sixth step leaves an empty bottom row";
    EXPECT_EQ(trimmed(row_text(26, 5, 15)), "") << "a continuing line has no title";
    run_keys(dir.path, browse + down + " Down");
    EXPECT_EQ(top_line(), "L07") << "a seventh Down does nothing";
    run_keys(dir.path, browse + down + " PgUp");
    EXPECT_EQ(top_line(), "L01");
    EXPECT_EQ(trimmed(row_text(26, 5, 15)), "           NAME");
    run_keys(dir.path, browse + " PgDn");
    EXPECT_EQ(top_line(), "L16");
    EXPECT_EQ(row_text(43, 9, 3), "L20");
    for (int r = 10; r <= 19; ++r) EXPECT_EQ(row_text(43, r, 3), "   ") << r;
    run_keys(dir.path, browse + " PgDn PgDn");
    EXPECT_EQ(top_line(), "L16") << "nothing below the last page";
    run_keys(dir.path, browse + " PgDn Up");
    EXPECT_EQ(top_line(), "L15");
}

TEST(TelephoneEntry, MarksShowInTheListTheDataBoxAndTheCount) {
    TempDir dir;
    // B is marked, C is marked twice (so not), D is marked.
    run_keys(dir.path, "F1 F2 'A' F4 'B' F7 F4 'C' F7 F7 F4 'D' F7 F4");
    run_keys(dir.path, "F1");
    EXPECT_EQ(row_text(26, 6, 5), "    4");
    EXPECT_EQ(row_text(26, 9, 5), "    2");
    run_keys(dir.path, "F1 S-Down");
    const std::vector<uint8_t> marks = {' ', 16, ' ', 16};
    for (int r = 1; r <= 4; ++r) EXPECT_EQ(code_at(5, 2 + r), marks[r - 1]) << r;
    run_keys(dir.path, "F1 S-Down S-Down S-Down");
    EXPECT_EQ(code_at(42, 5), 16);
    EXPECT_EQ(code_at(5, 4), 16) << "the mark stays on the highlighted row";
    EXPECT_TRUE(is_reverse(5, 4));
    run_keys(dir.path, "F1 S-Down S-Down");
    EXPECT_EQ(code_at(42, 5), ' ');
    // MARK inside the form shows at once, and twice takes it off again.
    run_keys(dir.path, "F1 F2 'E' F7");
    EXPECT_EQ(code_at(42, 5), 16);
    run_keys(dir.path, "F1 F2 'E' F7 F7");
    EXPECT_EQ(code_at(42, 5), ' ');
}

TEST(TelephoneInput, NextAndSetRules) {
    struct Case {
        const char* what;
        const char* keys;         // after "F1 F2"; F1 there opens an empty form
        bool form_stays;          // SET refused: the form is still open
        std::vector<std::string> stored;
    };
    const std::vector<Case> cases = {
        {"NEXT on an empty form, then SET: the NAME is empty", "F1 F3 '0171' F4", true, {}},
        {"a NAME of line breaks only", "F1 Enter Enter F3 '1' F4", true, {}},
        {"trailing line breaks go", "'AB' Enter Enter F4", false, {"AB"}},
        {"line breaks at the end of every field go", "'AB' Enter F3 '12' Enter Enter F3 'X' F4", false, {"AB|12|X"}},
        {"three trailing empty fields vanish", "'N' F3 '1' F3 '2' F3 F3 F3 F4", false, {"N|1|2"}},
        {"an empty field in the middle stays", "'N' F3 F3 'ADDR' F4", false, {"N||ADDR"}},
        {"no tenth field", "'N' F3 F3 F3 F3 F3 F3 F3 F3 'X' F3 'Y' F4", false, {"N||||||||XY"}},
        {"a search text with a COMBINE mark is never stored", "F2 F1 'AB' F3 'C' F2 F4", true, {}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        run_keys(dir.path, std::string("F1 F2 ") + c.keys);
        EXPECT_EQ(input_form_open(), c.form_stays) << c.what << "\n" << screen_dump();
        EXPECT_EQ(stored_entries(dir), c.stored) << c.what;
    }
}

TEST(TelephoneInput, FormShowsTitlesSeparatorsAndTheCursorRow) {
    TempDir dir;
    run_keys(dir.path, "F1 F2 'SMITH' F3");
    EXPECT_TRUE(input_form_open());
    EXPECT_TRUE(is_reverse(32, 4));
    EXPECT_EQ(trimmed(row_text(26, 5, 15)), "           NAME");
    EXPECT_EQ(trimmed(row_text(26, 6, 15)), "         NUMBER");
    EXPECT_EQ(code_at(48, 5), FIELD_END) << "the field end shows with its glyph";
    EXPECT_TRUE(is_reverse(26, 6)) << "the cursor row's title column is reverse";
    EXPECT_TRUE(is_reverse(40, 6));
    EXPECT_FALSE(is_reverse(40, 5));
    EXPECT_EQ(code_at(41, 10), 179) << "the divider of the title column";
    run_keys(dir.path, "F1 F2 'SMITH' F3 Esc");
    EXPECT_FALSE(input_form_open());
    EXPECT_EQ(row_text(45, 4, 12), "D  A  T  A  ");
    EXPECT_TRUE(is_reverse(5, 21)) << "Esc keeps the IN bar";
    EXPECT_EQ(stored_entries(dir), std::vector<std::string>{});
}

TEST(TelephoneInput, InOutCarriesTextBetweenSearchAndForm) {
    TempDir dir;
    // A search text typed in INDEX becomes the beginning of the NAME.
    run_keys(dir.path, "F1 'SMI' F2");
    EXPECT_TRUE(input_form_open());
    EXPECT_EQ(row_text(43, 5, 4), "SMI ");
    EXPECT_EQ(row_text(5, 21, 5), " I N ");
    run_keys(dir.path, "F1 'SMI' F2 'TH' F4");
    EXPECT_EQ(stored_entries(dir), std::vector<std::string>{"SMITH"});

    // The other way: a NAME alone goes back to be the search text, and F8
    // searches with it.
    run_keys(dir.path, "F1 F2 'SMI' F2");
    EXPECT_FALSE(input_form_open());
    EXPECT_EQ(row_text(45, 4, 12), "SEARCH FOR ?");
    EXPECT_EQ(row_text(43, 5, 4), "SMI ");
    EXPECT_EQ(row_text(5, 21, 5), "     ");
    run_keys(dir.path, "F1 F2 'SMI' F2 F8");
    EXPECT_EQ(row_text(12, 21, 8), " SEARCH ");
    EXPECT_EQ(trimmed(list_row(1)), "SMITH");

    // After NEXT the text is an entry, not a search text: F2 does nothing.
    run_keys(dir.path, "F1 F2 'SMI' F3 F2");
    EXPECT_TRUE(input_form_open());
    // In a quiet INDEX F2 only switches the bar; after CLEAR it opens the form.
    run_keys(dir.path, "F1 F2");
    EXPECT_FALSE(input_form_open());
    EXPECT_EQ(row_text(5, 21, 5), " I N ");
    run_keys(dir.path, "F1 F1 F2");
    EXPECT_TRUE(input_form_open());
}

// With the IN bar and no form open only a character begins an entry:
// Enter and the editing keys have nothing to work on (the first key is
// handed to the mode only when it is printable), and NEXT, SET and MARK
// need the form.  The screen stays exactly as it was.
TEST(TelephoneInput, InBarWithoutFormOpensTheFormOnlyForACharacter) {
    TempDir dir;
    make_entries(dir, 2);
    for (const char* view : {"F1 F2", "F1 F2 S-Down", "F1 F2 S-Down S-Down"}) {
        run_keys(dir.path, view);
        const std::string before = screen_dump();
        for (const char* key : {"Enter", "BS", "Del", "Ins", "Left", "Right", "Tab", "Home", "F3", "F4", "F7"}) {
            run_keys(dir.path, std::string(view) + " " + key);
            EXPECT_FALSE(input_form_open()) << view << " / " << key;
            EXPECT_EQ(screen_dump(), before) << view << " / " << key;
        }
        run_keys(dir.path, std::string(view) + " Enter 'Q'");
        EXPECT_TRUE(input_form_open()) << view;
        EXPECT_EQ(row_text(43, 5, 2), "Q ") << view << ": Enter left no line break before the character";
    }
}

// With the IN bar and no entries, a character typed at the "NO RECORD"
// notice begins a search text in the INDEX's right box.  The next
// character opens the form, and what stands there is carried into the
// NAME before it, as F2 carries a search text; nothing typed is lost.
TEST(TelephoneInput, TextBegunAtTheNoRecordNoticeGoesOnInTheForm) {
    struct Case {
        const char* keys;  // after "F1 F2"
        std::vector<std::string> stored;
    };
    for (const Case& c : {Case{"S-Down 'S' 'MITH' F4", {"SMITH"}}, Case{"Down 'S' 'M' F3 '1' F4", {"SM|1"}},
                          Case{"S-Down 'S' 'M' Esc", {}}, Case{"'J' F4", {"J"}}}) {
        TempDir dir;
        run_keys(dir.path, std::string("F1 F2 ") + c.keys);
        EXPECT_EQ(stored_entries(dir), c.stored) << c.keys;
    }
    // The search text went into the form: Esc leaves a quiet INDEX, F2
    // takes the whole text back as the search text.
    struct Screen {
        const char* keys;  // after "F1 F2 S-Down"
        bool form;
        const char* title;  // at (45,4) while the form is closed
        const char* text;   // at (43,5)
    };
    for (const Screen& c : {Screen{"'S'", false, "SEARCH FOR ?", "S  "}, Screen{"'S' 'M'", true, "", "SM "},
                            Screen{"'S' 'M' Esc", false, "D  A  T  A  ", "   "},
                            Screen{"'S' 'M' F2", false, "SEARCH FOR ?", "SM "}}) {
        TempDir dir;
        run_keys(dir.path, std::string("F1 F2 S-Down ") + c.keys);
        EXPECT_EQ(input_form_open(), c.form) << c.keys;
        if (!c.form) {
            EXPECT_EQ(row_text(45, 4, 12), c.title) << c.keys;
        }
        EXPECT_EQ(row_text(43, 5, 3), c.text) << c.keys;
    }
}

TEST(TelephoneInput, PagingKeyDropsTheTextAndMovesTheList) {
    TempDir dir;
    make_entries(dir, 3);
    run_keys(dir.path, "F1 S-Down S-Down F2 'ZED' S-Down");
    EXPECT_FALSE(input_form_open());
    EXPECT_EQ(row_text(43, 5, 6), "NAME02");
    EXPECT_TRUE(is_reverse(6, 4));
    EXPECT_EQ(stored_entries(dir).size(), 3u);
    // SET over a list shows the stored entry selected on its page, IN bar on.
    run_keys(dir.path, "F1 S-Down S-Down F2 'NAME015' F4");
    EXPECT_EQ(row_text(43, 5, 7), "NAME015");
    EXPECT_TRUE(is_reverse(6, 4));
    EXPECT_EQ(trimmed(list_row(2)).substr(0, 7), "NAME015");
    EXPECT_EQ(row_text(5, 21, 5), " I N ");
}

TEST(TelephoneViews, TypingAndEscFromEveryView) {
    TempDir dir;
    make_entries(dir, 3);
    // A character in BROWSE closes the data box and begins a search text
    // beside the full-width list.
    run_keys(dir.path, "F1 S-Down S-Down 'Q'");
    EXPECT_EQ(row_text(45, 4, 12), "SEARCH FOR ?");
    EXPECT_EQ(row_text(43, 5, 2), "Q ");
    EXPECT_EQ(list_row(1), "NAME01" + std::string(23, ' ') + "101");
    EXPECT_FALSE(is_reverse(6, 3));
    // Esc from each view comes back to a quiet INDEX.
    for (const char* keys : {"S-Down Esc", "S-Down S-Down Esc", "'SM' Esc", "'NAME' F8 Esc", "F1 Esc"}) {
        run_keys(dir.path, std::string("F1 ") + keys);
        EXPECT_EQ(row_text(45, 4, 12), "D  A  T  A  ") << keys;
        EXPECT_EQ(row_text(26, 6, 5), "    3") << keys;
        EXPECT_EQ(row_text(43, 5, 4), "    ") << keys;
        EXPECT_EQ(row_text(12, 21, 8), "        ") << keys;
        for (int r = 4; r <= 20; ++r) EXPECT_EQ(row_text(39, r, 2), "  ") << keys << " leaves nothing between the boxes";
    }
    // CLEAR puts "SEARCH FOR ?" up with an empty text.
    run_keys(dir.path, "F1 'AB' F1");
    EXPECT_EQ(row_text(45, 4, 12), "SEARCH FOR ?");
    EXPECT_EQ(row_text(43, 5, 2), "  ");
    // In RESULTS F8 leaves for BROWSE at the first result.
    run_keys(dir.path, "F1 'NAME02' F8 F8");
    EXPECT_EQ(row_text(12, 21, 8), "        ");
    EXPECT_EQ(row_text(43, 5, 6), "NAME02");
    EXPECT_EQ(trimmed(row_text(6, 3, 6)), "NAME02");
    EXPECT_TRUE(is_reverse(6, 3));
}

TEST(TelephoneMode, LeavingSavesTheFilesAndAnotherModeStarts) {
    TempDir dir;
    run_keys(dir.path, "F1 F2 'KEEP' F4 F10 F2");
    EXPECT_FALSE(is_reverse(42, 1)) << "the TEL tab is no longer the running one";
    EXPECT_TRUE(is_reverse(48, 1));
    EXPECT_EQ(stored_entries(dir), std::vector<std::string>{"KEEP"});
    // Picking the directory again on the mode bar returns to INDEX.
    run_keys(dir.path, "F1 S-Down F10 F1");
    EXPECT_EQ(row_text(26, 6, 5), "    1");
    EXPECT_EQ(row_text(25, 23, 7), " SET   ");
}

// The FUNCTION menu and the secret area are other parts of the program;
// here a stand-in hook answers for them, so what the mode does with each
// answer is seen.
struct StandIns {
    std::vector<int> items;  // what the menu answers, in turn
    int code = 0;            // the character CODE chooses
    std::vector<MenuRequest> asked;
    std::vector<bool> secret_after_clear;
    int secret_answer = 0;
};
StandIns stand_ins;

void register_stand_ins() {
    book_hooks.function_menu = [](MenuRequest& r) {
        stand_ins.asked.push_back(r);
        if (stand_ins.items.empty()) return -1;
        int item = stand_ins.items.front();
        stand_ins.items.erase(stand_ins.items.begin());
        if (item == 9) r.code = static_cast<int16_t>(stand_ins.code);
        return item;
    };
    book_hooks.secret_key = [](int, bool after_clear) {
        stand_ins.secret_after_clear.push_back(after_clear);
        return stand_ins.secret_answer;
    };
}

void run_with_stand_ins(const TempDir& dir, const std::string& keys, std::vector<int> items, int code = 0) {
    stand_ins = StandIns{};
    stand_ins.items = std::move(items);
    stand_ins.code = code;
    test::run_program(dir.path, {}, "Enter " + keys, register_stand_ins);
}

TEST(TelephoneMenu, ItemsActOnTheSelectedEntry) {
    struct Case {
        const char* what;
        const char* keys;
        std::vector<int> items;
        std::vector<std::string> stored;
    };
    // BROWSE on B with the IN bar, then F6.
    const std::string on_b = "F1 S-Down S-Down S-Down F2 F6";
    const std::vector<Case> cases = {
        {"EDIT keeps the record and moves it to its new place", " 'Z' F4", {4}, {"A|1", "C|3", "Z|2"}},
        {"EDIT: F2 does nothing in a change", " F2 'Y' F4", {4}, {"A|1", "C|3", "Y|2"}},
        {"COPY stores a second entry", " F4", {6}, {"A|1", "B|2", "B|2", "C|3"}},
        {"single DELETE", "", {5}, {"A|1", "C|3"}},
        {"UNMARKED DELETE keeps the marked entry", "", {0}, {"C|3"}},
        {"menu left", " F4", {-1}, {"A|1", "B|2", "C|3"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        run_keys(dir.path, "F1 F2 'A' F3 '1' F4 'B' F3 '2' F4 'C' F3 '3' F7 F4");
        run_with_stand_ins(dir, on_b + c.keys, c.items);
        ASSERT_FALSE(stand_ins.asked.empty()) << c.what;
        EXPECT_TRUE(stand_ins.asked[0].entry_shown) << c.what;
        EXPECT_FALSE(stand_ins.asked[0].input_open) << c.what;
        EXPECT_EQ(stored_entries(dir), c.stored) << c.what;
    }

    // After a deletion the entry now in its place is shown.
    TempDir dir;
    run_keys(dir.path, "F1 F2 'A' F4 'B' F4 'C' F4");
    run_with_stand_ins(dir, "F1 S-Down S-Down S-Down F6", {5});
    EXPECT_EQ(row_text(43, 5, 2), "C ");
    EXPECT_TRUE(is_reverse(6, 4));
    EXPECT_EQ(trimmed(row_text(6, 5, 19)), "");
    // A result changed through the menu is shown in the whole list after SET.
    run_with_stand_ins(dir, "F1 'C' F8 S-Down F2 F6 'Z' F4", {4});
    EXPECT_EQ(row_text(12, 21, 8), "        ") << "the results are left";
    EXPECT_EQ(row_text(43, 5, 2), "Z ");
    EXPECT_EQ(trimmed(row_text(6, 4, 19)), "Z");
    EXPECT_TRUE(is_reverse(6, 4));
    // Items that need an entry do nothing without one.
    run_with_stand_ins(dir, "F1 F6", {4});
    EXPECT_FALSE(stand_ins.asked[0].entry_shown);
    EXPECT_FALSE(input_form_open());
}

TEST(TelephoneMenu, CodeGoesIntoTheSearchTextOrTheForm) {
    TempDir dir;
    run_with_stand_ins(dir, "F1 'AB' Left F6", {9}, 0x84);
    EXPECT_TRUE(stand_ins.asked[0].search_typed);
    EXPECT_EQ(row_text(43, 5, 3), "A\x84 ") << "put in at the cursor like a typed character";
    // Where nothing is typed yet the code begins what a typed key would:
    // a search text beside the list, or with the IN bar a new entry.
    run_keys(dir.path, "F1 F2 'A' F4");
    run_with_stand_ins(dir, "F1 S-Down S-Down F6", {9}, 0x84);
    EXPECT_EQ(row_text(45, 4, 12), "SEARCH FOR ?");
    EXPECT_EQ(row_text(43, 5, 2), "\x84 ");
    EXPECT_FALSE(is_reverse(6, 3));
    run_with_stand_ins(dir, "F1 F2 F6", {9}, 0x84);
    EXPECT_TRUE(input_form_open());
    EXPECT_EQ(row_text(43, 5, 2), "\x84 ");
    {
        // As a typed character it follows a text begun at a notice.
        TempDir empty;
        run_with_stand_ins(empty, "F1 F2 S-Down 'S' F6", {9}, 0x84);
        EXPECT_TRUE(input_form_open());
        EXPECT_EQ(row_text(43, 5, 3), "S\x84 ");
    }
    // In the form the code replaces the byte under the cursor, and goes in
    // before a field end.
    run_with_stand_ins(dir, "F1 F2 'AB' F3 'C' Left Left F6", {9}, 0x81);
    EXPECT_TRUE(stand_ins.asked[0].input_open);
    EXPECT_EQ(row_text(43, 5, 4), "AB\x81\xE0");
    EXPECT_EQ(row_text(43, 6, 1), "C");
}

// DATA COMMUNICATION: the communication menu's answer 1 (all-data
// transmit) or 2 (receive) ends the mode so that the mode loop runs that
// transfer, after which the mode starts again at its INDEX; 0 keeps the
// mode as it stands.  From the form the typed text is dropped first.
struct Transfers {
    std::vector<int> menu_kinds;  // the kind the communication menu was opened for
    int answer = 0;
    int receives = 0;
    int transmits = 0;
    bool form_was_closed = true;  // the data input was gone when the menu opened
};
Transfers transfers;

TEST(TelephoneMenu, CommunicationAnswersHandTheTransferToTheModeLoop) {
    struct Case {
        const char* what;
        const char* keys;
        int answer;
        int receives;
        int transmits;
        bool index_after;  // else the entry stays shown
    };
    const std::vector<Case> cases = {
        {"receive from BROWSE", "F1 S-Down S-Down F6", 2, 1, 0, true},
        {"all-data transmit from BROWSE", "F1 S-Down S-Down F6", 1, 0, 1, true},
        {"nothing chosen", "F1 S-Down S-Down F6", 0, 0, 0, false},
        {"receive from the form", "F1 F2 'NEW' F6", 2, 1, 0, true},
        {"all-data transmit from the form", "F1 F2 'NEW' F6", 1, 0, 1, true},
        {"nothing chosen in the form", "F1 F2 'NEW' F6", 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        run_keys(dir.path, "F1 F2 'OLD' F4");
        transfers = Transfers{};
        transfers.answer = c.answer;
        test::run_program(dir.path, {}, std::string("Enter ") + c.keys, [] {
            book_hooks.function_menu = [](MenuRequest&) { return 3; };
            book_hooks.communication_menu = [](int kind) {
                transfers.menu_kinds.push_back(kind);
                if (book.view == ViewState::INPUT) transfers.form_was_closed = false;
                return transfers.answer;
            };
            mode_loop_state.receive_run = [] { ++transfers.receives; };
            mode_loop_state.transmit_all_run = [] { ++transfers.transmits; };
        });
        EXPECT_EQ(transfers.menu_kinds, std::vector<int>{KIND_TELEPHONE}) << c.what;
        EXPECT_TRUE(transfers.form_was_closed) << c.what;
        EXPECT_EQ(transfers.receives, c.receives) << c.what;
        EXPECT_EQ(transfers.transmits, c.transmits) << c.what;
        EXPECT_EQ(prog.receive_request, 0) << c.what << ": the request was taken";
        EXPECT_EQ(prog.transmit_all_request, 0) << c.what;
        EXPECT_FALSE(input_form_open()) << c.what;
        if (c.index_after)
            EXPECT_EQ(row_text(26, 6, 5), "    1") << c.what << ": the mode is at its INDEX\n" << screen_dump();
        else
            EXPECT_EQ(row_text(43, 5, 4), "OLD ") << c.what << ": the entry is still shown\n" << screen_dump();
        EXPECT_EQ(stored_entries(dir), std::vector<std::string>{"OLD"}) << c.what;
    }
}

TEST(TelephoneMenu, ANoticeGivesUpTheSearchTextItCovered) {
    TempDir dir;
    stand_ins = StandIns{};
    test::run_program(dir.path, {}, "Enter F1 'AB' F6 Esc 'C'", [] {
        book_hooks.function_menu = [](MenuRequest&) {
            notice_box(NOTICE_READ_ERROR);
            return -1;
        };
    });
    EXPECT_EQ(row_text(45, 4, 12), "SEARCH FOR ?");
    EXPECT_EQ(row_text(43, 5, 3), "C  ") << "the text starts again where the notice erased it";
}

TEST(TelephoneSecret, F9AsksTheSecretAreaAndSaysWhetherClearCameFirst) {
    TempDir dir;
    run_with_stand_ins(dir, "F1 F9 F1 F9 F1 'X' BS F9", {});
    EXPECT_EQ(stand_ins.secret_after_clear, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(row_text(45, 4, 12), "D  A  T  A  ") << "a refused area leaves a quiet INDEX";
}

TEST(TelephoneFailures, FullFileAndFailedWriteDropTheTextAndKeepTheFile) {
    {
        TempDir dir;
        std::vector<std::string> slots;
        std::vector<uint16_t> words;
        char name[16];
        for (int i = 0; i < MAX_ENTRIES; ++i) {
            std::snprintf(name, sizeof name, "N%05d", i);
            slots.emplace_back(name);
            words.push_back(static_cast<uint16_t>(i + 1));
        }
        const test::Bytes tel = test::data_file_of(slots);
        const test::Bytes tmk = test::index_file_of(words);
        test::write_file_bytes(dir.file("KEMTOOL.TEL"), tel);
        test::write_file_bytes(dir.file("KEMTOOL.TMK"), tmk);
        run_keys(dir.path, "F1 F2 'X' F4");
        EXPECT_EQ(row_text(45, 10, 27), "       DATA FULL !!        ");
        run_keys(dir.path, "F1 F2 'X' F4 Esc");
        EXPECT_FALSE(input_form_open());
        EXPECT_EQ(row_text(26, 6, 5), "15000");
        EXPECT_EQ(row_text(45, 4, 12), "D  A  T  A  ");
        EXPECT_EQ(test::read_file_bytes(dir.file("KEMTOOL.TEL")), tel);
        EXPECT_EQ(test::read_file_bytes(dir.file("KEMTOOL.TMK")), tmk);
    }
    // The menu stand-in arms a write error for the next write, which is
    // the new record's.
    TempDir dir;
    run_keys(dir.path, "F1 F2 'OLD' F4");
    auto arm = [] {
        book_hooks.function_menu = [](MenuRequest&) {
            fault_plan.write_error_at = fault_plan.write_calls + 1;
            return -1;
        };
    };
    test::run_program(dir.path, {}, "Enter F1 F2 'NEW' F6 F4", arm);
    EXPECT_EQ(row_text(45, 10, 27), "      WRITE ERROR !!       ");
    test::run_program(dir.path, {}, "Enter F1 F2 'NEW' F6 F4 Esc", arm);
    EXPECT_FALSE(input_form_open());
    EXPECT_EQ(row_text(26, 6, 5), "    1") << screen_dump();
    EXPECT_EQ(stored_entries(dir), std::vector<std::string>{"OLD"});
}

TEST(TelephoneInput, SearchFromTheForm) {
    TempDir dir;
    run_keys(dir.path, "F1 F2 'SMITH' F4 'SMYTHE' F4 'JONES' F4");
    // Found: the form closes and the results are listed under the IN bar.
    run_keys(dir.path, "F1 F2 'SM' F8");
    EXPECT_FALSE(input_form_open());
    EXPECT_EQ(row_text(12, 21, 8), " SEARCH ");
    EXPECT_EQ(row_text(5, 21, 5), " I N ");
    EXPECT_EQ(trimmed(list_row(1)), "SMITH");
    EXPECT_EQ(trimmed(list_row(2)), "SMYTHE");
    EXPECT_EQ(trimmed(list_row(3)), "");
    // Not found: the notice, then the key typed at it decides.
    run_keys(dir.path, "F1 F2 'XY' F8");
    EXPECT_EQ(row_text(43, 9, 31), "    DATA ITEM NOT FOUND !!     ");
    struct Case {
        const char* key;
        const char* first_line;  // the form's text afterwards
    };
    for (const Case& c : {Case{"'Q'", "Q "}, Case{"Left", "XY"}, Case{"F1", "  "}}) {
        run_keys(dir.path, std::string("F1 F2 'XY' F8 ") + c.key);
        EXPECT_TRUE(input_form_open()) << c.key;
        EXPECT_EQ(row_text(43, 5, 2), c.first_line) << c.key;
    }
    // A change is not searched from.
    stand_ins = StandIns{};
    stand_ins.items = {4};
    test::run_program(dir.path, {}, "Enter F1 S-Down S-Down F2 F6 F8", register_stand_ins);
    EXPECT_TRUE(input_form_open());
    EXPECT_EQ(row_text(12, 21, 8), "        ");
}

}  // namespace
}  // namespace kem
