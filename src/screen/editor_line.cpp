// The one-line field editor: file names, message titles and the like.
#include <algorithm>
#include <cstring>

#include "screen/editor.h"
#include "screen/text_bytes.h"
#include "screen/keys.h"
#include "screen/program_state.h"
#include "screen/screen.h"

namespace kem {

// Runs one field on one screen row as a loop: place the cursor, wait for a key, change the
// caller's buffer in place, redraw what moved. Bytes never leave the field's length, and freed
// places at its end become 00h, which is drawn as a blank. The turn ends on a listed key, on a
// full field or on a first-key hand-off; the cursor position then stays in the shared editor
// state, and the text length is worked out from the bytes.
int edit_line_length(const uint8_t* buffer, int field_length) {
    for (int i = 0; i < field_length; ++i)
        if (buffer[i] == LINE_BREAK || buffer[i] == FIELD_END) return i + 1;
    int n = field_length;
    while (n > 0 && (buffer[n - 1] == ' ' || buffer[n - 1] == 0)) --n;
    return n;
}

namespace {

void draw_field(int col, int row, const uint8_t* buffer, int from, int field_length) {
    for (int i = from; i < field_length; ++i) put_char(col + i, row, buffer[i] ? buffer[i] : ' ', 1);
}

// F10 and plain Up and Down end the turn here, while the box editors handle them themselves.
bool ends_line_edit(int16_t key) {
    switch (key) {
    case KEY_SHIFT_F1:
    case KEY_F1: case KEY_F2: case KEY_F3: case KEY_F4: case KEY_F5:
    case KEY_F6: case KEY_F7: case KEY_F8: case KEY_F9: case KEY_F10:
    case KEY_PGUP: case KEY_PGDN: case KEY_SHIFT_PGUP: case KEY_SHIFT_PGDN:
    case KEY_SHIFT_UP: case KEY_SHIFT_DOWN: case KEY_ENTER: case KEY_ESC:
    case KEY_UP: case KEY_DOWN:
        return true;
    default:
        return false;
    }
}

}  // namespace

int edit_line(int col, int row, int start, int field_length, uint8_t* buffer, int underscore_allowed,
              int16_t& exit_key) {
    exit_key = 0;
    // Leaves before len - 1 could become a negative position.
    if (field_length <= 0) {
        editor.line_position = 0;
        return 0;
    }
    const int len = field_length;
    int pos = 0;
    if (start > 0) {
        draw_field(col, row, buffer, 0, len);
        pos = std::min(start, len - 1);
    }
    while (true) {
        int record_pos = editor.line_record_offset + pos;
        // With a record offset of 370 the block begins at position 4.
        cursor_shape = record_pos >= 374 ? CURSOR_BLOCK : CURSOR_UNDERLINE;
        place_cursor(col + pos, row);
        int16_t key = wait_key(underscore_allowed);
        if (key >= 32 && key <= 254) {
            uint8_t c = static_cast<uint8_t>(key);
            if (editor.editor_role == ROLE_SEARCH_TEXT && (prog.in_flag || editor_view().list_shown)) {
                // The mode changes its view first and continues with this character.
                buffer[pos] = c;
                editor.line_position = static_cast<int16_t>(pos);
                exit_key = key;
                return -1;
            }
            buffer[pos] = c;
            put_char(col + pos, row, c, 1);
            // Record offset 383 is the last byte: the cursor stays there and each further
            // character overwrites it. A field that ends earlier finishes the turn instead, with
            // the position still on its last byte.
            if (pos + 1 < len && record_pos < 383) {
                ++pos;
            } else if (record_pos != 383) {
                exit_key = 0;  // the field is full
                break;
            }
            continue;
        }
        if (ends_line_edit(key)) {
            exit_key = key;
            break;
        }
        switch (key) {
        case KEY_BACKSPACE:
            if (pos > 0) {
                // "ABCD" with the cursor at 2 becomes "ACD" and a 00h, cursor at 1.
                std::memmove(buffer + pos - 1, buffer + pos, static_cast<size_t>(len - pos));
                buffer[len - 1] = 0;
                --pos;
                draw_field(col, row, buffer, pos, len);
            }
            break;
        case KEY_DEL:
            if (buffer[pos] != 0) {
                std::memmove(buffer + pos, buffer + pos + 1, static_cast<size_t>(len - pos - 1));
                buffer[len - 1] = 0;
                draw_field(col, row, buffer, pos, len);
            }
            break;
        case KEY_INS:
            // Only while nothing would be pushed out of the field.
            if (buffer[len - 1] == ' ' || buffer[len - 1] == 0) {
                // The last byte drops out, so "AB" in a three-byte field takes one blank in front
                // and then refuses more.
                std::memmove(buffer + pos + 1, buffer + pos, static_cast<size_t>(len - pos - 1));
                buffer[pos] = ' ';
                draw_field(col, row, buffer, pos, len);
            }
            break;
        case KEY_RIGHT:
            if (pos + 1 < len) {
                // Stepping over an unused byte makes it a blank, so no 00h, where the display-line
                // cutting stops, is left before text typed further right.
                if (buffer[pos] == 0) buffer[pos] = ' ';
                ++pos;
            }
            break;
        case KEY_LEFT:
            if (pos > 0) --pos;
            break;
        default:
            break;  // Tab, Home, 10-12 and the rest
        }
    }
    editor.line_position = static_cast<int16_t>(pos);
    return edit_line_length(buffer, len);
}

}  // namespace kem
