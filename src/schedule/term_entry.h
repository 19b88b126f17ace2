// Term items: the term entry screen of TERM DATA ITEM ENTRY with its FROM
// row (the current date) and TO row, and the term versions of DATA ITEM
// COPY and DATE CHANGE, which edit both rows; the text is then entered as
// any item's (item_entry.h).
#pragma once

#include "schedule/item_entry.h"

namespace kem {

// TERM DATA ITEM ENTRY: a new term item from the current date.
void term_item_entry(EntryExit& out);
// TERM DATA ITEM COPY (which -1) or TERM DATA ITEM DATE CHANGE (0) of the
// term item at pos.
void term_copy_or_date_change(int pos, int which, EntryExit& out);

}  // namespace kem
