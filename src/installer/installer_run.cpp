// The installer's run from start to end: command line and drive checks,
// taking and giving back the terminal, the disk test, the menu and the
// write on confirmation.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

#include "installer/installer.h"
#include "platform/dir_lock.h"
#include "platform/dos_files.h"
#include "platform/host_dirs.h"
#include "platform/system.h"
#include "platform/terminal.h"
#include "screen/command_options.h"
#include "screen/keys.h"
#include "screen/version.h"

namespace kem {

InstallerState inst;

void reset_installer_state() { inst = InstallerState{}; }

namespace {

const char* const INSERT_DISK_TEXT = "Press any key after inserting data disk.";

enum OptionId : int { OPT_DATA_DIR = 1, OPT_HELP, OPT_VERSION };
const std::vector<OptionSpec> OPTIONS = {
    {OPT_DATA_DIR, "data-dir", 0, "DIR", "the data directory, in place of a drive argument"},
    {OPT_HELP, "help", 'h', nullptr, "show this help and exit"},
    {OPT_VERSION, "version", 'V', nullptr, "show the version and exit"},
};

const char* const SYNOPSIS = "Usage: keminst [DRIVE: | --data-dir=DIR]\n";

const char* const HELP_INTRO =
    "Choose the serial port, the schedule time frame and the character code that\n"
    "kemtool uses, and write them into KEM@SYS in the data directory.\n"
    "\n"
    "Without an argument the data directory is the current directory; a drive\n"
    "argument X: (a letter and a colon) stands for the directory that KEM_DRIVE_X\n"
    "names.  The menu asks on the terminal, which standard input must be: Up and\n"
    "Down choose the line, a digit its option, Esc ends the menu, and Enter in the\n"
    "question that follows writes the settings (Esc there goes back).\n"
    "\n"
    "Options:\n";

const char* const HELP_END =
    "\n"
    "Exit status:\n"
    "  0  the settings were written\n"
    "  1  a disk error, a refused drive argument, kemtool running on the data\n"
    "     directory, no terminal, or a signal (nothing was written then)\n"
    "  2  wrong arguments\n"
    "\n"
    "Environment:\n"
    "  KEM_DRIVE_A ... KEM_DRIVE_Z  the directory a drive letter stands for\n"
    "  KEM_DISKETTE_DRIVES, KEM_DISKETTE_MAP, KEM_DEFAULT_DRIVE\n"
    "                               the drives of the single-diskette rule\n"
    "\n"
    "The manual page keminst(1) tells more.\n";

constexpr int EXIT_USAGE = 2;

int usage(const std::string& why) {
    std::fprintf(stderr, "keminst: %s\n%sTry 'keminst --help' for more.\n", why.c_str(), SYNOPSIS);
    return EXIT_USAGE;
}

// The options; -1 when the program goes on, else the exit code.  The words
// left (the drive argument) go to words.
int read_options(int argc, char** argv, std::vector<std::string>& words) {
    CommandWords line;
    const std::string fault = read_command_words(OPTIONS, argc, argv, line);
    if (!fault.empty()) return usage(fault);
    std::string data_dir;
    for (const OptionUse& o : line.options) {
        if (o.id == OPT_HELP) {
            std::fputs((std::string(SYNOPSIS) + HELP_INTRO + option_help(OPTIONS) + HELP_END).c_str(), stdout);
            return 0;
        }
        if (o.id == OPT_VERSION) {
            std::printf("keminst %s\n", PROGRAM_VERSION);
            return 0;
        }
        if (o.id == OPT_DATA_DIR) {
            if (o.value.empty()) return usage("--data-dir needs the directory");
            data_dir = o.value;
        }
    }
    words = line.words;
    if (!data_dir.empty()) {
        if (!words.empty()) return usage("a drive argument and --data-dir both name the data directory: give one");
        if (!host_is_dir(data_dir)) {
            std::fprintf(stderr, "keminst: the data directory %s does not exist\n", data_dir.c_str());
            return 1;
        }
        dos.home_dir = data_dir;
    }
    return -1;
}

// kemtool holds the data directory while it runs: the user is told before
// answering the menu, not after.  (The write checks again: a kemtool may
// start meanwhile.)
void check_not_in_use() {
    int other = 0;
    std::string dir;
    if (lock_data_dir(inst.settings_name.data(), other, dir) == DirLock::IN_USE) leave_with_message(INSTALLER_IN_USE);
    unlock_data_dir();
}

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
    std::vector<std::string> words;
    if (const int e = read_options(argc, argv, words); e >= 0) return e;
    static char no_name[] = "";
    std::vector<char*> drive_line{argc > 0 ? argv[0] : no_name};
    for (std::string& w : words) drive_line.push_back(w.data());
    if (check_installer_command_line(static_cast<int>(drive_line.size()), drive_line.data()) != 0) {
        // Refused before the screen is touched; a start that failed.
        inst.output += INSTALLER_MESSAGES[INST_MSG_DRIVE_NAME];
        inst.output += "\n";
        installer_flush();
        return 1;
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
    check_not_in_use();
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
