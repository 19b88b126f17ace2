#include "addressbook/card_list.h"

#include <cstddef>

#include "addressbook/book_driver.h"
#include "addressbook/book_screen.h"
#include "addressbook/book_state.h"
#include "screen/keys.h"

namespace kem {

CardListState card_list;

void reset_card_list() { card_list = CardListState{}; }

namespace {

void draw_employer_rows() {
    const KindProfile& p = *book.profile;
    const GroupPage& g = card_list.page;
    for (int r = 1; r <= GROUP_PAGE_ROWS; ++r) {
        int screen_row = LIST_TOP_ROW + r - 1;
        const GroupPageRow* row = r <= g.count ? &g.rows[static_cast<std::size_t>(r - 1)] : nullptr;
        draw_text_row(screen_row, row ? row->text.data() : nullptr, row ? row->mark : 0, p.list_rule, p.list_field, 0,
                      row_limited(screen_row), g.selected == r);
    }
}

// The employer page with its selected row and the card book.selected in
// the data box, or at full width with nothing selected.
void show_employer_page(bool with_card) {
    GroupPage& g = card_list.page;
    if (!with_card || g.selected <= 0 || book.selected <= 0 || book.selected > kind_state.entry_count) {
        g.selected = 0;
        book.selected = 0;
    }
    show_list_view(draw_employer_rows);
}

// The card at pos shown with the page's selected employer.
void show_card_of_page(int pos) {
    book.selected = pos + 1;
    show_employer_page(true);
}

// The selected employer's head card shown (its offset in the group 0).
void show_selected_head() {
    const GroupPage& g = card_list.page;
    if (g.selected <= 0) return;
    show_card_of_page(g.rows[static_cast<std::size_t>(g.selected - 1)].position);
}

void cards_loaded() { repair_group_heads(); }

int store_card_of_form(uint8_t* text, int edited_pos, uint16_t mark, bool, int& position) {
    return store_card(text, edited_pos, mark, position);
}

void show_card_page(int pos) {
    if (group_page_holding(pos, card_list.page) == 0) {
        show_employer_page(false);
        return;
    }
    show_card_of_page(pos);
}

void employer_move(int move) {
    GroupPage& g = card_list.page;
    if (book.view == ViewState::INDEX) {
        if (move == MOVE_NEXT_ENTRY)
            first_group_page(g);
        else if (move == MOVE_PREV_ENTRY)
            last_group_page(g);
        else
            return;
        show_employer_page(false);
        return;
    }
    if (book.view != ViewState::PAGE && book.view != ViewState::BROWSE) return;
    int moved = 0;
    switch (move) {
    case MOVE_NEXT_ENTRY: moved = step_group_down(g); break;
    case MOVE_PREV_ENTRY: moved = step_group_up(g); break;
    case MOVE_NEXT_PAGE: moved = next_group_page(g); break;
    case MOVE_PREV_PAGE: moved = previous_group_page(g); break;
    default: break;
    }
    if (moved) show_selected_head();
}

// A card taller than the box scrolls first; once it fits or its end is
// reached in the key's direction, the key steps to the neighbouring card
// of the same employer.
int card_scroll(int move) {
    if (scroll_entry(move) || book.view != ViewState::BROWSE || book.current_entry <= 0) return 0;
    int pos = book.current_entry - 1;
    int next = -1;
    if (move == MOVE_DOWN || move == MOVE_PGDN) next = next_card_in_group(pos);
    if (move == MOVE_UP || move == MOVE_PGUP) next = previous_card_in_group(pos);
    if (next < 0) return 0;
    book.selected = next + 1;
    load_current(next + 1);
    draw_entry();
    return 0;
}

// Back from the results at the first result's employer, on the top row.
void employer_of_first_result(int first, int) {
    if (group_page_from(first, card_list.page) == 0) {
        show_employer_page(false);
        return;
    }
    show_card_of_page(first);
}

}  // namespace

const KindViews card_views{
    cards_loaded, store_card_of_form, show_card_page, show_employer_page, employer_move, card_scroll,
    employer_of_first_result, nullptr,
};

}  // namespace kem
