// The settings block as the installer sees it: the menu is preset from it
// and it is written back on confirmation.  Bytes behind the block hold the
// secret area's password and are never touched.
#include <cstdio>
#include <string>

#include "installer/installer.h"
#include "platform/dir_lock.h"
#include "platform/dos_files.h"
#include "platform/settings_block.h"
#include "platform/system.h"

namespace kem {

const char* const INSTALLER_MESSAGES[7] = {
    "NOT READY ERROR !!    ",
    "WRITE PROTECT ERROR !!",
    "WRITE ERROR !!        ",
    "DISK FULL !!          ",
    "OPEN ERROR !!         ",
    "DISK IS DAMAGED ! USE ANOTHER DISK.",
    "DRIVE NAME SPECIFICATION ERROR.",
};

const char* const INSTALLER_IN_USE = "KEMTOOL IS RUNNING ON THIS DATA DISK. QUIT IT FIRST; NOTHING WAS WRITTEN.";
const char* const INSTALLER_BAD_LOCK = "KEMTOOL.LCK ON THIS DATA DISK IS NOT A PLAIN FILE. REMOVE IT; NOTHING WAS WRITTEN.";

namespace {
// The message table has no text for an open or create that fails for
// another reason (too many open files, a name the system refuses ...).
constexpr int OWN_MESSAGE = 7;
}  // namespace

void read_settings() {
    dos.critical_error_code = CRIT_NONE;
    int h = -1;
    int r = dos_open(inst.settings_name.data(), OPEN_READ_WRITE, h);
    if (r != DOS_OK) {
        // A missing file keeps the answers; a refused one cannot be rewritten later.
        if (r == DOS_ACCESS_DENIED || r == DOS_PATH_NOT_FOUND) check_file_result(r, RESULT_OPEN_CREATE);
        return;
    }
    long pos = 0;
    uint16_t words[5] = {};
    int n = 0;
    if (dos_seek(h, 0, SEEK_FROM_START, pos) == DOS_OK) n = read_settings_words(h, words);
    dos_close(h);
    // A short file or a value out of range falls back to the first option.
    int port = n > 1 ? words[1] & 0xFF : 0;
    int frame = n > 3 ? words[3] & 0xFF : 0;
    int code = n > 4 ? words[4] & 0xFF : 0;
    inst.port_choice = static_cast<int16_t>(port == 1 || port == 2 ? port : 1);
    inst.frame_choice = static_cast<int16_t>(frame == 4 ? 2 : 1);
    inst.code_choice = static_cast<int16_t>(code >= 1 && code <= 5 ? code : 1);
}

void write_settings() {
    // kemtool holds the data directory while it runs: the settings are not
    // changed under it.
    int other = 0;
    std::string dir;
    const DirLock lock = lock_data_dir(inst.settings_name.data(), other, dir);
    if (lock == DirLock::IN_USE) {
        leave_with_message(INSTALLER_IN_USE);
        return;
    }
    if (lock == DirLock::BAD_LOCK_FILE) {
        leave_with_message(INSTALLER_BAD_LOCK);
        return;
    }
    SettingsWrite w;
    int16_t frame = static_cast<int16_t>(inst.frame_choice == 2 ? 4 : 1);
    int r = write_settings_block(inst.settings_name.data(), inst.port_choice, frame, inst.code_choice, w);
    unlock_data_dir();
    if (r != 0) {
        check_file_result(w.status, w.kind);
        return;
    }
    // A write-protected disk lets the writes "succeed" and reports through the hook.
    check_file_result(DOS_OK, RESULT_WRITE);
}

int file_result_message(int result, int kind) {
    int16_t crit = dos.critical_error_code;
    if (result == DOS_OK) return crit == CRIT_WRITE_PROTECT ? INST_MSG_WRITE_PROTECT : -1;
    if (kind == RESULT_WRITE) {
        if (result == -1) return INST_MSG_DISK_FULL;
        return crit == CRIT_WRITE_PROTECT ? INST_MSG_WRITE_PROTECT : INST_MSG_WRITE_ERROR;
    }
    if (result == DOS_PATH_NOT_FOUND) {
        if (crit == CRIT_NONE || crit == CRIT_UNKNOWN_UNIT) return INST_MSG_DRIVE_NAME;
        if (crit == CRIT_NOT_READY) return INST_MSG_NOT_READY;
        return INST_MSG_DISK_DAMAGED;
    }
    if (crit == CRIT_WRITE_PROTECT) return INST_MSG_WRITE_PROTECT;
    if (result == DOS_ACCESS_DENIED) return INST_MSG_OPEN_ERROR;
    return OWN_MESSAGE;
}

void check_file_result(int result, int kind) {
    int message = file_result_message(result, kind);
    if (message < 0) return;
    if (message == OWN_MESSAGE) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "DISK ACCESS ERROR !! (DOS ERROR %d)", result);
        leave_with_message(buf);
    } else {
        leave_with_message(INSTALLER_MESSAGES[message]);
    }
}

void leave_with_message(const char* text) {
    inst.output += "\033[2J";
    remove_installer_hooks();
    restore_video_mode();
    inst.output += text;
    inst.output += "\n";
    installer_flush();
    program_exit(1);
}

}  // namespace kem
