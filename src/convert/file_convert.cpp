/*
 * Walks the user through a file conversion and starts the run that carries it out. The menus fill
 * one ConvertSettings value, the length table adds the column lengths when format 3 is chosen, and
 * the name field supplies the file and the answer about overwriting. The answers are taken in that
 * order because later steps depend on earlier ones: the table's limits need kind, direction and
 * titles, and the check of the name needs the direction. Leaving at any step goes through
 * end_dialogue, so the book screen comes back before the conversion has touched a file.
 */
#include "convert/file_convert.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "addressbook/book_driver.h"
#include "addressbook/book_state.h"
#include "addressbook/field_titles.h"
#include "comm/selection_screens.h"
#include "comm/transfer_state.h"
#include "convert/convert_box.h"
#include "convert/convert_formats.h"
#include "convert/convert_run.h"
#include "storage/undo_snapshots.h"
#include "platform/dos_files.h"
#include "screen/editor.h"
#include "screen/keys.h"
#include "screen/messages.h"
#include "screen/mode_bar.h"
#include "screen/program_state.h"
#include "screen/screen.h"
#include "storage/record_files.h"

namespace kem {

namespace {

// The characters DOS keeps out of a name and its extension.
bool forbidden_name_char(char c) { return std::strchr(" /.\"*+,;<=>?[]:", c) != nullptr; }

// Checks the characters from begin up to, not including, end. An empty part passes, so "ABC." with
// nothing after its dot is accepted; convert_name_valid refuses an empty name part itself. Bytes
// from 0x80 up pass, since the comparison is unsigned.
bool part_valid(const char* begin, const char* end) {
    for (const char* p = begin; p < end; ++p)
        if (forbidden_name_char(*p) || static_cast<unsigned char>(*p) < 0x20) return false;
    return true;
}

// ------------------------------------------------------------ length table

struct LengthScreen {
    // Set for kind 3, whose box is narrower and has no ITEM column.
    bool memo = false;
    int columns = 0;   // rows of the table: 9 telephone, 15 otherwise
    int page = 0;      // 0 columns 1-10, 1 columns 11-15
    int at = 0;        // the column being edited
    int limit = 0;     // the total the lengths may reach
    // The most one length may be typed as: 384, or 385 for an import.
    int max_length = 0;
};

// Both give the screen column of a number's last digit, which put_right aligns to and the cursor
// stands on.
int number_end(const LengthScreen& t) { return t.memo ? 53 : 46; }
int length_end(const LengthScreen& t) { return t.memo ? 63 : 71; }

int total_of(const ConvertSettings& s) {
    int sum = 0;
    for (int16_t v : s.lengths) sum += v;
    return sum;
}

// An invalid total marks the edited row in draw_length and keeps Enter from accepting the table.
bool total_valid(const LengthScreen& t, const ConvertSettings& s) {
    int total = total_of(s);
    return total >= 1 && total <= t.limit;
}

// end_col is where the last digit lands: 7 in width 3 ending at column 63 starts at 61, behind two
// spaces. The width is a minimum, so a longer value would run past end_col.
void put_right(int end_col, int row, int value, int width, int style) {
    char text[16];
    std::snprintf(text, sizeof text, "%*d", width, value);
    put_text(end_col - width + 1, row, text, style);
}

// Both pages share rows 8 to 17, so column 12 is drawn on row 10. Only the edited row shows an
// invalid total, in style 2.
void draw_length(const LengthScreen& t, const ConvertSettings& s, int column) {
    const int row = 8 + column % 10;
    const bool invalid = column == t.at && !total_valid(t, s);
    put_right(length_end(t), row, s.lengths[static_cast<size_t>(column)], 3, invalid ? 2 : 1);
}

void draw_length_page(const LengthScreen& t, const ConvertSettings& s, int direction) {
    if (t.memo) {
        fill_area(49, 5, 67, 18, 0);
        draw_frame(49, 5, 67, 18);
        put_text(52, 6, "No     LENGTH", 1);
        draw_line(0, 50, 7, 17);
        draw_line(1, 56, 8, 10);
    } else {
        fill_area(43, 5, 74, 18, 0);
        draw_frame(43, 5, 74, 18);
        put_text(45, 6, "No        ITEM        LENGTH", 1);
        draw_line(0, 44, 7, 30);
        draw_line(1, 48, 8, 10);
        draw_line(1, 65, 8, 10);
    }
    const int first = t.page * 10;
    // The second page of a 15-column kind ends after column index 14; the cleared box leaves its
    // other rows blank.
    for (int c = first; c < first + 10 && c < t.columns; ++c) {
        const int row = 8 + c % 10;
        put_right(number_end(t), row, c + 1, 2, 1);
        if (!t.memo) put_text_n(49, row, field_title(c), 15, 1);
        draw_length(t, s, c);
    }
    fill_area(42, 19, 74, 19, 0);
    put_text(43, 19, direction == TO_KEM ? "LENGTH PLUS 1, PRESS [ENTER]" : "SPECIFY LENGTH, PRESS [ENTER]", 1);
}

void place_length_cursor(const LengthScreen& t) { place_cursor(length_end(t), 8 + t.at % 10); }

// Moves the edited row to column to, turning the page when it lies on the
// other one.
void move_to(LengthScreen& t, const ConvertSettings& s, int to, int direction) {
    // The arrow keys pass at - 1 and at + 1 unchecked; a step off either end of the table is
    // dropped here.
    if (to < 0 || to >= t.columns) return;
    const int old = t.at;
    // Set before any drawing, because draw_length compares against it: the old row then loses its
    // invalid style and the new one can take it.
    t.at = to;
    if (to / 10 != t.page) {
        t.page = to / 10;
        draw_length_page(t, s, direction);
    } else {
        draw_length(t, s, old);
        draw_length(t, s, to);
    }
    place_length_cursor(t);
}

// True when a used column follows an unused one: 5, 0, 3 gives true, while 5, 3, 0 gives false.
bool nonzero_after_zero(const ConvertSettings& s) {
    bool zero = false;
    for (int16_t v : s.lengths) {
        if (v == 0) zero = true;
        else if (zero) return true;
    }
    return false;
}

// ------------------------------------------------------------ the name

void draw_name_field(const ConvertName& name) {
    fill_area(43, 6, 74, 6, 0);
    put_text(43, 6, "FILE NAME", 1);
    put_text_n(53, 6, name.data(), CONVERT_NAME_LENGTH, 1);
}

// Y 1, N 0, Esc -1.
int overwrite_question() {
    put_text(43, 8, "OVERWRITE OK? [Y]/[N]", 1);
    Command cmd;
    // 2 stands for no answer yet, so other keys leave the question waiting.
    int answer = 2;
    while (answer == 2) {
        int16_t key = wait_command(cmd);
        if (key == 'Y' || key == 'y') answer = 1;
        else if (key == 'N' || key == 'n') answer = 0;
        else if (convert_leave_key(key, cmd.mode)) answer = -1;
    }
    fill_area(43, 8, 74, 8, 0);
    return answer;
}

// FILE_NAME_OK when the file may be used (replace_confirmed when it
// exists and the user said it may be replaced), FILE_NAME_LEFT,
// FILE_NAME_INVALID, or 1 to edit the name again.
int check_file(int direction, const char* name, bool& replace_confirmed) {
    // Cleared for each name tried, so a yes given for one file cannot carry over to the next.
    replace_confirmed = false;
    int handle = -1;
    // Cleared so that the access test below sees only an error raised by this open.
    dos.critical_error_code = CRIT_NONE;
    // The file to read is only read; one to write is tried for writing.
    int r = dos_open(name, direction == TO_KEM ? OPEN_READ : OPEN_READ_WRITE, handle);
    // The open is only a trial; the run opens the name again by itself.
    if (r == DOS_OK) dos_close(handle);
    if (direction == TO_KEM) {
        if (r == DOS_OK) return FILE_NAME_OK;
        if (r == DOS_FILE_NOT_FOUND) {
            convert_message(CONVERT_FILE_NOT_FOUND);
            return FILE_NAME_LEFT;
        }
        // There, but nothing to read lines from: a FIFO, a device, a folder
        // or a file the user may not read.
        if (r == DOS_ACCESS_DENIED && dos.critical_error_code == CRIT_NONE) {
            convert_message(CONVERT_READ_ERROR);
            return FILE_NAME_LEFT;
        }
    } else {
        if (r == DOS_FILE_NOT_FOUND) return FILE_NAME_OK;
        if (r == DOS_OK) {
            // N goes back to the name field with 1, while Esc gives up the dialogue.
            int answer = overwrite_question();
            replace_confirmed = answer == 1;
            return answer == 1 ? FILE_NAME_OK : answer == 0 ? 1 : FILE_NAME_LEFT;
        }
    }
    // Reached by the errors not handled above, such as a missing directory, or a target that
    // cannot be opened for writing.
    convert_message(CONVERT_INVALID_NAME);
    return FILE_NAME_INVALID;
}

void end_dialogue() {
    clear_convert_panel();
    cursor_enable(0);
    redraw_book_screen();
}

}  // namespace

// The folding changes the caller's buffer even when the name is then refused.
bool convert_name_valid(char* name) {
    for (char* p = name; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    if (check_single_drive(name) != 0) return false;
    const char* rest = name;
    if (name[0] && name[1] == ':') {
        if (!std::isalpha(static_cast<unsigned char>(name[0]))) return false;
        rest = name + 2;
    }
    // Only what follows the last backslash is checked as a name; the directories before it are not
    // looked at here.
    const char* sep = std::strrchr(rest, '\\');
    const char* part = sep ? sep + 1 : rest;
    const char* end = part + std::strlen(part);
    // The split is at the first dot, so a second one falls into the extension and is refused
    // there: "A.B.C" fails.
    const char* dot = std::strchr(part, '.');
    const char* name_end = dot ? dot : end;
    if (name_end == part) return false;
    if (!part_valid(part, name_end) || (dot && !part_valid(dot + 1, end))) return false;
    const size_t n = static_cast<size_t>(name_end - part);
    // The lengths are compared first, so a longer name that merely begins with the secret set's is
    // allowed. The extension plays no part: the secret base name is refused with any of them.
    return !(n == std::strlen(SECRET_BASE_NAME) && std::strncmp(part, SECRET_BASE_NAME, n) == 0);
}

int file_name_entry(int direction, ConvertName& name, bool& replace_confirmed) {
    replace_confirmed = false;
    std::array<uint8_t, CONVERT_NAME_LENGTH + 8> text{};
    std::memcpy(text.data(), name.data(), std::strlen(name.data()));
    // Paired with end_plain_field below; the loop is left only by break, so the saved state is
    // always put back.
    PlainFieldSaved saved = begin_plain_field();
    cursor_enable(1);
    int result = FILE_NAME_LEFT;
    int position = 0;
    while (true) {
        // The field's 20 bytes may hold no terminator; the extra zeroed element of shown supplies
        // it.
        ConvertName shown{};
        std::memcpy(shown.data(), text.data(), CONVERT_NAME_LENGTH);
        draw_name_field(shown);
        int16_t exit_key = 0;
        edit_line(53, 6, position, CONVERT_NAME_LENGTH, text.data(), 1, exit_key);
        position = editor.line_position;
        if (exit_key == KEY_ESC || exit_key == KEY_F10) break;
        if (exit_key == KEY_F1) {
            text.fill(0);
            position = 0;
            continue;
        }
        if (exit_key != KEY_ENTER && exit_key != KEY_F4) continue;
        char typed[CONVERT_NAME_LENGTH + 1] = {};
        std::memcpy(typed, text.data(), CONVERT_NAME_LENGTH);
        int len = static_cast<int>(std::strlen(typed));
        while (len > 0 && typed[len - 1] == ' ') typed[--len] = 0;
        // Looks at the whole text, because convert_name_valid would miss a slash in a directory
        // before the last backslash.
        if (std::strchr(typed, '/')) {
            convert_message(CONVERT_INVALID_NAME);
            result = FILE_NAME_INVALID;
            break;
        }
        if (len == 0) continue;
        if (!convert_name_valid(typed)) {
            convert_message(CONVERT_INVALID_NAME);
            result = FILE_NAME_INVALID;
            break;
        }
        int checked = check_file(direction, typed, replace_confirmed);
        // The text and cursor position are kept, so the user can change the name that was refused
        // for overwriting.
        if (checked == 1) continue;
        result = checked;
        // The caller's name changes only on success, and then holds the upper-case form without
        // trailing spaces.
        if (result == FILE_NAME_OK) std::snprintf(name.data(), name.size(), "%s", typed);
        break;
    }
    end_plain_field(saved);
    cursor_enable(0);
    return result;
}

int length_table_entry(ConvertSettings& settings, int direction) {
    // Each call starts from the defaults, so a table shown again after LENGTHS_AGAIN has lost the
    // lengths typed before.
    settings.lengths = default_lengths(settings.kind, direction);
    LengthScreen t;
    t.memo = settings.kind == 3;
    t.columns = kind_columns(settings.kind);
    const int extra = direction == TO_KEM ? 1 : 0;
    // An import allows one more than an export: a memo with titles may total 192 going out and 193
    // coming in.
    t.limit = (t.memo && settings.titles ? 192 : 384) + extra;
    t.max_length = 384 + extra;
    draw_length_page(t, settings, direction);
    cursor_enable(1);
    place_length_cursor(t);
    Command cmd;
    int result = LENGTHS_LEFT;
    while (true) {
        int16_t key = wait_command(cmd);
        if (convert_leave_key(key, cmd.mode)) break;
        auto& v = settings.lengths[static_cast<size_t>(t.at)];
        if (key >= '0' && key <= '9') {
            // Digits shift in from the right and the oldest of three drops out: 38 then 4 gives
            // 384, and 100 then 5 gives 5. After 384 a 1 would give 841, which is over the
            // maximum, so the key is ignored.
            const int next = (v * 10 + (key - '0')) % 1000;
            if (next > t.max_length) continue;
            v = static_cast<int16_t>(next);
            draw_length(t, settings, t.at);
        } else if (key == KEY_DEL) {
            v = static_cast<int16_t>(v / 10);
            draw_length(t, settings, t.at);
        } else if (key == KEY_UP) {
            move_to(t, settings, t.at - 1, direction);
        } else if (key == KEY_DOWN) {
            move_to(t, settings, t.at + 1, direction);
        } else if (key == KEY_PGDN && t.columns > 10 && t.page == 0) {
            move_to(t, settings, 10, direction);
        } else if (key == KEY_PGUP && t.page == 1) {
            move_to(t, settings, 0, direction);
        } else if (key == KEY_ENTER || key == KEY_F4 || cmd.bar == CMD_SET) {
            if (total_of(settings) == 0) {
                result = LENGTHS_AGAIN;
                break;
            }
            // A zero total was dealt with above; one over the limit stays in the table to be
            // corrected.
            if (!total_valid(t, settings)) continue;
            // Only an import starts over when a used column follows an unused one; an export
            // accepts such a gap.
            result = direction == TO_KEM && nonzero_after_zero(settings) ? LENGTHS_AGAIN : LENGTHS_OK;
            break;
        }
        place_length_cursor(t);
    }
    cursor_enable(0);
    return result;
}

void file_convert(int kind) {
    // The dialogue starts from no search and no choice of entries.
    if (prog.search_flag) toggle_search();
    transfer.selection = SelectionList{};
    transfer.selection_purpose = PURPOSE_CONVERT;
    ConvertName name{};
    ConvertSettings s;
    s.kind = kind;
    s.char_code = settings.char_code;
    const bool has_entries = kind_state.entry_count > 0;
    // Bit 0 depends on prog.in_flag and bit 1 on the pair holding entries; with both the mask is
    // 3.
    const unsigned directions = (prog.in_flag ? 1u : 0u) | (has_entries ? 2u : 0u);
    int direction = convert_menu(MENU_DIRECTION, "FILE CONVERT", directions);
    if (direction < 0) return end_dialogue();
    const char* title = direction_title(direction);
    s.format = convert_menu(MENU_FORMAT, title);
    if (s.format < 0) return end_dialogue();
    if (kind == 3) {
        int t = convert_menu(MENU_TITLES, title);
        if (t < 0) return end_dialogue();
        s.titles = t == 1;
    }
    if (s.format == 3) {
        int r = LENGTHS_AGAIN;
        while (r == LENGTHS_AGAIN) {
            clear_convert_panel();
            direction_bar(direction);
            r = length_table_entry(s, direction);
        }
        if (r != LENGTHS_OK) return end_dialogue();
    }
    bool selected = false;
    if (direction == FROM_KEM) {
        if (kind_state.entry_count == 0) {
            convert_message(CONVERT_ERROR);
            return end_dialogue();
        }
        int range = convert_menu(MENU_RANGE, title);
        if (range < 0) return end_dialogue();
        selected = range == 1;
    }
    clear_convert_panel();
    direction_bar(direction);
    bool replace_confirmed = false;
    if (file_name_entry(direction, name, replace_confirmed) != FILE_NAME_OK) return end_dialogue();
    // Choosing the entries also serves as the confirmation; a run over all entries, or an import,
    // asks for Enter instead.
    if (selected) {
        if (select_items(PURPOSE_CONVERT) != ANSWER_YES) return end_dialogue();
    } else {
        fill_area(42, 19, 74, 19, 0);
        put_text(43, 19, "FILE CONVERT  YES[ENTER]/NO[ESC]", 1);
        Command cmd;
        while (true) {
            int16_t key = wait_command(cmd);
            if (key == KEY_ENTER || cmd.bar == CMD_ENTER) break;
            if (key == KEY_ESC || cmd.mode == MODE_ESC) return end_dialogue();
        }
    }
    if (direction == TO_KEM) {
        // The files are copied first, so that kemtool --undo can take the
        // import back; without the copy nothing is imported.  An import
        // that changed nothing keeps no copy.
        if (take_undo_snapshot("file convert import") != UNDO_OK) {
            notice_box(NOTICE_DISK_FULL);
        } else {
            // The result is not needed: both runs show their own message before returning
            // RUN_FAILED.
            import_file(s, name.data());
            drop_unchanged_undo_snapshot();
        }
    } else
        export_entries(s, name.data(), selected, replace_confirmed);
    end_dialogue();
}

void register_convert_hooks() {
    // A hook that is already set is kept, so calling this again changes nothing.
    if (!book_hooks.file_convert) book_hooks.file_convert = file_convert;
}

}  // namespace kem
