// Employer groups of the business card library: the group-head bit of the
// index words kept right by every store, the employer pages of the list
// (filled and paged like a search result page), the number of groups, and
// the stepping through one employer's cards.
//
// A group is a run of cards whose EMPLOYER fields compare equal; its first
// card carries group_head_bit.  Every function here treats card 0 as a head
// whatever its bit says, so a non-empty file always lists at least one
// employer and no scan can run past either end.
#pragma once
#include <array>
#include <cstdint>

#include "addressbook/entry_text.h"

namespace kem {

constexpr int GROUP_PAGE_ROWS = 17;

struct GroupPageRow {
    int position = -1;  // index position of the group's head card
    uint16_t mark = 0;  // its mark_bit
    EntryText text{};   // a copy of its text
};

// One page of the employer list.  forward is where the next forward
// collection starts (0: the last one reached the end of the index);
// backward is where the next backward collection starts (-1: the first
// employer is on the page).  selected is the 1-based highlighted row, 0 none.
struct GroupPage {
    std::array<GroupPageRow, GROUP_PAGE_ROWS> rows{};
    int count = 0;
    int forward = 0;
    int backward = -1;
    int selected = 0;
};

// Where a card lies in its group.
struct CardGroup {
    int start = -1;   // index position of the group head (-1: no such card)
    int size = 0;     // cards in the group
    int offset = 0;   // the card's place inside the group, 0 = the head
};

// Registers the store hooks that keep group_head_bit right for new and
// changed cards of the open business card pair (other kinds are left
// alone).  Call once at start-up; calling again does no harm.
void init_card_groups();
// Forgets the hooks' bookkeeping between a changed card leaving and being
// placed (tests).
void reset_card_groups();

// SET may store a card only when EMPLOYER and NAME both hold a character
// other than LINE_BREAK.
bool card_can_be_stored(const uint8_t* text);
// Stores a new card (edited_pos -1) or a changed one in the open business
// card pair with store_entry, the group-head hooks registered.  A card
// without EMPLOYER or NAME is refused (STORE_REFUSED) and nothing changes.
// Results and position as store_entry's.
int store_card(uint8_t* text, int edited_pos, uint16_t mark, int& position);

// Whether the card at pos starts a group: card 0, or a card with the bit.
bool is_group_head(int pos);
// Sets or clears the bit at pos from the texts: card 0 and every card whose
// EMPLOYER differs from the card before it are heads.  Returns 1 when the
// word changed.
int fix_group_head(int pos);
// Sets every bit of the open pair from the texts, in memory only.
//
// A file written elsewhere, or damaged, may carry bits that do not match
// its EMPLOYER runs: heads missing, bits inside a run, or an index that is
// not in order at all.  The list functions never trust such bits beyond
// what keeps them bounded (card 0 always starts a group, every scan stops
// at the ends), so even an unrepaired file lists, pages and steps without
// looping; and every store puts the bits right around the places it
// touches.  The business card mode calls this once after load_index, so
// that the list, the EMPLOYER count and the stepping follow the EMPLOYER
// runs the cards really have; it reads the cards in the order of their
// slots, so it costs one pass over the data file.  A sound pair gets the
// repaired bits on disk with its next flush (which always saves the
// index); a pair that was loaded as damaged is kept as it was found unless
// something else is changed in it, so the repair alone does not count as a
// change.
// Returns the number of words changed.
int repair_group_heads();

// Number of employer groups (for the INDEX screen).
int count_groups();
// The group of the card at pos.
CardGroup card_group(int pos);
// Down/PgDn on a shown card: the next card of the same group, or -1.
int next_card_in_group(int pos);
// Up/PgUp: the previous card of the same group, or -1 at the head.
int previous_card_in_group(int pos);

enum GroupDirection : int { GROUPS_BACKWARD = -1, GROUPS_FORWARD = 1 };

// Examines cards from position in the direction (forward up to the last
// card, backward down to card 0) until wanted group heads are collected,
// storing them in rows[0 ..] in the order found.  position is left at the
// card after (or before) the last one examined, or at 0 when the end was
// reached.  Returns the number found.  rows must hold wanted entries.
int collect_group_heads(int direction, int& position, int wanted, GroupPageRow* rows);

// The page operations of the employer list; each keeps page.forward and
// page.backward as the search result page keeps them.
// The first 17 employers, nothing selected.  Returns the row count.
int first_group_page(GroupPage& page);
// The last 17 employers in list order, nothing selected.
int last_group_page(GroupPage& page);
// The page that starts with the group of the card at pos (leaving search
// results): that employer on the top row, selected.
int group_page_from(int pos, GroupPage& page);
// The page holding the group of the card at pos, as paging forward from
// the first employer gives it, with that employer's row selected (after a
// card was stored).  Returns the selected row (1-based), 0 for an empty file.
int group_page_holding(int pos, GroupPage& page);
// Shift+PgDn: the next 17 employers with the first selected.  1 when a new
// page is shown, 0 when the old one stays.
int next_group_page(GroupPage& page);
// Shift+PgUp: the previous 17 employers (from the first employer when fewer
// are left) with the first selected.  1 when a page is shown, 0 nothing.
int previous_group_page(GroupPage& page);
// Shift+Down with a page shown: the next row, or one more employer at the
// bottom when the selection is on the last row of a full page.  With no
// row selected the first row is.  1 when the selection moved, 0 nothing.
int step_group_down(GroupPage& page);
// Shift+Up: the previous row, or one more employer at the top.  With no row
// selected the last row is.  1 when the selection moved, 0 nothing.
int step_group_up(GroupPage& page);

}  // namespace kem
