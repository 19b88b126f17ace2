/*
 * Paints the six tabs in the upper rows and the ten key labels at the foot, and keeps the matching
 * state in prog. A chosen mode runs through enter_chosen_mode, which moves the highlight with
 * switch_tab, sets current_kind and puts up the OUT bar. The draw routines only paint, while
 * show_key_bar also records the bar in key_bar_state. The IN and search toggles change their flag
 * together with its marker on row 21.
 */
#include "screen/mode_bar.h"

#include "screen/keys.h"
#include "screen/program_state.h"
#include "screen/screen.h"

namespace kem {

namespace {

struct TabText {
    int x1;
    const char* line1;
    const char* line2;
};

// Indexed by kind, so slot 0 is a filler. Each x1 is 6 more than the last because a framed tab is
// 6 columns wide: 41 to 46, then 47 to 52.
const TabText tabs[7] = {
    {0, nullptr, nullptr},
    {41, "TEL ", "    "},
    {47, "BUSI", "CARD"},
    {53, "MEMO", "    "},
    {59, "SCHE", "DULE"},
    {65, "CALE", "NDAR"},
    {71, "SEC ", "RET "},
};

struct Label {
    const char* row23;  // nullptr: blank block
    const char* row24;
};

// Labels are 7 wide with a one-column gap: F1 covers 1 to 7, F10 covers 73 to 79.
constexpr int label_col(int key) { return 1 + 8 * key; }

void draw_label(int key, const Label& l) {
    int col = label_col(key);
    if (l.row23)
        put_text(col, 23, l.row23, 2);
    else
        clear_cells(col, 23, col + 6, 23);
    if (l.row24)
        put_text(col, 24, l.row24, 2);
    else
        clear_cells(col, 24, col + 6, 24);
}

// The labels of one bar for one kind; index 0 is F1.
void bar_labels(int bar, int k, Label out[10]) {
    // Keys not set below stay blank blocks, so drawing a bar leaves no label of the previous one.
    for (int i = 0; i < 10; ++i) out[i] = Label{nullptr, nullptr};
    if (bar == BAR_MODE_SELECT) {
        out[0] = {" TEL   ", nullptr};
        out[1] = {" BUSI. ", " CARD  "};
        out[2] = {" MEMO  ", nullptr};
        out[3] = {" SCHE  ", " DULE  "};
        out[4] = {" CALE  ", " NDAR  "};
        out[7] = {" QUIT  ", nullptr};
        return;
    }
    out[0] = {" CLEAR ", nullptr};
    out[1] = {" IN/OUT", nullptr};
    out[3] = {" SET   ", nullptr};
    if (k == 4 || k == 5) out[4] = {" DATE  ", " TIME  "};
    out[5] = {" FUNC  ", " TION  "};
    if (k != 5) out[8] = {" SECRET", nullptr};
    out[9] = {" MODE  ", nullptr};
    if (bar == BAR_OUT) {
        if (k == 1 || k == 2) out[2] = {"COMBINE", nullptr};
        if (k != 5) {
            out[6] = {" RANDOM", " SEARCH"};
            out[7] = {" SEARCH", nullptr};
        }
    } else {
        if (k == 1 || k == 2 || k == 4) out[2] = {" NEXT  ", nullptr};
        if (k == 3) out[2] = {" INSERT", " SET   "};
        out[6] = {" MARK  ", nullptr};
        if (k == 4) out[7] = {" SCH.  ", " ALARM "};
        else if (k != 5) out[7] = {" SEARCH", nullptr};
    }
}

}  // namespace

void draw_tab(int kind, int style) {
    if (kind < 1 || kind > 6) return;
    const TabText& t = tabs[kind];
    draw_frame(t.x1, 0, t.x1 + 5, 3);
    put_text(t.x1 + 1, 1, t.line1, style);
    put_text(t.x1 + 1, 2, t.line2, style);
}

void draw_main_frame() {
    for (int k = 1; k <= 6; ++k) draw_tab(k, 1);
    put_text(4, 0, " K  E  M     T  O  O  L  -  C ", 2);
    fill_area(0, 4, 79, 24, 7);
    draw_key_bar(BAR_MODE_SELECT, 0);
}

void take_mode_choice(int mode, bool in_secret_area) {
    // Inside the secret area its tab stays the one shown.
    if (mode != KIND_QUIT)
        enter_chosen_mode(mode, in_secret_area ? KIND_SECRET : mode);
    else
        set_running_kind(mode);
}

void enter_chosen_mode(int mode, int tab) {
    // last_tab is only read here; it keeps its old value until note_tab_shown records the new tab.
    switch_tab(tab, prog.last_tab);
    set_running_kind(mode);
    if (mode != KIND_QUIT) show_key_bar(BAR_OUT, mode);
}

void show_tab(int tab) {
    switch_tab(tab, prog.last_tab);
    note_tab_shown(tab);
}

int switch_tab(int new_kind, int old_kind) {
    if (new_kind == old_kind) return new_kind;
    // An old kind of 0 means no tab is highlighted yet.
    if (old_kind != 0) draw_tab(old_kind, 1);
    // A kind without a tab, such as KIND_QUIT (8), still puts the old tab back to normal.
    if (new_kind >= 1 && new_kind <= 6) draw_tab(new_kind, 2);
    return new_kind;
}

void draw_key_bar(int bar, int kind) {
    Label labels[10];
    bar_labels(bar, kind, labels);
    for (int i = 0; i < 10; ++i) draw_label(i, labels[i]);
    if (bar == BAR_MODE_SELECT) {
        for (int i = 0; i < 10; ++i) {
            int col = 3 + 8 * i;
            put_char(col, 22, 'F', 1);
            // '1' + i gives a single digit only up to F9, so F10 needs a string.
            if (i < 9)
                put_char(col + 1, 22, static_cast<uint8_t>('1' + i), 1);
            else
                put_text(col + 1, 22, "10", 1);
        }
    }
}

void show_key_bar(int bar, int kind) {
    prog.key_bar_state = static_cast<int16_t>(bar);
    draw_key_bar(bar, kind);
}

void show_mode_key_bar(int kind) { show_key_bar(prog.in_flag ? BAR_IN : BAR_OUT, kind); }

void toggle_in() {
    if (!prog.in_flag) {
        // The flag changes before the bar is drawn, so show_mode_key_bar agrees with the screen
        // from here on.
        prog.in_flag = 1;
        show_key_bar(BAR_IN, prog.current_kind);
        put_text(5, 21, " I N ", 2);
    } else {
        prog.in_flag = 0;
        show_key_bar(BAR_OUT, prog.current_kind);
        put_text(5, 21, "     ", 1);
    }
}

int toggle_search() {
    if (!prog.search_flag) {
        prog.search_flag = 1;
        put_text(12, 21, " SEARCH ", 2);
    } else {
        prog.search_flag = 0;
        // Eight blanks, the exact width of the marker, erase it in normal style.
        put_text(12, 21, "        ", 1);
    }
    return prog.search_flag;
}

void mode_bar_key(int key) {
    if (key == KEY_F10) show_key_bar(BAR_MODE_SELECT, 0);
}

}  // namespace kem
