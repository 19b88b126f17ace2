// The search over the entries of the open address book kind, without the
// screen: the search text cut into terms, the test of one entry against the
// terms (each term in a field of its own), collecting matches forward or
// backward from an index position while Esc is watched for, and stepping
// and paging a result page through the matches.  The screens built on it
// are in book_search.h.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "addressbook/entry_text.h"
#include "addressbook/page_steps.h"

namespace kem {

constexpr int MAX_TERMS = 16;
constexpr int RESULTS_PER_PAGE = 17;   // one list page
constexpr int SEARCH_TEXT_SIZE = 384;  // bytes a search text may hold

// collect_matches and the page steps: Esc stopped the search.
constexpr int COLLECT_CANCELLED = -2;

enum class SearchKind : int8_t { PREFIX, INSIDE };  // SEARCH, RANDOM SEARCH

// The search text cut into terms, each zero-terminated in bytes.
struct SearchTerms {
    std::array<uint8_t, SEARCH_TEXT_SIZE + MAX_TERMS> bytes{};
    std::array<int16_t, MAX_TERMS> start{};
    std::array<int16_t, MAX_TERMS> length{};
    int16_t count = 0;
};

// What differs between the kinds.
struct SearchRules {
    // A SEARCH with one term must match in this field; -1 any field.
    int8_t name_field = -1;
    // A SEARCH with one term never matches this field; -1 none.
    int8_t excluded_field = -1;
    // More terms than this are refused with "SEARCH SPECIFICATION ERROR."; 0 no limit.
    int8_t max_terms = 0;
};

struct SearchQuery {
    SearchTerms terms{};
    SearchKind kind = SearchKind::PREFIX;
    SearchRules rules{};
};

struct ResultRow {
    int16_t position = 0;  // index position of the entry
    uint16_t mark = 0;     // its mark_bit
    EntryText text{};
};

struct ResultPage {
    std::array<ResultRow, RESULTS_PER_PAGE> rows{};
    int16_t count = 0;
    // Where the next forward search starts; 0 once a forward search reached
    // the end of the index.
    int16_t forward = 0;
    // Where the next backward search starts; -1 when nothing can lie before
    // the page.
    int16_t backward = 0;
    int16_t selected = 0;  // 1-based row, 0 none
};

// Cuts a search text of length bytes at every COMBINE_MARK into at most 16
// terms; the text also ends at a FIELD_END, TEXT_END or 00h byte.  Text
// after the sixteenth term is ignored.  Returns the number of terms.
int cut_search_terms(const uint8_t* text, int length, SearchTerms& terms);

// The query of a search text: its terms under the kind's rules.  false
// when the text holds more terms than the kind allows (refused with
// "SEARCH SPECIFICATION ERROR."); query is filled all the same.
bool build_query(SearchKind kind, const uint8_t* text, int length, const SearchRules& rules, SearchQuery& query);

// Whether an entry text (a 384-byte record, damaged ones included: nothing
// past byte 383 is read) satisfies every term of the query, each term in a
// field that no earlier term took.
bool match_entry(const uint8_t* text, const SearchQuery& query);

// Esc typed while a search runs.  Only keys that arrive after the watch
// began count: keys typed ahead are meant for the screen that follows and
// stay queued, and so does every key other than that Esc.  The keyboard is
// looked at every few calls.
struct EscapeWatch {
    std::size_t before = 0;  // keys that were queued when the watch began
    int countdown = 0;
};
EscapeWatch start_escape_watch();
// The look at the keyboard itself.
bool escape_typed_now(EscapeWatch& watch);
// Called for every entry examined: only the count, inline.
inline bool escape_typed(EscapeWatch& watch) {
    if (watch.countdown > 0) {
        --watch.countdown;
        return false;
    }
    return escape_typed_now(watch);
}

// Examines the entries of the open kind from position forward (direction 1,
// up to the last entry) or backward (-1, down to entry 0) until wanted
// matches are in out[0 .. wanted-1].  position is left at the next entry to
// examine, or at 0 (forward) or -1 (backward) once the index is exhausted.
// The keyboard is polled between entries: an Esc typed while it runs makes
// the result COLLECT_CANCELLED (keys typed before the search began, and
// keys other than Esc, stay queued).  Otherwise the number found.
int collect_matches(const SearchQuery& query, int direction, int16_t& position, int wanted, ResultRow* out);

// The first result page: matches from entry 0, no row selected, both
// positions set.  Returns the number found (page untouched when 0) or
// COLLECT_CANCELLED (page untouched).
int first_result_page(const SearchQuery& query, ResultPage& page);

// Shift+Down, Shift+Up, Shift+PgDn, Shift+PgUp (MOVE_NEXT_ENTRY,
// MOVE_PREV_ENTRY, MOVE_NEXT_PAGE, MOVE_PREV_PAGE) on a result page,
// searching on where the page ends.  Returns a PageStep, or
// COLLECT_CANCELLED with the page as it was.
int step_result_page(const SearchQuery& query, ResultPage& page, int move);

}  // namespace kem
