// The memo mode's differences on the shared driver: the memo view in the
// right box instead of a data box, the list highlight following the memo
// on the view's top row, the view over the search results that searches on
// at both ends, and SET and INSERT SET in the user's order.
#pragma once

#include "addressbook/book_profile.h"

namespace kem {

extern const KindViews memo_views;

}  // namespace kem
