/*
 * Lets the user type a password by running the plain text editor in a loop. Each pass lends it the
 * entry's buffer and position, takes length and position back, and decodes the key that ended it:
 * some keys end the entry, others change the text or just start the next pass. The editor's role
 * is shared state, changed for the duration and put back at the end.
 */
#include "secret/password_entry.h"

#include <algorithm>

#include "function_menu/function_menu.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "secret/secret_screens.h"

namespace kem {

namespace {

constexpr int PASSWORD_LEFT = 43;
constexpr int PASSWORD_TOP = 5;
constexpr int PASSWORD_WIDTH = 32;

void place_at_offset(PasswordEntry& e) {
    int line = e.offset / PASSWORD_WIDTH;
    e.cursor = EditCursor{static_cast<int16_t>(PASSWORD_LEFT + e.offset % PASSWORD_WIDTH),
                          static_cast<int16_t>(PASSWORD_TOP + line), static_cast<int16_t>(line)};
}

// A character of the code table where a typed one would go: over the one
// under the cursor, or behind the text; the last place takes one.
void put_code(PasswordEntry& e, uint8_t code) {
    int off = std::clamp<int>(e.offset, 0, PASSWORD_MAX - 1);
    if (off == PASSWORD_MAX - 1 && e.length == PASSWORD_MAX) return;
    e.text[static_cast<size_t>(off)] = code;
    // With 5 characters, offset 5 appends and makes the length 6; offset 2 replaces one and leaves
    // it at 5.
    if (off >= e.length) e.length = static_cast<int16_t>(off + 1);
    if (off < PASSWORD_MAX - 1) ++off;
    e.offset = static_cast<int16_t>(off);
    place_at_offset(e);
}

}  // namespace

PasswordEntry::~PasswordEntry() { clear(); }

void PasswordEntry::clear() {
    // The whole buffer is wiped, not just length bytes, so that nothing behind the present end
    // remains.
    wipe_bytes(text.data(), static_cast<int>(text.size()));
    lines.fill(0);
    length = 0;
    offset = 0;
    cursor = EditCursor{PASSWORD_LEFT, PASSWORD_TOP, 0};
}

int edit_password(PasswordEntry& e) {
    const int16_t role = editor.editor_role;
    // The plain editor masks what it shows and lets Enter end the entry.
    editor.editor_role = ROLE_INPUT;
    draw_password_masks(e.length);
    int result = PASSWORD_ESC;
    while (true) {
        cursor_enable(1);
        editor.offset = e.offset;
        int16_t key = 0;
        int end = edit_text_plain(e.cursor, e.length, key, e.lines.data(), e.text.data(), PASSWORD_MAX);
        // A negative end carries no length; it is then taken from text_end.
        e.length = static_cast<int16_t>(end >= 0 ? end : editor.text_end);
        e.offset = editor.offset;
        Command cmd;
        decode_command(key, cmd);
        if (key == KEY_ENTER || cmd.mode == MODE_SECRET) {
            // An empty entry is not taken.
            if (e.length == 0) continue;
            result = PASSWORD_TYPED;
            break;
        }
        if (cmd.mode == MODE_ESC) {
            result = PASSWORD_ESC;
            break;
        }
        // Has to come after the tests for MODE_SECRET and MODE_ESC, which would otherwise be
        // returned as plain mode requests.
        if (cmd.mode != MODE_NONE) {
            result = cmd.mode;
            break;
        }
        if (cmd.bar == CMD_CLEAR) {
            e.clear();
            draw_password_masks(0);
        } else if (cmd.bar == CMD_FUNCTION) {
            int code = code_menu();
            if (code > 0 && code < 256) put_code(e, static_cast<uint8_t>(code));
            draw_password_masks(e.length);
        }
    }
    cursor_enable(0);
    editor.editor_role = role;
    return result;
}

}  // namespace kem
