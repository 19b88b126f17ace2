// The FUNCTION menu as the address book driver reaches it: adapters of the
// driver's hooks onto the menu and its operations, and the hooks through
// which the menu's own operations give the driver its screen back.
#pragma once

#include "addressbook/book_state.h"

namespace kem {

// book_hooks.function_menu: the menu for the running address book mode,
// trimmed by what the driver says it shows; after item 9 the chosen code
// is in request.code.
int book_function_menu(MenuRequest& request);
// book_hooks.multiple_edit: 0 when the operation simply ended, else the
// mode request that ended it (a choice on the mode selection bar, also of
// the business card library itself, or 6 for SECRET).
int book_multiple_edit(int kind);

// Sets the address book's menu hooks (function_menu, multiple_edit,
// delete_entry, delete_unmarked) and the menu's own hooks (the mode screen
// and its titles drawn again, the card screen under MULTIPLE DATA ITEM
// EDIT).  Called once the drivers are registered; calling again does no harm.
void register_book_menu_hooks();

}  // namespace kem
