// The mode driver shared by the address book modes: the INDEX, PAGE,
// BROWSE, RESULTS and INPUT views of the running kind (current_kind), with
// the keys of the OUT and IN bars.  What differs between the kinds comes
// from their KindProfile: titles and counts, list and result rows, the
// fields an entry needs and may have.  The business cards' employer pages
// and the memo view differ in how a page is shown and stepped (show_list,
// handle_move, scroll_entry in book_views.cpp) and in how SET stores; those
// are the places their differences go.
//
// The driver's files: book_driver.cpp reads the keys and runs the search
// and the data input, book_views.cpp shows the views and steps between
// them, book_functions.cpp carries out the FUNCTION menu's items and
// book_modes.cpp begins and ends the mode and hands over to another.
#pragma once

#include "screen/mode_table.h"

namespace kem {

// Runs the address book mode of prog.current_kind until another mode is
// chosen (current_kind is then set and its tab and bar drawn), a transfer
// is requested, or the file set changes (secret area); opens the kind's
// files on entry and saves and closes them on the way out.  Returns 0.
int address_book_driver(int resume);
// The address book modes' table for the mode loop: the driver, the notice
// and FUNCTION menu redraws below, and the editors' view.
extern const ModeTable address_book_mode;

// For the parts that draw over the mode screen and give it back (the
// FUNCTION menu's MESSAGE EDIT and FILE CHANGE): the running view drawn
// again as it stands, and the data box's titles drawn again after the
// message titles changed.  Both do nothing while no address book mode runs.
void redraw_book_screen();
void book_titles_changed();

// For the kinds' own views (card_list, memo_list): the entry at 1-based
// number entry read into the data box's buffers from its first line; the
// entry given up; a tall entry scrolled in the data box (false when it
// fits or is already at its end in the move's direction).
void load_current(int entry);
void drop_current();
bool scroll_entry(int move);
// The list box with the rows draw_rows draws: with book.selected above 0
// that entry in the data box (BROWSE), else the rows at full width beside
// the right box (PAGE).
void show_list_view(void (*draw_rows)());

}  // namespace kem
