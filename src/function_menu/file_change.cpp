#include "function_menu/file_change.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "function_menu/function_menu.h"
#include "platform/dir_lock.h"
#include "platform/dos_files.h"
#include "screen/editor.h"
#include "screen/keys.h"
#include "screen/messages.h"
#include "screen/program_state.h"
#include "screen/screen.h"
#include "storage/record_files.h"

namespace kem {

const std::array<uint8_t, CODE_TABLE_SIZE> code_table_codes = {
    181, 144, 182, 183, 184, 185, 186, 187, 188, 189, 198, 199, 200, 201, 202,
    173, 160, 130, 161, 162, 163, 133, 138, 141, 149, 151, 131, 136, 140, 147,
    150, 168, 142, 203, 204, 153, 154, 205, 207, 165, 209, 146, 128, 143, 232,
    225, 190, 155, 132, 137, 139, 148, 129, 206, 208, 164, 210, 145, 135, 134,
    237, 156, 157, 234, 166, 167, 245, 246, 241, 248, 253, 211, 230, 171, 172,
    212, 159, 179, 216, 174, 175, 251, 21,
};

FileChangeState file_change_state;
void reset_file_change_state() { file_change_state = FileChangeState{}; }

namespace {

void draw_code(int k, int style) {
    put_char(44 + 2 * (k % CODE_TABLE_COLUMNS), 8 + 2 * (k / CODE_TABLE_COLUMNS),
             code_table_codes[static_cast<size_t>(k)], style);
}

// Characters DOS refuses in a file or directory name.
bool bad_name_char(char c) {
    return static_cast<unsigned char>(c) < 32 || std::strchr("*?\"<>|:+=;,[]", c) != nullptr;
}

}  // namespace

int code_table() {
    fill_area(42, 7, 74, 19, 0);
    draw_frame(42, 7, 74, 19);
    fill_area(42, 7, 74, 7, 112);
    put_text(46, 7, "  C O D E       ", 2);
    for (int k = 0; k < CODE_TABLE_SIZE; ++k) draw_code(k, 1);
    int sel = 0;
    draw_code(sel, 2);
    Command cmd;
    while (true) {
        int16_t key = wait_command(cmd);
        int next = sel;
        if (key == KEY_RIGHT) next = sel + 1;
        else if (key == KEY_LEFT) next = sel - 1;
        else if (key == KEY_DOWN) next = sel + CODE_TABLE_COLUMNS;
        else if (key == KEY_UP) next = sel - CODE_TABLE_COLUMNS;
        else if (key == KEY_ENTER || cmd.bar == CMD_SET) return code_table_codes[static_cast<size_t>(sel)];
        else if (cmd.mode == MODE_ESC || cmd.bar == CMD_FUNCTION || key == KEY_F6) return 0;
        if (next != sel && next >= 0 && next < CODE_TABLE_SIZE) {
            draw_code(sel, 1);
            sel = next;
            draw_code(sel, 2);
        }
    }
}

int file_change_base_path(const char* typed, char* base_path, int size) {
    if (std::strchr(typed, '/')) return NAME_REFUSED;
    const char* rest = typed;
    char drive[3] = {0, 0, 0};
    if (typed[0] && typed[1] == ':') {
        if (!std::isalpha(static_cast<unsigned char>(typed[0]))) return NAME_REFUSED;
        drive[0] = typed[0];
        drive[1] = ':';
        rest = typed + 2;
    }
    if (check_single_drive(typed) != 0) return NAME_REFUSED;
    const char* last_sep = std::strrchr(rest, '\\');
    const char* base = last_sep ? last_sep + 1 : rest;
    // The directory as typed, but one backslash where several open it.
    const char* dir = rest;
    int dir_len = static_cast<int>(base - rest);
    if (dir_len > 1 && dir[0] == '\\') {
        while (dir_len > 1 && dir[1] == '\\') {
            ++dir;
            --dir_len;
        }
    }
    for (int i = 0; i < dir_len; ++i)
        if (dir[i] != '\\' && (bad_name_char(dir[i]) || dir[i] == ' ')) return NAME_REFUSED;
    // Base name: up to its extension, upper case, at most 8 characters.
    char upper[16] = {};
    int n = 0;
    for (const char* p = base; *p && *p != '.'; ++p) {
        char c = *p;
        if (c == ' ' || bad_name_char(c)) return NAME_REFUSED;
        if (n < 8) upper[n++] = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Nothing before the dot (or nothing at all) would give names such as
    // ".TEL", which no DOS accepts.
    if (n == 0) return NAME_REFUSED;
    if (std::strcmp(upper, SECRET_BASE_NAME) == 0) return NAME_REFUSED;
    int w = std::snprintf(base_path, static_cast<size_t>(size), "%s%.*s%s", drive, dir_len, dir, upper);
    return (w > 0 && w < size) ? NAME_ACCEPTED : NAME_REFUSED;
}

namespace {

int refuse(bool report) {
    if (report) notice_box(NOTICE_INVALID_NAME);
    if (prog.current_kind != KIND_CALENDAR && function_menu_hooks.redraw_mode_screen) {
        function_menu_hooks.redraw_mode_screen();
        function_menu_state.screen_redrawn = true;
    }
    cursor_enable(0);
    return -5;
}

// Whether the directory of the new set can take files.  A directory the
// user may not write in is a write-protected disk to this program, not a
// reason to end it; everything else is refused as probe_data_dir reports it
// (a missing directory or drive: "INVALID DRIVE OR FILE NAME.").
bool new_directory_usable(const char* data_name) {
    const char* rest = data_name[0] && data_name[1] == ':' ? data_name + 2 : data_name;
    const char* sep = std::strrchr(rest, '\\');
    const char* base = sep ? sep + 1 : rest;
    char probe[FILE_NAME_SIZE + 8];
    std::snprintf(probe, sizeof probe, "%.*s@dmmy", static_cast<int>(base - data_name), data_name);
    int handle = -1;
    dos.critical_error_code = CRIT_NONE;
    int r = dos_create_new(probe, handle);
    if (r == DOS_OK) {
        dos_close(handle);
        dos_delete(probe);
        return true;
    }
    if (r == DOS_ACCESS_DENIED && dos.critical_error_code == CRIT_NONE) {
        notice_box(NOTICE_WRITE_PROTECT);
        return false;
    }
    std::array<char, FILE_NAME_SIZE> open_name = kind_state.data_name;
    std::snprintf(kind_state.data_name.data(), kind_state.data_name.size(), "%s", data_name);
    int probed = probe_data_dir();
    kind_state.data_name = open_name;
    return probed == 0;
}

// The lock of the directory that will hold name, for the set about to be
// named so: false after the refusal was reported.  locked is the directory
// whose lock was taken, empty when it could not be locked at all.
bool hold_new_lock(const char* name, std::string& locked) {
    locked.clear();
    int other = 0;
    std::string dir;
    switch (hold_dir_lock(name, other, dir)) {
    case DirLock::TAKEN: locked = dir; return true;
    case DirLock::IN_USE: notice_box(NOTICE_IN_USE); return false;
    case DirLock::BAD_LOCK_FILE: notice_box(NOTICE_OPEN_ERROR); return false;
    // A directory that cannot be reached or written: the probe says which.
    case DirLock::NOT_LOCKABLE: return true;
    }
    return true;
}

// The set's lock is now the one of locked: the one held before goes.
void move_set_lock(const std::string& locked) {
    if (!file_change_state.lock_dir.empty()) release_dir_lock(file_change_state.lock_dir);
    file_change_state.lock_dir = locked;
}

}  // namespace

int file_change() {
    // The start text: the data file name up to its first dot.
    char start[26] = {};
    const char* current = prog.file_names[FILE_TEL].data();
    size_t len = std::strcspn(current, ".");
    if (len > 25) len = 25;
    std::memcpy(start, current, len);

    fill_area(44, 11, 69, 14, 0);
    draw_frame(44, 11, 69, 14);
    fill_area(44, 11, 69, 11, 112);
    put_text(48, 11, "CHANGE FILE NAME", 2);
    put_text(45, 13, start, 1);

    // 24 characters are edited; the buffer keeps a spare zero behind them.
    std::array<uint8_t, 40> text{};
    std::memcpy(text.data(), start, len);
    cursor_enable(1);
    PlainFieldSaved saved_editor = begin_plain_field();
    int position = 0;
    int16_t exit_key = 0;
    bool accepted = false;
    while (true) {
        edit_line(45, 13, position, 24, text.data(), 1, exit_key);
        position = editor.line_position;
        if (exit_key == KEY_ENTER || exit_key == KEY_F4) {
            accepted = true;
            break;
        }
        if (exit_key == KEY_ESC || exit_key == KEY_F6) break;
    }
    end_plain_field(saved_editor);
    cursor_enable(0);
    if (!accepted) return 0;

    char typed[41] = {};
    std::memcpy(typed, text.data(), 40);
    if (std::strcmp(typed, start) == 0) return 0;
    int end = static_cast<int>(std::strlen(typed));
    while (end > 0 && typed[end - 1] == ' ') typed[--end] = 0;

    char base[FILE_NAME_SIZE];
    if (file_change_base_path(typed, base, FILE_NAME_SIZE - 4) != NAME_ACCEPTED) return refuse(true);
    kind_state.space_short = 0;

    // A directory that does not exist is refused like a bad name; the
    // probe has already said so.
    char data_name[FILE_NAME_SIZE];
    int n = std::snprintf(data_name, sizeof data_name, "%s.%s", base, DATA_FILE_EXTENSIONS[FILE_TEL]);
    if (n < 0 || n >= static_cast<int>(sizeof data_name)) return refuse(true);
    // Another program in the new directory is refused before this one
    // touches anything there.
    std::string locked;
    if (!hold_new_lock(data_name, locked)) return refuse(false);
    bool usable = new_directory_usable(data_name);
    if (usable && locked.empty()) {
        // Files could be made there, but no lock: two programs could meet.
        notice_box(NOTICE_OPEN_ERROR);
        usable = false;
    }
    if (!usable) {
        if (!locked.empty()) release_dir_lock(locked);
        return refuse(false);
    }
    auto old_names = prog.file_names;
    build_file_names(base);
    file_change_state.old_names = old_names;
    file_change_state.changed = true;
    move_set_lock(locked);
    return 1;
}

void revert_file_change() {
    if (!file_change_state.changed) return;
    std::string locked;
    int other = 0;
    const DirLock l = hold_dir_lock(file_change_state.old_names[FILE_TEL].data(), other, locked);
    if (l == DirLock::IN_USE || l == DirLock::BAD_LOCK_FILE) {
        notice_box(l == DirLock::IN_USE ? NOTICE_IN_USE : NOTICE_OPEN_ERROR);
        return;
    }
    move_set_lock(l == DirLock::TAKEN ? locked : std::string());
    put_back_file_names(file_change_state.old_names);
    file_change_state.changed = false;
}

}  // namespace kem
