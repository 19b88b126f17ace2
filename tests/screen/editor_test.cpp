/*
 * Drives three text editors, edit_text, edit_text_plain and edit_line, together with the functions
 * that cut a text into lines, by feeding key scripts and comparing what comes out. A script is
 * queued as keys, the editor runs until a key ends it or the keys run out, and the test then reads
 * the text bytes, the line table, the returned length, the exit key and the character grid.
 * Position and mode live in the globals prog, editor and text_cursor, not just in the arguments,
 * so the fixtures reset them first and a later run in the same test goes on from where the last
 * one stopped. Grid positions in the expectations are absolute: the usual box begins at column 43,
 * row 5, and the schedule box at column 49, row 6.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/video.h"
#include "screen/editor.h"
#include "screen/keys.h"
#include "screen/program_state.h"
#include "screen/screen.h"
#include "screen/text_bytes.h"
#include "support/flow.h"

namespace kem {
namespace {

using test::is_reverse;
using test::queue_keys;
using test::reset_for_test;
using test::row_text;
using test::runs_to_end;

// Texts in tests: '|' stands for FIELD_END, '~' for LINE_BREAK, '#' for
// COMBINE_MARK, '$' for TEXT_END.
uint8_t byte_of(char c) {
    switch (c) {
    case '|': return FIELD_END;
    case '~': return LINE_BREAK;
    case '#': return COMBINE_MARK;
    case '$': return TEXT_END;
    default: return static_cast<uint8_t>(c);
    }
}

// Inverse of byte_of, so a failed comparison prints the same marks the case was written with. A
// zero byte comes back as a NUL character, so the callers deal with zeros before they call it.
char char_of(uint8_t b) {
    switch (b) {
    case FIELD_END: return '|';
    case LINE_BREAK: return '~';
    case COMBINE_MARK: return '#';
    case TEXT_END: return '$';
    default: return static_cast<char>(b);
    }
}

using Text = std::array<uint8_t, TEXT_BYTES>;
using Table = std::array<uint8_t, LINE_TABLE_SIZE>;

// The rest of the array stays zero, which is how the end of a shorter text is found. Input longer
// than TEXT_BYTES is cut off without notice.
Text make_text(const std::string& s) {
    Text t{};
    for (size_t i = 0; i < s.size() && i < t.size(); ++i) t[i] = byte_of(s[i]);
    return t;
}

// Stops at the first zero byte, or at the end of the array for a full record, which has no zero to
// stop at.
std::string text_string(const Text& t) {
    std::string s;
    for (uint8_t b : t) {
        if (b == 0) break;
        s += char_of(b);
    }
    return s;
}

// Gives the line lengths up to the first zero entry. Zero can serve as the end mark because a line
// holds at least its separator: "||" cuts to 1, 1.
std::vector<int> table_of(const Table& t) {
    std::vector<int> v;
    for (uint8_t n : t) {
        if (n == 0) break;
        v.push_back(n);
    }
    return v;
}

// ------------------------------------------------------------ line cutting

TEST(LineCutting, DisplayLines) {
    // The lengths count the separator that closes a line. "AB|CD~E" gives 3 for "AB|", 3 for "CD~"
    // and 1 for "E". TEXT_END is not counted and ends the cutting, so "AB$CD" gives just 2.
    struct Case {
        std::string text;
        int width;
        std::vector<int> lines;
    } cases[] = {
        {"", 32, {}},
        {"ABC", 32, {3}},
        {"AB|CD~E", 32, {3, 3, 1}},
        {std::string(31, 'a') + "|", 32, {32}},
        // A field of exactly the width takes a second line for its end.
        {std::string(32, 'a') + "|B", 32, {32, 1, 1}},
        {std::string(40, 'a'), 32, {32, 8}},
        {std::string(27, 'a'), 26, {26, 1}},
        {"AB$CD", 32, {2}},
        {"||", 32, {1, 1}},
    };
    for (const auto& c : cases) {
        Text t = make_text(c.text);
        Table table;
        // Filled with a nonzero value so that the check of the tail below fails if the cut leaves
        // old entries standing behind its last line.
        table.fill(7);
        int n = cut_display_lines(t.data(), c.width, table.data());
        EXPECT_EQ(n, static_cast<int>(c.lines.size())) << c.text;
        EXPECT_EQ(table_of(table), c.lines) << c.text;
        for (size_t i = c.lines.size(); i < table.size(); ++i) ASSERT_EQ(table[i], 0) << c.text;
    }
}

TEST(LineCutting, FullRecordOfSeparators) {
    Text t;
    t.fill(LINE_BREAK);
    Table table{};
    EXPECT_EQ(cut_display_lines(t.data(), 32, table.data()), 384);
    EXPECT_EQ(line_count(table.data()), 384);
    EXPECT_EQ(line_start(table.data(), 384), 384);
}

// Unlike the display cut, this one takes a single separator, breaks at 32 bytes without being
// given a width, and counts TEXT_END as a byte of the line. "AB~CD$" is therefore 3 and 3, and 32
// characters with a TEXT_END need a second line of 1.
TEST(LineCutting, CutLinesWithOneSeparator) {
    struct Case {
        std::string text;
        uint8_t separator;
        std::vector<int> lines;
    } cases[] = {
        {"AB~CD$", LINE_BREAK, {3, 3}},
        {"A|B~C", LINE_BREAK, {4, 1}},  // FIELD_END is an ordinary byte here
        {"A|B~C", FIELD_END, {2, 3}},
        {std::string(32, 'a') + "$", LINE_BREAK, {32, 1}},
        {std::string(31, 'a') + "$", LINE_BREAK, {32}},
        {std::string(33, 'a'), LINE_BREAK, {32, 1}},
    };
    for (const auto& c : cases) {
        Text t = make_text(c.text);
        Table table{};
        EXPECT_EQ(cut_lines(t.data(), c.separator, table.data()), static_cast<int>(c.lines.size())) << c.text;
        EXPECT_EQ(table_of(table), c.lines) << c.text;
    }
}

// ------------------------------------------------------------- box editor

class BoxEditorTest : public ::testing::Test {
protected:
    // These stand in for what a caller of the editor keeps between calls. The tests run several
    // scripts in a row on them, so text, table, cursor and end must agree with each other after
    // each run.
    Text text{};
    Table table{};
    EditCursor cursor;
    int end = 0;
    int16_t exit_key = -1;
    int result = 0;

    void SetUp() override {
        reset_for_test();
        reset_editor_state();
        // The starting state for the tests: telephone kind, key bar 2 and the cursor on. Several
        // keys change their meaning with these, so a test that needs another state sets it after
        // this.
        prog.current_kind = KIND_TELEPHONE;
        prog.key_bar_state = 2;
        cursor_enable(1);
    }

    // Loads a text with the cursor at a byte offset; the row asks for the
    // box to show the text from its first line where the cursor allows.
    void load(const std::string& s, int offset) {
        text = make_text(s);
        // The length comes from the string and not from the buffer, so bytes a test pokes into the
        // text afterwards are not counted in it.
        end = static_cast<int>(std::min<size_t>(s.size(), TEXT_BYTES));
        // The editor is handed this table along with the text, and draw_edit_lines reads it too,
        // so it has to be cut before either is called.
        cut_display_lines(text.data(), edit_box().width, table.data());
        EditBox b = edit_box();
        cursor = EditCursor{static_cast<int16_t>(b.left), static_cast<int16_t>(b.top + b.lines - 1), 0};
        editor.offset = static_cast<int16_t>(offset);
    }

    int run(const std::string& keys) {
        queue_keys(keys);
        result = edit_text(cursor, end, edit_box().width, exit_key, table.data(), text.data());
        // A negative result means the first key was handed back to the caller. The new length is
        // then in editor.text_end, and end keeps its old value.
        if (result >= 0) end = result;
        return result;
    }

    // Same state as run, but with a limit on the bytes of the text in place of the box width.
    int run_plain(const std::string& keys, int limit) {
        queue_keys(keys);
        result = edit_text_plain(cursor, end, exit_key, table.data(), text.data(), limit);
        if (result >= 0) end = result;
        return result;
    }
};

// One key script on one text: what the text, the cursor and the exit key
// become.  Texts up to a few lines; the box shows them from line 0.
struct ScriptCase {
    const char* name;
    std::string text;
    int offset;
    std::string keys;
    std::string want_text;
    int want_offset;
    int want_line;
    // Grid column, not an offset in the line: with the box beginning at 43, a cursor behind two
    // characters is at 45.
    int want_col;
    int want_exit;
};

// A row needs a last key that ends the editor, mostly Esc. Where the key under test is ignored,
// Esc both ends the run and shows by the exit key that the ignored key did not.
TEST_F(BoxEditorTest, KeyScripts) {
    const ScriptCase cases[] = {
        {"typing appends", "", 0, "'AB' Esc", "AB", 2, 0, 45, KEY_ESC},
        {"typing replaces", "ABC", 1, "X Esc", "AXC", 2, 0, 45, KEY_ESC},
        {"typing before a field end inserts", "A|B", 1, "X Esc", "AX|B", 2, 0, 45, KEY_ESC},
        {"typing before a line break inserts", "A~B", 1, "'XY' Esc", "AXY~B", 3, 0, 46, KEY_ESC},
        {"backspace removes the byte before", "ABC", 2, "BS Esc", "AC", 1, 0, 44, KEY_ESC},
        {"backspace at 0 does nothing", "ABC", 0, "BS Esc", "ABC", 0, 0, 43, KEY_ESC},
        {"backspace behind a field end does nothing", "A|B", 2, "BS Esc", "A|B", 2, 1, 43, KEY_ESC},
        {"backspace joins lines of one field", "A~B", 2, "BS Esc", "AB", 1, 0, 44, KEY_ESC},
        {"del removes the byte at the cursor", "ABC", 1, "Del Esc", "AC", 1, 0, 44, KEY_ESC},
        {"del on a field end does nothing", "A|B", 1, "Del Esc", "A|B", 1, 0, 44, KEY_ESC},
        {"del at the end does nothing", "AB", 2, "Del Esc", "AB", 2, 0, 45, KEY_ESC},
        {"del of a line break joins", "A~B", 1, "Del Esc", "AB", 1, 0, 44, KEY_ESC},
        {"ins puts a blank in", "AB", 0, "Ins Esc", " AB", 0, 0, 43, KEY_ESC},
        {"ins at the end does nothing", "AB", 2, "Ins Esc", "AB", 2, 0, 45, KEY_ESC},
        {"enter breaks the line", "AB", 1, "Enter Esc", "A~B", 2, 1, 43, KEY_ESC},
        {"enter at the end", "AB", 2, "Enter 'C' Esc", "AB~C", 4, 1, 44, KEY_ESC},
        {"right moves on", "AB", 0, "Right Esc", "AB", 1, 0, 44, KEY_ESC},
        {"right behind the last character", "AB", 1, "Right Right Esc", "AB", 2, 0, 45, KEY_ESC},
        {"right behind a closing separator", "A~", 1, "Right Esc", "A~", 2, 1, 43, KEY_ESC},
        {"right to the next line", "A~B", 1, "Right Esc", "A~B", 2, 1, 43, KEY_ESC},
        {"left at 0 does nothing", "AB", 0, "Left Esc", "AB", 0, 0, 43, KEY_ESC},
        {"left to the previous line", "A~B", 2, "Left Esc", "A~B", 1, 0, 44, KEY_ESC},
        {"up keeps the column", "ABCDE~XY", 7, "Up Esc", "ABCDE~XY", 1, 0, 44, KEY_ESC},
        {"up to a shorter line's end", "AB~WXYZ", 6, "Up Esc", "AB~WXYZ", 2, 0, 45, KEY_ESC},
        {"up on line 0 does nothing", "AB", 1, "Up Esc", "AB", 1, 0, 44, KEY_ESC},
        {"down keeps the column", "ABCD~XYZW", 1, "Down Esc", "ABCD~XYZW", 6, 1, 44, KEY_ESC},
        {"down to a shorter last line's end", "ABCD~XY", 3, "Down Esc", "ABCD~XY", 7, 1, 45, KEY_ESC},
        {"down to a shorter closed line's end", "ABCD~X~Y", 3, "Down Esc", "ABCD~X~Y", 6, 1, 44, KEY_ESC},
        {"down opens a line behind a separator", "AB~", 0, "Down Esc", "AB~", 3, 1, 43, KEY_ESC},
        {"down opens a line behind a full line", std::string(32, 'a'), 3, "Down Esc", std::string(32, 'a'), 32, 1,
         43, KEY_ESC},
        {"down on an open last line does nothing", "AB", 0, "Down Esc", "AB", 0, 0, 43, KEY_ESC},
        {"up on an empty text ends", "", 0, "Up", "", 0, 0, 43, KEY_UP},
        {"down on an empty text ends", "", 0, "Down", "", 0, 0, 43, KEY_DOWN},
        {"pgup on an empty text ends", "", 0, "PgUp", "", 0, 0, 43, KEY_PGUP},
        {"pgdn on an empty text ends", "", 0, "PgDn", "", 0, 0, 43, KEY_PGDN},
        {"pgup on the first page does nothing", "AB", 1, "PgUp PgDn Esc", "AB", 1, 0, 44, KEY_ESC},
        {"tab and home are ignored", "AB", 1, "Tab Home C-J C-L Esc", "AB", 1, 0, 44, KEY_ESC},
        {"shift+up ends", "AB", 1, "S-Up", "AB", 1, 0, 44, KEY_SHIFT_UP},
        {"shift+down ends", "AB", 1, "S-Down", "AB", 1, 0, 44, KEY_SHIFT_DOWN},
        {"shift+pgup is ignored in a quiet box", "AB", 1, "S-PgUp S-PgDn Esc", "AB", 1, 0, 44, KEY_ESC},
        {"search ends", "AB", 1, "F8", "AB", 1, 0, 44, KEY_F8},
        {"clear ends", "AB", 1, "F1", "AB", 1, 0, 44, KEY_F1},
        {"shift+F1 ends", "AB", 1, "S-F1", "AB", 1, 0, 44, KEY_SHIFT_F1},
        {"set is ignored in the OUT state", "AB", 1, "F4 Esc", "AB", 1, 0, 44, KEY_ESC},
        {"combine is put in", "AB", 2, "F3 C Esc", "AB#C", 4, 0, 47, KEY_ESC},
        {"combine before a line break", "A~B", 1, "F3 Esc", "A#~B", 2, 0, 45, KEY_ESC},
        {"combine not behind a field end", "A|B", 2, "F3 Esc", "A|B", 2, 1, 43, KEY_ESC},
        {"combine on the first field end", "A|B", 1, "F3 Esc", "A#|B", 2, 0, 45, KEY_ESC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test, so the globals are put back here for each row.
        // Otherwise an offset, flag or key bar state left by one script would leak into the next.
        reset_for_test();
        reset_editor_state();
        prog.current_kind = KIND_TELEPHONE;
        prog.key_bar_state = 2;
        cursor_enable(1);
        load(c.text, c.offset);
        // runs_to_end is true when the keys ran out while the editor was still waiting. The
        // assertion stops the test there, since the values below are set only when the editor
        // returns.
        ASSERT_FALSE(runs_to_end([&] { run(c.keys); })) << "the script must end the editor";
        EXPECT_EQ(text_string(text), c.want_text);
        EXPECT_EQ(result, static_cast<int>(c.want_text.size()));
        EXPECT_EQ(editor.offset, c.want_offset);
        EXPECT_EQ(cursor.line, c.want_line);
        EXPECT_EQ(cursor.col, c.want_col);
        EXPECT_EQ(cursor.row, 5 + c.want_line);
        EXPECT_EQ(exit_key, c.want_exit);
        // The table the caller gets back is the cut of the text.
        Table fresh{};
        cut_display_lines(text.data(), 32, fresh.data());
        // The editor updates the table as the text changes. Comparing it with a fresh cut catches
        // an edit that moved bytes but left the line lengths behind.
        EXPECT_EQ(table_of(table), table_of(fresh));
        EXPECT_EQ(bios_keys_waiting(), 0u) << "the editor ended before the script did";
    }
}

TEST_F(BoxEditorTest, DrawsTextAndErasesCursorWhenItEnds) {
    load("", 0);
    // HELLO leaves the cursor at offset 5, two steps left bring it to 3, and Del takes out the
    // second L there. The row must also be blanked where the O stood.
    run("'HELLO' Left Left Del Esc");
    EXPECT_EQ(text_string(text), "HELO");
    EXPECT_EQ(row_text(43, 5, 6), "HELO  ");
    EXPECT_FALSE(is_reverse(43, 5));
    // The column is -1 while no cursor is drawn, yet the cursor stays enabled: being hidden and
    // being switched off are separate states.
    EXPECT_EQ(text_cursor.col, -1) << "no cursor is drawn while the caller has the key";
    EXPECT_EQ(text_cursor.enabled, 1);
    for (int c = 43; c < 49; ++c) EXPECT_EQ(grid_cell(c, 5).deco & DECO_CURSOR_UNDERLINE, 0);
}

TEST_F(BoxEditorTest, CursorIsDrawnWhileWaiting) {
    load("AB", 1);
    // The script has no ending key, so the editor is left waiting and the grid can be looked at
    // with the cursor still drawn.
    EXPECT_TRUE(runs_to_end([&] { run("Right"); }));
    EXPECT_EQ(text_cursor.col, 45);
    EXPECT_EQ(text_cursor.row, 5);
    EXPECT_NE(grid_cell(45, 5).deco & DECO_CURSOR_UNDERLINE, 0);
}

TEST_F(BoxEditorTest, FullTextTakesOneLastCharacter) {
    // 383 bytes leave one free place. X takes offset 383 and the text is full. Y is dropped, as
    // the cursor stays on the last byte instead of moving to 384.
    load(std::string(383, 'a'), 383);
    run("'XY' Esc");
    EXPECT_EQ(result, 384);
    EXPECT_EQ(text[383], 'X') << "the last byte is filled once";
    EXPECT_EQ(editor.offset, 383) << "the cursor stays on the last byte";
    run("Enter 'Z' Esc");
    EXPECT_EQ(result, 384);
    EXPECT_EQ(text[383], 'X');
    EXPECT_EQ(text[382], 'a');
    // Nothing is inserted before a separator into a full text either.
    load(std::string(200, 'a') + "|" + std::string(183, 'b'), 200);
    // The text is 200 + 1 + 183 = 384 bytes and the cursor stands on the field end. Typing would
    // insert there and push the last byte out, so it is refused, as are Enter and Ins.
    run("'Q' Enter Ins Esc");
    EXPECT_EQ(text[200], FIELD_END);
    EXPECT_EQ(result, 384);
}

TEST_F(BoxEditorTest, EnterIsRefusedWhereTheCursorCouldNotFollow) {
    load(std::string(383, 'a'), 383);
    // The break would take the last byte, 383, and the cursor would have to go to 384, outside the
    // text. At offset 100 below, the text also grows to 384, but the cursor lands on 101.
    run("Enter Esc");
    EXPECT_EQ(result, 383);
    EXPECT_EQ(text[383], 0);
    // Further up there is still room for one break.
    load(std::string(383, 'a'), 100);
    run("Enter Esc");
    EXPECT_EQ(result, 384);
    EXPECT_EQ(text[100], LINE_BREAK);
    EXPECT_EQ(editor.offset, 101);
}

// The block appears once the text has 374 bytes, ten short of the 384 it can hold.
TEST_F(BoxEditorTest, BlockCursorNearTheEnd) {
    struct Case {
        int length;
        bool field_end_at_373;
        bool block;
    } cases[] = {{373, false, false}, {374, false, true}, {383, false, true}, {373, true, true}};
    for (const auto& c : cases) {
        load(std::string(static_cast<size_t>(c.length), 'a'), 0);
        // Set after load, so the length handed to the editor is still 373. The field end in byte
        // 373 must be enough to bring up the block.
        if (c.field_end_at_373) text[373] = FIELD_END;
        // An empty script leaves the editor waiting for its first key, which is when the cursor
        // shape can be seen.
        runs_to_end([&] { run(""); });
        EXPECT_EQ(cursor_shape, c.block ? CURSOR_BLOCK : CURSOR_UNDERLINE) << c.length;
        EXPECT_EQ(is_reverse(43, 5), c.block) << "the block shows the cell in reverse";
    }
    // Typing the 374th byte turns the cursor into a block.
    load(std::string(373, 'a'), 373);
    EXPECT_TRUE(runs_to_end([&] { run("X"); }));
    EXPECT_EQ(cursor_shape, CURSOR_BLOCK);
}

TEST_F(BoxEditorTest, InsertedCharacterSplitsALineAtItsSeparator) {
    // Line 0 holds 31 characters and its field end, line 1 "B"; the
    // cursor is on the field end in the last column.
    load(std::string(31, 'a') + "|B", 31);
    // load fills the buffers but draws nothing. The old lines are put on the grid first so that
    // the checks below can show them being replaced.
    draw_edit_lines(edit_box(), 0, table.data(), text.data());
    run("Y Esc");
    EXPECT_EQ(table_of(table), (std::vector<int>{32, 1, 1}));
    EXPECT_EQ(row_text(43, 5, 32), std::string(31, 'a') + "Y");
    EXPECT_EQ(grid_cell(43, 6).code, FIELD_END) << "the field end moved onto a line of its own";
    EXPECT_EQ(row_text(43, 7, 2), "B ") << "the lines below were drawn again";
    EXPECT_EQ(editor.offset, 32);
    EXPECT_EQ(cursor.line, 1);
    EXPECT_EQ(cursor.col, 43) << "the cursor stands on the field end again";
    EXPECT_EQ(cursor.row, 6);
    // A blank put in further left pushes the field end out the same way.
    load(std::string(31, 'a') + "|B", 5);
    run("Ins Esc");
    EXPECT_EQ(table_of(table), (std::vector<int>{32, 1, 1}));
    EXPECT_EQ(row_text(43, 5, 32), "aaaaa " + std::string(26, 'a'));
    EXPECT_EQ(grid_cell(43, 6).code, FIELD_END);
    EXPECT_EQ(row_text(43, 7, 2), "B ");
    EXPECT_EQ(editor.offset, 5);
    // The inserted blank does not move the cursor: offset 5 is still column 43 + 5.
    EXPECT_EQ(cursor.col, 48);
}

TEST_F(BoxEditorTest, TypingInTheLastColumnWraps) {
    load(std::string(31, 'a'), 31);
    run("'XY' Esc");
    EXPECT_EQ(table_of(table), (std::vector<int>{32, 1}));
    EXPECT_EQ(grid_cell(74, 5).code, 'X');
    EXPECT_EQ(grid_cell(43, 6).code, 'Y');
    EXPECT_EQ(cursor.line, 1);
    EXPECT_EQ(cursor.col, 44);
}

// 14 short lines and a last "b": the last line sits on the bottom row.
std::string fifteen_lines() {
    // Two bytes a line for A to N, 28 in all, so the b is at offset 28 and the text ends at 29.
    // Fifteen lines fill rows 5 to 19 exactly.
    std::string s;
    for (int i = 0; i < 14; ++i) s += std::string(1, static_cast<char>('A' + i)) + "~";
    return s + "b";
}

TEST_F(BoxEditorTest, ScrollsAtTheBottomAndTopRows) {
    load(fifteen_lines(), 29);
    EditBox b = edit_box();
    draw_edit_lines(b, 0, table.data(), text.data());
    run("Enter Esc");
    EXPECT_EQ(cursor.row, 19);
    EXPECT_EQ(cursor.line, 15);
    EXPECT_EQ(grid_cell(43, 5).code, 'B') << "the box scrolled up one line";
    EXPECT_EQ(row_text(43, 18, 1), "b");
    EXPECT_EQ(grid_cell(44, 18).code, LINE_BREAK);
    run("'Z' Esc");
    EXPECT_EQ(row_text(43, 19, 2), "Z ");
    // Up to the top row, and one more scrolls the box down.
    run("Up Up Up Up Up Up Up Up Up Up Up Up Up Up Esc");
    EXPECT_EQ(cursor.row, 5);
    EXPECT_EQ(cursor.line, 1);
    run("Up Esc");
    EXPECT_EQ(cursor.row, 5);
    EXPECT_EQ(cursor.line, 0);
    EXPECT_EQ(grid_cell(43, 5).code, 'A');
    EXPECT_EQ(grid_cell(43, 6).code, 'B');
    EXPECT_EQ(row_text(43, 19, 1), "b");
    EXPECT_EQ(grid_cell(44, 19).code, LINE_BREAK);
}

TEST_F(BoxEditorTest, BackspaceAtTheTopRowScrollsDown) {
    // 16 lines; the cursor on the "c" of line 15, on the bottom row.
    load(fifteen_lines() + "~c", 30);
    draw_edit_lines(edit_box(), 1, table.data(), text.data());
    run("Up Up Up Up Up Up Up Up Up Up Up Up Up Up Esc");
    ASSERT_EQ(cursor.row, 5);
    ASSERT_EQ(cursor.line, 1);
    ASSERT_EQ(editor.offset, 2);
    run("BS Esc");  // removes the break that ends line 0
    EXPECT_EQ(cursor.line, 0);
    EXPECT_EQ(cursor.row, 5);
    EXPECT_EQ(cursor.col, 44);
    EXPECT_EQ(row_text(43, 5, 2), "AB");
    EXPECT_EQ(grid_cell(45, 5).code, LINE_BREAK);
    EXPECT_EQ(grid_cell(43, 6).code, 'C');
    EXPECT_EQ(row_text(43, 19, 2), "c ") << "the lines are cut again: 15 now";
}

TEST_F(BoxEditorTest, PagesThroughALongText) {
    std::string s;
    for (int i = 0; i < 39; ++i) s += std::string(1, static_cast<char>('0' + i % 10)) + "~";
    s += "Z";  // 40 lines
    load(s, 3);
    draw_edit_lines(edit_box(), 0, table.data(), text.data());
    run("PgDn Esc");
    EXPECT_EQ(cursor.line, 15);
    EXPECT_EQ(cursor.row, 5);
    EXPECT_EQ(editor.offset, 30);
    EXPECT_EQ(row_text(43, 5, 1), "5");
    run("PgDn Esc");
    EXPECT_EQ(cursor.line, 30);
    EXPECT_EQ(row_text(43, 14, 1), "Z");
    EXPECT_EQ(row_text(43, 15, 1), " ") << "rows past the text are blank";
    run("PgDn Esc");
    EXPECT_EQ(cursor.line, 30) << "no line 45";
    run("Down Down PgUp Esc");
    EXPECT_EQ(cursor.line, 15);
    EXPECT_EQ(cursor.row, 5);
    run("PgUp Esc");
    EXPECT_EQ(cursor.line, 0);
    EXPECT_EQ(editor.offset, 0);
    run("Down PgUp Esc");
    EXPECT_EQ(cursor.line, 1) << "line 0 is shown: PgUp does nothing";
}

TEST_F(BoxEditorTest, ShiftPagingEndsWhereTheModeHasAList) {
    struct Case {
        const char* name;
        int kind;
        // The flag that makes the two keys end the editor for this kind. It is null for the
        // schedule, where the kind alone is enough.
        bool* flag;
    } cases[] = {
        {"search text flag", KIND_TELEPHONE, &editor.search_text_flag},
        {"list page", KIND_MEMO, &editor.list_page_shown},
        {"results", KIND_BUSINESS_CARD, &editor.results_shown},
        {"schedule", KIND_SCHEDULE, nullptr},
    };
    for (const auto& c : cases) {
        // Clears the flag of the previous row, so that a row passes by its own flag.
        reset_editor_state();
        prog.current_kind = static_cast<int16_t>(c.kind);
        if (c.flag) *c.flag = true;
        load("AB", 0);
        run("S-PgDn");
        EXPECT_EQ(exit_key, KEY_SHIFT_PGDN) << c.name;
        run("S-PgUp");
        EXPECT_EQ(exit_key, KEY_SHIFT_PGUP) << c.name;
    }
}

TEST_F(BoxEditorTest, FunctionKeysByState) {
    prog.in_flag = 1;
    prog.key_bar_state = 3;
    load("AB", 0);
    run("F4");
    EXPECT_EQ(exit_key, KEY_F4) << "SET ends in the IN state";
    run("F3");
    EXPECT_EQ(exit_key, KEY_F3) << "NEXT ends in the IN state";
    prog.current_kind = KIND_SCHEDULE;
    // Changing the kind changes the box, so the cursor is set to the new box's home before the
    // editor runs again.
    cursor = edit_cursor_home();
    run("F5");
    EXPECT_EQ(exit_key, KEY_F5) << "DATE TIME ends in the schedule";
    prog.current_kind = KIND_CALENDAR;
    prog.key_bar_state = 2;
    prog.in_flag = 0;
    cursor = edit_cursor_home();
    // F5 is passed over and F7 ends the editor, so the exit key tells which of the two was taken.
    run("F5 F7 Esc");
    EXPECT_EQ(exit_key, KEY_F7) << "DATE TIME is ignored outside the schedule";
}

TEST_F(BoxEditorTest, CombineIsIgnoredWhereItDoesNotBelong) {
    editor.input_form_open = true;
    load("AB", 2);
    run("F3 Esc");
    EXPECT_EQ(text_string(text), "AB");
    EXPECT_EQ(exit_key, KEY_ESC);
    editor.input_form_open = false;
    prog.current_kind = KIND_MEMO;  // F3 means nothing on the memo's OUT bar
    run("F3");
    EXPECT_EQ(text_string(text), "AB");
}

TEST_F(BoxEditorTest, F10ShowsTheModeBarAndEditingGoesOn) {
    load("AB", 2);
    // F10 changes the bar without returning, so the C that follows is typed into the same text.
    run("F10 C Esc");
    EXPECT_EQ(prog.key_bar_state, 1);
    EXPECT_EQ(row_text(1, 23, 7), " TEL   ");
    EXPECT_EQ(text_string(text), "ABC");
    // On the mode selection bar F1 is a mode request: the caller's business.
    run("F1");
    EXPECT_EQ(exit_key, KEY_F1);
}

// With the search text role, the first character typed over a shown result must both enter the
// text and give control back, so that the caller can change its view. The cases list the states
// that call for this, and one of them is enough.
TEST_F(BoxEditorTest, FirstKeyHandOff) {
    struct Case {
        const char* name;
        bool* flag;
        bool in_state;
        bool cursor_on;
    } cases[] = {
        {"list page", &editor.list_page_shown, false, true},
        {"results", &editor.results_shown, false, true},
        {"entry selected", &editor.entry_selected, false, true},
        {"schedule item", &editor.schedule_item_shown, false, true},
        {"IN state", nullptr, true, true},
        {"cursor off", nullptr, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_editor_state();
        editor.editor_role = ROLE_SEARCH_TEXT;
        if (c.flag) *c.flag = true;
        prog.in_flag = c.in_state ? 1 : 0;
        cursor_enable(c.cursor_on ? 1 : 0);
        // Blanks the grid, so that the check of the first cell shows whether this run drew the
        // character.
        video_clear();
        load("", 0);
        run("Q R");
        // -1 tells the caller that the character is already in the text with the offset moved past
        // it. The caller must take the new length from editor.text_end and call again, not store
        // the key a second time.
        EXPECT_EQ(result, -1);
        EXPECT_EQ(exit_key, 'Q');
        EXPECT_EQ(text_string(text), "Q");
        EXPECT_EQ(editor.text_end, 1);
        EXPECT_EQ(editor.offset, 1);
        EXPECT_EQ(cursor.col, 44);
        EXPECT_EQ(row_text(43, 5, 1), " ") << "the caller draws its new view";
        EXPECT_EQ(bios_keys_waiting(), 1u) << "only the first key is taken";
        // The R is left over on purpose and would be the first key of the next case.
        clear_bios_keys();
    }
    // Before a separator the character is inserted.
    reset_editor_state();
    editor.editor_role = ROLE_SEARCH_TEXT;
    editor.list_page_shown = true;
    load("~B", 0);
    run("Q");
    EXPECT_EQ(text_string(text), "Q~B");
    EXPECT_EQ(editor.text_end, 3);
    // Without a role of search text nothing is handed back.
    reset_editor_state();
    editor.list_page_shown = true;
    load("", 0);
    // The list flag is set but the role is not, so Q is typed like any character and the result is
    // the ordinary length, 1.
    run("Q Esc");
    EXPECT_EQ(result, 1);
}

TEST_F(BoxEditorTest, CombineHandsOffAsTheFirstByte) {
    editor.editor_role = ROLE_SEARCH_TEXT;
    editor.list_page_shown = true;
    load("", 0);
    // COMBINE puts in a byte like a typed character, so it hands off in the same way. The script
    // has no Esc because the editor returns on F3 itself.
    run("F3");
    EXPECT_EQ(result, -1);
    EXPECT_EQ(text_string(text), "#");
}

TEST_F(BoxEditorTest, EnterDuringHandOffIsIgnored) {
    editor.editor_role = ROLE_SEARCH_TEXT;
    editor.list_page_shown = true;
    load("AB", 2);
    // A line break is no reason to hand off. Enter is dropped while a list is shown, and the Esc
    // behind it shows that the editor went on.
    run("Enter Esc");
    EXPECT_EQ(text_string(text), "AB");
    EXPECT_EQ(exit_key, KEY_ESC);
}

TEST_F(BoxEditorTest, EnterInAQuietBoxPutsUpTheSearchTitle) {
    editor.editor_role = ROLE_SEARCH_TEXT;
    // With the cursor off a character would be handed off, but Enter is not: the break is put in,
    // the title is drawn, the cursor comes on and editing goes on in the same call.
    cursor_enable(0);
    load("", 0);
    run("Enter Esc");
    EXPECT_EQ(text_string(text), "~");
    EXPECT_EQ(row_text(45, 4, 12), "SEARCH FOR ?");
    EXPECT_TRUE(is_reverse(45, 4));
    EXPECT_TRUE(is_reverse(41, 4));
    EXPECT_TRUE(is_reverse(75, 4));
    EXPECT_EQ(text_cursor.enabled, 1);
    EXPECT_TRUE(editor.search_text_flag);
    EXPECT_EQ(cursor.line, 1);
}

TEST_F(BoxEditorTest, ScheduleBox) {
    prog.current_kind = KIND_SCHEDULE;
    load("", 0);
    EXPECT_EQ(cursor.col, 49);
    run("'abcdefghijklmnopqrstuvwxyz' '1' Esc");
    EXPECT_EQ(table_of(table), (std::vector<int>{26, 1}));
    EXPECT_EQ(row_text(49, 6, 26), "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(row_text(49, 7, 1), "1");
    EXPECT_EQ(cursor.col, 50);
    EXPECT_EQ(cursor.row, 7);
    // Left at the start ends there with an empty text or in the IN state.
    load("", 0);
    run("Left");
    EXPECT_EQ(exit_key, KEY_LEFT);
    load("AB", 0);
    run("Left Esc");
    EXPECT_EQ(exit_key, KEY_ESC) << "OUT state with a text: nothing";
    prog.in_flag = 1;
    // The same text and offset as before: the IN state alone turns Left at the start into an
    // ending key.
    run("Left");
    EXPECT_EQ(exit_key, KEY_LEFT);
    editor.term_item_entry = true;
    run("Left Esc");
    EXPECT_EQ(exit_key, KEY_ESC) << "not while a term item is entered";
}

TEST_F(BoxEditorTest, InputFormHearsOfRowChanges) {
    // Static, so that the lambda can reach it without a capture. It outlives one run of the test,
    // hence the clear.
    static std::vector<std::pair<int, int>> calls;
    calls.clear();
    editor.editor_role = ROLE_INPUT;
    editor.input_view_changed = [](int first_line, int row) { calls.emplace_back(first_line, row); };
    load("AB", 2);
    run("Right Enter Esc");
    ASSERT_EQ(calls.size(), 1u) << "Right at the end changed nothing";
    EXPECT_EQ(calls[0], std::make_pair(0, 6));
    editor.editor_role = ROLE_GENERAL;
    run("Enter Esc");
    EXPECT_EQ(calls.size(), 1u) << "only the data input is told";
}

TEST_F(BoxEditorTest, DamagedCursorStateStaysInTheBuffer) {
    load("ABC", 0);
    // An offset past the text is taken as its end, 3, so the X is appended. The row, 40, is
    // outside the box and is worked out anew as 5.
    editor.offset = 900;
    cursor.row = 40;
    run("'X' Esc");
    EXPECT_EQ(text_string(text), "ABCX");
    EXPECT_EQ(cursor.row, 5);
    load("ABC", 0);
    // A negative offset counts as 0: backspace has nothing to remove and the Y replaces the A.
    editor.offset = -4;
    run("BS 'Y' Esc");
    EXPECT_EQ(text_string(text), "YBC");
}

// ---------------------------------------------------------- plain editor

TEST_F(BoxEditorTest, PasswordIsMaskedAndLimited) {
    // It is this role that makes the plain editor mask what is typed and end on Enter. The tests
    // below leave the role alone and get plain text and a line break.
    editor.editor_role = ROLE_INPUT;
    put_text(48, 11, "MISMATCH !!", 1);
    load("", 0);
    run_plain("'abc' Enter", 160);
    EXPECT_EQ(exit_key, KEY_ENTER) << "Enter hands the password over";
    EXPECT_EQ(text_string(text), "abc");
    EXPECT_EQ(row_text(43, 5, 4), "*** ");
    EXPECT_EQ(row_text(48, 11, 11), "           ") << "typing clears the message rows";
    // 160 characters fit, a 161st is not taken.
    load(std::string(159, 'p'), 159);
    // The Q takes byte 159, the last within the limit, and the R is dropped. Byte 160 must stay
    // zero, as the text needs its end.
    run_plain("'QR' Enter", 160);
    EXPECT_EQ(result, 160);
    EXPECT_EQ(text[159], 'Q');
    EXPECT_EQ(text[160], 0);
    // 160 characters make five lines of 32, so the last one is on row 9.
    EXPECT_EQ(row_text(43, 9, 32), std::string(32, '*'));
}

TEST_F(BoxEditorTest, PlainEditorEndsOnFunctionKeys) {
    load("AB", 2);
    // F4 and the shifted paging keys are ignored by the box editor in this same state, while here
    // they end the editor. A key that did not would leave it waiting with no more keys.
    for (const char* key : {"F3", "F4", "F1", "S-PgUp", "S-PgDn"}) {
        run_plain(key, 100);
        EXPECT_NE(exit_key, 0) << key;
    }
    EXPECT_EQ(text_string(text), "AB") << "COMBINE is not put in";
    run_plain("F10 'C' Enter Esc", 100);
    EXPECT_EQ(text_string(text), "ABC~") << "outside the password Enter breaks the line";
    EXPECT_EQ(prog.key_bar_state, 1);
}

TEST_F(BoxEditorTest, PlainEditorLimitAndBlockCursor) {
    prog.current_kind = KIND_NONE;  // as multiple item edit runs it
    // One byte below the threshold: 50 - 11 = 39, so 38 still shows the underline and the x typed
    // next brings up the block.
    load(std::string(38, 'v'), 38);
    runs_to_end([&] { run_plain("", 50); });
    EXPECT_EQ(cursor_shape, CURSOR_UNDERLINE);
    runs_to_end([&] { run_plain("x", 50); });
    EXPECT_EQ(cursor_shape, CURSOR_BLOCK) << "block from n - 11 with no kind";
    prog.current_kind = KIND_BUSINESS_CARD;
    // With a kind set the threshold is 50 - 10 = 40, one byte later than above.
    load(std::string(39, 'v'), 39);
    runs_to_end([&] { run_plain("", 50); });
    EXPECT_EQ(cursor_shape, CURSOR_UNDERLINE);
    runs_to_end([&] { run_plain("x", 50); });
    EXPECT_EQ(cursor_shape, CURSOR_BLOCK) << "block from n - 10";
    // The limit holds for inserting as well.
    load(std::string(49, 'v') + "|", 10);
    // The text already has 50 bytes. Q replaces a character and needs no room, while Ins and Enter
    // would each add a byte and are refused.
    run_plain("'Q' Ins Enter Esc", 50);
    EXPECT_EQ(result, 50);
    EXPECT_EQ(text_string(text), std::string(10, 'v') + "Q" + std::string(38, 'v') + "|");
}

TEST_F(BoxEditorTest, PlainPagingRedrawsFromColumn42) {
    std::string s;
    for (int i = 0; i < 20; ++i) s += "L~";
    load(s, 0);
    // Column 42 is the one left of the box, where the line drawing would not reach. Paging has to
    // blank it as well.
    put_char(42, 10, 'M', 1);
    run_plain("PgDn Esc", 384);
    EXPECT_EQ(cursor.line, 15);
    EXPECT_EQ(row_text(42, 10, 1), " ");
    EXPECT_EQ(row_text(43, 5, 1), "L");
}

// ----------------------------------------------------------- line editor

class LineEditorTest : public ::testing::Test {
protected:
    // A zero byte is an empty place in the field. Unlike in the box editor's text, empty places
    // may lie between filled ones.
    std::array<uint8_t, 40> buf{};
    int16_t exit_key = -1;
    int result = 0;

    void SetUp() override {
        reset_for_test();
        reset_editor_state();
        prog.key_bar_state = 2;
        cursor_enable(1);
    }
    // The text must fit in the 40 bytes of the buffer; nothing checks it.
    void load(const std::string& s) {
        buf.fill(0);
        for (size_t i = 0; i < s.size(); ++i) buf[i] = byte_of(s[i]);
    }
    // Shows empty places as dots, so that they can be told from blanks, which the editor also
    // writes.
    std::string field(int len) const {
        std::string s;
        for (int i = 0; i < len; ++i) s += buf[static_cast<size_t>(i)] ? char_of(buf[static_cast<size_t>(i)]) : '.';
        return s;
    }
    // The field is drawn from column 44 on row 10. start is the cursor's place in the field, and
    // the place it ends on is left in editor.line_position.
    int run(int start, int len, const std::string& keys, int underscore = 0) {
        queue_keys(keys);
        result = edit_line(44, 10, start, len, buf.data(), underscore, exit_key);
        return result;
    }
};

TEST_F(LineEditorTest, KeyScripts) {
    struct Case {
        const char* name;
        std::string text;
        int start;
        std::string keys;
        std::string want;  // the 8-byte field, '.' for 00h
        // The length returned leaves out trailing blanks and stops behind a separator: "AB  "
        // gives 2 and "AB~CD" gives 3, although the bytes behind stay in the field.
        int want_result;
        int want_pos;
        // 0 stands for a field that was filled to its last place: the editor returns by itself,
        // with no key to report.
        int want_exit;
    } cases[] = {
        {"typing replaces", "ABCD", 0, "'XY' Enter", "XYCD....", 4, 2, KEY_ENTER},
        {"backspace pulls the rest left", "ABCD", 2, "BS Esc", "ACD.....", 3, 1, KEY_ESC},
        {"backspace at 0 does nothing", "ABCD", 0, "BS Esc", "ABCD....", 4, 0, KEY_ESC},
        {"del removes at the cursor", "ABCD", 1, "Del Esc", "ACD.....", 3, 1, KEY_ESC},
        {"del on an empty place does nothing", "AB", 3, "Del Esc", "AB......", 2, 3, KEY_ESC},
        {"ins pushes the rest right", "ABCD", 1, "Ins Esc", "A BCD...", 5, 1, KEY_ESC},
        {"ins refused when the field would overflow", "ABCDEFGH", 1, "Ins Esc", "ABCDEFGH", 8, 1, KEY_ESC},
        {"right over empty places makes blanks", "AB", 2, "Right Right 'X' Up", "AB  X...", 5, 5, KEY_UP},
        {"right stops at the last place", "AB", 6, "Right Right Down", "AB.... .", 2, 7, KEY_DOWN},
        {"left stops at 0", "AB", 1, "Left Left Left PgUp", "AB......", 2, 0, KEY_PGUP},
        {"tab and home are ignored", "AB", 1, "Tab Home C-J C-K C-L Esc", "AB......", 2, 1, KEY_ESC},
        {"function keys end", "AB", 1, "F10", "AB......", 2, 1, KEY_F10},
        {"shift+F1 ends", "AB", 1, "S-F1", "AB......", 2, 1, KEY_SHIFT_F1},
        {"the length stops at a separator", "AB~CD", 1, "Esc", "AB~CD...", 3, 1, KEY_ESC},
        {"trailing blanks do not count", "AB  ", 1, "S-Down", "AB  ....", 2, 1, KEY_SHIFT_DOWN},
        {"a full field ends the editor", "ABCDEFGH", 8, "Z", "ABCDEFGZ", 8, 7, 0},
        {"typing to the end ends it", "", 0, "'12345678' Esc", "12345678", 8, 7, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.text);
        ASSERT_FALSE(runs_to_end([&] { run(c.start, 8, c.keys); }));
        EXPECT_EQ(field(8), c.want);
        EXPECT_EQ(result, c.want_result);
        EXPECT_EQ(editor.line_position, c.want_pos);
        EXPECT_EQ(exit_key, c.want_exit);
        // A field that fills up ends the editor before the Esc in its script is read, so the
        // leftover key is dropped here.
        clear_bios_keys();
    }
}

TEST_F(LineEditorTest, DrawsOnlyWhenStartingInside) {
    load("ABC");
    put_text(44, 10, "...", 1);
    run(0, 8, "Esc");
    EXPECT_EQ(row_text(44, 10, 3), "...") << "with start 0 the caller drew the field";
    // Starting inside the field makes the editor draw it, which replaces the dots put there
    // before. In the next run the start is 0 again, but editing draws the change.
    run(1, 8, "Esc");
    EXPECT_EQ(row_text(44, 10, 4), "ABC ");
    run(0, 8, "X BS Esc");
    EXPECT_EQ(row_text(44, 10, 4), "BC  ");
}

TEST_F(LineEditorTest, FullFieldStartsOnTheLastCharacter) {
    load("ABCDEFGH");
    // Place 8 is behind the field, so the cursor steps back to place 7 and typing replaces the H.
    EXPECT_TRUE(runs_to_end([&] { run(8, 8, ""); }));
    EXPECT_EQ(text_cursor.col, 44 + 7);
}

TEST_F(LineEditorTest, UnderscoreOnlyWhenAllowed) {
    load("");
    run(0, 8, "'a_b' Esc");
    // The underscore is turned into a blank and not dropped, so the b still lands in place 2.
    EXPECT_EQ(field(3), "a b");
    run(0, 8, "'a_b' Esc", 1);
    EXPECT_EQ(field(3), "a_b");
}

TEST_F(LineEditorTest, RecordOffsetLimitsTheField) {
    // The field begins at offset 380 of a 384-byte record, so places 0 to 3 are usable although
    // the length given is 8. The d, e and f all go to place 3 and the f remains.
    editor.line_record_offset = 380;
    load("");
    run(0, 8, "'abcdef' Esc");
    EXPECT_EQ(field(8), "abcf....") << "offset 383 is the last one; it keeps being overwritten";
    EXPECT_EQ(editor.line_position, 3);
    EXPECT_EQ(exit_key, KEY_ESC);
    EXPECT_EQ(cursor_shape, CURSOR_BLOCK);
    editor.line_record_offset = 382;
    load("");
    // Place 2 is record offset 384, already outside, so the editor ends as for a full field.
    run(2, 8, "'q'");
    EXPECT_EQ(exit_key, 0) << "past record offset 383 the field is full";
}

TEST_F(LineEditorTest, FirstKeyHandOff) {
    editor.editor_role = ROLE_SEARCH_TEXT;
    prog.in_flag = 1;
    load("AB");
    run(1, 8, "Q R");
    EXPECT_EQ(result, -1);
    EXPECT_EQ(field(3), "AQ.");
    // The box editor moves its offset past the character it hands off; the line editor does not,
    // so a caller has to advance the place itself.
    EXPECT_EQ(editor.line_position, 1) << "only stored, the cursor stays";
    EXPECT_EQ(bios_keys_waiting(), 1u);
    clear_bios_keys();
    // The cursor being off is no reason to hand off in the line editor.
    prog.in_flag = 0;
    cursor_enable(0);
    // Z replaces the Q from the run before and the editor goes on to the Esc, where the box editor
    // would have returned -1.
    run(1, 8, "Z Esc");
    EXPECT_EQ(field(3), "AZ.");
    EXPECT_EQ(exit_key, KEY_ESC);
}

}  // namespace
}  // namespace kem
