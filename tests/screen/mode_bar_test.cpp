/*
 * Checks the top and bottom of the screen: title, kind tabs, the IN and SEARCH marks, and the
 * labels of the ten function keys. The tests call the drawing functions and read characters and
 * reverse style back from the screen cells. Which labels appear depends on the key bar state and
 * the current kind, and the toggles and mode_bar_key change that state as they redraw.
 */
#include <gtest/gtest.h>

#include "screen/keys.h"
#include "screen/mode_bar.h"
#include "screen/program_state.h"
#include "screen/screen.h"
#include "support/flow.h"

namespace kem {
namespace {

using test::is_reverse;
using test::reset_for_test;
using test::row_text;

// Labels are 7 wide and 8 columns apart from column 1, so F6 starts at 41 and F10 at 73. Rows 23
// and 24 hold the two lines of a label.
std::string label(int key, int row) { return row_text(1 + 8 * (key - 1), row, 7); }

TEST(ModeBar, MainFrameTitleTabsAndModeBar) {
    reset_for_test();
    draw_main_frame();
    EXPECT_EQ(row_text(4, 0, 30), " K  E  M     T  O  O  L  -  C ");
    EXPECT_TRUE(is_reverse(4, 0));
    EXPECT_EQ(row_text(41, 0, 36), "\xDA\xC4\xC4\xC4\xC4\xBF\xDA\xC4\xC4\xC4\xC4\xBF\xDA\xC4\xC4\xC4\xC4\xBF"
                                   "\xDA\xC4\xC4\xC4\xC4\xBF\xDA\xC4\xC4\xC4\xC4\xBF\xDA\xC4\xC4\xC4\xC4\xBF");
    // The six tabs are 6 columns wide from column 41, so their names start at 42, 48 and so on to
    // 72.
    EXPECT_EQ(row_text(42, 1, 4) + row_text(48, 1, 4) + row_text(48, 2, 4) + row_text(72, 2, 4), "TEL BUSICARDRET ");
    EXPECT_FALSE(is_reverse(42, 1));
    EXPECT_EQ(label(1, 23), " TEL   ");
    EXPECT_EQ(label(2, 24), " CARD  ");
    EXPECT_EQ(label(8, 23), " QUIT  ");
    EXPECT_TRUE(is_reverse(1 + 8 * 5, 23)) << "empty labels are blank reverse blocks";
    EXPECT_EQ(row_text(0, 22, 80), "   F1      F2      F3      F4      F5      F6      F7      F8      F9      F10  ");
}

TEST(ModeBar, NormalAndInBarsFollowTheKind) {
    reset_for_test();
    struct Case {
        int bar, kind, key;
        const char* r23;
        const char* r24;
    };
    const Case cases[] = {
        {2, 1, 3, "COMBINE", "       "}, {2, 3, 3, "       ", "       "}, {2, 5, 5, " DATE  ", " TIME  "},
        {2, 5, 7, "       ", "       "}, {2, 5, 9, "       ", "       "}, {2, 1, 7, " RANDOM", " SEARCH"},
        {2, 2, 10, " MODE  ", "       "}, {2, 4, 6, " FUNC  ", " TION  "},
        {3, 3, 3, " INSERT", " SET   "}, {3, 4, 3, " NEXT  ", "       "}, {3, 5, 3, "       ", "       "},
        {3, 4, 8, " SCH.  ", " ALARM "}, {3, 5, 8, "       ", "       "}, {3, 2, 8, " SEARCH", "       "},
        {3, 5, 7, " MARK  ", "       "}, {3, 1, 2, " IN/OUT", "       "},
    };
    // The bars are drawn over each other without clearing, so an empty label must wipe the old
    // one: kind 3 has to remove the COMBINE that kind 1 has just left at F3.
    for (const Case& c : cases) {
        draw_key_bar(c.bar, c.kind);
        EXPECT_EQ(label(c.key, 23), c.r23) << "bar " << c.bar << " kind " << c.kind << " F" << c.key;
        EXPECT_EQ(label(c.key, 24), c.r24) << "bar " << c.bar << " kind " << c.kind << " F" << c.key;
    }
    fill_area(0, 22, 79, 22, 0);
    draw_key_bar(2, 1);
    EXPECT_EQ(row_text(0, 22, 10), "          ") << "key numbers only with the mode selection bar";
}

TEST(ModeBar, SwitchTabAndToggles) {
    reset_for_test();
    draw_main_frame();
    // Wiping the first tab makes a redraw visible, so the blank cells below prove that nothing was
    // drawn.
    fill_area(41, 0, 46, 3, 0);
    EXPECT_EQ(switch_tab(1, 1), 1);
    EXPECT_EQ(row_text(41, 0, 6), "      ") << "the same kind twice draws nothing";
    // The new kind comes first and the old one second, with 0 for none. Going from 1 to 3 clears
    // the tab at 42 and marks the one at 54.
    switch_tab(1, 0);
    EXPECT_TRUE(is_reverse(42, 1));
    switch_tab(3, 1);
    EXPECT_FALSE(is_reverse(42, 1));
    EXPECT_TRUE(is_reverse(54, 1));
    prog.current_kind = 1;
    // The toggle moves between bars 2 and 3 and also redraws the labels, so F3 reads NEXT at once.
    toggle_in();
    EXPECT_EQ(prog.key_bar_state, 3);
    EXPECT_EQ(row_text(5, 21, 5), " I N ");
    EXPECT_TRUE(is_reverse(5, 21));
    EXPECT_EQ(label(3, 23), " NEXT  ");
    toggle_in();
    EXPECT_EQ(prog.key_bar_state, 2);
    EXPECT_FALSE(is_reverse(5, 21));
    EXPECT_EQ(toggle_search(), 1);
    EXPECT_EQ(row_text(12, 21, 8), " SEARCH ");
    EXPECT_EQ(toggle_search(), 0);
    EXPECT_FALSE(is_reverse(12, 21));
    // F9 must leave the bar alone; only the F10 after it brings back the mode selection bar and
    // its labels.
    mode_bar_key(KEY_F9);
    EXPECT_EQ(prog.key_bar_state, 2);
    mode_bar_key(KEY_F10);
    EXPECT_EQ(prog.key_bar_state, 1);
    EXPECT_EQ(label(1, 23), " TEL   ");
}

}  // namespace
}  // namespace kem
