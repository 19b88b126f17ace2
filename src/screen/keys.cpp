/*
 * Turns BIOS keystrokes into the program's own key codes, and those into bar, mode and move
 * commands. The character tables are built once at start-up from short lists of differences;
 * get_key then polls the keyboard, names the special keys itself and sends ordinary characters
 * through translate_char. decode_command reads the result against prog.key_bar_state and
 * prog.current_kind, so one key can mean different things at different moments.
 */
#include "screen/keys.h"

#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/keyboard.h"
#include "screen/glyphs.h"
#include "platform/system.h"
#include "screen/program_state.h"

namespace kem {

namespace {

using Range = std::pair<int, int>;
using Pair = std::pair<int, int>;

// One page's departures from identity. Ranges include both ends, so {169, 170} blanks two
// characters; a mapped pair is the page's byte first, then the internal code.
struct TableSpec {
    std::initializer_list<Range> to_blank;
    std::initializer_list<Pair> mapped;
};

// Typed PC characters 128-255 of each DOS code page to the program's
// internal code: identity except the characters the repertoire lacks
// (a blank) and the letters that sit elsewhere in it.
const TableSpec table_specs[5] = {
    // United States, code page 437
    {{{152, 152}, {158, 158}, {169, 170}, {174, 224}, {226, 229}, {231, 231}, {233, 233}, {235, 236},
      {238, 240}, {242, 245}, {247, 247}, {249, 250}, {252, 252}, {254, 255}},
     {}},
    // Multilingual, code page 850
    {{{152, 152}, {169, 170}, {174, 180}, {184, 188}, {191, 197}, {200, 209}, {213, 213}, {217, 221},
      {223, 223}, {231, 232}, {236, 240}, {247, 247}, {249, 251}, {254, 255}},
     {{155, 237}, {157, 232}, {158, 245}, {182, 198}, {183, 185}, {189, 155}, {190, 157}, {198, 206},
      {199, 205}, {210, 199}, {211, 203}, {212, 186}, {214, 182}, {215, 200}, {216, 204}, {222, 187},
      {224, 183}, {226, 201}, {227, 188}, {228, 208}, {229, 207}, {233, 184}, {234, 202}, {235, 189},
      {242, 61}, {243, 212}, {244, 190}, {245, 21}, {252, 211}}},
    // Portugal, code page 860
    {{{158, 158}, {170, 170}, {174, 224}, {226, 229}, {231, 231}, {233, 233}, {235, 236}, {238, 240},
      {242, 245}, {247, 247}, {249, 250}, {252, 252}, {254, 255}},
     {{132, 206}, {134, 181}, {137, 199}, {139, 187}, {140, 201}, {142, 205}, {143, 198}, {145, 185},
      {146, 186}, {148, 208}, {150, 184}, {152, 187}, {153, 207}, {157, 189}, {159, 183}, {169, 188}}},
    // Canada-French, code page 863
    {{{152, 152}, {167, 167}, {169, 170}, {174, 224}, {226, 229}, {231, 231}, {233, 233}, {235, 236},
      {238, 240}, {242, 245}, {247, 247}, {249, 250}, {252, 252}, {254, 255}},
     {{132, 198}, {134, 190}, {141, 61}, {142, 185}, {143, 21}, {145, 186}, {146, 199}, {148, 203},
      {153, 201}, {157, 189}, {158, 202}, {166, 211}, {168, 200}, {173, 212}}},
    // Norway, code page 865
    {{{152, 152}, {155, 155}, {157, 158}, {169, 170}, {174, 224}, {226, 229}, {231, 231}, {233, 233},
      {235, 236}, {238, 240}, {242, 245}, {247, 247}, {249, 250}, {252, 252}, {254, 255}},
     {}},
};

// Row n serves char_code n + 1, and column i stands for character 128 + i. In page 850, row 1,
// character 155 sits in column 27, starts out as 155 and is then replaced by 237, which
// glyph_unicode shows as ø.
struct KeyboardTables {
    uint8_t t[5][128];
    KeyboardTables() {
        for (int n = 0; n < 5; ++n) {
            for (int i = 0; i < 128; ++i) t[n][i] = static_cast<uint8_t>(128 + i);
            for (const Range& r : table_specs[n].to_blank)
                for (int c = r.first; c <= r.second; ++c) t[n][c - 128] = 32;
            // Written last, so a character listed in both places would keep its letter rather than
            // the blank.
            for (const Pair& p : table_specs[n].mapped) t[n][p.first - 128] = static_cast<uint8_t>(p.second);
        }
    }
};
// Has to stay below table_specs, because the constructor reads the specs and objects in one file
// are initialised in order of declaration.
const KeyboardTables built_tables;

bool shift_held(uint8_t shift) { return (shift & (SHIFT_RIGHT | SHIFT_LEFT)) != 0; }

}  // namespace

// Bound to the built array, not a copy. A constructor fills it at start-up, so initialisers of
// globals in other files can't count on its contents.
const uint8_t (&keyboard_tables_ref)[5][128] = built_tables.t;

// Each pair holds the Unicode character and the page byte b, not the internal code k;
// translate_char is where b becomes k. For char_code 2, byte 155 has k = 237 and adds ø with 155.
// Page 860 sends both 139 and 152 to 187, so Ì is added twice, byte 139 first.
CharTargets keyboard_char_targets(int char_code) {
    const int table = (char_code >= 1 && char_code <= 5) ? char_code - 1 : 0;
    CharTargets t = identity_char_targets();
    for (int b = 0x80; b < 0x100; ++b) {
        const uint8_t k = built_tables.t[table][b - 0x80];
        if (k == 32) {
            t.of_byte[static_cast<size_t>(b)] = 0;
            continue;
        }
        // ASCII and the blank glyphs come in as themselves.
        if (glyph_unicode[k] >= 0x80) t.glyphs.emplace_back(glyph_unicode[k], static_cast<uint8_t>(b));
    }
    return t;
}

// Control characters pass through unchanged, which is how Backspace, Tab, Enter and Esc get their
// key codes: 8, 9, 13 and 27 are also the values of those KeyCode names.
int16_t translate_char(int c, int underscore_allowed) {
    if (c < 128 || c > 255) {
        if (c == 95 && !underscore_allowed) return 32;
        if (c == 96 || c == 127) return 32;
        return static_cast<int16_t>(c);
    }
    // Must fall back to the same table as keyboard_char_targets, or the bytes offered there would
    // be translated by another page here.
    int table = (settings.char_code >= 1 && settings.char_code <= 5) ? settings.char_code - 1 : 0;
    return built_tables.t[table][c - 128];
}

// A key with no meaning here is taken from the queue and also gives KEY_NONE, so a caller can't
// tell it from an empty queue.
int16_t get_key(int underscore_allowed) {
    uint8_t ch = 0, scan = 0, shift = 0;
    if (read_bios_key(ch, scan, shift) != 0) return KEY_NONE;
    if (ch == 0) {
        // Relies on both runs being consecutive: F9 is SCAN_F1 + 8 and becomes 16 + 8 = 24,
        // KEY_F9.
        if (scan >= SCAN_F1 && scan <= SCAN_F10) return static_cast<int16_t>(KEY_F1 + (scan - SCAN_F1));
        switch (scan) {
        case SCAN_SHIFT_F1: return KEY_SHIFT_F1;
        // Shift+Tab comes as the Tab key's scan code without a character.
        case SCAN_TAB: return KEY_SHIFT_UP;
        case SCAN_INS: return KEY_INS;
        case SCAN_DEL: return KEY_DEL;
        case SCAN_HOME: return KEY_HOME;
        case SCAN_PGUP: return shift_held(shift) ? KEY_SHIFT_PGUP : KEY_PGUP;
        case SCAN_PGDN: return shift_held(shift) ? KEY_SHIFT_PGDN : KEY_PGDN;
        case SCAN_RIGHT: return KEY_RIGHT;
        case SCAN_LEFT: return KEY_LEFT;
        case SCAN_UP: return shift_held(shift) ? KEY_SHIFT_UP : KEY_UP;
        case SCAN_DOWN: return shift_held(shift) ? KEY_SHIFT_DOWN : KEY_DOWN;
        default: return KEY_NONE;
        }
    }
    // Ctrl+E, Ctrl+D, Ctrl+R and Ctrl+F: the shifted cursor moves.
    if (ch == 4 || ch == 5 || ch == 6 || ch == 18) {
        // These characters must not reach translate_char: unchanged, 4, 5, 6 and 18 would read as
        // KEY_PGDN, KEY_SHIFT_PGUP, KEY_SHIFT_PGDN and KEY_F3.
        if (!(shift & SHIFT_CTRL)) return KEY_NONE;
        switch (scan) {
        case SCAN_E: return KEY_SHIFT_UP;
        case SCAN_D: return KEY_SHIFT_DOWN;
        case SCAN_R: return KEY_SHIFT_PGUP;
        case SCAN_F: return KEY_SHIFT_PGDN;
        default: return KEY_NONE;
        }
    }
    return translate_char(ch, underscore_allowed);
}

// Clearing cmd first keeps the last key's command from surviving. A printable character leaves all
// three fields at 0, so the caller has to look at the key itself.
void decode_command(int16_t key, Command& cmd) {
    cmd = Command{};
    int kind = prog.current_kind;
    if (prog.key_bar_state == BAR_MODE_SELECT) {
        if (key >= KEY_F1 && key <= KEY_F5) cmd.mode = static_cast<int16_t>(key - KEY_F1 + 1);
        if (key == KEY_F8) cmd.mode = MODE_QUIT;
    } else if (prog.key_bar_state == BAR_OUT) {
        switch (key) {
        case KEY_F1: cmd.bar = CMD_CLEAR; break;
        case KEY_F2: cmd.bar = CMD_IN_OUT; break;
        case KEY_F3: if (kind == 1 || kind == 2) cmd.bar = CMD_COMBINE; break;
        case KEY_F4: cmd.bar = CMD_SET; break;
        case KEY_F5: if (kind == 4 || kind == 5) cmd.bar = CMD_DATE_TIME; break;
        case KEY_F6: cmd.bar = CMD_FUNCTION; break;
        case KEY_F7: if (kind != 5) cmd.bar = CMD_RANDOM_SEARCH; break;
        case KEY_F8: if (kind != 5) cmd.bar = CMD_SEARCH; break;
        case KEY_F9: if (kind != 5) cmd.mode = MODE_SECRET; break;
        default: break;
        }
    } else if (prog.key_bar_state == BAR_IN) {
        switch (key) {
        case KEY_F1: cmd.bar = CMD_CLEAR; break;
        case KEY_F2: cmd.bar = CMD_IN_OUT; break;
        case KEY_F3: if (kind != 5) cmd.bar = CMD_NEXT; break;
        case KEY_F4: cmd.bar = CMD_SET; break;
        case KEY_F5: if (kind == 4 || kind == 5) cmd.bar = CMD_DATE_TIME; break;
        case KEY_F6: cmd.bar = CMD_FUNCTION; break;
        case KEY_F7: cmd.bar = CMD_MARK; break;
        case KEY_F8:
            if (kind == 4) cmd.bar = CMD_SCH_ALARM;
            else if (kind != 5) cmd.bar = CMD_SEARCH;
            break;
        case KEY_F9: if (kind != 5) cmd.mode = MODE_SECRET; break;
        default: break;
        }
    }
    // Runs whatever the key bar shows. None of these keys is a function key, so nothing set above
    // is overwritten.
    switch (key) {
    case KEY_PGUP: cmd.move = MOVE_PGUP; break;
    case KEY_PGDN: cmd.move = MOVE_PGDN; break;
    case KEY_SHIFT_PGUP: cmd.move = MOVE_PREV_PAGE; break;
    case KEY_SHIFT_PGDN: cmd.move = MOVE_NEXT_PAGE; break;
    case KEY_SHIFT_UP: cmd.move = MOVE_PREV_ENTRY; break;
    case KEY_ENTER: cmd.bar = CMD_ENTER; break;
    case KEY_SHIFT_DOWN: cmd.move = MOVE_NEXT_ENTRY; break;
    case KEY_ESC: cmd.mode = MODE_ESC; break;
    case KEY_UP: cmd.move = MOVE_UP; break;
    case KEY_DOWN: cmd.move = MOVE_DOWN; break;
    default: break;
    }
}

// cmd is rewritten even when no key waited, and a typed underscore arrives as a blank because
// get_key is given 0.
int16_t read_command(Command& cmd) {
    int16_t key;
    do {
        key = get_key(0);
    } while (key == KEY_SHIFT_F1);
    decode_command(key, cmd);
    return key;
}

int16_t wait_key(int underscore_allowed) {
    while (true) {
        int16_t k = get_key(underscore_allowed);
        if (k != KEY_NONE) return k;
        idle_wait();
    }
}

int16_t wait_command(Command& cmd) {
    while (true) {
        int16_t k = read_command(cmd);
        if (k != KEY_NONE) return k;
        idle_wait();
    }
}

bool wait_yes_no() {
    while (true) {
        int16_t key = wait_key(0);
        if (key == 'Y' || key == 'y') return true;
        if (key == 'N' || key == 'n' || key == KEY_ESC) return false;
    }
}

bool next_key_is_f9() {
    pump();
    while (bios_keys_waiting() == 0) {
        idle_wait();
        pump();
    }
    // The keys are all read out to look at the first, then handed back in the order they were
    // read.
    std::vector<BiosKey> keys;
    uint8_t ch = 0, scan = 0, shift = 0;
    while (read_bios_key(ch, scan, shift) == 0) keys.push_back(BiosKey{ch, scan, shift});
    push_bios_keys(keys);
    // Guards front(), which is undefined on an empty vector.
    if (keys.empty()) return false;
    const BiosKey& k = keys.front();
    // Ctrl+X is character 24, the value of KEY_F9, so get_key would return it as F9 too.
    return (k.ch == 0 && k.scan == SCAN_F1 + 8) || k.ch == 24;
}

}  // namespace kem
