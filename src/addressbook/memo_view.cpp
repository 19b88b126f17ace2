/*
 * Turns the memos into one run of display lines and keeps a 15-row window on it. fill_memo_view
 * builds the table of memo and line pairs, scroll_memo_view walks from the top row's pair and has
 * the table filled again, and draw_memo_view fetches each row's text afresh. The table holds
 * positions and no text, so it must be refilled once the index or the memos change. Crossing from
 * one memo to another goes through next_memo and previous_memo, which follow either the index
 * order or the caller's sequence.
 */
#include "addressbook/memo_view.h"

#include <cstddef>

#include "screen/screen.h"

namespace kem {

namespace {

bool separator(uint8_t c) { return c == LINE_BREAK || c == FIELD_END; }

// The next or previous memo of the sequence, -1 where none follows.  A
// sequence that names a position outside the index ends there, so a stale
// result list cannot send the view beyond the memos.
int next_memo(int memo, const MemoSequence* s) {
    int n = s && s->next ? s->next(memo, s->context) : memo + 1;
    // The line count doubles as the range check: it is 0 for every position outside the index,
    // including -1.
    return memo_line_count(n) > 0 ? n : -1;
}

int previous_memo(int memo, const MemoSequence* s) {
    int p = s && s->previous ? s->previous(memo, s->context) : memo - 1;
    return memo_line_count(p) > 0 ? p : -1;
}

}  // namespace

int memo_line_count(int memo) {
    if (memo < 0 || memo >= kind_state.entry_count) return 0;
    DisplayLines lines;
    int n = split_display_lines(entry_at_position(memo), lines);
    return n > 0 ? n : 1;
}

int memo_line_text(int memo, int line, uint8_t* out) {
    if (memo < 0 || memo >= kind_state.entry_count || line < 0) return 0;
    const uint8_t* text = entry_at_position(memo);
    DisplayLines lines;
    int n = split_display_lines(text, lines);
    // An empty record counts as one line in memo_line_count but has none here, so its row stays
    // blank.
    if (line >= n) return 0;
    int at = display_line_offset(lines, line);
    int len = lines.length[static_cast<std::size_t>(line)];
    int count = 0;
    for (int i = 0; i < len && count < DISPLAY_WIDTH; ++i) {
        uint8_t c = text[at + i];
        if (separator(c)) break;
        out[count++] = c;
    }
    return count;
}

int memo_first_line(const uint8_t* text, uint8_t* out) {
    int count = 0;
    for (int i = 0; i < RECORD_SIZE && count < DISPLAY_WIDTH; ++i) {
        uint8_t c = text[i];
        if (c == TEXT_END || c == 0 || separator(c)) break;
        out[count++] = c;
    }
    return count;
}

int fill_memo_view(MemoView& view, int memo, int line, const MemoSequence* sequence) {
    view = MemoView{};
    int lines = memo_line_count(memo);
    if (lines == 0) return 0;
    if (line < 0) line = 0;
    if (line >= lines) line = lines - 1;
    for (auto& row : view.rows) {
        if (memo < 0) break;
        row.memo = memo;
        row.line = line;
        if (++line >= lines) {
            // This is asked after the last row too, which is how the view learns whether more
            // follows. With a search sequence it can therefore start a search even when the table
            // is already full.
            memo = next_memo(memo, sequence);
            line = 0;
            lines = memo_line_count(memo);
        }
    }
    // memo now names what would stand on a sixteenth row, or -1 when the memos ended.
    view.more = memo >= 0;
    return view.more ? 1 : 0;
}

int scroll_memo_view(MemoView& view, int lines, const MemoSequence* sequence) {
    int memo = view.rows[0].memo;
    int line = view.rows[0].line;
    int count = memo_line_count(memo);
    if (count == 0 || lines == 0) return 0;
    // The memo may have fewer lines than when the view was filled.
    if (line >= count) line = count - 1;
    int moved = 0;
    if (lines > 0) {
        while (moved < lines) {
            if (line + 1 < count) {
                ++line;
            } else {
                // The sequence is asked only at a memo's end, so moving within a memo costs no
                // search.
                int n = next_memo(memo, sequence);
                if (n < 0) break;
                memo = n;
                line = 0;
                count = memo_line_count(memo);
            }
            ++moved;
        }
    } else {
        while (moved < -lines) {
            if (line > 0) {
                --line;
            } else {
                int p = previous_memo(memo, sequence);
                if (p < 0) break;
                memo = p;
                count = memo_line_count(memo);
                line = count - 1;
            }
            ++moved;
        }
        // The loop counts upward in both directions; the sign is put back here for the caller.
        moved = -moved;
    }
    if (moved != 0) fill_memo_view(view, memo, line, sequence);
    return moved;
}

void draw_memo_view(const MemoView& view) {
    std::array<uint8_t, DISPLAY_WIDTH> text{};
    for (int r = 0; r < MEMO_VIEW_ROWS; ++r) {
        int row = MEMO_VIEW_TOP_ROW + r;
        const MemoViewRow& v = view.rows[static_cast<std::size_t>(r)];
        // The whole row from column 42 to 74 is cleared first, because a shorter line or a missing
        // mark would leave old characters standing.
        fill_area(MEMO_VIEW_MARK_COL, row, MEMO_VIEW_TEXT_COL + DISPLAY_WIDTH - 1, row, 0);
        if (v.memo < 0) continue;
        if (v.line == 0 && (index_word(v.memo) & mark_bit)) put_char(MEMO_VIEW_MARK_COL, row, MEMO_MARK_CODE, 1);
        int n = memo_line_text(v.memo, v.line, text.data());
        for (int i = 0; i < n; ++i) put_char(MEMO_VIEW_TEXT_COL + i, row, text[static_cast<std::size_t>(i)], 1);
    }
}

}  // namespace kem
