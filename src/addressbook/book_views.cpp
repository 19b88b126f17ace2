#include "addressbook/book_views.h"

#include <algorithm>
#include <cstring>

#include "addressbook/book_driver.h"
#include "addressbook/book_screen.h"
#include "addressbook/book_search.h"
#include "addressbook/book_state.h"
#include "addressbook/book_steps.h"
#include "addressbook/data_input.h"
#include "addressbook/entry_store.h"
#include "addressbook/field_titles.h"
#include "screen/keys.h"
#include "screen/messages.h"
#include "screen/mode_bar.h"
#include "screen/program_state.h"
#include "storage/record_files.h"

namespace kem {

void empty_search_text() {
    book.search.fill(0);
    book.search_lines.fill(0);
    book.search_length = 0;
    book.search_offset = 0;
    book.search_cursor = BOOK_HOME_CURSOR;
}

void search_indicator_off() {
    if (prog.search_flag) toggle_search();
}

void drop_current() {
    book.current.fill(0);
    book.current_lines = DisplayLines{};
    book.current_entry = 0;
    book.current_mark = 0;
    book.entry_top = 0;
}

void drop_results() {
    book.results = ResultPage{};
    search_indicator_off();
}

// ---------------------------------------------------------------- views

void show_index() {
    book.view = ViewState::INDEX;
    book.selected = 0;
    drop_current();
    draw_index_screen();
}

// INDEX with "D  A  T  A  " and no search text: after start, Esc, a
// cancelled search.
void index_quiet() {
    empty_search_text();
    book.search_active = false;
    drop_results();
    show_index();
}

// INDEX with "SEARCH FOR ?" and the search text (empty after CLEAR).
void index_with_search(bool empty) {
    if (empty) empty_search_text();
    book.search_active = true;
    drop_results();
    show_index();
}

void load_current(int entry) {
    const uint8_t* text = entry_at_position(entry - 1);
    std::memcpy(book.current.data(), text, RECORD_SIZE);
    split_display_lines(book.current.data(), book.current_lines);
    book.current_entry = entry;
    book.current_mark = static_cast<uint16_t>(index_word(entry - 1) & mark_bit);
    book.entry_top = 0;
}

// A list page from entry top (0-based); sel is the 1-based entry to
// highlight with its fields in the data box, 0 for a page at full width.
void show_list(int top, int sel) {
    book.page_top = std::clamp(top, 0, std::max(0, kind_state.entry_count - 1));
    book.selected = sel;
    show_list_view(draw_list_page);
}

void show_list_view(void (*draw_rows)()) {
    if (book.selected > 0) {
        int sel = book.selected;
        book.view = ViewState::BROWSE;
        load_current(sel);
        book.data_box_open = true;
        draw_list_box();
        draw_rows();
        draw_data_box(false);
        draw_entry();
    } else {
        book.view = ViewState::PAGE;
        drop_current();
        book.data_box_open = false;
        draw_list_box();
        draw_rows();
        draw_right_box(book.search_active, book.search_active);
    }
}

namespace {

// Moves the highlight to another entry of the page shown.
void select_on_page(int sel) {
    int old = book.selected;
    book.selected = sel;
    load_current(sel);
    if (old > 0 && old - 1 >= book.page_top && old - 1 < book.page_top + ENTRIES_PER_PAGE)
        draw_list_row(old - book.page_top, old - 1, false);
    draw_list_row(sel - book.page_top, sel - 1, true);
    draw_entry();
}

}  // namespace

// The page that holds an entry that was just stored or moved: the page
// shown before when it is on it, else the page of 17 it falls in.
void show_entry_page(int pos, int old_top) {
    if (book.profile->views && book.profile->views->show_entry_page) {
        book.profile->views->show_entry_page(pos);
        return;
    }
    int top = old_top;
    if (pos < top || pos >= top + ENTRIES_PER_PAGE) top = pos / ENTRIES_PER_PAGE * ENTRIES_PER_PAGE;
    show_list(top, pos + 1);
}

// The list page shown again as it stands, with its selected entry or at
// full width without one.
void show_page(bool with_entry) {
    if (book.profile->views && book.profile->views->show_page)
        book.profile->views->show_page(with_entry);
    else
        show_list(book.page_top, with_entry ? book.selected : 0);
}

void redraw_search_box() {
    draw_right_box(book.search_active, book.search_active);
}

// A search found entries: its first result page replaces the list and
// the search text, with nothing selected yet.
void show_found_results() {
    book.search_active = false;
    drop_current();
    book.selected = 0;
    show_results();
}

// ------------------------------------------------------------- scrolling

bool scroll_entry(int move) {
    int n = book.current_lines.count;
    if (book.current_entry == 0 || !book.data_box_open || n <= DATA_LINES) return false;
    int t = book.entry_top;
    switch (move) {
    case MOVE_DOWN:
        // The last step leaves an empty row below the last line.
        if (t + DATA_LINES <= n) ++t;
        break;
    case MOVE_UP:
        if (t > 0) --t;
        break;
    case MOVE_PGDN:
        if (t + DATA_LINES < n) t += DATA_LINES;
        break;
    case MOVE_PGUP:
        t = t >= DATA_LINES ? t - DATA_LINES : 0;
        break;
    default:
        break;
    }
    if (t == book.entry_top) return false;
    book.entry_top = t;
    draw_entry();
    return true;
}

// ----------------------------------------------------------------- moves

namespace {

void no_record_notice(BookDriver& d) { after_notice(d, search_notice(SEARCH_NO_RECORD)); }

}  // namespace

void handle_move(BookDriver& d, int move) {
    bool paging = move >= MOVE_PREV_PAGE && move <= MOVE_NEXT_PAGE;
    bool scrolling = move >= MOVE_PGUP && move <= MOVE_PGDN;
    if (!paging && !scrolling) return;
    if (kind_state.entry_count == 0) {
        no_record_notice(d);
        return;
    }
    const KindViews* views = book.profile->views;
    if (scrolling) {
        if (!views || !views->scroll)
            scroll_entry(move);
        else if (views->scroll(move) == COLLECT_CANCELLED)
            index_quiet();
        return;
    }
    if (views && views->list_move && book.view != ViewState::RESULTS) {
        views->list_move(move);
        return;
    }
    int n = kind_state.entry_count;
    int top = book.page_top;
    bool selects = book.profile->index_selects;
    switch (book.view) {
    case ViewState::INDEX:
        if (move == MOVE_NEXT_ENTRY) show_list(0, selects ? 1 : 0);
        if (move == MOVE_PREV_ENTRY) show_list(std::max(0, n - ENTRIES_PER_PAGE), selects ? n : 0);
        break;
    case ViewState::PAGE:
        if (move == MOVE_NEXT_ENTRY) {
            show_list(top, top + 1);
        } else if (move == MOVE_PREV_ENTRY) {
            show_list(top, std::min(top + ENTRIES_PER_PAGE, n));
        } else if (move == MOVE_NEXT_PAGE) {
            if (top + ENTRIES_PER_PAGE < n) show_list(top + ENTRIES_PER_PAGE, 0);
        } else if (move == MOVE_PREV_PAGE) {
            if (top >= ENTRIES_PER_PAGE)
                show_list(top - ENTRIES_PER_PAGE, 0);
            else if (top > 0)
                show_list(0, 1);
        }
        break;
    case ViewState::BROWSE: {
        int sel = book.selected;
        int row = sel - top;
        if (move == MOVE_NEXT_ENTRY) {
            if (sel >= n) break;
            if (row >= ENTRIES_PER_PAGE)
                show_list(top + 1, sel + 1);
            else
                select_on_page(sel + 1);
        } else if (move == MOVE_PREV_ENTRY) {
            if (sel <= 1) break;
            if (row <= 1)
                show_list(top - 1, sel - 1);
            else
                select_on_page(sel - 1);
        } else if (move == MOVE_NEXT_PAGE) {
            if (top + ENTRIES_PER_PAGE < n) show_list(top + ENTRIES_PER_PAGE, top + ENTRIES_PER_PAGE + 1);
        } else if (move == MOVE_PREV_PAGE) {
            if (top >= ENTRIES_PER_PAGE)
                show_list(top - ENTRIES_PER_PAGE, top - ENTRIES_PER_PAGE + 1);
            else if (top > 0)
                show_list(0, 1);
        }
        break;
    }
    case ViewState::RESULTS:
        if (step_results(move) == COLLECT_CANCELLED) index_quiet();
        break;
    case ViewState::INPUT:
        break;
    }
}

// ----------------------------------------------------- the editors' view

// The search text stands in the right box to be edited (INDEX or PAGE
// with the OUT bar); otherwise the view's keys go through a scratch text.
bool search_box_edited() {
    return book.search_active && !prog.in_flag && (book.view == ViewState::INDEX || book.view == ViewState::PAGE);
}

// What the editors need to know of the view: under the data input form,
// the view the form was opened over.
void describe_book_view(EditorView& v) {
    const bool form = book.view == ViewState::INPUT;
    const ViewState shown = form ? book.input_began_over : book.view;
    const bool search_box = !form && search_box_edited();
    v.search_box_titled = search_box;
    v.title_marks_search = true;
    v.combine_types_mark = !form && (book.kind == KIND_TELEPHONE || book.kind == KIND_BUSINESS_CARD);
    const bool page = shown == ViewState::PAGE || shown == ViewState::BROWSE;
    v.list_shown = (page && !search_box) || shown == ViewState::RESULTS;
    v.entry_shown = shown == ViewState::BROWSE;
}

// ------------------------------------------- for the FUNCTION menu's items

void redraw_book_screen() {
    if (!book.running) return;
    switch (book.view) {
    case ViewState::INDEX:
        draw_index_screen();
        break;
    case ViewState::PAGE:
    case ViewState::BROWSE: {
        // The entry shown stays where it was scrolled to.
        int top = book.entry_top;
        show_page(book.view == ViewState::BROWSE);
        if (book.view == ViewState::BROWSE && top != book.entry_top) {
            book.entry_top = top;
            draw_entry();
        }
        break;
    }
    case ViewState::RESULTS:
        show_results();
        break;
    case ViewState::INPUT:
        draw_input_form();
        break;
    }
}

void book_titles_changed() {
    if (!book.running) return;
    if (book.profile->has_titles) load_titles(book.kind, kind_state.data_name.data());
    if (book.view == ViewState::INPUT)
        draw_input_form();
    else if (book.data_box_open && book.current_entry > 0)
        draw_entry();
}

}  // namespace kem
