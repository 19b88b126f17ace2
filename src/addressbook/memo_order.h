// The memos' own order: memos are never sorted, they stay where the user
// put them.  A new memo goes behind the last one (SET) or in front of the
// selected one (INSERT SET); a changed memo keeps its place.  The data file
// is in order of arrival; only the index words carry the order.
#pragma once
#include <cstdint>

#include "addressbook/entry_store.h"

namespace kem {

enum class MemoSet : int8_t { SET, INSERT_SET };

// Tidies a memo before it is stored: the LINE_BREAK and FIELD_END bytes at
// its end go (the last of them becomes TEXT_END), the rest of the record is
// zeroed.  Returns the bytes before TEXT_END (384 when the text fills the
// record without an end).
int tidy_memo(uint8_t* text);
// Whether a memo may be stored: it holds a character other than LINE_BREAK
// and FIELD_END, no COMBINE_MARK, and after tidying fits in 383 bytes, so
// that TEXT_END fits behind it.
bool memo_can_be_stored(const uint8_t* text);

// Index position that a new memo's word takes.  selected is the index
// position of the selected memo (in RESULTS: of the selected result's
// memo), -1 for none.  SET: behind the last memo.  INSERT SET: in front of
// the selected memo; with none selected in front of the first memo, or in
// RESULTS behind the last one.
int memo_insert_place(MemoSet how, int selected, bool in_results);

// Stores the memo in text (a 384-byte buffer, tidied in place) in the open
// memo pair.  A new memo (edited_pos -1) is appended to the data file and
// its word inserted at place (see memo_insert_place) with mark; a changed
// memo (edited_pos its index position) is rewritten in its slot and keeps
// its place, its mark_bit set to mark.  STORE_OK with position the memo's
// index position; STORE_REFUSED (nothing stored, the input stays) for a
// memo that memo_can_be_stored refuses; STORE_DATA_FULL after the notice at
// MAX_ENTRIES memos; STORE_WRITE_FAILED after the write error's notice.
int store_memo(uint8_t* text, int edited_pos, int place, uint16_t mark, int& position);

}  // namespace kem
