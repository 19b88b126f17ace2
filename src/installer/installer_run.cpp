// The installer's run from start to end: command line and drive checks,
// taking and giving back the terminal, the disk test, the menu and the
// write on confirmation.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "installer/installer.h"
#include "platform/dos_files.h"
#include "platform/system.h"
#include "platform/terminal.h"
#include "screen/keys.h"

namespace kem {

InstallerState inst;

void reset_installer_state() { inst = InstallerState{}; }

namespace {

const char* const INSERT_DISK_TEXT = "Press any key after inserting data disk.";

// SIGHUP, SIGTERM and SIGINT arrive here from the main line (pump): give the
// terminal back and end.  Nothing has been written before the confirmation,
// so the settings file is as it was.
void on_shutdown_signal(int signal_number) {
    if (signal_number == SIGHUP) {
        // The terminal is gone: draw nothing.
        inst.output.clear();
        inst.sink = nullptr;
    } else {
        inst.output += "\033[2J";
    }
    remove_installer_hooks();
    restore_video_mode();
    installer_flush();
    program_exit(1);
}

bool take_screen() {
    if (inst.use_terminal) {
        if (!terminal_input_start()) return false;
        sys.backend = Backend::TERMINAL;
    }
    inst.screen_taken = true;
    inst.output += "\033[2J";
    inst.output += "\033[?25l";
    return true;
}

// A directory the user may not write to is this system's write-protected
// disk: the create fails with "access denied" and no critical error, so the
// hook's write-protect report is supplied here.
bool directory_write_protected(const char* name) {
    std::string path;
    if (dos_host_path(name, path) != DOS_OK) return false;
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (::access(dir.c_str(), W_OK) == 0) return false;
    return errno == EACCES || errno == EROFS || errno == EPERM;
}

// Creates, closes and deletes "@@@@0" to learn whether the data disk can
// be written before anything else touches it.
void disk_test() {
    dos.critical_error_code = CRIT_NONE;
    int h = -1;
    int r = dos_create_new(inst.test_name.data(), h);
    if (r == DOS_OK) {
        dos_close(h);
        dos_delete(inst.test_name.data());
    } else if (r == DOS_ACCESS_DENIED && dos.critical_error_code == CRIT_NONE &&
               directory_write_protected(inst.test_name.data())) {
        dos.critical_error_code = CRIT_WRITE_PROTECT;
    }
    check_file_result(r, RESULT_OPEN_CREATE);
}

}  // namespace

void restore_video_mode() {
    if (!inst.screen_taken) return;
    inst.output += "\033[m\033[1;1H\033[?25h";
    installer_flush();
    if (inst.use_terminal) terminal_input_stop();
    inst.screen_taken = false;
}

void install_installer_hooks() {
    install_signal_handlers();
    sys.shutdown_hook = on_shutdown_signal;
    inst.hooks_installed = true;
}

void remove_installer_hooks() {
    if (!inst.hooks_installed) return;
    remove_signal_handlers();
    sys.shutdown_hook = nullptr;
    inst.hooks_installed = false;
}

int check_installer_command_line(int argc, char** argv) {
    if (argc <= 1) return 0;
    if (argc > 2) return -1;
    const char* arg = argv[1];
    if (std::strlen(arg) != 2 || arg[1] != ':') return -1;
    char letter = arg[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return -1;
    const char prefix[3] = {letter, ':', 0};
    if (check_single_drive(argv[0]) != 0 || check_single_drive(prefix) != 0) return -1;
    std::snprintf(inst.settings_name.data(), INSTALLER_NAME_SIZE, "%s%s", prefix, "KEM@SYS");
    std::snprintf(inst.test_name.data(), INSTALLER_NAME_SIZE, "%s%s", prefix, "@@@@0");
    return 0;
}

int keminst_run(int argc, char** argv) {
    load_diskette_facts();
    if (check_installer_command_line(argc, argv) != 0) {
        // Refused before the screen is touched.
        inst.output += INSTALLER_MESSAGES[INST_MSG_DRIVE_NAME];
        inst.output += "\n";
        installer_flush();
        return 0;
    }
    if (!take_screen()) {
        inst.output += "THIS PROGRAM NEEDS A TERMINAL AS ITS KEYBOARD.\n";
        installer_flush();
        return 1;
    }
    install_installer_hooks();

    print_at(20, 13, INSERT_DISK_TEXT);
    installer_flush();
    wait_key(0);

    disk_test();
    draw_installer_screen();
    do {
        run_menu();
    } while (confirm_install() != 0);
    write_settings();

    inst.output += "\033[2J";
    remove_installer_hooks();
    restore_video_mode();
    installer_flush();
    return 0;
}

}  // namespace kem
