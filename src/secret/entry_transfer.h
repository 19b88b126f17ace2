// The FUNCTION items "7 DATA ITEM TO SECRET AREA" (the password asked, or
// a first registration) and "7 DATA ITEM TO OPEN AREA", and moving one
// entry between the two areas.
//
// Only one pair is open at a time, so a move is a walk over both areas'
// pairs of the kind, each step saved before the next: the entry is stored
// into the other area first and taken out of its own only once the copy
// is on the disk; when taking it out fails, the copy is taken out of the
// other area again.  A disk fault at any write therefore leaves the entry
// in exactly one area, byte for byte where it was when it did not move.  A
// crash between the two steps leaves it in both areas, never in none.
#pragma once

namespace kem {

// What the transfers give the mode back.
enum TransferResult : int {
    TRANSFER_ABANDONED = -1,  // nothing changed: the mode shows its entry again
    TRANSFER_NO_ENTRY = -2,   // the pair open now (of either area) has no entry to show
    // 0 and above: the entry's index position in the pair open now, in the
    // area where it ended up (the tabs show that area)
};

// book_hooks.transfer_entry: the entry at index position pos of the open
// telephone, business card or memo pair (kind).
int transfer_book_entry(int kind, int pos);
// schedule_hooks.transfer_item: the schedule item at pos; the schedule's
// current date becomes the date of the item where it ended up.
int transfer_schedule_item(int pos);

// The move alone, after the questions: the entry at pos of the open pair
// of kind goes to the other area (the secret one under key when it goes
// there, the open one otherwise).  moved tells where it ended up; the
// result is as above, never TRANSFER_ABANDONED.
int move_to_other_area(int kind, int pos, unsigned char key, bool& moved);

}  // namespace kem
