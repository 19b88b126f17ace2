// The state of the running address book mode: where the user is (view
// state and list page), the entry shown, the search text, the search
// result page and the data input form.
#pragma once
#include <array>
#include <cstdint>

#include "addressbook/book_profile.h"
#include "addressbook/entry_search.h"
#include "addressbook/entry_text.h"
#include "screen/editor.h"

namespace kem {

enum class ViewState : int8_t { INDEX, PAGE, BROWSE, RESULTS, INPUT };
const char* view_state_name(ViewState v);

constexpr int ENTRIES_PER_PAGE = 17;
constexpr int DATA_LINES = 15;
constexpr int LIST_TOP_ROW = 3;
constexpr int TEXT_BUFFER_SIZE = 385;  // a record and a spare zero
// The search types (terms, result rows and pages) are the search's own.

enum class InputHow : int8_t { NEW, CHANGE, COPY };

struct InputForm {
    // The text being typed, without its TEXT_END while it is edited; the
    // spare byte past the record keeps every walk over it bounded.
    std::array<uint8_t, TEXT_BUFFER_SIZE> work{};
    std::array<uint8_t, LINE_TABLE_SIZE> lines{};
    int16_t length = 0;
    EditCursor cursor{};
    int16_t offset = 0;
    InputHow how = InputHow::NEW;
    int16_t edited_pos = -1;  // index position of the entry being changed
    uint16_t mark = 0;
    // The list view the form was opened over: a paging key that closes the
    // form works on it.
    ViewState under = ViewState::INDEX;
    int under_page_top = 0;
    int under_selected = 0;
};

struct BookState {
    int16_t kind = 0;
    bool running = false;  // an address book driver owns the screen
    const KindProfile* profile = nullptr;
    ViewState view = ViewState::INDEX;

    int page_top = 0;      // index of the first entry on the list page
    int selected = 0;      // 1-based entry number of the highlighted row, 0 none
    bool data_box_open = false;

    // The entry in the data box.
    EntryText current{};
    DisplayLines current_lines{};
    int current_entry = 0;  // 1-based, 0 none
    uint16_t current_mark = 0;
    int entry_top = 0;      // display line on the data box's first row

    // The search text of the right box.
    std::array<uint8_t, TEXT_BUFFER_SIZE> search{};
    std::array<uint8_t, LINE_TABLE_SIZE> search_lines{};
    int16_t search_length = 0;
    EditCursor search_cursor{};
    int16_t search_offset = 0;
    bool search_active = false;  // "SEARCH FOR ?" is up and the cursor shown
    // CLEAR was the last key and nothing has been typed since: F9 then
    // changes the password inside the secret area instead of leaving it.
    bool clear_pending = false;

    // The running search and its result page.
    SearchQuery query{};
    ResultPage results{};

    InputForm input{};
    // The view under the form as its editing began.  The editors go by this
    // one for the whole form, also after a CLEAR in it dropped the results.
    ViewState input_began_over = ViewState::INDEX;
};
extern BookState book;
void reset_book_state();

// What the FUNCTION menu needs to know to trim its items, and what it
// hands back besides the item number.
struct MenuRequest {
    int16_t variant = 0;        // the running kind (1-3)
    bool input_open = false;    // the data input form is open
    bool search_typed = false;  // a search text has been typed
    bool entry_shown = false;   // an entry is shown in the data box
    int16_t code = 0;           // out: the character chosen with CODE (item 9), 0 none
};

// Registered by the parts of the program that are not part of the address
// book; a null hook does nothing.
struct BookHooks {
    // F6: the FUNCTION menu; the chosen item number (0-16) or -1.  The menu
    // asks its own confirmations and runs CODE, FILE CHANGE and MESSAGE EDIT.
    int (*function_menu)(MenuRequest& request) = nullptr;
    // F9: enter or leave the secret area (after_clear: F1 CLEAR came
    // directly before with nothing typed).  Returns the kind whose driver
    // runs next (its tabs and bar drawn, the open pair closed), 0 to stay
    // in the mode, which draws its screen again.
    int (*secret_key)(int kind, bool after_clear) = nullptr;
    // Item 2, MULTIPLE DATA ITEM EDIT; returns a mode chosen inside it, 0 none.
    int (*multiple_edit)(int kind) = nullptr;
    // Item 3, the communication menu: 1 all-data transmit, 2 receive, 0 nothing.
    int (*communication_menu)(int kind) = nullptr;
    // Items 7 and 12: move the entry at index position pos to the other
    // area.  -1 when nothing changed (the entry is shown again); otherwise
    // the pair open afterwards may be the other area's: -2 when it has no
    // entry to show, else the entry's index position in it.
    int (*transfer_entry)(int kind, int pos) = nullptr;
    // Item 14, file convert.
    void (*file_convert)(int kind) = nullptr;
    // Items 5 and 0 after the menu's confirmation: the deletions that keep
    // the business cards' group heads right.  Unset, the plain deletions of
    // the record files run.
    int (*delete_entry)(int pos) = nullptr;
    int (*delete_unmarked)() = nullptr;
};
extern BookHooks book_hooks;

}  // namespace kem
