/*
 * Runs a numbered menu in one pass: a context is narrowed to a variant, the variant's table is
 * copied and trimmed, and a key loop accepts only digits that still carry an item. Some items are
 * carried out here, others are confirmed or simply passed back to the caller. An operation may
 * open the menu again, and nested runs share function_menu_state, so each run keeps local copies
 * of the saved cells and the table and puts them back at its end.
 */
#include "function_menu/function_menu.h"

#include <cstring>

#include "function_menu/file_change.h"
#include "function_menu/message_edit.h"
#include "screen/keys.h"
#include "screen/mode_bar.h"
#include "screen/program_state.h"
#include "screen/screen.h"
#include "storage/record_files.h"

namespace kem {

// Indexed by item number, so the order must follow MenuItem. The leading digit is the key the item
// sits under: ITEM_FILE_CONVERT is entry 14, starts with 8 and is offered under key 8.
const char menu_item_texts[MENU_ITEM_COUNT][MENU_ITEM_SLOT] = {
    "0 UNMARKED DATA ITEM DELETE",
    "1 MESSAGE EDIT (FREE 1 - 6)",
    "2 MULTIPLE DATA ITEM EDIT",
    "3 DATA COMMUNICATION",
    "4 DATA ITEM EDIT",
    "5 INDIVIDUAL DATA ITEM DELETE",
    "6 DATA ITEM COPY",
    "7 DATA ITEM TO SECRET AREA",
    "8 DATE CHANGE",
    "9 CODE",
    "0 FILE CHANGE",
    "0 MULTIPLE MONTH HIGHLIGHT CLEAR",
    "7 DATA ITEM TO OPEN AREA",
    "5 ONE-MONTH HIGHLIGHT CLEAR",
    "8 FILE CONVERT",
    "1 TERM DATA ITEM ENTRY",
    "1 MULTIPLE MONTH HIGHLIGHT SET",
};

FunctionMenuHooks function_menu_hooks;
FunctionMenuState function_menu_state;

void reset_function_menu_state() {
    function_menu_state = FunctionMenuState{};
    function_menu_hooks = FunctionMenuHooks{};
    reset_file_change_state();
}

namespace {

constexpr int8_t _ = NO_ITEM;
// One row per variant 0-7, one item per digit key.
constexpr MenuTable variant_tables[8] = {
    {10, _, _, 3, _, _, _, _, _, 9},   // OUT state
    {0, 1, _, 3, 4, 5, 6, 7, 14, 9},   // telephone, IN
    {0, 1, 2, 3, 4, 5, 6, 7, 14, 9},   // business card, IN
    {0, _, _, 3, 4, 5, 6, 7, 14, 9},   // memo, IN
    {0, 15, _, 3, 4, 5, 6, 7, 8, 9},   // schedule, IN
    {11, 16, _, 3, _, 13, _, _, _, _}, // calendar, IN
    {_, _, _, _, 4, _, _, _, _, _},    // secret-area edit
    {_, _, _, _, _, _, _, _, _, 9},    // code only
};

constexpr int MENU_TOP = 7;
constexpr int MENU_BOTTOM = 18;
constexpr int MENU_RIGHT = 74;
// Reaches row 19, one below the menu box, because the CODE table drawn over it ends there; the
// yes/no and FILE CHANGE boxes lie inside the same area.
constexpr int SAVE_LEFT = 42, SAVE_TOP = 7, SAVE_RIGHT = 74, SAVE_BOTTOM = 19;

bool is_address_book(int mode) { return mode >= KIND_TELEPHONE && mode <= KIND_MEMO; }

}  // namespace

MenuContext menu_context(int variant) {
    MenuContext ctx;
    ctx.variant = static_cast<int16_t>(variant);
    ctx.mode = prog.current_kind;
    ctx.in_state = prog.in_flag != 0;
    ctx.has_entries = kind_state.entry_count > 0;
    ctx.secret_open = kind_state.secret_set_active != 0;
    return ctx;
}

// The checks depend on their order: an out-of-range variant falls to code only, then the OUT state
// overrides a choice of 1 to 5, and only in the IN state does open input cut the menu to CODE.
// Variant 2 without the IN bar gives 0; with it and input open, 7.
int menu_variant(const MenuContext& ctx) {
    int v = ctx.variant;
    if (v < 0 || v > VARIANT_CODE_ONLY) v = VARIANT_CODE_ONLY;
    if (!ctx.in_state && v != VARIANT_SECRET_EDIT && v != VARIANT_CODE_ONLY) return VARIANT_OUT;
    if (ctx.in_state && ctx.mode != KIND_CALENDAR && ctx.input_open) return VARIANT_CODE_ONLY;
    return v;
}

MenuTable menu_table(const MenuContext& ctx) {
    int v = menu_variant(ctx);
    MenuTable t = variant_tables[v];
    if (v >= 1 && v <= 4) {
        // Must come before keys 4 to 7 are cleared below, otherwise this item would be offered
        // with no entry shown.
        if (ctx.secret_open) t[7] = ITEM_TO_OPEN;
        if (ctx.search_typed) return variant_tables[VARIANT_CODE_ONLY];
        if (!ctx.entry_shown) {
            for (int k = 4; k <= 7; ++k) t[static_cast<size_t>(k)] = NO_ITEM;
            if (v == KIND_SCHEDULE) t[8] = NO_ITEM;
        }
        if (!ctx.has_entries) {
            t[0] = NO_ITEM;
            if (v == KIND_BUSINESS_CARD) t[2] = NO_ITEM;
        }
    } else if (v == KIND_CALENDAR) {
        // Both highlight flags stay false in a context from menu_context, so a calendar caller has
        // to set them itself or keys 0 and 5 vanish.
        if (!ctx.any_highlight) {
            t[0] = NO_ITEM;
            t[5] = NO_ITEM;
        } else if (!ctx.cursor_month_highlight) {
            t[5] = NO_ITEM;
        }
    } else if (v == VARIANT_OUT) {
        if (ctx.search_typed && ctx.mode >= KIND_TELEPHONE && ctx.mode <= KIND_SCHEDULE)
            return variant_tables[VARIANT_CODE_ONLY];
        // The OUT row has nothing under key 8, so FILE CONVERT gets into that variant only here.
        t[8] = (is_address_book(ctx.mode) && ctx.has_entries) ? int8_t{ITEM_FILE_CONVERT} : NO_ITEM;
        if (ctx.mode == KIND_CALENDAR) t[9] = NO_ITEM;
        if (ctx.secret_open) t[0] = NO_ITEM;
    }
    return t;
}

void draw_menu_box(const MenuTable& table, int c) {
    fill_area(c, MENU_TOP, MENU_RIGHT, MENU_BOTTOM, 0);
    draw_frame(c, MENU_TOP, MENU_RIGHT, MENU_BOTTOM);
    fill_area(c, MENU_TOP, MENU_RIGHT, MENU_TOP, 112);
    put_text(46, MENU_TOP, "F U N C T I O N", 2);
    for (int key = 0; key < 10; ++key) {
        int item = table[static_cast<size_t>(key)];
        if (item != NO_ITEM) put_text(c + 1, 8 + key, menu_item_texts[item], 1);
    }
}

void highlight_menu_row(const MenuTable& table, int key, int c) {
    int item = table[static_cast<size_t>(key)];
    if (item == NO_ITEM) return;
    fill_area(c + 1, 8 + key, MENU_RIGHT - 1, 8 + key, 112);
    put_text(c + 1, 8 + key, menu_item_texts[item], 2);
}

// Puts back nothing it covers; function_menu restores those cells afterwards, except in the
// calendar, where it saved none.
int confirm_box(const char* question) {
    fill_area(43, 10, 73, 14, 0);
    draw_frame(43, 10, 73, 14);
    put_text(44, 11, question, 1);
    put_text(44, 13, "      YES [Y] / NO [N]       ", 1);
    return wait_yes_no() ? 1 : 0;
}

int function_menu(const MenuContext& ctx) {
    FunctionMenuState& st = function_menu_state;
    // A menu may open inside another held section (CODE inside MESSAGE
    // EDIT, inside a notice): keep the outer hold's memory of the cursor.
    int16_t outer_hold = text_cursor.hold_slot_1;
    hold_cursor(0);
    const bool calendar = ctx.mode == KIND_CALENDAR;
    if (!calendar) save_area(SAVE_LEFT, SAVE_TOP, SAVE_RIGHT, SAVE_BOTTOM, st.saved.data());
    // Keep a copy: an operation below may open the menu again.
    std::array<uint8_t, sizeof st.saved> saved = st.saved;
    place_cursor(42, 5);
    cursor_enable(0);
    // The calendar's longest text, item 11, takes 32 columns. A box starting at 41 leaves columns
    // 42 to 73 for it, while 42 would leave only 31.
    const int c = (calendar && ctx.in_state) ? 41 : 42;
    MenuTable table = menu_table(ctx);
    st.table = table;
    st.box_left = static_cast<int16_t>(c);
    st.screen_redrawn = false;
    // Cleared before any key is read, so a cancelled menu cannot hand over a code from an earlier
    // run.
    st.chosen_code = 0;
    draw_menu_box(table, c);

    int key = -1;
    Command cmd;
    while (key < 0) {
        int16_t k = wait_command(cmd);
        if (k >= '0' && k <= '9' && table[static_cast<size_t>(k - '0')] != NO_ITEM) {
            key = k - '0';
        } else if (cmd.mode == MODE_ESC || cmd.bar == CMD_FUNCTION || k == KEY_F6) {
            break;
        }
    }
    int result = -1;
    if (key >= 0) {
        int item = table[static_cast<size_t>(key)];
        highlight_menu_row(table, key, c);
        result = item;
        switch (item) {
        case ITEM_UNMARKED_DELETE:
            if (!ctx.has_entries)
                result = -1;
            else if (ctx.mode != KIND_SCHEDULE && !confirm_box(" UNMARKED DATA ITEM DELETE ? "))
                result = -1;
            break;
        case ITEM_MESSAGE_EDIT: {
            int r = message_edit(ctx.mode);
            result = r == -5 ? ITEM_MESSAGE_EDIT : -1;
            break;
        }
        case ITEM_MULTIPLE_EDIT:
            if (!ctx.has_entries) result = -1;
            break;
        case ITEM_INDIVIDUAL_DELETE:
        case ITEM_MONTH_CLEAR:
            if (item == ITEM_INDIVIDUAL_DELETE && (!ctx.has_entries || !ctx.entry_shown)) {
                result = -1;
                break;
            }
            if (!confirm_box(calendar ? " ONE-MONTH HIGHLIGHT CLEAR ? " : "INDIVIDUAL DATA ITEM DELETE ?")) result = -1;
            break;
        case ITEM_CODE: {
            int code = code_table();
            // Zero when the table was left, yet the result stays item 9, so callers have to test
            // the code and not just the item.
            st.chosen_code = static_cast<int16_t>(code);
            break;
        }
        case ITEM_FILE_CHANGE: {
            int r = file_change();
            if (r == 1) {
                result = ITEM_FILE_CHANGE;
            } else if (r == -5) {
                if (prog.search_flag) toggle_search();
                // Kept as -5 past the switch so that the cursor hold below can tell a refused name
                // from a plain cancel; the caller still receives -1.
                result = -5;
            } else {
                result = -1;
            }
            break;
        }
        default:
            break;
        }
    }
    st.table = table;
    // Uses the local copy, since after a nested menu st.saved holds that menu's background, with
    // this menu's box in it.
    if (!calendar && !st.screen_redrawn) restore_area(SAVE_LEFT, SAVE_TOP, SAVE_RIGHT, SAVE_BOTTOM, saved.data());
    st.saved = saved;
    bool keep_hold = result == ITEM_MESSAGE_EDIT || result == -5;
    if (result == -5) result = -1;
    if (!keep_hold) hold_cursor(1);
    // Set after hold_cursor, so that the outer section's value is what remains in the slot.
    text_cursor.hold_slot_1 = outer_hold;
    return result;
}

// Variant 7 passes menu_variant unchanged even outside the IN state, so key 9 is offered in every
// mode. Leaving the menu and leaving the table both give 0.
int code_menu() {
    int16_t kind = prog.current_kind;
    MenuContext ctx = menu_context(VARIANT_CODE_ONLY);
    ctx.mode = kind;
    int r = function_menu(ctx);
    return r == ITEM_CODE ? function_menu_state.chosen_code : 0;
}

}  // namespace kem
