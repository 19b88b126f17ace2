#include "secret/secret_area.h"

#include <string>
#include <vector>

#include "function_menu/function_menu.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/random_source.h"
#include "screen/keys.h"
#include "screen/messages.h"
#include "screen/mode_bar.h"
#include "screen/program_state.h"
#include "screen/screen.h"
#include "secret/area_files.h"
#include "secret/password_entry.h"
#include "secret/secret_screens.h"
#include "secret/secret_state.h"
#include "storage/copies_aside.h"
#include "storage/record_files.h"

namespace kem {

namespace {

// A password that could not be hashed is not stored: told as a write that
// failed.
constexpr int HASHING_FAILED = DOS_ACCESS_DENIED;
// The copies of an earlier registration's files: ".unregistered-<stamp>".
constexpr const char* EARLIER_FILES = "unregistered";

bool in_area() { return kind_state.secret_set_active != 0; }

uint8_t new_area_key() {
    uint8_t key = 0;
    if (random_bytes(&key, 1) == 0) return key;
    // Without the system's source the moment of the registration has to do.
    DosDate d;
    DosTime t;
    get_dos_date(d);
    get_dos_time(t);
    return static_cast<uint8_t>(d.day * 31 + t.hour * 61 + t.minute * 13 + t.second * 7 + t.hundredths);
}

// The area's pair from now on: the open pair is closed first, so that
// nothing of it is written under the other area's rules.
void switch_area(int kind, bool secret_area, uint8_t key) {
    close_open_pair();
    set_area(secret_area, key);
    show_area_tab(kind);
}

int enter_with_password(int kind, const PasswordRecord& record) {
    draw_plain_secret_box();
    int r = check_password(record);
    if (r == PASSWORD_ESC) return 0;
    if (r != PASSWORD_TYPED) return leave_for_mode(kind, r);
    show_password_ok();
    switch_area(kind, true, record.area_key);
    return kind;
}

// With the OUT bar: "NOT REGISTERED !!" until F2 asks for the entry (true),
// or the user goes elsewhere (false, result set).
bool wait_for_in_bar(int kind, int& result) {
    show_not_registered();
    Command cmd;
    while (true) {
        int16_t key = wait_command(cmd);
        mode_bar_key(key);
        if (cmd.bar == CMD_IN_OUT && cmd.mode == MODE_NONE) {
            toggle_in();
            return true;
        }
        if (cmd.mode == MODE_ESC) {
            result = 0;
            return false;
        }
        if (cmd.mode != MODE_NONE && cmd.mode != MODE_SECRET) {
            result = leave_for_mode(kind, cmd.mode);
            return false;
        }
    }
}

int first_registration(int kind) {
    fill_area(42, 5, 74, 19, 0);
    int result = 0;
    if (!prog.in_flag && !wait_for_in_bar(kind, result)) return result;
    draw_plain_secret_box();
    uint8_t key = 0;
    int r = register_password(key);
    if (r == PASSWORD_ESC || r == REGISTRATION_FAILED) return 0;
    if (r != PASSWORD_TYPED) return leave_for_mode(kind, r);
    show_registered();
    switch_area(kind, true, key);
    return kind;
}

// After CLEAR inside the area: the secret box, then with the IN bar F6 and
// "4 DATA ITEM EDIT" open the entry of the new password.
int change_password(int kind) {
    draw_plain_secret_box();
    Command cmd;
    while (true) {
        int16_t key = wait_command(cmd);
        mode_bar_key(key);
        if (cmd.mode == MODE_ESC || cmd.mode == MODE_SECRET) return 0;
        if (cmd.mode != MODE_NONE) return leave_for_mode(kind, cmd.mode);
        if (cmd.bar == CMD_IN_OUT) {
            toggle_in();
        } else if (cmd.bar == CMD_FUNCTION && prog.in_flag) {
            if (function_menu(menu_context(VARIANT_SECRET_EDIT)) != ITEM_DATA_EDIT) return 0;
            break;
        }
    }
    PasswordEntry entry;
    int r = edit_password(entry);
    if (r == PASSWORD_ESC) return 0;
    if (r != PASSWORD_TYPED) return leave_for_mode(kind, r);
    StoredPassword form;
    int status = hash_password(entry.text.data(), entry.length, form) == 0 ? 0 : HASHING_FAILED;
    entry.clear();
    if (status == 0) status = write_password_record(kind_state.area_key, form);
    if (status != 0) {
        report_file_result(status, FILE_OP_WRITE);
        return 0;
    }
    show_registered();
    return 0;
}

}  // namespace

void close_open_pair() {
    if (kind_state.data_handle >= 0 && kind_state.index_handle >= 0) flush_kind();
    close_kind_files();
}

void set_area(bool secret_area, uint8_t key) {
    kind_state.secret_set_active = secret_area ? 1 : 0;
    if (secret_area) kind_state.area_key = key;
}

void show_area_tab(int kind) {
    show_tab(in_area() ? KIND_SECRET : kind);
}

int leave_for_mode(int kind, int mode) {
    if (mode == kind) return 0;
    if (mode != KIND_QUIT) {
        switch_tab(in_area() ? KIND_SECRET : mode, prog.last_tab);
        show_key_bar(BAR_OUT, mode);
    }
    return mode;
}

int check_password(const PasswordRecord& record) {
    PasswordEntry entry;
    while (true) {
        int r = edit_password(entry);
        if (r != PASSWORD_TYPED) return r;
        bool match = password_matches(record.stored, entry.text.data(), entry.length, secret.legacy_key) &&
                     check_area_files(record.area_key);
        entry.clear();
        if (match) return PASSWORD_TYPED;
        show_mismatch();
    }
}

int register_password(uint8_t& key) {
    show_not_registered();
    PasswordEntry entry;
    int r = edit_password(entry);
    if (r != PASSWORD_TYPED) return r;
    // Secret files of an earlier registration (whose record is gone or
    // damaged) are the user's: nothing of them goes without the question,
    // and they are copied aside before they are deleted.
    std::string suffix;
    std::vector<std::string> copies;
    if (area_files_present()) {
        if (!ask_set_earlier_files_aside()) {
            entry.clear();
            return PASSWORD_ESC;
        }
        suffix = aside_suffix(EARLIER_FILES);
        const int e = copy_area_files_aside(suffix, copies);
        if (e != 0) {
            entry.clear();
            report_file_result(e, FILE_OP_WRITE);
            return REGISTRATION_FAILED;
        }
    }
    key = new_area_key();
    StoredPassword form;
    int status = hash_password(entry.text.data(), entry.length, form) == 0 ? 0 : HASHING_FAILED;
    entry.clear();
    // A record that cannot be written leaves the old file as it was: the
    // secret files stay too.
    if (status == 0) status = write_password_record(key, form);
    if (status != 0) {
        remove_copies(copies);
        report_file_result(status, FILE_OP_WRITE);
        return REGISTRATION_FAILED;
    }
    delete_area_files();
    if (!copies.empty()) show_files_set_aside(suffix);
    return PASSWORD_TYPED;
}

int secret_key(int kind, bool after_clear) {
    if (kind < KIND_TELEPHONE || kind > KIND_SCHEDULE) return 0;
    if (in_area()) {
        if (after_clear) return change_password(kind);
        switch_area(kind, false, 0);
        // The OUT bar is the one that shows the area is left.
        if (!prog.in_flag) {
            show_key_bar(BAR_OUT, kind);
        }
        return kind;
    }
    PasswordRecord record;
    read_password_record(record, secret.legacy_key);
    // A record that cannot be used opens nothing: said so, and a new
    // registration is offered, which keeps the secret files aside.
    if (record.damaged) notice_box(NOTICE_READ_ERROR);
    return record.registered ? enter_with_password(kind, record) : first_registration(kind);
}

}  // namespace kem
