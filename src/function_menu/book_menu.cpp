#include "function_menu/book_menu.h"

#include "function_menu/entry_delete.h"
#include "function_menu/function_menu.h"
#include "function_menu/multiple_edit.h"
#include "screen/keys.h"
#include "screen/program_state.h"
#include "storage/record_files.h"

namespace kem {

int book_function_menu(MenuRequest& request) {
    MenuContext ctx = menu_context(request.variant);
    ctx.entry_shown = request.entry_shown;
    ctx.search_typed = request.search_typed;
    ctx.input_open = request.input_open;
    int item = function_menu(ctx);
    // The code is 0 both for other items and when item 9 was left without a choice.
    request.code = item == ITEM_CODE ? function_menu_state.chosen_code : 0;
    return item;
}

int book_multiple_edit(int) {
    int r = multiple_item_edit();
    // 2 is both "ended" and the business card library picked on the mode
    // bar; only the bar's state tells them apart.
    if (r == 2 && prog.key_bar_state != BAR_MODE_SELECT) return 0;
    return r;
}

void register_book_menu_hooks() {
    book_hooks.function_menu = book_function_menu;
    book_hooks.multiple_edit = book_multiple_edit;
    book_hooks.delete_entry = delete_current_entry;
    book_hooks.delete_unmarked = delete_unmarked_entries;
}

}  // namespace kem
