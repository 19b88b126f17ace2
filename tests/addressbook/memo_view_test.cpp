/*
 * Checks the scrolling memo view: how stored memos are laid out as rows, how far the top row may
 * move, and what reaches the screen. A test stores memos, fills a view from a memo and line,
 * scrolls it, and compares the row table with one computed independently. Where the screen
 * matters, the view is drawn first and its cells are read back, since filling and scrolling are
 * followed by a separate draw call. The view and the open memo file are the state carried from
 * step to step.
 */
#include "addressbook/memo_view.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "addressbook/memo_order.h"
#include "screen/screen.h"
#include "storage/storage_support.h"

namespace kem {
namespace {

class MemoViewTable : public test::StorageTest {
protected:
    // The kind is opened after the base set-up, so every test body starts with the memo file open
    // for storing and viewing.
    void SetUp() override {
        StorageTest::SetUp();
        prog.current_kind = KIND_MEMO;
        open_kind(KIND_MEMO);
    }
    // Appends one memo, with '/' standing for a line break. The helper is void because ASSERT_EQ
    // requires it; a failed store leaves only this helper, and the calling test goes on.
    void put(const std::string& s, uint16_t mark = 0) {
        EntryText t{};
        size_t n = 0;
        for (char c : s) t[n++] = c == '/' ? LINE_BREAK : static_cast<uint8_t>(c);
        t[n] = TEXT_END;
        int pos = -1;
        ASSERT_EQ(store_memo(t.data(), -1, memo_insert_place(MemoSet::SET, -1, false), mark, pos), STORE_OK);
    }
    // Memo m of ten lines "Mm Ln".
    void put_ten_lines(int m, uint16_t mark = 0) {
        std::string s;
        for (int l = 0; l < 10; ++l) s += (l ? "/M" : "M") + std::to_string(m) + " L" + std::to_string(l);
        put(s, mark);
    }
    static std::vector<std::pair<int, int>> table(const MemoView& v) {
        std::vector<std::pair<int, int>> t;
        // A negative memo means a blank row. Its line is taken as 0, so comparisons do not depend
        // on what a blank row holds there.
        for (const auto& r : v.rows) t.emplace_back(r.memo, r.memo < 0 ? 0 : r.line);
        return t;
    }
    static std::vector<std::pair<int, int>> expected_from(int memo, int line, int memos = 3, int lines = 10) {
        std::vector<std::pair<int, int>> t;
        for (int r = 0; r < MEMO_VIEW_ROWS; ++r) {
            if (memo < memos) t.emplace_back(memo, line);
            else t.emplace_back(-1, 0);
            if (memo < memos && ++line == lines) {
                ++memo;
                line = 0;
            }
        }
        return t;
    }
    static std::string row(int r) { return test::row_text(MEMO_VIEW_TEXT_COL, MEMO_VIEW_TOP_ROW + r, DISPLAY_WIDTH); }
};

TEST_F(MemoViewTable, TheViewRunsOnAcrossMemoBoundariesInBothDirections) {
    for (int m = 0; m < 3; ++m) put_ten_lines(m);
    MemoView v;
    // The first memo's ten lines and the first five of the second.
    EXPECT_EQ(fill_memo_view(v, 0, 0), 1);
    EXPECT_EQ(table(v), expected_from(0, 0));
    draw_memo_view(v);
    EXPECT_EQ(row(0), "M0 L0" + std::string(27, ' '));
    EXPECT_EQ(row(14), "M1 L4" + std::string(27, ' '));

    // The selected memo is the one on the top row: it changes when the
    // second memo's first line reaches it.
    for (int i = 1; i <= 9; ++i) {
        ASSERT_EQ(scroll_memo_view(v, 1), 1);
        EXPECT_EQ(memo_view_selected(v), 0) << i;
    }
    EXPECT_EQ(table(v), expected_from(0, 9));
    EXPECT_EQ(scroll_memo_view(v, 1), 1);
    EXPECT_EQ(memo_view_selected(v), 1);
    EXPECT_EQ(table(v), expected_from(1, 0));

    // Down at the end: blank rows come in until the last line is on top.
    int moved = 0;
    while (scroll_memo_view(v, 1) == 1) ++moved;
    // Twenty lines remain from the top of memo 1, so 19 steps bring the last one to the top row.
    EXPECT_EQ(moved, 19);
    EXPECT_EQ(table(v), expected_from(2, 9));
    EXPECT_FALSE(v.more);
    EXPECT_EQ(scroll_memo_view(v, 15), 0);
    draw_memo_view(v);
    EXPECT_EQ(row(0), "M2 L9" + std::string(27, ' '));
    EXPECT_EQ(row(1), std::string(32, ' '));

    // Up takes the previous memo's last line; PgUp stops at the very top.
    EXPECT_EQ(scroll_memo_view(v, -15), -15);
    EXPECT_EQ(table(v), expected_from(1, 4));
    EXPECT_EQ(scroll_memo_view(v, -15), -14);
    EXPECT_EQ(table(v), expected_from(0, 0));
    EXPECT_EQ(scroll_memo_view(v, -1), 0);
    EXPECT_EQ(table(v), expected_from(0, 0));
    EXPECT_EQ(scroll_memo_view(v, 15), 15);
    EXPECT_EQ(table(v), expected_from(1, 5));
    EXPECT_EQ(scroll_memo_view(v, -6), -6);
    EXPECT_EQ(table(v), expected_from(0, 9));

    // Filling from a memo's line directly, a line past its end as its last.
    EXPECT_EQ(fill_memo_view(v, 2, 3), 0);
    EXPECT_EQ(table(v), expected_from(2, 3));
    EXPECT_EQ(fill_memo_view(v, 1, 99), 0);
    EXPECT_EQ(table(v), expected_from(1, 9));
}

TEST_F(MemoViewTable, ALongLineWrapsAtThirtyTwoAndMarksShowOnFirstLines) {
    const std::string forty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
    put(forty, mark_bit);
    put("SHORT/SECOND", mark_bit);
    put("PLAIN");
    EXPECT_EQ(memo_line_count(0), 2);
    uint8_t first[DISPLAY_WIDTH];
    // The result is the length of the first displayed line, so the 40-character line gives 32 and
    // "SHORT" stops at its break with 5.
    EXPECT_EQ(memo_first_line(entry_at_position(0), first), 32);
    EXPECT_EQ(std::string(first, first + 32), forty.substr(0, 32));
    EXPECT_EQ(memo_first_line(entry_at_position(1), first), 5);

    MemoView v;
    // The five lines (2 + 2 + 1) fit into the view, so nothing is left below and the result is 0.
    EXPECT_EQ(fill_memo_view(v, 0, 0), 0);
    draw_memo_view(v);
    EXPECT_EQ(row(0), forty.substr(0, 32));
    EXPECT_EQ(row(1), forty.substr(32) + std::string(24, ' '));
    EXPECT_EQ(row(2), "SHORT" + std::string(27, ' '));
    EXPECT_EQ(row(3), "SECOND" + std::string(26, ' '));
    EXPECT_EQ(row(4), "PLAIN" + std::string(27, ' '));
    // The mark symbol on the first line of each marked memo only.
    put_char(0, 0, MEMO_MARK_CODE, 1);
    const uint8_t mark_cell = read_cell(0, 0);
    EXPECT_NE(mark_cell, 0);
    // Row 1 is the wrapped rest of memo 0 and row 3 the second line of memo 1, so neither carries
    // a mark although both memos are marked.
    const std::vector<bool> marked = {true, false, true, false, false, false};
    for (int r = 0; r < 6; ++r) EXPECT_EQ(read_cell(MEMO_VIEW_MARK_COL, MEMO_VIEW_TOP_ROW + r) == mark_cell, marked[r]) << r;

    // A scroll clears what the rows showed before.
    EXPECT_EQ(scroll_memo_view(v, 1), 1);
    draw_memo_view(v);
    EXPECT_EQ(row(0), forty.substr(32) + std::string(24, ' '));
    EXPECT_EQ(row(4), std::string(32, ' '));
    // The top row now holds a continuation, so the mark drawn there earlier must be gone; "SHORT"
    // has moved up to row 1 with its own.
    EXPECT_NE(read_cell(MEMO_VIEW_MARK_COL, MEMO_VIEW_TOP_ROW), mark_cell);
    EXPECT_EQ(read_cell(MEMO_VIEW_MARK_COL, MEMO_VIEW_TOP_ROW + 1), mark_cell);
}

TEST_F(MemoViewTable, ALineOfExactlyThirtyTwoTakesAnEmptyLineForItsBreak) {
    put(std::string(32, 'x') + "/NEXT");
    MemoView v;
    fill_memo_view(v, 0, 0);
    EXPECT_EQ(table(v)[0], std::make_pair(0, 0));
    EXPECT_EQ(table(v)[1], std::make_pair(0, 1));
    EXPECT_EQ(table(v)[2], std::make_pair(0, 2));
    draw_memo_view(v);
    EXPECT_EQ(row(1), std::string(32, ' '));
    EXPECT_EQ(row(2), "NEXT" + std::string(28, ' '));
}

// The search results give their own order: memos 0 and 2 of three were
// found; a sequence that names a position outside the index ends the view.
TEST_F(MemoViewTable, AnotherSequenceSkipsTheMemosItLeavesOut) {
    for (int m = 0; m < 3; ++m) put_ten_lines(m);
    MemoSequence found;
    // After memo 2 comes 777, which is no position among three memos, so the view must stop there
    // instead of reading it.
    found.next = [](int memo, void*) { return memo == 0 ? 2 : memo == 2 ? 777 : -1; };
    found.previous = [](int memo, void*) { return memo == 2 ? 0 : -1; };
    MemoView v;
    EXPECT_EQ(fill_memo_view(v, 0, 5, &found), 0);
    EXPECT_EQ(v.rows[4].memo, 0);
    EXPECT_EQ(v.rows[5].memo, 2);
    EXPECT_EQ(v.rows[5].line, 0);
    EXPECT_EQ(v.rows[14].memo, 2);
    EXPECT_EQ(v.rows[14].line, 9);
    EXPECT_EQ(scroll_memo_view(v, 15, &found), 14);
    EXPECT_EQ(v.rows[0].memo, 2);
    EXPECT_EQ(v.rows[0].line, 9);
    // Going back also follows the sequence: ten lines up from the last line of memo 2 is the last
    // line of memo 0, passing over memo 1.
    EXPECT_EQ(scroll_memo_view(v, -10, &found), -10);
    EXPECT_EQ(v.rows[0].memo, 0);
    EXPECT_EQ(v.rows[0].line, 9);
    EXPECT_EQ(v.rows[1].memo, 2);
}

TEST_F(MemoViewTable, AnEmptyKindOrAStrayPositionGivesAnEmptyView) {
    MemoView v;
    EXPECT_EQ(fill_memo_view(v, 0, 0), 0);
    EXPECT_EQ(memo_view_selected(v), -1);
    EXPECT_EQ(scroll_memo_view(v, 1), 0);
    EXPECT_EQ(scroll_memo_view(v, -1), 0);
    put("ONLY");
    // Position 5 does not exist with one memo stored, so the view is empty and no memo counts as
    // selected.
    EXPECT_EQ(fill_memo_view(v, 5, 0), 0);
    EXPECT_EQ(memo_view_selected(v), -1);
    EXPECT_EQ(fill_memo_view(v, 0, -3), 0);
    EXPECT_EQ(table(v), expected_from(0, 0, 1, 1));
    EXPECT_EQ(scroll_memo_view(v, 1), 0);
    uint8_t out[DISPLAY_WIDTH];
    // A line past the memo's end and a negative position both give length 0.
    EXPECT_EQ(memo_line_text(0, 1, out), 0);
    EXPECT_EQ(memo_line_text(-1, 0, out), 0);
}

}  // namespace
}  // namespace kem
