/*
 * Checks the way from a BIOS key press to a program command, stage by stage. Raw presses go into
 * the BIOS key queue, get_key turns them into program key codes, translate_char maps typed
 * characters by the chosen character code, and decode_command turns a key code into a mode, a bar
 * command or a cursor move. read_command is tried on a queued script, which takes it through
 * reading and decoding together. The key bar, the current kind and the character code are global
 * state, set by the tests before the calls that depend on them.
 */
#include <gtest/gtest.h>

#include "platform/keyboard.h"
#include "screen/keys.h"
#include "screen/program_state.h"
#include "support/flow.h"

namespace kem {
namespace {

using test::reset_for_test;

// Queues one press and takes it out again, so the queue must be empty beforehand or an older press
// could be answered instead.
int16_t key_of(BiosKey k) {
    push_bios_key(k);
    return get_key(0);
}

TEST(GetKey, BiosTriplesGiveProgramCodes) {
    reset_for_test();
    // A triple is character, scan code and shift bits. With character 0 the scan code decides, and
    // shift bit 1 or 2 picks the shifted code: scan 72 is KEY_UP with shift 0 and KEY_SHIFT_UP
    // with 2. Control characters such as 4 need the Ctrl bit: with shift 4 it is KEY_SHIFT_DOWN,
    // with shift 0 nothing. Enter and 8 get through without it.
    const struct {
        BiosKey in;
        int16_t code;
    } cases[] = {
        {{0, 59, 0}, KEY_F1},          {{0, 68, 0}, KEY_F10},         {{0, 84, 2}, KEY_SHIFT_F1},
        {{0, 15, 2}, KEY_SHIFT_UP},    {{0, 82, 0}, KEY_INS},         {{0, 83, 0}, KEY_DEL},
        {{0, 71, 0}, KEY_HOME},        {{0, 73, 0}, KEY_PGUP},        {{0, 73, 1}, KEY_SHIFT_PGUP},
        {{0, 81, 0}, KEY_PGDN},        {{0, 81, 2}, KEY_SHIFT_PGDN},  {{0, 77, 0}, KEY_RIGHT},
        {{0, 75, 0}, KEY_LEFT},        {{0, 72, 0}, KEY_UP},          {{0, 72, 2}, KEY_SHIFT_UP},
        {{0, 80, 0}, KEY_DOWN},        {{0, 80, 1}, KEY_SHIFT_DOWN},  {{0, 79, 0}, KEY_NONE},  // End
        {{0, 30, 8}, KEY_NONE},                                                                // Alt+A
        {{4, 32, 4}, KEY_SHIFT_DOWN},  {{5, 18, 4}, KEY_SHIFT_UP},    {{6, 33, 4}, KEY_SHIFT_PGDN},
        {{18, 19, 4}, KEY_SHIFT_PGUP}, {{4, 32, 0}, KEY_NONE},        {{18, 0, 0}, KEY_NONE},
        {{16, 25, 4}, KEY_F1},         {{27, 26, 4}, KEY_ESC},        {{11, 37, 4}, KEY_HOME},  // Ctrl+P, Ctrl+[, Ctrl+K
        {{13, 28, 0}, KEY_ENTER},      {{8, 14, 0}, 8},               {{'A', 30, 0}, 'A'},
        {{'_', 12, 1}, 32},            {{'`', 41, 0}, 32},            {{127, 14, 0}, 32},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(key_of(c.in), c.code) << "ch " << int(c.in.ch) << " scan " << int(c.in.scan) << " shift "
                                        << int(c.in.shift);
    }
    EXPECT_EQ(get_key(0), KEY_NONE) << "nothing waiting gives 0 at once";
}

// The argument 1 lets the underscore through, where get_key(0) gives a blank (32). The grave
// accent stays a blank even then.
TEST(GetKey, UnderscoreOnlyWhenAllowed) {
    reset_for_test();
    push_bios_key({'_', 12, 1});
    EXPECT_EQ(get_key(1), '_');
    EXPECT_EQ(translate_char('`', 1), 32);
}

TEST(TranslateChar, TablesOfEachCharacterCode) {
    reset_for_test();
    const struct {
        int char_code;
        int typed;
        int internal;
    } cases[] = {
        {1, 130, 130}, {1, 152, 32},  {1, 174, 32},  {1, 225, 225}, {1, 255, 32},
        {2, 155, 237}, {2, 245, 21},  {2, 242, 61},  {2, 130, 130}, {2, 176, 32},
        {3, 132, 206}, {3, 169, 188}, {3, 152, 187}, {3, 158, 32},
        {4, 143, 21},  {4, 173, 212}, {4, 167, 32},
        {5, 155, 32},  {5, 157, 32},  {5, 156, 156},
        {0, 152, 32},  {9, 130, 130},  // outside 1-5: table 1
    };
    for (const auto& c : cases) {
        // The table is chosen through the settings, not by an argument, so the code must be stored
        // before the call. Typed 152 then gives 32 under code 1 but 187 under code 3.
        settings.char_code = static_cast<int16_t>(c.char_code);
        EXPECT_EQ(translate_char(c.typed, 0), c.internal) << "code " << c.char_code << " typed " << c.typed;
    }
}

TEST(DecodeCommand, BarsAndKinds) {
    reset_for_test();
    // The wanted Command lists mode, bar and move, and no case fills more than one of them. All
    // zeros means the key does nothing there: F3 on bar 2 is CMD_COMBINE for kind 1 but nothing
    // for kind 3.
    struct Case {
        int bar, kind;
        int16_t key;
        Command want;
    };
    const Case cases[] = {
        {1, 0, KEY_F1, {1, 0, 0}},  {1, 0, KEY_F5, {5, 0, 0}}, {1, 0, KEY_F8, {MODE_QUIT, 0, 0}},
        {1, 0, KEY_F6, {0, 0, 0}},  {1, 0, KEY_F9, {0, 0, 0}},
        {2, 1, KEY_F3, {0, CMD_COMBINE, 0}}, {2, 3, KEY_F3, {0, 0, 0}}, {2, 4, KEY_F5, {0, CMD_DATE_TIME, 0}},
        {2, 1, KEY_F5, {0, 0, 0}}, {2, 5, KEY_F7, {0, 0, 0}}, {2, 5, KEY_F8, {0, 0, 0}}, {2, 5, KEY_F9, {0, 0, 0}},
        {2, 1, KEY_F9, {MODE_SECRET, 0, 0}}, {2, 2, KEY_F7, {0, CMD_RANDOM_SEARCH, 0}},
        {2, 2, KEY_F8, {0, CMD_SEARCH, 0}}, {2, 1, KEY_F4, {0, CMD_SET, 0}}, {2, 1, KEY_F6, {0, CMD_FUNCTION, 0}},
        {3, 3, KEY_F3, {0, CMD_NEXT, 0}}, {3, 5, KEY_F3, {0, 0, 0}}, {3, 1, KEY_F7, {0, CMD_MARK, 0}},
        {3, 4, KEY_F8, {0, CMD_SCH_ALARM, 0}}, {3, 5, KEY_F8, {0, 0, 0}}, {3, 1, KEY_F8, {0, CMD_SEARCH, 0}},
        {3, 1, KEY_F10, {0, 0, 0}},
        {1, 0, KEY_ESC, {MODE_ESC, 0, 0}}, {2, 1, KEY_ENTER, {0, CMD_ENTER, 0}},
        {3, 1, KEY_PGUP, {0, 0, MOVE_PGUP}}, {1, 0, KEY_SHIFT_PGDN, {0, 0, MOVE_NEXT_PAGE}},
        {2, 1, KEY_SHIFT_UP, {0, 0, MOVE_PREV_ENTRY}}, {2, 1, KEY_SHIFT_DOWN, {0, 0, MOVE_NEXT_ENTRY}},
        {2, 1, KEY_SHIFT_PGUP, {0, 0, MOVE_PREV_PAGE}}, {2, 1, KEY_UP, {0, 0, MOVE_UP}},
        {2, 1, KEY_DOWN, {0, 0, MOVE_DOWN}}, {2, 1, KEY_PGDN, {0, 0, MOVE_PGDN}},
    };
    for (const Case& c : cases) {
        prog.key_bar_state = static_cast<int16_t>(c.bar);
        prog.current_kind = static_cast<int16_t>(c.kind);
        Command got;
        decode_command(c.key, got);
        // All three fields are compared, so a key that sets the right one and also disturbs
        // another still fails.
        EXPECT_EQ(got.mode, c.want.mode) << "bar " << c.bar << " kind " << c.kind << " key " << c.key;
        EXPECT_EQ(got.bar, c.want.bar) << "bar " << c.bar << " kind " << c.kind << " key " << c.key;
        EXPECT_EQ(got.move, c.want.move) << "bar " << c.bar << " kind " << c.kind << " key " << c.key;
    }
}

TEST(ReadCommand, SwallowsShiftF1AndCtrlA) {
    reset_for_test();
    prog.key_bar_state = 2;
    prog.current_kind = 1;
    test::queue_keys("S-F1 C-A F1");
    // The first call passes over two keys and returns the third; the second finds the queue empty
    // and returns KEY_NONE instead of waiting.
    Command cmd;
    EXPECT_EQ(read_command(cmd), KEY_F1);
    EXPECT_EQ(cmd.bar, CMD_CLEAR);
    EXPECT_EQ(read_command(cmd), KEY_NONE);
}

}  // namespace
}  // namespace kem
