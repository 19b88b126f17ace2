/*
 * Checks which items the menu box offers in a given context, what keys return, and that screen and
 * cursor come back afterwards. Contexts come from ctx_of and go either to menu_of, which stops the
 * menu while it waits and reads its ten rows, or to MenuKeys::run, which queues keys and hands
 * back the returned item number. Layout can only be read from a stopped run, because a menu that
 * ends restores what was under it.
 */
#include "function_menu/function_menu.h"

#include "function_menu/file_change.h"
#include "menu_fixture.h"
#include "screen/mode_bar.h"
#include "screen/screen.h"

namespace kem {
namespace {

using test::row_text;

// The item texts on rows 8-17 of the menu box, "" where the key offers none.
std::vector<std::string> shown_items(int c = 42) {
    std::vector<std::string> rows;
    for (int key = 0; key < 10; ++key) {
        // The 32 cells start right of the left border and reach the right one: for c = 42 they are
        // columns 43 to 74.
        std::string r = row_text(c + 1, 8 + key, 32);
        // The border cell has to go first, or trimming the blanks would stop at it. Without the
        // cast a signed char would hold 179 as -77 and never match.
        if (r.size() == 32 && static_cast<uint8_t>(r.back()) == 179) r.pop_back();
        while (!r.empty() && r.back() == ' ') r.pop_back();
        rows.push_back(r);
    }
    return rows;
}

// Starts from a reset state, so no case sees the one before. With no key queued the menu is
// stopped while still on screen.
std::vector<std::string> menu_of(const MenuContext& ctx) {
    test::reset_for_test();
    prog.key_bar_state = 2;
    prog.current_kind = ctx.mode;
    EXPECT_TRUE(test::runs_to_end([&] { function_menu(ctx); }));
    return shown_items(ctx.mode == KIND_CALENDAR && ctx.in_state ? 41 : 42);
}

// Variants 1 to 5 double as the mode; another one, such as VARIANT_SECRET_EDIT, runs in telephone
// mode. Search, input, secret and highlight flags are left for the caller to set.
MenuContext ctx_of(int variant, bool in, bool entries, bool shown = false) {
    MenuContext c;
    c.variant = static_cast<int16_t>(variant);
    c.mode = static_cast<int16_t>(variant >= 1 && variant <= 5 ? variant : KIND_TELEPHONE);
    c.in_state = in;
    c.has_entries = entries;
    c.entry_shown = shown;
    return c;
}

const std::string N;  // no item on that key

// An expected list has one place for each digit key, so an item on the wrong row fails even when
// its text is right.
TEST(FunctionMenu, ItemsOfEachStateAndTrimming) {
    MenuContext secret_out = ctx_of(1, false, true);
    secret_out.secret_open = true;
    MenuContext secret_in = ctx_of(2, true, true, true);
    secret_in.secret_open = true;
    MenuContext typed_out = ctx_of(1, false, true);
    // Typed search text outranks the entries: typed_in has one shown, yet only CODE is left.
    typed_out.search_typed = true;
    MenuContext typed_in = ctx_of(3, true, true, true);
    typed_in.search_typed = true;
    MenuContext input_open = ctx_of(2, true, true, true);
    input_open.input_open = true;
    MenuContext calendar_out = ctx_of(5, false, false);
    MenuContext calendar_one = ctx_of(5, true, false);
    calendar_one.any_highlight = true;
    // The copy keeps any_highlight, so item 5 is added to items 0 and 1 instead of replacing them.
    MenuContext calendar_cursor = calendar_one;
    calendar_cursor.cursor_month_highlight = true;
    // There are entries but none is shown: item 0 stays, while items 4 to 7 drop out.
    MenuContext schedule_empty = ctx_of(4, true, true, false);
    const struct {
        const char* what;
        MenuContext ctx;
        std::vector<std::string> items;
    } cases[] = {
        {"telephone OUT, no entries", ctx_of(1, false, false),
         {"0 FILE CHANGE", N, N, "3 DATA COMMUNICATION", N, N, N, N, N, "9 CODE"}},
        {"telephone OUT, entries", ctx_of(1, false, true),
         {"0 FILE CHANGE", N, N, "3 DATA COMMUNICATION", N, N, N, N, "8 FILE CONVERT", "9 CODE"}},
        {"schedule OUT, entries: no FILE CONVERT", ctx_of(4, false, true),
         {"0 FILE CHANGE", N, N, "3 DATA COMMUNICATION", N, N, N, N, N, "9 CODE"}},
        {"calendar OUT: no CODE", calendar_out, {"0 FILE CHANGE", N, N, "3 DATA COMMUNICATION", N, N, N, N, N, N}},
        {"secret area OUT: no FILE CHANGE", secret_out,
         {N, N, N, "3 DATA COMMUNICATION", N, N, N, N, "8 FILE CONVERT", "9 CODE"}},
        {"card IN in the secret area", secret_in,
         {"0 UNMARKED DATA ITEM DELETE", "1 MESSAGE EDIT (FREE 1 - 6)", "2 MULTIPLE DATA ITEM EDIT",
          "3 DATA COMMUNICATION", "4 DATA ITEM EDIT", "5 INDIVIDUAL DATA ITEM DELETE", "6 DATA ITEM COPY",
          "7 DATA ITEM TO OPEN AREA", "8 FILE CONVERT", "9 CODE"}},
        {"card IN, nothing shown, no entries", ctx_of(2, true, false),
         {N, "1 MESSAGE EDIT (FREE 1 - 6)", N, "3 DATA COMMUNICATION", N, N, N, N, "8 FILE CONVERT", "9 CODE"}},
        {"memo IN, entry shown", ctx_of(3, true, true, true),
         {"0 UNMARKED DATA ITEM DELETE", N, N, "3 DATA COMMUNICATION", "4 DATA ITEM EDIT",
          "5 INDIVIDUAL DATA ITEM DELETE", "6 DATA ITEM COPY", "7 DATA ITEM TO SECRET AREA", "8 FILE CONVERT",
          "9 CODE"}},
        {"schedule IN, no item shown", schedule_empty,
         {"0 UNMARKED DATA ITEM DELETE", "1 TERM DATA ITEM ENTRY", N, "3 DATA COMMUNICATION", N, N, N, N, N,
          "9 CODE"}},
        {"search text typed, OUT", typed_out, {N, N, N, N, N, N, N, N, N, "9 CODE"}},
        {"search text typed, IN", typed_in, {N, N, N, N, N, N, N, N, N, "9 CODE"}},
        {"data input open", input_open, {N, N, N, N, N, N, N, N, N, "9 CODE"}},
        {"calendar IN, nothing highlighted", ctx_of(5, true, false),
         {N, "1 MULTIPLE MONTH HIGHLIGHT SET", N, "3 DATA COMMUNICATION", N, N, N, N, N, N}},
        {"calendar IN, highlight elsewhere", calendar_one,
         {"0 MULTIPLE MONTH HIGHLIGHT CLEAR", "1 MULTIPLE MONTH HIGHLIGHT SET", N, "3 DATA COMMUNICATION", N, N, N, N,
          N, N}},
        {"calendar IN, cursor month highlighted", calendar_cursor,
         {"0 MULTIPLE MONTH HIGHLIGHT CLEAR", "1 MULTIPLE MONTH HIGHLIGHT SET", N, "3 DATA COMMUNICATION", N,
          "5 ONE-MONTH HIGHLIGHT CLEAR", N, N, N, N}},
        {"secret-area edit", ctx_of(VARIANT_SECRET_EDIT, false, true), {N, N, N, N, "4 DATA ITEM EDIT", N, N, N, N, N}},
    };
    for (const auto& c : cases) EXPECT_EQ(menu_of(c.ctx), c.items) << c.what << "\n" << test::screen_dump();
}

TEST(FunctionMenu, FrameTitleAndCalendarColumn) {
    test::reset_for_test();
    prog.current_kind = KIND_TELEPHONE;
    EXPECT_TRUE(test::runs_to_end([] { function_menu(ctx_of(1, false, false)); }));
    EXPECT_EQ(row_text(46, 7, 15), "F U N C T I O N");
    EXPECT_TRUE(test::is_reverse(46, 7));
    EXPECT_TRUE(test::is_reverse(43, 7)) << "the whole top row is solid";
    EXPECT_EQ(read_cell(42, 18), 192);
    EXPECT_EQ(read_cell(74, 18), 217);
    // With the IN bar the calendar's menu starts one column further left.
    menu_of(ctx_of(5, true, false));
    EXPECT_EQ(read_cell(41, 18), 192);
    EXPECT_EQ(row_text(42, 9, 30), "1 MULTIPLE MONTH HIGHLIGHT SET");
}

class MenuKeys : public test::MenuTest {
protected:
    // Does not reset the state, so later runs in a test build on earlier ones. The result is -1
    // when the menu closes without a choice.
    int run(const MenuContext& ctx, const std::string& keys) {
        prog.current_kind = ctx.mode;
        test::queue_keys(keys);
        return function_menu(ctx);
    }
};

TEST_F(MenuKeys, EmptyRowsAndOtherKeysAreIgnoredAndTheScreenComesBack) {
    // Something under the menu that must come back.
    put_text(42, 7, "UNDER THE MENU", 1);
    put_text(60, 19, "BOTTOM ROW", 1);
    // Keys 5 and 4 fall on empty rows in this context and the next four belong to no item, so it
    // is Esc that ends the menu.
    EXPECT_EQ(run(ctx_of(1, false, false), "5 4 x Enter Up F1 Esc"), -1);
    EXPECT_EQ(row_text(42, 7, 14), "UNDER THE MENU");
    EXPECT_EQ(row_text(60, 19, 10), "BOTTOM ROW");
    // These 13 cells held "0 FILE CHANGE" while the menu was open.
    EXPECT_EQ(row_text(43, 8, 13), "             ");
    EXPECT_EQ(run(ctx_of(1, false, false), "F6"), -1) << "F6 closes the menu too";
    EXPECT_EQ(row_text(42, 7, 14), "UNDER THE MENU");
}

TEST_F(MenuKeys, ChosenRowIsHighlightedAndItsNumberReturned) {
    EXPECT_EQ(run(ctx_of(1, false, true), "3"), ITEM_COMMUNICATION);
    EXPECT_EQ(run(ctx_of(1, true, true, true), "4"), ITEM_DATA_EDIT);
    EXPECT_EQ(run(ctx_of(1, true, true, true), "8"), ITEM_FILE_CONVERT);
    EXPECT_EQ(run(ctx_of(2, true, true), "2"), ITEM_MULTIPLE_EDIT);
    // The highlight is seen while the operation behind it runs: stop there.
    prog.current_kind = KIND_TELEPHONE;
    // Only the digit is queued, so the run stops at the confirmation question, with row 8 still
    // highlighted above its box.
    test::queue_keys("0");
    EXPECT_TRUE(test::runs_to_end([] { function_menu(ctx_of(1, true, true, true)); }));
    EXPECT_EQ(row_text(43, 8, 27), "0 UNMARKED DATA ITEM DELETE");
    EXPECT_TRUE(test::is_reverse(43, 8));
    EXPECT_TRUE(test::is_reverse(73, 8)) << "painted to column 73";
    EXPECT_FALSE(test::is_reverse(74, 8));
    EXPECT_FALSE(test::is_reverse(43, 9));
    EXPECT_EQ(row_text(44, 11, 29), " UNMARKED DATA ITEM DELETE ? ");
    EXPECT_EQ(row_text(44, 13, 29), "      YES [Y] / NO [N]       ");
}

// The questions take Y or N in either case. Esc counts as no, and other keys, Enter included,
// leave the question open.
TEST_F(MenuKeys, DeleteQuestionsNeedYes) {
    const struct {
        MenuContext ctx;
        const char* keys;
        int result;
    } cases[] = {
        {ctx_of(1, true, true, true), "5 n", -1},
        {ctx_of(1, true, true, true), "5 Esc", -1},
        {ctx_of(1, true, true, true), "5 x Enter Y", ITEM_INDIVIDUAL_DELETE},
        {ctx_of(1, true, true, true), "0 N", -1},
        {ctx_of(1, true, true, true), "0 y", ITEM_UNMARKED_DELETE},
        // The schedule asks its own question (a TO date) for item 0.
        {ctx_of(4, true, true, true), "0", ITEM_UNMARKED_DELETE},
        {ctx_of(5, true, false), "", -1},
    };
    for (const auto& c : cases) {
        MenuContext ctx = c.ctx;
        // The calendar needs two highlight flags that ctx_of does not set, so its case runs its
        // own keys. Key 5 means ITEM_MONTH_CLEAR in this mode, not ITEM_INDIVIDUAL_DELETE.
        if (ctx.mode == KIND_CALENDAR) {
            ctx.any_highlight = ctx.cursor_month_highlight = true;
            EXPECT_EQ(run(ctx, "5 n"), -1);
            EXPECT_EQ(run(ctx, "5 y"), ITEM_MONTH_CLEAR);
            continue;
        }
        EXPECT_EQ(run(ctx, c.keys), c.result) << c.keys;
    }
}

TEST_F(MenuKeys, CodeIsHandedToTheCaller) {
    EXPECT_EQ(run(ctx_of(1, false, false), "9 Right Right Enter"), ITEM_CODE);
    EXPECT_EQ(function_menu_state.chosen_code, 182);
    // Leaving the table still returns ITEM_CODE, so a caller has to look at chosen_code, where 0
    // has replaced the 182 of the run before.
    EXPECT_EQ(run(ctx_of(1, false, false), "9 Esc"), ITEM_CODE);
    EXPECT_EQ(function_menu_state.chosen_code, 0);
    // The hook the notices use: the code itself, 0 when none was chosen.
    test::queue_keys("9 Down Enter");
    EXPECT_EQ(code_menu(), 173);
    // This Esc closes the menu itself, before the table opens, and gives the same 0.
    test::queue_keys("Esc");
    EXPECT_EQ(code_menu(), 0);
}

TEST_F(MenuKeys, CursorHoldIsGivenBackAndNestedMenusKeepTheOuterHold) {
    cursor_enable(1);
    place_cursor(10, 10);
    EXPECT_EQ(run(ctx_of(1, false, false), "Esc"), -1);
    EXPECT_EQ(text_cursor.enabled, 1);
    // An outer held section (a notice) keeps what it remembered.
    hold_cursor(0);
    // If the inner menu remembered the cursor state anew it would keep 0, and hold_cursor(1) below
    // could not bring back the 1 set at the top.
    test::queue_keys("Esc");
    code_menu();
    EXPECT_EQ(text_cursor.enabled, 0);
    hold_cursor(1);
    EXPECT_EQ(text_cursor.enabled, 1);
}

TEST_F(MenuKeys, ItemsThatNeedEntriesRefuseWithoutThem) {
    // The table offers these only with entries; a caller whose context says
    // otherwise gets -1 rather than an operation on an empty kind.
    MenuContext ctx = ctx_of(2, true, false, true);
    EXPECT_EQ(menu_table(ctx)[0], NO_ITEM);
    EXPECT_EQ(menu_table(ctx)[2], NO_ITEM);
    EXPECT_EQ(menu_table(ctx)[5], ITEM_INDIVIDUAL_DELETE);
    // No answer is queued behind the digit, so the refusal has to come without a confirmation
    // question.
    EXPECT_EQ(run(ctx, "5"), -1);
}

TEST_F(MenuKeys, ConfirmBoxLayout) {
    EXPECT_TRUE(test::runs_to_end([] { confirm_box(" UNMARKED DATA ITEM DELETE ? "); }));
    // The borders in columns 43 and 73 leave 29 cells between them, and the text passed in is
    // padded to exactly that length.
    EXPECT_EQ(row_text(44, 11, 29), " UNMARKED DATA ITEM DELETE ? ");
    EXPECT_EQ(read_cell(43, 10), 218);
    EXPECT_EQ(read_cell(73, 14), 217);
}

}  // namespace
}  // namespace kem
