// The two deletions the FUNCTION menu confirms for the address-book modes.
#pragma once

namespace kem {

// INDIVIDUAL DATA ITEM DELETE of the entry at index position pos of the
// open kind (telephone, business card, memo).  The last slot's record moves
// into the freed slot; in the business card library a deleted group head
// passes group_head_bit on to the next card of its group.  0, or -1 when pos
// is out of range or the record move failed (reported; the entry is gone
// all the same and the pair stays consistent).
int delete_current_entry(int pos);

// UNMARKED DATA ITEM DELETE: keeps only the marked entries of the open
// kind (the business card library passing the group heads on), compacts,
// saves and reopens.  0 or -1.
int delete_unmarked_entries();

}  // namespace kem
