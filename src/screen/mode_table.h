// The one table a mode hands the mode loop: its driver, and everything the
// layers below the modes call back into while it runs.  The mode loop puts
// the table's entries into those layers' hooks (message_hooks,
// function_menu_hooks, editor_hooks) as the driver starts and takes them
// out as it returns, so that no driver sets, saves or restores a hook of
// the layers below itself, and a table shows at one glance how a mode joins
// the rest of the program.  Every entry may be null: that call then does
// nothing (the editors go by their standing view).
#pragma once
#include "screen/editor.h"

namespace kem {

struct ModeTable {
    // Runs the mode until another is chosen (current_kind is then set and
    // its tab and bar drawn) or a transfer is asked for.  The calendar
    // gets its resume flag; the others ignore it.
    int (*run)(int resume) = nullptr;

    // A notice erased the right part of the screen: the mode gives up what
    // it covered and draws its view again.
    void (*notice_closed)() = nullptr;
    // Right or Left at a search notice: the view as it was shown.
    void (*notice_left)() = nullptr;
    // The mode's screen reaches row 20 under a notice box, which then
    // erases that row too.
    bool (*notice_reaches_row_20)() = nullptr;

    // The FUNCTION menu's own operations give the screen back: all of it
    // (after an invalid FILE CHANGE name or a MESSAGE EDIT the disk
    // refused), the data box after the message titles changed, and the
    // business card screen that MULTIPLE DATA ITEM EDIT starts on.
    void (*redraw_screen)() = nullptr;
    void (*titles_changed)() = nullptr;
    void (*draw_card_screen)() = nullptr;

    // What the mode shows around the editors, asked for at every turn.
    void (*editor_view)(EditorView& view) = nullptr;
};

}  // namespace kem
