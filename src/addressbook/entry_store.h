// Storing an address book entry at its sorted place in the open kind.
#pragma once
#include <cstdint>

#include "addressbook/entry_text.h"

namespace kem {

enum StoreResult : int {
    STORE_OK = 0,
    STORE_REFUSED = -1,       // the text holds COMBINE_MARK: nothing stored, the input stays
    STORE_DATA_FULL = -3,     // MAX_ENTRIES reached; "DATA FULL" was shown
    STORE_WRITE_FAILED = -4,  // the record could not be written; the notice was shown
};

// Kinds that keep more than the sorted place in their index words (the
// business cards' group heads) register these; both may stay null.
struct EntryStoreHooks {
    // A new entry's word was inserted at pos; old_count entries were there before.
    void (*new_entry_placed)(int kind, int pos, int old_count) = nullptr;
    // A changed entry's word is about to leave old_pos (it is still there).
    void (*changed_entry_leaving)(int kind, int old_pos) = nullptr;
    // A changed entry's word now lies at new_pos.
    void (*changed_entry_placed)(int kind, int new_pos) = nullptr;
};
extern EntryStoreHooks entry_store_hooks;

// Stores text (a 384-byte entry buffer, tidied in place) in the open kind:
// a new entry (edited_pos -1) is appended to the data file and its index
// word inserted at the sorted place; a changed entry (edited_pos its index
// position) is rewritten in its slot and its word moved to the sorted place.
// mark is 0 or mark_bit.  On STORE_OK position is the entry's new index
// position and the change is on disk.
int store_entry(int kind, uint8_t* text, int edited_pos, uint16_t mark, int& position);

// Where a record that the index of the open kind does not name belongs
// when the record files take it back after a crash or damage: its sorted
// place for the telephone directory and the business cards, the end for
// memos (their order is the user's).  -1 for the other kinds.
int book_recovery_position(int kind, const uint8_t* record);

// The slot behind the last record holds the end marker; the secret set
// carries its key in the marker's last byte.  Written through the record
// files after every append (their failure notice included).
int append_end_marker(int slot);

}  // namespace kem
