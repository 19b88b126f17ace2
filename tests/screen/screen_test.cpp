/*
 * Exercises the routines that draw into the shared character grid, the cursor drawn in that grid,
 * and the wait on a fake clock. Grid, cursor and clock keep their state between tests, so each
 * test, or each case of the wait, begins with reset_for_test. The drawing tests then call a
 * routine and read the cells back through row_text, read_cell and is_reverse; the wait is judged
 * by how far the clock moved.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"
#include "platform/video.h"
#include "screen/program_state.h"
#include "screen/screen.h"
#include "support/flow.h"

namespace kem {
namespace {

using test::is_reverse;
using test::reset_for_test;
using test::row_text;

TEST(Primitives, TextAndStyles) {
    reset_for_test();
    // Columns end at 79, so A and B land in 78 and 79 and C is dropped instead of wrapping into
    // the next row.
    put_text(78, 3, "ABC", 1);  // runs off the grid without harm
    EXPECT_EQ(row_text(78, 3, 2), "AB");
    put_text(10, 4, "HELLO", 2);
    EXPECT_EQ(row_text(10, 4, 5), "HELLO");
    EXPECT_TRUE(is_reverse(10, 4));
    // The count comes before the style here: 3 characters in style 1.
    put_text_n(10, 5, "HELLO", 3, 1);
    EXPECT_EQ(row_text(10, 5, 5), "HEL  ");
    put_text_n(10, 6, std::string(60, 'X').c_str(), 50, 1);
    EXPECT_EQ(row_text(10, 6, 5), "     ") << "a count of 50 draws nothing";
    // The attribute comes before the count. Value 7 counts as normal and 2 as reverse, so this
    // routine accepts a screen attribute as well as a style number.
    repeat_char(0, 7, '*', 7, 4);
    EXPECT_EQ(row_text(0, 7, 5), "**** ");
    EXPECT_FALSE(is_reverse(0, 7));
    repeat_char(0, 8, '*', 2, 2);
    EXPECT_TRUE(is_reverse(1, 8));
}

TEST(Primitives, FillClearScroll) {
    reset_for_test();
    // Clearing leaves blank cells in reverse style, unlike fill_area with attribute 7, which makes
    // the same cells normal again.
    clear_cells(2, 2, 4, 2);
    EXPECT_TRUE(is_reverse(2, 2));
    EXPECT_EQ(read_cell(3, 2), 0);
    fill_area(2, 2, 4, 2, 7);
    EXPECT_FALSE(is_reverse(3, 2));
    // Attribute 112 is 70h, the reverse counterpart of 7.
    fill_area(0, 0, 1, 0, 112);
    EXPECT_TRUE(is_reverse(1, 0));
    // Writes A, B, C and D into rows 10 to 13, one letter a row, so every shift can be read off.
    for (int r = 10; r < 14; ++r) put_char(5, r, static_cast<uint8_t>('A' + r - 10), 1);
    // Direction 1 moves the rows up by one and blanks the freed row at the bottom.
    scroll_area(5, 10, 5, 13, 1, 1, 0);
    EXPECT_EQ(row_text(5, 10, 1) + row_text(5, 11, 1) + row_text(5, 12, 1) + row_text(5, 13, 1), "BCD ");
    // Direction 2 moves down. From B, C, D and a blank, two rows down gives two blanks, then B in
    // row 12; D is pushed out of the rectangle.
    scroll_area(5, 10, 5, 13, 2, 2, 0);
    EXPECT_EQ(row_text(5, 10, 1) + row_text(5, 11, 1) + row_text(5, 12, 1), "  B");
    scroll_area(5, 10, 5, 13, 1, 0, 112);
    EXPECT_TRUE(is_reverse(5, 13)) << "rows 0 clears the whole rectangle with the attribute";
}

TEST(Primitives, FrameAndLines) {
    reset_for_test();
    // Both corners are inclusive, so the frame covers columns 0 to 3 and rows 0 to 2.
    draw_frame(0, 0, 3, 2);
    EXPECT_EQ(read_cell(0, 0), 218);
    EXPECT_EQ(read_cell(1, 0), 196);
    EXPECT_EQ(read_cell(3, 0), 191);
    EXPECT_EQ(read_cell(0, 1), 179);
    EXPECT_EQ(read_cell(0, 2), 192);
    EXPECT_EQ(read_cell(3, 2), 217);
    // A first argument of 1 draws downwards and 0 to the right, with the length counted in cells.
    // Three cells from row 5 end at row 7, which is the cell looked at.
    draw_line(1, 10, 5, 3);
    EXPECT_EQ(read_cell(10, 7), 179);
    draw_line(0, 10, 9, 2);
    EXPECT_EQ(read_cell(11, 9), 196);
}

// A written space and an untouched cell both read as 0, so a caller cannot tell them apart.
TEST(Primitives, ReadCellGivesZeroForBlanks) {
    reset_for_test();
    put_char(0, 0, ' ', 1);
    put_char(1, 0, 'A', 1);
    EXPECT_EQ(read_cell(0, 0), 0);
    EXPECT_EQ(read_cell(1, 0), 'A');
    EXPECT_EQ(read_cell(2, 0), 0);
}

TEST(Primitives, SaveAndRestoreArea) {
    reset_for_test();
    put_text(1, 1, "AB", 2);
    put_text(1, 2, "C", 1);
    std::vector<uint8_t> buf(static_cast<size_t>(save_area_size(1, 1, 2, 2)));
    save_area(1, 1, 2, 2, buf.data());
    // Each cell is saved as its character and attribute, 70h for reverse and 07h for normal; 13
    // closes a row and FFh the buffer. For 2 by 2 cells that is 2 * (2 * 2 + 1) + 1 = 11 bytes. A
    // blank is stored as 0.
    const std::vector<uint8_t> want = {'A', 0x70, 'B', 0x70, 13, 'C', 0x07, 0, 0x07, 13, 0xFF};
    EXPECT_EQ(buf, want);
    fill_area(0, 0, 79, 24, 0);
    restore_area(1, 1, 2, 2, buf.data());
    EXPECT_EQ(row_text(1, 1, 2), "AB");
    EXPECT_FALSE(is_reverse(1, 1)) << "restored cells come back in normal style";
    EXPECT_EQ(row_text(1, 2, 1), "C");
}

TEST(DrawnCursor, UnderlineBlockAndHolds) {
    reset_for_test();
    put_text(0, 0, "XY", 1);
    place_cursor(0, 0);
    EXPECT_EQ(grid_cell(0, 0).deco, DECO_NONE) << "disabled cursor draws nothing";
    cursor_enable(1);
    place_cursor(0, 0);
    EXPECT_TRUE(grid_cell(0, 0).deco & DECO_CURSOR_UNDERLINE);
    place_cursor(1, 0);
    EXPECT_FALSE(grid_cell(0, 0).deco & DECO_CURSOR_UNDERLINE);
    EXPECT_TRUE(grid_cell(1, 0).deco & DECO_CURSOR_UNDERLINE);
    // A new shape takes effect at the next place_cursor, even on the same cell: the underline goes
    // and the block, a reversed cell, takes its place.
    cursor_shape = CURSOR_BLOCK;
    place_cursor(1, 0);
    EXPECT_TRUE(is_reverse(1, 0));
    EXPECT_FALSE(grid_cell(1, 0).deco & DECO_CURSOR_UNDERLINE);
    EXPECT_EQ(read_cell(1, 0), 'Y');
    hold_cursor(0);
    EXPECT_FALSE(is_reverse(1, 0)) << "holding erases the cursor";
    EXPECT_EQ(text_cursor.col, -1);
    // The second slot is taken while the cursor is already held, so what it remembers is a
    // disabled cursor, and releasing it brings back just that. Only the release of the first slot
    // turns the cursor on again.
    hold_cursor_2(0);
    hold_cursor_2(1);
    EXPECT_EQ(text_cursor.enabled, 0) << "the second slot saw it off";
    hold_cursor(1);
    EXPECT_EQ(text_cursor.enabled, 1);
    place_cursor(0, 0);
    EXPECT_TRUE(is_reverse(0, 0));
    // A cell redrawn under the cursor makes place_cursor draw it again there.
    put_char(0, 0, 'Z', 1);
    place_cursor(0, 0);
    EXPECT_TRUE(is_reverse(0, 0));
    EXPECT_EQ(read_cell(0, 0), 'Z');
}

TEST(WaitSeconds, WaitsForTheClock) {
    // The fake clock moves in steps of 55 ms while someone waits for it;
    // the wait ends at the step that passes the nth change of the second.
    struct Case {
        int64_t start_ms;  // into the second the wait starts in
        int seconds;
        int64_t least_ms, most_ms;
    };
    // Bounds are the exact time to the wanted change of second plus at most 54 ms. From 900 ms the
    // change is 100 ms away, and steps of 55 pass it at 110. From 0 it takes 19 steps, 1045 ms.
    const Case cases[] = {
        {0, 2, 2000, 2054},
        {0, 1, 1000, 1054},
        {900, 1, 100, 154},  // the first change of the second is near
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        reset_for_test();
        advance_fake_clock(c.start_ms);
        const int64_t before = clock_ms();
        wait_seconds(c.seconds);
        const int64_t waited = clock_ms() - before;
        EXPECT_GE(waited, c.least_ms) << c.seconds << " s from " << c.start_ms << " ms";
        EXPECT_LE(waited, c.most_ms) << c.seconds << " s from " << c.start_ms << " ms";
        DosTime t;
        get_dos_time(t);
        // This works because the reset puts the clock at second 0, so the second shown equals the
        // number of changes waited for.
        EXPECT_EQ(t.second, c.seconds) << c.seconds << " s from " << c.start_ms << " ms";
    }
}

}  // namespace
}  // namespace kem
