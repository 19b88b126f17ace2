#include "addressbook/memo_list.h"

#include <cstddef>

#include "addressbook/book_driver.h"
#include "addressbook/book_screen.h"
#include "addressbook/book_state.h"
#include "addressbook/entry_search.h"
#include "addressbook/memo_order.h"
#include "addressbook/memo_view.h"
#include "screen/keys.h"

namespace kem {

namespace {

// The found memos follow each other in the view: from the result page
// where it holds them, else by searching on from the memo.  Esc stopping
// that search ends the view there.
int found_after(int memo, void*) {
    const ResultPage& r = book.results;
    for (int i = 0; i + 1 < r.count; ++i)
        if (r.rows[static_cast<std::size_t>(i)].position == memo) return r.rows[static_cast<std::size_t>(i + 1)].position;
    if (memo < 0 || memo + 1 >= kind_state.entry_count) return -1;
    int16_t at = static_cast<int16_t>(memo + 1);
    ResultRow row;
    return collect_matches(book.query, 1, at, 1, &row) == 1 ? row.position : -1;
}

int found_before(int memo, void*) {
    const ResultPage& r = book.results;
    for (int i = 1; i < r.count; ++i)
        if (r.rows[static_cast<std::size_t>(i)].position == memo) return r.rows[static_cast<std::size_t>(i - 1)].position;
    if (memo <= 0 || memo > kind_state.entry_count) return -1;
    int16_t at = static_cast<int16_t>(memo - 1);
    ResultRow row;
    return collect_matches(book.query, -1, at, 1, &row) == 1 ? row.position : -1;
}

const MemoSequence found_sequence{found_after, found_before, nullptr};

const MemoSequence* view_sequence() { return book.view == ViewState::RESULTS ? &found_sequence : nullptr; }

void draw_memo_entry() {
    MemoView view;
    if (book.current_entry > 0) fill_memo_view(view, book.current_entry - 1, book.entry_top, view_sequence());
    draw_memo_view(view);
}

// The list highlight moves to memo: on the page shown, or with the page
// scrolled by one row, or on the page of 17 that holds it.
void follow_in_list(int memo) {
    int old = book.selected;
    int top = book.page_top;
    book.selected = memo + 1;
    if (memo >= top && memo < top + ENTRIES_PER_PAGE) {
        if (old > 0 && old - 1 >= top && old - 1 < top + ENTRIES_PER_PAGE) draw_list_row(old - top, old - 1, false);
        draw_list_row(memo - top + 1, memo, true);
        return;
    }
    if (memo == top + ENTRIES_PER_PAGE)
        ++top;
    else if (memo == top - 1)
        --top;
    else
        top = memo / ENTRIES_PER_PAGE * ENTRIES_PER_PAGE;
    book.page_top = top;
    draw_list_page();
}

// The result highlight moves to memo, the result page searching on in the
// direction of the scroll when memo lies beyond it.
int follow_in_results(int memo, bool down) {
    ResultPage& r = book.results;
    bool found = false;
    for (int i = 0; i < r.count && !found; ++i)
        if (r.rows[static_cast<std::size_t>(i)].position == memo) {
            r.selected = static_cast<int16_t>(i + 1);
            found = true;
        }
    // Every step brings the selection one match further, and memo is a
    // match in that direction, so the walk ends at it.
    for (int guard = 0; !found && guard <= kind_state.entry_count; ++guard) {
        int step = step_result_page(book.query, r, down ? MOVE_NEXT_ENTRY : MOVE_PREV_ENTRY);
        if (step == COLLECT_CANCELLED) return COLLECT_CANCELLED;
        if (step == STEP_NONE) break;
        found = r.selected > 0 && r.rows[static_cast<std::size_t>(r.selected - 1)].position == memo;
    }
    draw_result_rows();
    return 0;
}

int memo_scroll(int move) {
    if (book.current_entry <= 0 || !book.data_box_open) return 0;
    int lines = 0;
    switch (move) {
    case MOVE_DOWN: lines = 1; break;
    case MOVE_UP: lines = -1; break;
    case MOVE_PGDN: lines = MEMO_VIEW_ROWS; break;
    case MOVE_PGUP: lines = -MEMO_VIEW_ROWS; break;
    default: return 0;
    }
    const MemoSequence* sequence = view_sequence();
    MemoView view;
    fill_memo_view(view, book.current_entry - 1, book.entry_top, sequence);
    int moved = scroll_memo_view(view, lines, sequence);
    if (moved == 0) return 0;
    int memo = memo_view_selected(view);
    int line = view.rows[0].line;
    int result = 0;
    if (memo != book.current_entry - 1) {
        if (book.view == ViewState::RESULTS)
            result = follow_in_results(memo, moved > 0);
        else
            follow_in_list(memo);
        if (result == COLLECT_CANCELLED) return result;
        load_current(memo + 1);
    }
    book.entry_top = line;
    draw_memo_view(view);
    return 0;
}

// The memo selected where the form was opened: the selected result's in
// RESULTS, else the highlighted one of the list.
int store_memo_of_form(uint8_t* text, int edited_pos, uint16_t mark, bool insert, int& position) {
    const InputForm& f = book.input;
    bool in_results = f.under == ViewState::RESULTS;
    int selected = -1;
    if (in_results) {
        if (book.results.selected > 0 && book.results.selected <= book.results.count)
            selected = book.results.rows[static_cast<std::size_t>(book.results.selected - 1)].position;
    } else if (f.under == ViewState::BROWSE && f.under_selected > 0) {
        selected = f.under_selected - 1;
    }
    int place = memo_insert_place(insert ? MemoSet::INSERT_SET : MemoSet::SET, selected, in_results);
    return store_memo(text, edited_pos, place, mark, position);
}

}  // namespace

const KindViews memo_views{
    nullptr, store_memo_of_form, nullptr, nullptr, nullptr, memo_scroll, nullptr, draw_memo_entry,
};

}  // namespace kem
