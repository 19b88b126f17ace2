// The numbered FUNCTION menu that F6 opens in every mode, its yes/no
// confirmation box, and the hooks through which the operations it runs
// itself (MESSAGE EDIT, FILE CHANGE, CODE) give the screen back to the mode.
//
// The caller says what its screen shows in a MenuContext; the menu picks the
// variant, leaves out what does not apply, runs the key loop and returns the
// chosen item number for the mode to carry out.
#pragma once
#include <array>
#include <cstdint>

#include "screen/menu_items.h"

namespace kem {

constexpr int MENU_ITEM_SLOT = 34;
constexpr int8_t NO_ITEM = -1;

// The variants a caller may ask for: current_kind 1-5, or these.
enum MenuVariant : int {
    VARIANT_OUT = 0,
    VARIANT_SECRET_EDIT = 6,
    VARIANT_CODE_ONLY = 7,
};

// Item texts, one 34-byte slot per item number.
extern const char menu_item_texts[MENU_ITEM_COUNT][MENU_ITEM_SLOT];

// One item number per digit key 0-9, NO_ITEM where the key offers nothing.
using MenuTable = std::array<int8_t, 10>;

// What the calling mode shows at the moment the menu opens.  The mode
// drivers fill it from their own state; menu_context() gives one filled
// from the program-wide state for callers that know no more.
struct MenuContext {
    int16_t variant = VARIANT_CODE_ONLY;  // current_kind 1-5, 6 secret-area edit, 7 code only
    int16_t mode = 0;                     // the running kind (current_kind)
    bool in_state = false;                // the IN bar is up
    bool has_entries = false;             // the open kind holds entries
    bool entry_shown = false;             // a current entry (schedule: a current item) is shown
    bool search_typed = false;            // a search text (schedule: a start time) has been typed
    bool input_open = false;              // the data input form or the item entry is open
    bool secret_open = false;             // the secret area is open
    bool any_highlight = false;           // calendar: some month has a highlighted day
    bool cursor_month_highlight = false;  // calendar: the cursor month has one
};

// The context the program-wide state gives: mode and IN state from the
// program state, entries and the secret area from the open kind; nothing
// shown, nothing typed.
MenuContext menu_context(int variant);

// Registered by the mode drivers; any hook may stay null (nothing is drawn
// then).
struct FunctionMenuHooks {
    // Draws the running mode's whole screen again (after an invalid FILE
    // CHANGE name, or a MESSAGE EDIT that the disk refused).
    void (*redraw_mode_screen)() = nullptr;
    // The message titles changed: the mode redraws the title column of its
    // data box when a list page is shown.
    void (*titles_changed)() = nullptr;
    // MULTIPLE DATA ITEM EDIT starts on the business card screen.
    void (*draw_card_screen)() = nullptr;
};
extern FunctionMenuHooks function_menu_hooks;

struct FunctionMenuState {
    MenuTable table{};        // the table of the last menu, after trimming
    int16_t box_left = 42;    // c: 41 in the calendar with the IN bar, else 42
    int16_t chosen_code = 0;  // what CODE chose (0 none)
    // An operation run from the menu drew the mode screen again, so the
    // saved cells must not be put back over it.
    bool screen_redrawn = false;
    // The screen under the menu (columns 42-74, rows 7-19).
    std::array<uint8_t, (33 * 2 + 1) * 13 + 1> saved{};
};
extern FunctionMenuState function_menu_state;
// The menu state, its hooks and the FILE CHANGE memory back to the start.
void reset_function_menu_state();

// The variant step 2 of the menu arrives at for a context.
int menu_variant(const MenuContext& ctx);
// The variant's table after the trimming rules.
MenuTable menu_table(const MenuContext& ctx);

// The FUNCTION menu.  Result: the chosen item number, or -1 (left, item not
// allowed, a question answered no, or nothing left for the caller to do).
// Item 1 comes back only after a MESSAGE EDIT that the disk refused (the
// mode screen was redrawn).  After item 9 the code is in
// function_menu_state.chosen_code.
int function_menu(const MenuContext& ctx);
// The menu with only CODE, for editors and notices: the chosen code, 0 none.
int code_menu();

// The yes/no box: 1 for Y or y, 0 for N, n or Esc.
int confirm_box(const char* question);

// Draws the items of a table in the menu box at column c + 1 (the frame
// and the title too).
void draw_menu_box(const MenuTable& table, int c);
// Paints the row of a digit key solid and draws its item in reverse.
void highlight_menu_row(const MenuTable& table, int key, int c);

}  // namespace kem
