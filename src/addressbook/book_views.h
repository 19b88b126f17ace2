// The views of the address book driver over the running kind: INDEX with
// or without the search text, the list PAGE, BROWSE with the selected
// entry in the data box, the RESULTS of a search; the steps between them,
// and what the editors are told of the view.  book_driver.h has the ones
// that the kinds' own views use too.
#pragma once

#include "screen/editor.h"

namespace kem {

// The right box's text starts at its top left corner.
constexpr int BOOK_BOX_LEFT = 43;
constexpr int BOOK_BOX_TOP = 5;
constexpr EditCursor BOOK_HOME_CURSOR{BOOK_BOX_LEFT, BOOK_BOX_TOP, 0};

void empty_search_text();
void search_indicator_off();
void drop_results();
void show_index();
void index_quiet();
void index_with_search(bool empty);
void show_list(int top, int sel);
void show_entry_page(int pos, int old_top);
void show_page(bool with_entry);
void redraw_search_box();
void show_found_results();

// The search text stands in the right box to be edited.
bool search_box_edited();
// The view for the editors (the table's editor_view).
void describe_book_view(EditorView& v);

}  // namespace kem
