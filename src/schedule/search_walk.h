// The schedule search without the screen: which items match the search
// string (the comparison of the address-book search, on the whole string)
// or the search times, and the walk from date to date over the matches,
// on which a term item counts once for every date it covers.
#pragma once
#include <cstdint>
#include <vector>

#include "schedule/schedule_state.h"

namespace kem {

// Whether a record text matches the search string: SEARCH (kind 1) when the
// text begins with it, RANDOM SEARCH (2) when it stands anywhere in it.
bool schedule_text_matches(const uint8_t* record, const ScheduleSearchState& search);
// Whether a normal item's times match the search times: SEARCH when the
// starts are equal and so are the ends (or the search has no end);
// RANDOM SEARCH when a search time equals one of the item's, or the
// item's start lies strictly inside the search times, or the search start
// strictly inside the item's times.  An end before its start counts a day
// later; a time that is not there equals nothing.  Term items have no
// times and never match.
bool schedule_times_match(const uint8_t* entry, const ScheduleSearchState& search);

// Looks at every item of the open pair once, in the order of their record
// slots, and keeps its verdict (a search string given: the text, else the
// times).  false when Esc was typed meanwhile (the verdicts are then
// dropped).
bool judge_schedule_items(ScheduleSearchState& search);

// The matches that belong to date d, as the walk visits them: the term
// items whose range holds d, then the normal items of d, each in index
// order.
std::vector<int> matches_on(const ScheduleSearchState& search, const Date& d);

// The nearest date from d in the direction (1 forward, -1 backward) on
// which a match stands, d itself included when inclusive.  false when
// there is none before the end of the range.
bool next_match_date(const ScheduleSearchState& search, const Date& d, int direction, bool inclusive, Date& found);

}  // namespace kem
