// The search of the address book modes on the screen: "NOW SEARCHING !",
// the result page in the list box, stepping and paging through it, and the
// notices of a search that found nothing.  The search itself (terms,
// matching, collecting) is entry_search.h; its query and result page live
// in book.query and book.results.
//
// The driver and the data input call run_search, then show_results (found)
// or answer_search_notice (not found, too many terms); in RESULTS they hand
// the Shift keys to step_results.
//
// Against the first draft of this interface: cut_search_terms,
// match_entry and collect_matches moved to entry_search.h and take the
// query (terms, kind, the kind's rules) as an argument, so that they run
// without the screen; the query of the shown results is book.query (it
// replaces book.terms and book.search_kind).  run_search, show_results,
// select_result and step_results keep their names and meaning;
// search_notice_number and answer_search_notice are new.
#pragma once
#include <cstdint>

#include "addressbook/book_state.h"
#include "addressbook/entry_search.h"

namespace kem {

// "NOW SEARCHING !" and "TO STOP PRESS [ESC] KEY" over the right box (from
// row 6 in the schedule, which searches with the same box).
void show_searching_box();

// The rules of the running kind's search, from its profile.
SearchRules search_rules(const KindProfile& profile);

enum class SearchOutcome : int8_t {
    FOUND,       // book.results holds the first page, nothing selected; book.query the query
    NOT_FOUND,   // book.results and book.query as they were
    TOO_MANY_TERMS,  // more terms than the kind allows; nothing searched
    CANCELLED,   // Esc typed while searching; book.results and book.query as they were
    NOTHING,     // an empty search text: nothing shown, nothing searched
};

// F8 (SEARCH) or F7 (RANDOM SEARCH) with a search text of length bytes
// (it ends at a FIELD_END too): shows "NOW SEARCHING !" in the right box,
// cuts the text into terms, checks their number and collects the first
// page from the first entry.  Draws nothing else; the caller shows what
// follows.
SearchOutcome run_search(SearchKind kind, const uint8_t* text, int length);

// The search notice number for an outcome that has one (NOT_FOUND: "DATA
// ITEM NOT FOUND !!", or "... NO RECORD !" for an empty file; TOO_MANY_TERMS),
// else 0.
int search_notice_number(SearchOutcome outcome);

// Shows the notice of outcome over the right box and carries out the key
// typed at it on the search text of the INDEX screen: a character starts a
// new search text, Left or Right brings the old one back for correction,
// CLEAR and Esc leave it empty with "SEARCH FOR ?" up.  The right box is
// drawn again in each of these cases.  Returns 0, or the mode request typed
// at the notice (another mode, the secret area; the search text is then
// empty and nothing is drawn).  Outcomes without a notice return 0 at once.
int answer_search_notice(SearchOutcome outcome);

// The result page in the list box with the search indicator on: without a
// selected result the right box is empty under "D  A  T  A  ", with one the
// data box shows it.  Sets the view to RESULTS.
void show_results();
// Selects result row (1-based) of the page, makes it the current entry and
// shows it in the data box (opened when needed); the rows are redrawn.
void select_result(int row);
// Shift+Down, Shift+Up, Shift+PgDn, Shift+PgUp in RESULTS (the move
// commands), searching on past the page when the key needs it.  0, or
// COLLECT_CANCELLED when Esc stopped that search (the page is unchanged and
// nothing was drawn; the caller returns to the INDEX screen).
int step_results(int move);

}  // namespace kem
