// The memo view: the right box shows the memos as one continuous text, cut
// into lines of 32 characters (a LINE_BREAK ends a line and is not shown),
// one memo's last line followed by the next memo's first.  The view table
// says which memo and which of its lines each of the 15 rows shows, so the
// mode can scroll across memo boundaries in both directions and knows the
// selected memo: the one on the top row.
#pragma once
#include <array>
#include <cstdint>

#include "addressbook/entry_text.h"

namespace kem {

constexpr int MEMO_VIEW_ROWS = 15;
constexpr int MEMO_VIEW_TOP_ROW = 5;    // screen rows 5-19
constexpr int MEMO_VIEW_TEXT_COL = 43;  // text in columns 43-74
constexpr int MEMO_VIEW_MARK_COL = 42;
constexpr uint8_t MEMO_MARK_CODE = 16;  // shown on the first line of a marked memo

struct MemoViewRow {
    int memo = -1;  // index position of the memo shown, -1: a blank row
    int line = 0;   // its display line
};

struct MemoView {
    std::array<MemoViewRow, MEMO_VIEW_ROWS> rows{};
    // More lines follow below the bottom row.
    bool more = false;
};

// The order in which memos follow each other in the view.  Null functions
// mean the index order of the open kind; the search results give their own
// (the next and previous found memo), returning -1 where nothing follows.
struct MemoSequence {
    int (*next)(int memo, void* context) = nullptr;
    int (*previous)(int memo, void* context) = nullptr;
    void* context = nullptr;
};

// Display lines of the memo at index position memo: at least 1 for an
// existing memo (a damaged, empty record still takes a row, so that it can
// be seen and selected), 0 for a position outside the index.
int memo_line_count(int memo);
// The characters of one display line, without its LINE_BREAK or
// FIELD_END, into out (at least DISPLAY_WIDTH bytes).  Returns their number.
int memo_line_text(int memo, int line, uint8_t* out);
// The list row of a memo: its first line up to the first LINE_BREAK, at
// most 32 characters.
int memo_first_line(const uint8_t* text, uint8_t* out);

// Fills the view table from the given line of memo downward, through the
// following memos, until the 15 rows are full or the memos end (blank rows
// then).  A line beyond the memo's last is taken as its last.  Returns 1
// when more lines follow below the last row, else 0; a memo outside the
// index gives an empty view and 0.
int fill_memo_view(MemoView& view, int memo, int line, const MemoSequence* sequence = nullptr);

// Moves the view by lines display lines (positive: down, the text moves up;
// negative: up) and refills it.  Down stops when the last line of the last
// memo is on the top row, up at the first line of the first memo.  Returns
// the number of lines actually moved (0: nothing happens), with the sign of
// the move.  Down/Up move 1, PgDn/PgUp 15.
int scroll_memo_view(MemoView& view, int lines, const MemoSequence* sequence = nullptr);

// The selected memo: the one on the top row (-1 for an empty view).
inline int memo_view_selected(const MemoView& view) { return view.rows[0].memo; }

// Draws the view in rows 5-19: the mark symbol in column 42 on the first
// line of each marked memo, the text in columns 43-74, blank rows cleared.
void draw_memo_view(const MemoView& view);

}  // namespace kem
