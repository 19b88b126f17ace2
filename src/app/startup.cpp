#include "app/startup.h"

#include "function_menu/book_menu.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/mode_loop.h"
#include "app/command_line.h"
#include "app/settings_file.h"
#include "function_menu/function_menu.h"
#include "platform/dir_lock.h"
#include "platform/dos_files.h"
#include "platform/system.h"
#include "platform/terminal.h"
#include "platform/video.h"
#include "screen/keys.h"
#include "screen/messages.h"
#include "screen/mode_bar.h"
#include "screen/program_state.h"
#include "screen/screen.h"
#include "screen/version.h"
#include "storage/record_files.h"
#include "storage/undo_snapshots.h"
#include "storage/work_buffers.h"

namespace kem {

namespace {

const char* const UNSUPPORTED_DISPLAY = " The current video display adaptor cannot support this software.";
// A display the program cannot use is a start that failed, and the exit
// code says so: 1, as after the fatal errors of start-up.
constexpr int EXIT_UNSUPPORTED_DISPLAY = 1;

// For text shown while the terminal screen is not up; it goes straight to standard output.
void console_message(const char* text) {
    std::printf("\n%s\n\n", text);
    std::fflush(stdout);
}

// The display check failed.  A terminal that is merely too small gets one
// more line, what it has and what the program needs, so the user knows
// what to change.
int refuse_display() {
    const TerminalCheck check = terminal_check();
    char text[256];
    if (check.too_small)
        std::snprintf(text, sizeof text, "%s\n The terminal has %d x %d cells; kemtool needs at least %d x %d.",
                      UNSUPPORTED_DISPLAY, check.cols, check.rows, SCREEN_COLS, SCREEN_ROWS);
    else
        std::snprintf(text, sizeof text, "%s", UNSUPPORTED_DISPLAY);
    console_message(text);
    return EXIT_UNSUPPORTED_DISPLAY;
}

// The two progress flags are set as their start-up steps succeed, so a start that breaks off
// halfway undoes just what was done.
struct ShutdownState {
    bool terminal_started = false;
    bool hooks_installed = false;
    bool done = false;
};
ShutdownState shutdown_state;

void on_signal_shutdown(int) {
    // After a hang-up the terminal is gone; terminal_stop draws nothing then.
    save_open_kind();
    shutdown_machine();
}

void on_fatal_shutdown() {
    // Saving comes first, while the work buffers still exist and the directory lock is still held;
    // shutdown_machine gives up both.
    save_open_kind();
    shutdown_machine();
}

// Copies text into a fixed name buffer, cut to fit.
template <size_t N>
void set_name(std::array<char, N>& dst, const char* text) {
    // One byte is kept back for the terminator, so an array of 13 takes at most 12 characters.
    size_t n = std::min(std::strlen(text), N - 1);
    std::memcpy(dst.data(), text, n);
    dst[n] = 0;
}

}  // namespace

// Leaving on a signal or a fatal error saves the open kind as leaving the
// mode would, so nothing the user stored is lost.
void save_open_kind() {
    // Both files of the kind must be open. With either handle negative there is no complete pair
    // to flush.
    if (kind_state.data_handle >= 0 && kind_state.index_handle >= 0) {
        flush_kind();
        close_kind_files();
    }
}

void shutdown_machine() {
    if (shutdown_state.done) return;
    // Set before the steps run, so a second call, even one made during the shut-down, returns at
    // once.
    shutdown_state.done = true;
    // The display first, so that any message lands on a normal console.
    if (shutdown_state.terminal_started) {
        terminal_stop();
        sys.backend = Backend::HEADLESS;
    }
    if (shutdown_state.hooks_installed) remove_signal_handlers();
    free_work_buffers();
    // Still null when start-up ends before register_mode_drivers.
    if (mode_loop_state.restore_serial_vectors) mode_loop_state.restore_serial_vectors();
    unlock_data_dir();
}

// Changes arg in place: "c:" becomes "C:", which gives the base name "C:KEMTOOL" and the settings
// name "C:KEM@SYS". Results 6 and the -1 for a bad letter or colon return before any name is set.
int set_data_drive(char* arg) {
    // Kept until the end: "c:x" passes the letter and colon tests, so the names are set for drive
    // C and the result is still -1.
    int result = std::strlen(arg) == 2 ? 0 : -1;
    if (arg[0] >= 'a' && arg[0] <= 'z') arg[0] = static_cast<char>(arg[0] - 'a' + 'A');
    if (check_single_drive(arg) != 0) return 6;
    if (arg[0] < 'A' || arg[0] > 'Z' || arg[1] != ':') return -1;
    prog.data_disk_prefix = {arg[0], ':', 0};
    char base[FILE_NAME_SIZE];
    std::snprintf(base, sizeof base, "%c:KEMTOOL", arg[0]);
    build_file_names(base);
    char name[SHORT_NAME_SIZE];
    std::snprintf(name, sizeof name, "%c:KEM@SYS", arg[0]);
    set_name(prog.settings_name, name);
    // Entries 6 and 7 are the pair the calendar reads as the schedule's other area.
    for (int i = 0; i < 8; ++i) {
        std::snprintf(name, sizeof name, "%c:%s.%s", arg[0], SECRET_BASE_NAME, DATA_FILE_EXTENSIONS[i]);
        set_name(prog.secret_names[static_cast<size_t>(i)], name);
    }
    return result;
}

int check_data_disk(const char* prefix) {
    if (check_single_drive(prefix) != 0) return 6;
    char name[SHORT_NAME_SIZE];
    std::snprintf(name, sizeof name, "%s@@@@0", (prefix && std::strlen(prefix) == 2) ? prefix : "");
    size_t last = std::strlen(name) - 1;
    int handles[6] = {-1, -1, -1, -1, -1, -1};
    int created = 0;
    int error = 0;
    for (int i = 0; i < 6; ++i) {
        dos.critical_error_code = CRIT_NONE;
        name[last] = static_cast<char>('0' + i);
        error = dos_create_new(name, handles[i]);
        if (error != DOS_OK) break;
        ++created;
    }
    int16_t critical = dos.critical_error_code;
    for (int i = 0; i < created; ++i) {
        dos_close(handles[i]);
        name[last] = static_cast<char>('0' + i);
        dos_delete(name);
    }
    if (created == 6) return 0;
    switch (error) {
    case DOS_PATH_NOT_FOUND:
        if (critical == CRIT_NONE || critical == CRIT_UNKNOWN_UNIT) return 4;
        if (critical == CRIT_NOT_READY) return 5;
        return 1;
    case DOS_TOO_MANY_FILES: return 2;
    case DOS_ACCESS_DENIED: return 3;
    default: return -1;
    }
}

int data_disk_fatal(int result) {
    switch (result) {
    case 0: return 0;
    case 1: return FATAL_DISK_DAMAGED;
    case 3: return FATAL_WRITE_PROTECT;
    case 4:
    case 6: return FATAL_DRIVE_NAME;
    case 5: return FATAL_NOT_READY;
    // Results 2 (too many open files) and -1 (any other error) end here.
    default: return FATAL_CONFIG_SYS;
    }
}

int check_display() {
    if (!terminal_supported()) return DISPLAY_UNSUPPORTED;
    const char* v = std::getenv("KEM_DISPLAY");
    // Just a single digit from 1 to 3 counts; "4" or "12" falls through to the default. An
    // unsupported terminal has already been turned away, so the variable cannot override that.
    if (v && (v[0] == '1' || v[0] == '2' || v[0] == '3') && v[1] == 0) return v[0] - '0';
    return DISPLAY_EGA_MONO;
}

void show_banner() {
    // The title row carries the version that --version gives.
    char title[40];
    std::snprintf(title, sizeof title, "    \xB3%-28s\xB3 ", ("  KEM TOOL-C  Version " + std::string(PROGRAM_VERSION)).c_str());
    const char* const rows[6] = {
        "    \xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF ",
        title,
        "    \xB3                            \xB3 ",
        "    \xB3  POCKET DIARY DATA MANAGER \xB3 ",
        "    \xB3      FOR THE LINUX PC      \xB3 ",
        "    \xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9 ",
    };
    for (int i = 0; i < 6; ++i) put_text(20, 10 + i, rows[i], 1);
    put_text(20, 18, "Press any key after inserting data disk.", 1);
    wait_key();
}

// Without this, done would stay true and a second run in the same process would skip its
// shut-down.
void reset_startup_state() { shutdown_state = ShutdownState{}; }

int kemtool_main(int argc, char** argv) { return run_kemtool(argc, argv, true); }

int run_kemtool(int argc, char** argv, bool use_terminal) {
    load_diskette_facts();
    CommandRequest request;
    if (const int e = read_command_line(argc, argv, request)) return e;
    if (request.action != CommandAction::SCREEN) return run_command_line(request);
    message_hooks.shutdown = on_fatal_shutdown;
    message_hooks.code_menu = code_menu;
    // A test that put stand-ins for the menu in place keeps them.
    if (!book_hooks.function_menu) register_book_menu_hooks();
    if (check_single_drive(argc > 0 ? argv[0] : "") != 0) fatal_error(FATAL_DRIVE_NAME);
    // A drive argument the program cannot use is a start that failed: it
    // says so and ends with 1, as the display check does.
    if (const int e = choose_data_directory(request)) return e;
    int display = use_terminal ? check_display() : DISPLAY_EGA_MONO;
    if (display == DISPLAY_UNSUPPORTED) return refuse_display();
    prog.display_type = static_cast<int16_t>(display);
    // One program per data directory: a second one is told so and changes
    // nothing.
    int other = 0;
    std::string dir;
    const DirLock lock = lock_data_dir(prog.settings_name.data(), other, dir);
    if (lock == DirLock::BAD_LOCK_FILE) {
        char text[512];
        std::snprintf(text, sizeof text,
                      " The lock file %s/%s is not a plain file.\n"
                      " Remove it (it may be a link put there); nothing was changed here.", dir.c_str(), LOCK_FILE_NAME);
        console_message(text);
        return 1;
    }
    if (lock == DirLock::IN_USE) {
        char text[512];
        if (other > 0)
            std::snprintf(text, sizeof text,
                          " The data directory %s\n is in use by another kemtool (process %d).\n"
                          " Quit that one first; nothing was changed here.", dir.c_str(), other);
        else
            std::snprintf(text, sizeof text,
                          " The data directory %s\n is in use by another kemtool.\n"
                          " Quit that one first; nothing was changed here.", dir.c_str());
        console_message(text);
        return 1;
    }
    // An undo that a crash cut short is finished before anything reads the files.
    finish_interrupted_undo();
    install_signal_handlers();
    shutdown_state.hooks_installed = true;
    sys.shutdown_hook = on_signal_shutdown;
    if (use_terminal) {
        if (!terminal_start()) {
            shutdown_machine();
            return refuse_display();
        }
        shutdown_state.terminal_started = true;
        sys.backend = Backend::TERMINAL;
    }
    reset_screen();
    show_banner();
    load_settings();
    load_legacy_key_setting();
    terminal_set_code_page(code_page_of(settings.char_code), keyboard_char_targets(settings.char_code));
    fatal_error(data_disk_fatal(check_data_disk(prog.data_disk_prefix.data())));
    fill_area(0, 0, 79, 24, 7);
    draw_main_frame();
    if (alloc_work_buffers() != 0) fatal_error(FATAL_MEMORY);
    register_mode_drivers();
    mode_loop();
    shutdown_machine();
    return 0;
}

}  // namespace kem
