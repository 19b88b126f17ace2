// Screen flows of the business card library on the headless screen: the
// employer list and its counts, stepping through one employer's cards,
// group heads kept right by new and changed cards, the one-term SEARCH
// without EMPLOYER, employer pages, and leaving search results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "addressbook/book_state.h"
#include "addressbook/entry_text.h"
#include "screen/program_state.h"
#include "storage/record_files.h"
#include "storage/storage_support.h"
#include "support/book_files.h"
#include "support/flow.h"

namespace kem {
namespace {

using test::box_row;
using test::is_reverse;
using test::row_text;
using test::run_keys;
using test::run_with_menu;
using test::screen_dump;
using test::TempDir;
using test::trimmed;
using test::two;

// List row r (1-17), trimmed: columns 6-24, which show beside an open data
// box too (all 32 columns: test::list_row).
std::string list_row(int r) { return trimmed(row_text(6, 2 + r, 19)); }
std::string count_at(int row) { return row_text(26, row, 5); }

struct Card {
    std::string employer;
    std::string name;
};

// Keys that store the cards with the IN bar up (a mode key first).
std::string card_keys(const std::vector<Card>& cards) {
    std::string keys = "F2 F2";
    for (const Card& c : cards) keys += " '" + c.employer + "' F3 '" + c.name + "' F4";
    return keys;
}

// The cards of the file in dir in list order as "EMPLOYER|NAME", with a
// '*' in front of each group head.
std::vector<std::string> stored_cards(const TempDir& dir) {
    return test::stored_texts(dir.path, KIND_BUSINESS_CARD, true);
}

const std::vector<Card> ACME_BETA = {{"ACME", "CARL"}, {"BETA", "BOB"}, {"ACME", "ANNA"}, {"ACME", "BERT"}};

TEST(CardList, EmployersCountedAndListedOncePerGroup) {
    TempDir dir;
    run_keys(dir.path, "F2");
    EXPECT_EQ(row_text(7, 2, 29), "*** BUSINESS CARD LIBRARY ***");
    EXPECT_EQ(row_text(11, 5, 8), "EMPLOYER");
    EXPECT_EQ(row_text(11, 8, 10), "DATA ITEMS");
    EXPECT_EQ(row_text(11, 11, 6), "MARKED");
    EXPECT_EQ(count_at(5), "    0");

    run_keys(dir.path, card_keys(ACME_BETA));
    EXPECT_EQ(stored_cards(dir), (std::vector<std::string>{"*ACME|ANNA", "ACME|BERT", "ACME|CARL", "*BETA|BOB"}));
    run_keys(dir.path, "F2");
    EXPECT_EQ(count_at(5), "    2") << screen_dump();
    EXPECT_EQ(count_at(8), "    4");
    EXPECT_EQ(count_at(11), "    0");
    // Shift+Down: the first employer page, nothing selected, the right box stays.
    run_keys(dir.path, "F2 S-Down");
    EXPECT_EQ(list_row(1), "ACME");
    EXPECT_EQ(list_row(2), "BETA");
    EXPECT_EQ(list_row(3), "");
    EXPECT_FALSE(is_reverse(6, 3));
    EXPECT_EQ(row_text(45, 4, 12), "D  A  T  A  ");
    // Shift+Up from INDEX: the last page, also without a selection.
    run_keys(dir.path, "F2 S-Up");
    EXPECT_EQ(list_row(1), "ACME");
    EXPECT_FALSE(is_reverse(6, 3));
    EXPECT_FALSE(is_reverse(6, 4));
    // Shift+Up with no row selected takes the last row.
    run_keys(dir.path, "F2 S-Down S-Up");
    EXPECT_TRUE(is_reverse(6, 4));
    EXPECT_EQ(box_row(0), "BETA");
    EXPECT_EQ(box_row(1), "BOB");
}

TEST(CardList, HeadBitsOfAFileWrittenElsewhereFollowTheEmployers) {
    TempDir dir;
    // No bit on BETA's head, and one inside ACME's run.
    const std::string fe = "\xE0";
    test::write_file_bytes(dir.file("KEMTOOL.BSI"),
                           test::data_file_of({"ACME" + fe + "ANNA", "ACME" + fe + "BERT", "BETA" + fe + "BOB"}));
    test::write_file_bytes(dir.file("KEMTOOL.BMK"), test::index_file_of({1, 2 | group_head_bit, 3}));
    run_keys(dir.path, "F2");
    EXPECT_EQ(count_at(5), "    2");
    run_keys(dir.path, "F2 S-Down");
    EXPECT_EQ(list_row(1), "ACME");
    EXPECT_EQ(list_row(2), "BETA");
    EXPECT_EQ(list_row(3), "");
    run_keys(dir.path, "F2 S-Down S-Down Down");
    EXPECT_EQ(box_row(1), "BERT");
    EXPECT_TRUE(is_reverse(6, 3));
    EXPECT_EQ(stored_cards(dir), (std::vector<std::string>{"*ACME|ANNA", "ACME|BERT", "*BETA|BOB"}));
}

TEST(CardList, UpAndDownStepThroughOneEmployersCards) {
    TempDir dir;
    run_keys(dir.path, card_keys(ACME_BETA));
    const std::string acme = "F2 S-Down S-Down";
    struct Case {
        const char* keys;
        const char* name;
    };
    for (const Case& c : {Case{"", "ANNA"}, Case{" Down", "BERT"}, Case{" Down Down", "CARL"},
                          Case{" Down Down Down", "CARL"}, Case{" Down Down Up", "BERT"},
                          Case{" Down Up Up", "ANNA"}, Case{" PgDn PgDn", "CARL"}, Case{" PgDn PgUp", "ANNA"}}) {
        run_keys(dir.path, acme + c.keys);
        EXPECT_EQ(box_row(0), "ACME") << c.keys << "\n" << screen_dump();
        EXPECT_EQ(box_row(1), c.name) << c.keys;
        EXPECT_TRUE(is_reverse(6, 3)) << "the employer row stays highlighted" << c.keys;
        EXPECT_FALSE(is_reverse(6, 4)) << c.keys;
    }
    // The next employer starts at its head; its only card has no neighbour.
    run_keys(dir.path, acme + " Down S-Down Down Up");
    EXPECT_EQ(box_row(0), "BETA");
    EXPECT_EQ(box_row(1), "BOB");
    EXPECT_TRUE(is_reverse(6, 4));
    // A paging key typed into a form opened over the page drops the text
    // and steps the employer list the form covered.
    run_keys(dir.path, acme + " Down F2 'X' S-Down");
    EXPECT_NE(row_text(32, 4, 19), "D A T A   I N P U T");
    EXPECT_TRUE(is_reverse(6, 4));
    EXPECT_EQ(box_row(1), "BOB");
    // The card stepped to is the current entry: MARK through DATA ITEM EDIT
    // changes BERT, not the head.
    run_with_menu(dir.path, acme + " Down F2 F6 F7 F4", 4);
    EXPECT_EQ(box_row(1), "BERT");
    EXPECT_EQ(static_cast<uint8_t>(row_text(42, 5, 1)[0]), 16);
    EXPECT_EQ(stored_cards(dir)[1], "ACME|BERT");
    run_keys(dir.path, "F2");
    EXPECT_EQ(count_at(11), "    1");
}

TEST(CardStore, GroupHeadsFollowNewAndChangedCards) {
    TempDir dir;
    run_keys(dir.path, card_keys({{"ACME", "BERT"}, {"ACME", "CARL"}, {"BETA", "BOB"}}));
    // A new ACME card whose NAME sorts first becomes the head; the page of
    // the stored card is shown with its employer highlighted.
    run_keys(dir.path, card_keys({{"ACME", "AARON"}}));
    EXPECT_EQ(list_row(1), "ACME");
    EXPECT_TRUE(is_reverse(6, 3));
    EXPECT_EQ(box_row(1), "AARON");
    EXPECT_EQ(stored_cards(dir), (std::vector<std::string>{"*ACME|AARON", "ACME|BERT", "ACME|CARL", "*BETA|BOB"}));
    run_keys(dir.path, "F2");
    EXPECT_EQ(count_at(5), "    2");

    // A card stored behind the head is shown itself, not the head.
    run_keys(dir.path, card_keys({{"BETA", "BRUNO"}}));
    EXPECT_TRUE(is_reverse(6, 4));
    EXPECT_EQ(box_row(1), "BRUNO");

    // The head's EMPLOYER changed to ZETA: the next ACME card heads ACME,
    // the changed card heads ZETA at the end of the list.
    run_with_menu(dir.path, "F2 S-Down S-Down F2 F6 'ZETA' F4", 4);
    EXPECT_EQ(stored_cards(dir), (std::vector<std::string>{"*ACME|BERT", "ACME|CARL", "*BETA|BOB", "BETA|BRUNO",
                                                           "*ZETA|AARON"}));
    run_keys(dir.path, "F2 S-Down");
    EXPECT_EQ(list_row(1), "ACME");
    EXPECT_EQ(list_row(2), "BETA");
    EXPECT_EQ(list_row(3), "ZETA");
    run_keys(dir.path, "F2 S-Down S-Down");
    EXPECT_EQ(box_row(1), "BERT");

    // The only card of BETA's head changed to ACME: BRUNO heads BETA.
    run_with_menu(dir.path, "F2 S-Down S-Down S-Down F2 F6 'ACME' F4", 4);
    EXPECT_TRUE(is_reverse(6, 3)) << "the changed card's employer is highlighted\n" << screen_dump();
    EXPECT_EQ(box_row(1), "BOB");
    EXPECT_EQ(stored_cards(dir), (std::vector<std::string>{"*ACME|BERT", "ACME|BOB", "ACME|CARL", "*BETA|BRUNO",
                                                           "*ZETA|AARON"}));
}

TEST(CardStore, EmployerAndNameAreBothNeeded) {
    TempDir dir;
    // No EMPLOYER, an EMPLOYER of line breaks only, no NAME: SET leaves the form open.
    for (const char* keys : {"F2 F2 F3 'NOBODY' F4", "F2 F2 Enter Enter F3 'NOBODY' F4", "F2 F2 'ACME' F4",
                             "F2 F2 'ACME' F3 Enter F4"}) {
        run_keys(dir.path, keys);
        EXPECT_EQ(row_text(32, 4, 19), "D A T A   I N P U T") << keys;
        EXPECT_TRUE(stored_cards(dir).empty()) << keys;
    }
    // NEXT opens up to the fifteenth field (FREE 6) and no further.
    std::string keys = "F2 F2 'E0'";
    for (int f = 1; f <= 15; ++f) keys += " F3 'F" + two(f) + "'";
    run_keys(dir.path, keys + " F4");
    std::vector<std::string> stored = stored_cards(dir);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0], "*E0|F01|F02|F03|F04|F05|F06|F07|F08|F09|F10|F11|F12|F13|F14F15");
}

TEST(CardSearch, OneTermSearchSkipsEmployer) {
    TempDir dir;
    run_keys(dir.path, card_keys({{"ACME", "ANNA"}, {"BETA", "ACMEGUY"}}) + " 'GAMMA' F3 'BOB' F3 '12345' F4");
    // SEARCH tests NAME only: ACME finds BETA's ACMEGUY, not the ACME card.
    run_keys(dir.path, "F2 'ACME' F8");
    EXPECT_EQ(list_row(1), "ACMEGUY");
    EXPECT_EQ(list_row(2), "");
    EXPECT_EQ(row_text(12, 21, 8), " SEARCH ");
    // A term that is only an EMPLOYER finds nothing with SEARCH ...
    run_keys(dir.path, "F2 'GAMMA' F8");
    EXPECT_EQ(row_text(43, 9, 31), "    DATA ITEM NOT FOUND !!     ") << screen_dump();
    // ... and the card with RANDOM SEARCH; its row shows NAME and TEL NUMBER.
    run_keys(dir.path, "F2 'GAMMA' F7");
    EXPECT_EQ(test::list_row(1), "BOB                        12345");
    // Two terms may take any fields, EMPLOYER included.
    run_keys(dir.path, "F2 'GAMMA' F3 'BOB' F8");
    EXPECT_EQ(test::list_row(1), "BOB                        12345") << screen_dump();
}

// Employers E01 .. E40, one card each, NAME Nnn.
void forty_employers(const TempDir& dir) {
    std::vector<Card> cards;
    for (int i = 40; i >= 1; --i) cards.push_back({"E" + two(i), "N" + two(i)});
    run_keys(dir.path, card_keys(cards));
}

TEST(CardList, FortyEmployersPageBothWays) {
    TempDir dir;
    forty_employers(dir);
    run_keys(dir.path, "F2");
    EXPECT_EQ(count_at(5), "   40");
    run_keys(dir.path, "F2 S-Down S-PgDn");
    for (int r = 1; r <= 17; ++r) EXPECT_EQ(list_row(r).substr(0, 3), "E" + two(17 + r)) << r << "\n" << screen_dump();
    EXPECT_TRUE(is_reverse(6, 3));
    EXPECT_EQ(box_row(1), "N18");
    run_keys(dir.path, "F2 S-Down S-PgDn S-PgDn S-PgDn");
    EXPECT_EQ(list_row(1), "E35");
    EXPECT_EQ(list_row(6), "E40");
    EXPECT_EQ(list_row(7), "");
    run_keys(dir.path, "F2 S-Down S-PgDn S-PgDn S-PgUp");
    EXPECT_EQ(list_row(1), "E18");
    // Shift+Up from INDEX: the last 17, E24 to E40; Shift+Up on the top row
    // brings one more employer in.
    run_keys(dir.path, "F2 S-Up");
    EXPECT_EQ(list_row(1), "E24");
    EXPECT_EQ(list_row(17), "E40");
    run_keys(dir.path, "F2 S-Up S-Down S-Up");
    EXPECT_EQ(list_row(1), "E23");
    EXPECT_TRUE(is_reverse(6, 3));
    EXPECT_EQ(box_row(0), "E23");
    // Shift+Down on the last row of a full page brings the next one in.
    std::string keys = "F2 S-Down";
    for (int i = 0; i < 18; ++i) keys += " S-Down";
    run_keys(dir.path, keys);
    EXPECT_EQ(list_row(1), "E02");
    EXPECT_EQ(list_row(17), "E18");
    EXPECT_TRUE(is_reverse(6, 19));
}

TEST(CardSearch, LeavingResultsShowsTheFirstResultsEmployer) {
    TempDir dir;
    forty_employers(dir);
    // N2 finds N20 .. N29; the second result is selected when F8 leaves.
    for (const char* leave : {"F8", "F7"}) {
        run_keys(dir.path, std::string("F2 'N2' F8 S-Down S-Down ") + leave);
        EXPECT_EQ(row_text(12, 21, 8), "        ") << leave;
        EXPECT_EQ(list_row(1).substr(0, 3), "E20") << leave << "\n" << screen_dump();
        EXPECT_EQ(list_row(17).substr(0, 3), "E36") << leave;
        EXPECT_TRUE(is_reverse(6, 3)) << leave;
        EXPECT_EQ(box_row(1), "N20") << leave;
    }
    // The page was built forward from E20: Shift+PgUp goes back to E03.
    run_keys(dir.path, "F2 'N2' F8 F8 S-PgUp");
    EXPECT_EQ(list_row(1).substr(0, 3), "E03");
}

}  // namespace
}  // namespace kem
