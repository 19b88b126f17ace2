/*
 * Drives MULTIPLE DATA ITEM EDIT, which changes one field's value in all the business cards that
 * share it. Scripted keys go through multiple_item_edit, while some tests call build_value_groups
 * and apply_value_change directly to reach limits and faults. Results are read as card texts in
 * index order, as the positions carrying the group head bit, and off the screen. A changed
 * EMPLOYER moves cards, so order and heads are checked together, in places again after the files
 * are closed and reopened.
 */
#include "function_menu/multiple_edit.h"

#include <cstring>
#include <random>

#include "function_menu/entry_delete.h"
#include "function_menu/function_menu.h"
#include "menu_fixture.h"
#include "platform/dos_files.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "support/fault_plan.h"

namespace kem {
namespace {

using test::row_text;

class MultipleEdit : public test::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        open_pair(KIND_BUSINESS_CARD);
    }
    void TearDown() override {
        close_kind_files();
        MenuTest::TearDown();
    }
    // ASSERT_GE leaves only this helper when a store fails; the test that called it runs on.
    void cards(const std::vector<std::string>& list) {
        for (const auto& c : list) ASSERT_GE(store(c), 0) << c;
    }
    int run(const std::string& keys) {
        test::queue_keys(keys);
        return multiple_item_edit();
    }
    // Runs until the keys are used up, to read the screen there.  The end of
    // the script shuts the program down, which saves and closes the pair:
    // it is opened again for what follows.
    bool peek(const std::string& keys) {
        bool ended = test::runs_to_end([&] { run(keys); });
        open_pair(KIND_BUSINESS_CARD);
        return ended;
    }
    // Row 0 is the first line of the value list. Trailing blanks are cut off, so a row without a
    // group reads as "".
    std::string list_row(int r) {
        std::string s = row_text(6, 3 + r, 32);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
};

// The grouping as a plain walk over the index: every card not yet placed
// starts a group and every later equal card joins it.
struct ModelGroup {
    int first, rep, count;
};
// The slow but plain grouping that build_value_groups is measured against. It uses the same
// field_offset and compare_fields calls, so it checks how cards are gathered, not what counts as
// equal. Cards with the field missing or empty keep -1 in group_of.
std::vector<ModelGroup> model_groups(int field, std::vector<int>& group_of) {
    int n = kind_state.entry_count;
    std::vector<EntryText> t(static_cast<size_t>(n));
    // Copies let two cards be compared side by side without relying on an earlier
    // entry_at_position pointer staying good.
    for (int i = 0; i < n; ++i) std::copy_n(entry_at_position(i), RECORD_SIZE, t[static_cast<size_t>(i)].begin());
    std::vector<bool> placed(static_cast<size_t>(n), false);
    group_of.assign(static_cast<size_t>(n), -1);
    std::vector<ModelGroup> groups;
    for (int i = 0; i < n; ++i) {
        if (placed[static_cast<size_t>(i)]) continue;
        placed[static_cast<size_t>(i)] = true;
        const uint8_t* a = t[static_cast<size_t>(i)].data();
        int off = field_offset(a, field);
        if (off < 0 || field_length(a, off) == 0) continue;
        ModelGroup g{i, i, 1};
        group_of[static_cast<size_t>(i)] = static_cast<int>(groups.size());
        for (int j = i + 1; j < n; ++j) {
            const uint8_t* b = t[static_cast<size_t>(j)].data();
            int boff = field_offset(b, field);
            // Later cards are compared with the group's first card, not with its longest or its
            // latest one.
            if (placed[static_cast<size_t>(j)] || boff < 0 || compare_fields(b, boff, a, off) != 0) continue;
            placed[static_cast<size_t>(j)] = true;
            group_of[static_cast<size_t>(j)] = static_cast<int>(groups.size());
            ++g.count;
            // rep is the longest card of the group. The strict comparison keeps the earlier card
            // on a tie: lengths 20, 25, 25 leave rep on the second.
            if (entry_text_length(b) > entry_text_length(t[static_cast<size_t>(g.rep)].data())) g.rep = j;
        }
        groups.push_back(g);
    }
    return groups;
}

TEST_F(MultipleEdit, GroupsAgreeWithTheWalkOverTheIndex) {
    // The fixed seed deals the same cards on every run, so a mismatch can be repeated.
    std::mt19937 rng(7);
    const char* employers[] = {"ACME", "BETA", "acme", "ACME/X", "Z", "ACM"};
    // Values that are prefixes of one another, or differ only by a line break, would merge wrongly
    // if a comparison stopped too early. The empty one gives a field that is present but blank.
    const char* numbers[] = {"", "111", "111/", "222", "1111", "11"};
    for (int i = 0; i < 300; ++i) {
        std::string card = std::string(employers[rng() % 6]) + "|N" + std::to_string(rng() % 50);
        std::string num = numbers[rng() % 6];
        // The fourth shape adds nothing, so those cards have no TEL NUMBER field at all, which is
        // a different case from an empty one.
        int shape = static_cast<int>(rng() % 4);
        if (shape == 0) card += "|" + num;                              // TEL NUMBER only
        if (shape == 1) card += "|" + num + "|||||" + num;              // ADDRESS too
        // The run of up to 39 p's varies the card lengths, so the longest card of a group is often
        // not its first.
        if (shape == 2) card += "|" + num + "||||" + std::string(rng() % 40, 'p') + "|" + num + "|" + num + "|" + num;
        ASSERT_GE(store(card), 0);
    }
    for (int field : MULTIPLE_EDIT_FIELDS) {
        ValueGroups vg;
        int count = build_value_groups(field, vg);
        std::vector<int> model_of;
        auto model = model_groups(field, model_of);
        ASSERT_EQ(count, static_cast<int>(model.size())) << "field " << field;
        for (size_t g = 0; g < model.size(); ++g) {
            EXPECT_EQ(vg.groups[g].first, model[g].first) << field << "/" << g;
            EXPECT_EQ(vg.groups[g].rep, model[g].rep) << field << "/" << g;
            EXPECT_EQ(vg.groups[g].count, model[g].count) << field << "/" << g;
        }
        EXPECT_EQ(std::vector<int>(vg.group_of.begin(), vg.group_of.end()), model_of) << "field " << field;
    }
}

TEST_F(MultipleEdit, FieldChoiceKeys) {
    cards({"ACME|ANNA|1"});
    // The choices stand on every second row from 6, so two Downs lead to row 10. The Enter and x
    // behind them must not move the bar.
    EXPECT_TRUE(peek("Down Down Enter x"));
    EXPECT_EQ(row_text(45, 4, 23), "MULTIPLE DATA ITEM EDIT");
    EXPECT_TRUE(test::is_reverse(45, 4));
    const char* titles[] = {"EMPLOYER", "TEL NUMBER", "ADDRESS", "TELEX NUMBER", "FAX NUMBER"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(row_text(43, 6 + 2 * i, static_cast<int>(std::strlen(titles[i]))), titles[i]);
    EXPECT_TRUE(test::is_reverse(43, 10)) << "Enter did not take ADDRESS, the choice stays on it";
    EXPECT_TRUE(test::is_reverse(74, 10));
    EXPECT_FALSE(test::is_reverse(43, 6));
    EXPECT_EQ(run("Up Up Up Esc"), 2);
    EXPECT_EQ(run("F6"), 2);
    EXPECT_EQ(run("F9"), MODE_SECRET);
    EXPECT_EQ(run("F10 F3"), KIND_MEMO);
    EXPECT_EQ(text_cursor.enabled, 0);
}

TEST_F(MultipleEdit, FieldThatNoCardFillsChangesNothing) {
    cards({"ACME|ANNA|1", "BETA|BOB"});
    auto before = texts();
    // Three Downs choose TELEX NUMBER, which neither card has. The x and Enter must leave the
    // message standing; the run below needs its Esc to get out.
    EXPECT_TRUE(peek("Down Down Down F4 x Enter"));
    EXPECT_EQ(row_text(43, 9, 31), "    DATA ITEM NOT FOUND !!     ");
    EXPECT_EQ(row_text(48, 19, 23), "PLEASE PRESS [ESC] KEY.");
    EXPECT_EQ(run("Down Down Down F4 x Enter Esc"), 2);
    EXPECT_EQ(texts(), before);
}

TEST_F(MultipleEdit, RenamedEmployerGroupMovesToItsPlace) {
    // Stored out of order on purpose: the index sorts them to ANNA, BOB, CARL, then BETA|DAVE, so
    // ACME is the first group and the one first selected.
    cards({"ACME|CARL", "ACME|ANNA|5", "BETA|DAVE", "ACME|BOB"});
    EXPECT_TRUE(peek("F4"));
    EXPECT_EQ(list_row(0), "ACME");
    EXPECT_EQ(list_row(1), "BETA");
    EXPECT_TRUE(test::is_reverse(6, 3));
    EXPECT_EQ(row_text(43, 5, 4), "ACME") << "the value is in the edit box";
    // The first F4 takes EMPLOYER, the second stores the new value. All three ACME cards move
    // behind BETA, which leaves heads at 0 and 1.
    EXPECT_EQ(run("F4 Del Del Del Del 'ZETA' F4"), 2);
    EXPECT_EQ(texts(), (std::vector<std::string>{"BETA|DAVE", "ZETA|ANNA|5", "ZETA|BOB", "ZETA|CARL"}));
    EXPECT_EQ(heads(), (std::vector<int>{0, 1}));
    // To a name that sorts first.
    EXPECT_EQ(run("F4 S-Down Del Del Del Del 'AAA' F4"), 2);
    EXPECT_EQ(texts(), (std::vector<std::string>{"AAA|ANNA|5", "AAA|BOB", "AAA|CARL", "BETA|DAVE"}));
    EXPECT_EQ(heads(), (std::vector<int>{0, 3}));
    // The files say the same after leaving and coming back.
    flush_kind();
    close_kind_files();
    open_pair(KIND_BUSINESS_CARD);
    EXPECT_EQ(texts(), (std::vector<std::string>{"AAA|ANNA|5", "AAA|BOB", "AAA|CARL", "BETA|DAVE"}));
    EXPECT_EQ(heads(), (std::vector<int>{0, 3}));
}

TEST_F(MultipleEdit, EmployerOfAnotherGroupMergesSortedByName) {
    // The names of the two groups interleave, so putting the BETA cards behind or before the ACME
    // ones as a block would give a wrong order.
    cards({"ACME|BOB", "ACME|DAVE", "BETA|ANNA", "BETA|CARL", "CITY|EVE"});
    EXPECT_EQ(run("F4 S-Down Del Del Del Del 'ACME' F4"), 2);
    EXPECT_EQ(texts(), (std::vector<std::string>{"ACME|ANNA", "ACME|BOB", "ACME|CARL", "ACME|DAVE", "CITY|EVE"}));
    EXPECT_EQ(heads(), (std::vector<int>{0, 4}));
    // Merging into a group further down.
    EXPECT_EQ(run("F4 Del Del Del Del 'CITY' F4"), 2);
    EXPECT_EQ(texts(), (std::vector<std::string>{"CITY|ANNA", "CITY|BOB", "CITY|CARL", "CITY|DAVE", "CITY|EVE"}));
    EXPECT_EQ(heads(), (std::vector<int>{0}));
}

TEST_F(MultipleEdit, OtherFieldsChangeInPlace) {
    // CARL's number differs from 111 only behind its line break. It is a group of its own, though
    // the list shows both as 111.
    cards({"ACME|ANNA|111", "BETA|BOB|222", "CITY|CARL|111/X", "DOCK|DAN|111"});
    // TEL NUMBER: groups 111, 222, 111/X in the order of their first cards.
    EXPECT_TRUE(peek("Down F4"));
    EXPECT_EQ(list_row(0), "111");
    EXPECT_EQ(list_row(1), "222");
    EXPECT_EQ(list_row(2), "111") << "a value line ends at its first line break";
    // Z overwrites the first digit of 111 in ANNA's and DAN's cards. The order rests on employer
    // and name, so no card moves and all four stay heads.
    EXPECT_EQ(run("Down F4 'Z' F4"), 2);
    EXPECT_EQ(texts(), (std::vector<std::string>{"ACME|ANNA|Z11", "BETA|BOB|222", "CITY|CARL|111/X", "DOCK|DAN|Z11"}));
    EXPECT_EQ(heads(), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(MultipleEdit, FortyGroupsArePagedSeventeenAtATime) {
    for (int i = 0; i < 40; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "E%02d|N", i);
        ASSERT_GE(store(name), 0);
    }
    // Checks the first and last list rows, that exactly one row is reversed, and that the edit box
    // holds the value of that row.
    auto shows = [&](const std::string& keys, const std::string& top, const std::string& bottom, int sel_row) {
        EXPECT_TRUE(peek("F4 " + keys)) << keys;
        EXPECT_EQ(list_row(0), top) << keys;
        EXPECT_EQ(list_row(16), bottom) << keys;
        for (int r = 0; r < 17; ++r) EXPECT_EQ(test::is_reverse(5, 3 + r), r == sel_row) << keys << " row " << r;
        EXPECT_EQ(row_text(43, 5, 3), list_row(sel_row)) << keys << ": the selected value is edited";
    };
    shows("", "E00", "E16", 0);
    shows("S-PgDn", "E17", "E33", 0);
    // The last page starts at 34 and has six groups, E34 to E39 on rows 0 to 5, so its bottom row
    // is empty. A further S-PgDn stays there.
    shows("S-PgDn S-PgDn", "E34", "", 0);
    EXPECT_EQ(list_row(5), "E39");
    EXPECT_EQ(list_row(6), "");
    shows("S-PgDn S-PgDn S-PgDn", "E34", "", 0);
    shows("S-PgDn S-PgDn S-PgUp", "E17", "E33", 0);
    shows("S-PgUp", "E00", "E16", 0);
    shows("S-Down S-Down", "E00", "E16", 2);
    shows("S-Up", "E00", "E16", 0);
    // Stepping past the bottom row scrolls by one group, and back at the top.
    std::string down16;
    for (int i = 0; i < 17; ++i) down16 += "S-Down ";
    shows(down16, "E01", "E17", 16);
    // From E17 at the top, S-Up has no row above to go to, so the list scrolls back by one and E16
    // is selected on row 0.
    shows("S-PgDn S-Up", "E16", "E32", 0);
    // Five steps reach E39 on row 5; the sixth has nowhere to go.
    shows("S-PgDn S-PgDn S-Down S-Down S-Down S-Down S-Down S-Down", "E34", "", 5);
    // Unsaved edits are dropped when the list moves.
    EXPECT_EQ(run("F4 'XX' S-Down S-Up F4"), 2);
    EXPECT_EQ(texts()[0], "E00|N");
}

TEST_F(MultipleEdit, SetWithoutTextChangesNothingAndEditingGoesOn) {
    cards({"ACME|ANNA|1", "BETA|BOB"});
    auto before = texts();
    // The second script leaves only line breaks, which counts as no text just like an emptied box.
    for (const char* keys : {"F4 Del Del Del Del F4", "F4 Del Del Del Del Enter Enter F4"}) {
        EXPECT_TRUE(peek(keys)) << keys;
        EXPECT_EQ(row_text(45, 4, 23), "MULTIPLE DATA ITEM EDIT") << keys << ": still editing";
        EXPECT_EQ(run(std::string(keys) + " Esc"), 2);
        EXPECT_EQ(texts(), before) << keys;
    }
    // Trailing line breaks of the new value are dropped.
    EXPECT_EQ(run("F4 Right Right Right Right Enter Enter F4"), 2);
    EXPECT_EQ(texts(), before);
    // X replaces the A and three Rights reach the end of XCME. The two line breaks are dropped,
    // and the card sorts behind BETA.
    EXPECT_EQ(run("F4 'X' Right Right Right Enter Enter F4"), 2);
    EXPECT_EQ(texts(), (std::vector<std::string>{"BETA|BOB", "XCME|ANNA|1"}));
}

TEST_F(MultipleEdit, ModeRequestsEndTheEditing) {
    cards({"ACME|ANNA"});
    // The typed Q was never set with F4, so leaving for another mode drops it, as the texts at the
    // end show.
    EXPECT_EQ(run("F4 'Q' F9"), MODE_SECRET);
    EXPECT_EQ(run("F4 F10 F5"), KIND_CALENDAR);
    // Back to the value SetUp gives, so the F10 of the run before cannot affect the next script.
    prog.key_bar_state = 2;
    EXPECT_EQ(run("F4 'Q' Esc"), 2);
    EXPECT_EQ(texts(), (std::vector<std::string>{"ACME|ANNA"}));
    EXPECT_EQ(text_cursor.enabled, 0);
}

TEST_F(MultipleEdit, CodeGoesInAsATypedCharacter) {
    cards({"ACME|ANNA"});
    // CODE's first character (181) over the first one, as typing would.
    EXPECT_EQ(run("F4 F6 9 Enter F4"), 2);
    // The literal is split because a hex escape takes in every hex digit that follows, and the C
    // of CME is one.
    EXPECT_EQ(texts()[0], "\xB5" "CME|ANNA");
    // At the field's end it goes in before the FIELD_END.
    EXPECT_EQ(run("F4 Right Right Right Right F6 9 Right Enter F4"), 2);
    EXPECT_EQ(texts()[0], "\xB5" "CME\x90|ANNA");
}

TEST_F(MultipleEdit, LimitKeepsTheLongestCardWithin384Bytes) {
    std::string long_card = "ACME|" + std::string(300, 'n') + "|1";  // 307 bytes of text
    cards({"ACME|A", long_card});
    ValueGroups vg;
    ASSERT_EQ(build_value_groups(0, vg), 1);
    EXPECT_EQ(vg.groups[0].rep, 1);
    // The card without its employer takes 307 - 4 = 303 bytes, which leaves 81 for a new value.
    // The limit comes to 82, one more than the longest value that fits.
    EXPECT_EQ(value_edit_limit(vg, 0), 1 + 384 - (307 - 4));
    // 82 bytes would make the long card 385, one over. ACME|A has room for them, yet it must stay
    // as it is too.
    std::vector<uint8_t> too_long(static_cast<size_t>(384 - 303 + 1), 'W');
    EXPECT_EQ(apply_value_change(vg, 0, too_long.data(), static_cast<int>(too_long.size())), -1);
    EXPECT_EQ(texts()[0], "ACME|A") << "nothing is changed when one card could not take it";
    // Typing stops at the limit on the screen too.
    EXPECT_EQ(run("F4 '" + std::string(100, 'W') + "' F4"), 2);
    int grown = entry_text_length(entry_at_position(1));
    EXPECT_LE(grown, 384);
    EXPECT_GE(grown, 380) << "typing went on up to the limit";
    EXPECT_EQ(test::shown_text(entry_at_position(1)).substr(0, 60), std::string(60, 'W'));
}

TEST_F(MultipleEdit, CardWhoseEmployerFillsTheRecord) {
    // A damaged card: 384 bytes of EMPLOYER and no TEXT_END.
    cards({"ACME|BOB"});
    std::vector<uint8_t> full(RECORD_SIZE, 'A');
    // Written past store_entry, straight into the second slot, since a text without TEXT_END is
    // wanted. The index word names that slot as 2 and carries the head bit, because the card is a
    // group of its own.
    ASSERT_EQ(write_record(full.data(), 1, RECORD_SIZE), 0);
    ASSERT_EQ(insert_index_word(1, static_cast<uint16_t>(2 | group_head_bit)), 0);
    EXPECT_TRUE(peek("F4 S-Down"));
    EXPECT_EQ(list_row(1), std::string(32, 'A'));
    EXPECT_EQ(row_text(43, 16, 32), std::string(32, 'A')) << "its twelfth line is edited";
    // Its value taken as it is cannot go back with a FIELD_END behind it:
    // nothing changes.  One byte less fits.
    EXPECT_EQ(run("F4 S-Down F4"), 2);
    EXPECT_EQ(texts(), (std::vector<std::string>{"ACME|BOB", std::string(RECORD_SIZE, 'A')}));
    // 383 A's and a FIELD_END make exactly 384 bytes.
    EXPECT_EQ(run("F4 S-Down Del F4"), 2);
    EXPECT_EQ(texts(), (std::vector<std::string>{std::string(RECORD_SIZE - 1, 'A'), "ACME|BOB"}))
        << "the new EMPLOYER sorts first";
}

TEST_F(MultipleEdit, FailedWriteLeavesWholeCardsAndAConsistentIndex) {
    cards({"ACME|ANNA", "ACME|BOB", "ACME|CARL", "BETA|DAVE", "ZETA|EVE"});
    ValueGroups vg;
    ASSERT_EQ(build_value_groups(0, vg), 3);
    fault_plan.write_calls = 0;
    // The first card's write goes through and the second fails, so the change stops after ANNA and
    // returns 1, the number of cards changed.
    fault_plan.write_error_at = 2;
    const uint8_t value[] = {'Z', 'E', 'T', 'A'};
    // Queued before the call because the error notice waits for a key inside it.
    test::queue_keys("Esc");
    EXPECT_EQ(apply_value_change(vg, 0, value, 4), 1);
    EXPECT_EQ(notices, 1) << "WRITE ERROR !!";
    reset_fault_plan();
    // BOB and CARL keep ACME, while ANNA already stands in the ZETA group ahead of EVE. The head
    // of ACME has passed to BOB.
    EXPECT_EQ(texts(), (std::vector<std::string>{"ACME|BOB", "ACME|CARL", "BETA|DAVE", "ZETA|ANNA", "ZETA|EVE"}));
    EXPECT_EQ(heads(), expected_heads());
    EXPECT_TRUE(employer_sorted());
    // And so it stays on the disk.
    flush_kind();
    close_kind_files();
    open_pair(KIND_BUSINESS_CARD);
    EXPECT_EQ(texts(), (std::vector<std::string>{"ACME|BOB", "ACME|CARL", "BETA|DAVE", "ZETA|ANNA", "ZETA|EVE"}));
    EXPECT_EQ(heads(), expected_heads());
}

TEST_F(MultipleEdit, FullDiskWhileRewritingCards) {
    // A full disk has no room for fresh copies of the cards: they are
    // written over in their slots and the index in its reserved room, so
    // the change still goes through whole, with nothing to report.
    cards({"ACME|ANNA", "ACME|BOB", "BETA|CARL"});
    ValueGroups vg;
    ASSERT_EQ(build_value_groups(0, vg), 2);
    fault_plan.write_calls = 0;
    fault_plan.disk_full_from = 1;
    const uint8_t value[] = {'C', 'I', 'T', 'Y'};
    EXPECT_EQ(apply_value_change(vg, 0, value, 4), 2);
    EXPECT_EQ(notices, 0);
    reset_fault_plan();
    const std::vector<std::string> want{"BETA|CARL", "CITY|ANNA", "CITY|BOB"};
    EXPECT_EQ(texts(), want);
    EXPECT_EQ(heads(), expected_heads());
    // Closed without a flush_kind first, unlike the failed write test, and the new order still has
    // to be found on reopening.
    close_kind_files();
    open_pair(KIND_BUSINESS_CARD);
    EXPECT_EQ(texts(), want);
    EXPECT_EQ(heads(), (std::vector<int>{0, 1}));
}

TEST_F(MultipleEdit, DeletingAGroupHeadPassesItOn) {
    cards({"ACME|ANNA", "ACME|BOB", "BETA|CARL", "BETA|DAVE"});
    ASSERT_EQ(heads(), (std::vector<int>{0, 2}));
    // Position 2 is BETA's head, so DAVE, who moves up into it, must take over the head bit.
    // Otherwise his card would count as part of ACME's group.
    EXPECT_EQ(delete_current_entry(2), 0);
    EXPECT_EQ(texts(), (std::vector<std::string>{"ACME|ANNA", "ACME|BOB", "BETA|DAVE"}));
    EXPECT_EQ(heads(), (std::vector<int>{0, 2}));
    EXPECT_EQ(delete_current_entry(0), 0);
    EXPECT_EQ(heads(), (std::vector<int>{0, 1}));
    EXPECT_EQ(delete_current_entry(1), 0);
    EXPECT_EQ(texts(), (std::vector<std::string>{"ACME|BOB"}));
    EXPECT_EQ(delete_current_entry(5), -1);
    // Only the marked ones stay.
    cards({"CITY|EVE"});
    // The mark is added with an OR because the same word also holds the head bit and the card's
    // slot number.
    set_index_word(1, static_cast<uint16_t>(index_word(1) | mark_bit));
    EXPECT_EQ(delete_unmarked_entries(), 0);
    EXPECT_EQ(texts(), (std::vector<std::string>{"CITY|EVE"}));
    EXPECT_EQ(heads(), (std::vector<int>{0}));
}

}  // namespace
}  // namespace kem
