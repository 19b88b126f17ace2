/*
 * Draws the choice, title and message boxes of the convert dialogue and waits for the key that
 * answers them. convert_menu takes its texts from OPTION_SETS by menu number and returns the
 * number picked; convert_message holds the program until Esc.
 */
#include "convert/convert_box.h"

#include "screen/keys.h"
#include "screen/screen.h"

namespace kem {

namespace {

struct OptionSet {
    const char* options[3];
};

constexpr OptionSet OPTION_SETS[4] = {
    {{"1 TO KEM", "2 FROM KEM", nullptr}},
    {{"1 FORMAT 1 FILE", "2 FORMAT 2 FILE", "3 FORMAT 3 FILE"}},
    {{"1 INCLUDE TITLES", "2 DO NOT INCLUDE TITLES", nullptr}},
    {{"1 SELECTED DATA ITEMS", "2 MODE DATA ITEMS", nullptr}},
};

constexpr int OPTION_ROWS[3] = {9, 11, 13};

}  // namespace

// The texts after the empty entry 0 are padded to 27 characters, which fills columns 45 to 71
// between the frame's sides at 44 and 72.
const char* const convert_message_texts[7] = {
    "",
    "     FILE NOT FOUND !!     ",
    "INVALID DRIVE OR FILE NAME.",
    "   FILE CONVERT ERROR !!   ",
    "       DISK FULL !!        ",
    "       READ ERROR !!       ",
    "      WRITE ERROR !!       ",
};

bool convert_leave_key(int key, int mode) { return mode == MODE_ESC || key == KEY_ESC || key == KEY_F10; }

void clear_convert_panel() { fill_area(42, 5, 74, 19, 0); }

const char* direction_title(int direction) { return direction == 1 ? " TO KEM" : " FROM KEM"; }

void direction_bar(int direction) {
    clear_cells(41, 4, 75, 4);
    put_text(45, 4, direction_title(direction), 2);
}

int convert_menu(int which, const char* title, unsigned offered) {
    const OptionSet& set = OPTION_SETS[which];
    clear_convert_panel();
    draw_frame(42, 7, 74, 18);
    clear_cells(42, 7, 74, 7);
    put_text(46, 7, title, 2);
    for (int k = 0; k < 3; ++k)
        if (set.options[k] && (offered & (1u << k))) put_text(44, OPTION_ROWS[k], set.options[k], 1);
    Command cmd;
    while (true) {
        int16_t key = wait_command(cmd);
        if (convert_leave_key(key, cmd.mode)) return -1;
        // Key '2' gives k = 1, tests bit 1 of offered and returns 2; with offered 5 it is ignored.
        // The range test has to come first, since k is both an array index and a shift count.
        int k = key - '1';
        if (k < 0 || k > 2 || !set.options[k] || !(offered & (1u << k))) continue;
        clear_cells(43, OPTION_ROWS[k], 73, OPTION_ROWS[k]);
        put_text(44, OPTION_ROWS[k], set.options[k], 2);
        return k + 1;
    }
}

void convert_message(int n) {
    if (n < 1 || n > 6) return;
    fill_area(44, 9, 72, 11, 0);
    draw_frame(44, 9, 72, 11);
    put_text(45, 10, convert_message_texts[n], 1);
    fill_area(43, 19, 73, 19, 0);
    put_text(48, 19, "PLEASE PRESS [ESC] KEY.", 1);
    while (true) {
        Command cmd;
        int16_t key = wait_command(cmd);
        // F10 does not close a message, unlike the boxes that ask convert_leave_key. Afterwards
        // only the prompt row is erased, and the framed text stays on the screen.
        if (key == KEY_ESC || cmd.mode == MODE_ESC) break;
    }
    fill_area(43, 19, 73, 19, 0);
}

}  // namespace kem
