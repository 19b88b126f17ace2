// Program key codes, the keyboard character tables and command decoding.
#pragma once
#include <cstdint>

#include "platform/code_pages.h"

namespace kem {

enum KeyCode : int16_t {
    KEY_NONE = 0,
    KEY_SHIFT_F1 = 1,
    KEY_PGUP = 3,
    KEY_PGDN = 4,
    KEY_SHIFT_PGUP = 5,
    KEY_SHIFT_PGDN = 6,
    KEY_SHIFT_UP = 7,
    KEY_BACKSPACE = 8,
    KEY_TAB = 9,
    KEY_HOME = 11,
    KEY_ENTER = 13,
    KEY_INS = 14,
    KEY_DEL = 15,
    KEY_F1 = 16, KEY_F2, KEY_F3, KEY_F4, KEY_F5, KEY_F6, KEY_F7, KEY_F8, KEY_F9, KEY_F10,
    KEY_SHIFT_DOWN = 26,
    KEY_ESC = 27,
    KEY_RIGHT = 28,
    KEY_LEFT = 29,
    KEY_UP = 30,
    KEY_DOWN = 31,
};

// Mode requests of decode_command.
enum ModeRequest : int16_t {
    MODE_NONE = 0,
    // 1-5: the DataKind chosen on the mode selection bar
    MODE_SECRET = 6,
    MODE_ESC = 7,
    MODE_QUIT = 8,
};

enum BarCommand : int16_t {
    CMD_NONE = 0,
    CMD_CLEAR = 1,
    CMD_IN_OUT = 2,
    CMD_SEARCH = 3,
    CMD_RANDOM_SEARCH = 4,
    CMD_COMBINE = 5,
    CMD_DATE_TIME = 6,
    CMD_FUNCTION = 7,
    CMD_MARK = 8,
    CMD_NEXT = 9,
    CMD_SET = 10,
    CMD_SCH_ALARM = 11,
    CMD_ENTER = 13,
};

enum MoveCommand : int16_t {
    MOVE_NONE = 0,
    MOVE_PREV_PAGE = 1,
    MOVE_PREV_ENTRY = 2,
    MOVE_NEXT_ENTRY = 3,
    MOVE_NEXT_PAGE = 4,
    MOVE_PGUP = 11,
    MOVE_UP = 12,
    MOVE_DOWN = 13,
    MOVE_PGDN = 14,
};

struct Command {
    int16_t mode = MODE_NONE;
    int16_t bar = CMD_NONE;
    int16_t move = MOVE_NONE;
};

// The five keyboard tables, 128 bytes each, for char_code 1-5.
extern const uint8_t (&keyboard_tables_ref)[5][128];
// What the keyboard table of a character code setting takes from the
// terminal's UTF-8: the code page bytes it gives a letter for, and the
// diary letters those give.
CharTargets keyboard_char_targets(int char_code);

// The program key code of the waiting key, or 0 at once when none waits.
int16_t get_key(int underscore_allowed);
int16_t translate_char(int c, int underscore_allowed);
// get_key(0) until it gives no 1, then decode_command; returns the key code
// (0 when no key waited).  Never waits.
int16_t read_command(Command& cmd);
void decode_command(int16_t key, Command& cmd);

// The answer to a YES [Y] / NO [N] question: true for Y or y, false for N,
// n or Esc; other keys are passed over.
bool wait_yes_no();

// Whether the key waiting next is F9 (or Ctrl+X, which the keyboard gives
// as F9), without taking it: waits for a key and leaves every key queued.
bool next_key_is_f9();

// Waits (without spinning) for a key and returns it: get_key in a loop
// with idle_wait between polls.
int16_t wait_key(int underscore_allowed = 0);
// The same for read_command; skips the polls that gave no key.
int16_t wait_command(Command& cmd);

}  // namespace kem
