// The schedule search on the screen: SEARCH and RANDOM SEARCH from the OUT
// state walk the schedule from today forward and then backward, the date
// of the match becomes the current date and its matches are listed; the
// results then move on from date to date, and the notices of a search
// that found nothing.  The matching and the walk are search_walk.h.
#pragma once

namespace kem {

// SEARCH (kind 1) or RANDOM SEARCH (kind 2) with the typed text, or the
// typed start and end time when no text was typed.
void schedule_search(int kind);
// Up, Down, PgUp and PgDn (move commands 12, 13, 11, 14) while results are
// shown: within the matches of the date, then on to the next date with a
// match in that direction; nothing moves past the last one.
void schedule_results_move(int move);

}  // namespace kem
