// Drawing the address book screens: the list box with its rows and counts,
// the right box with the search text, the data box with an entry.
#pragma once
#include <cstdint>

#include "addressbook/book_state.h"

namespace kem {

constexpr uint8_t MARK_SYMBOL = 16;
constexpr uint8_t BOX_JOIN = 193;

// The list box with the mode title and nothing inside.
void draw_list_box();
// The right box with its title ("D  A  T  A  " or "SEARCH FOR ?") and,
// when search_shown, the search text.
void draw_right_box(bool search_title, bool search_shown);
// The data box frame over the right part of the list box, empty.
void draw_data_box(bool input);

// INDEX: the list box with the counts and the right box.
void draw_index_screen();
void show_counts();

// One list row (1-17) for the entry at an index position; blank when pos is
// outside the index.
void draw_list_row(int row, int pos, bool highlighted);
// Any entry text on a row, with the profile's row rule.
void draw_text_row(int screen_row, const uint8_t* text, uint16_t mark, RowRule rule, int field, int second,
                   bool limited, bool highlighted);
// The rows of the list page from book.page_top.
void draw_list_page();
// Result rows of book.results.
void draw_result_rows();

// The current entry in the data box, from display line book.entry_top;
// returns the number of fields begun on the drawn lines.
int draw_entry();
// The entry display cleared (data box rows 5-19 from column 26).
void clear_entry_area();

// Whether a list row is cut at column 24 by the open data box.
bool row_limited(int row);

}  // namespace kem
