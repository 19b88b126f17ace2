#include "addressbook/book_search.h"
#include <cstddef>

#include "addressbook/book_screen.h"
#include "screen/editor.h"
#include "screen/keys.h"
#include "screen/messages.h"
#include "screen/mode_bar.h"
#include "screen/program_state.h"
#include "screen/screen.h"
#include "storage/record_files.h"

namespace kem {

static_assert(RESULTS_PER_PAGE == ENTRIES_PER_PAGE, "a result page is one list page");

void show_searching_box() {
    fill_area(42, prog.current_kind == KIND_SCHEDULE ? 6 : 5, 74, 19, 0);
    draw_frame(46, 7, 70, 11);
    put_text(51, 8, "NOW SEARCHING !", 1);
    put_text(47, 10, "TO STOP PRESS [ESC] KEY", 1);
}

namespace {

// The selected result becomes the current entry.
void load_selected() {
    const ResultPage& r = book.results;
    const ResultRow& res = r.rows[static_cast<std::size_t>(r.selected - 1)];
    book.current = res.text;
    split_display_lines(book.current.data(), book.current_lines);
    book.current_entry = res.position + 1;
    book.current_mark = res.mark;
    book.entry_top = 0;
}

// The search text of the right box set to bytes (length of them) with the
// cursor at offset on the given line and column, "SEARCH FOR ?" up.
// bytes pointing at the search text keeps it as it is.
void set_search_text(const uint8_t* bytes, int length, int offset, EditCursor cursor) {
    if (bytes != book.search.data()) {
        book.search.fill(0);
        for (int i = 0; i < length; ++i) book.search[static_cast<std::size_t>(i)] = bytes[i];
    }
    book.search_length = static_cast<int16_t>(length);
    book.search_offset = static_cast<int16_t>(offset);
    book.search_cursor = cursor;
    book.search_active = true;
    draw_right_box(true, true);
}

}  // namespace

SearchRules search_rules(const KindProfile& profile) {
    return SearchRules{profile.name_field, profile.excluded_field, profile.max_terms};
}

SearchOutcome run_search(SearchKind kind, const uint8_t* text, int length) {
    if (length <= 0) return SearchOutcome::NOTHING;
    hold_cursor(0);
    show_searching_box();
    SearchQuery query;
    bool fits = build_query(kind, text, length, search_rules(*book.profile), query);
    SearchOutcome outcome = SearchOutcome::TOO_MANY_TERMS;
    if (fits) {
        ResultPage page;
        int found = first_result_page(query, page);
        if (found == COLLECT_CANCELLED) {
            outcome = SearchOutcome::CANCELLED;
        } else if (found == 0) {
            outcome = SearchOutcome::NOT_FOUND;
        } else {
            book.query = query;
            book.results = page;
            outcome = SearchOutcome::FOUND;
        }
    }
    hold_cursor(1);
    return outcome;
}

int search_notice_number(SearchOutcome outcome) {
    if (outcome == SearchOutcome::TOO_MANY_TERMS) return SEARCH_TOO_MANY_TERMS;
    if (outcome == SearchOutcome::NOT_FOUND) return kind_state.entry_count > 0 ? SEARCH_NOT_FOUND : SEARCH_NO_RECORD;
    return 0;
}

int answer_search_notice(SearchOutcome outcome) {
    int number = search_notice_number(outcome);
    if (number == 0) return 0;
    int r = search_notice(number);
    const EditCursor home{43, 5, 0};
    if (r == -1) {
        // The text typed before is corrected from its first character.
        set_search_text(book.search.data(), book.search_length, 0, home);
        return 0;
    }
    if (r == 0 || r == MODE_ESC) {
        set_search_text(nullptr, 0, 0, home);
        return 0;
    }
    if (r >= 1 && r <= MODE_QUIT) {
        book.search.fill(0);
        book.search_length = 0;
        book.search_offset = 0;
        book.search_cursor = home;
        book.search_active = false;
        return r;
    }
    // A character (a line break, a combine mark or a CODE character
    // included) begins a new search text.
    uint8_t c = static_cast<uint8_t>(r);
    EditCursor after = c == LINE_BREAK ? EditCursor{43, 6, 1} : EditCursor{44, 5, 0};
    set_search_text(&c, 1, 1, after);
    return 0;
}

void show_results() {
    book.view = ViewState::RESULTS;
    bool selected = book.results.selected > 0;
    book.data_box_open = selected;
    if (selected)
        load_selected();
    else
        book.current_entry = 0;
    // An open data box also covered the two columns between the list box
    // and the right box.
    fill_area(39, 3, 40, 20, 0);
    draw_list_box();
    if (!prog.search_flag) toggle_search();
    if (selected) {
        draw_data_box(false);
        draw_entry();
    } else {
        draw_right_box(false, false);
    }
    draw_result_rows();
}

void select_result(int row) {
    ResultPage& r = book.results;
    if (row < 1 || row > r.count) return;
    r.selected = static_cast<int16_t>(row);
    load_selected();
    if (!book.data_box_open) {
        book.data_box_open = true;
        draw_data_box(false);
    }
    draw_entry();
    draw_result_rows();
}

int step_results(int move) {
    int step = step_result_page(book.query, book.results, move);
    if (step == COLLECT_CANCELLED) return COLLECT_CANCELLED;
    if (step != STEP_NONE) select_result(book.results.selected);
    return 0;
}

}  // namespace kem
