/*
 * Runs the whole program inside a test process and hands back what it printed, how it ended and
 * what stands on its screen. A key script is turned into key presses and queued before the program
 * starts, and the exit handler and the script's end hook throw ProgramExit, so that run_program
 * gets control back from any depth. State is shared through globals (sys, the key queue, the
 * screen grid, the fault plan), so each run begins with a reset. The grid is left alone after the
 * run, for the screen readers further down.
 */
#include "support/flow.h"

#include <cctype>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <fstream>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "app/program_reset.h"
#include "app/startup.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "platform/video.h"
#include "support/fault_plan.h"
#include "support/key_script.h"

namespace kem::test {

namespace {

void throw_exit(int code) { throw ProgramExit{code, false}; }

void script_used_up() {
    // As a closed terminal would end the program: save, then stop.  A
    // notice of that save waits for a key again: the program just ends.
    if (sys.shutting_down) throw ProgramExit{0, true};
    // Set before the save: if the save asks for a key, this hook is entered again and must take
    // the throw above instead of saving a second time.
    sys.shutting_down = true;
    save_open_kind();
    shutdown_machine();
    throw ProgramExit{0, true};
}

BiosKey special(uint8_t scan, uint8_t shift = 0) { return BiosKey{0, scan, shift}; }

// The table is searched first, so C-D gets its scan code there and not the bare control code made
// further down. When nothing matches, k is left as it was.
bool named_key(const std::string& w, BiosKey& k) {
    static const struct {
        const char* name;
        BiosKey key;
    } names[] = {
        {"Enter", {13, SCAN_ENTER, 0}}, {"Esc", {27, SCAN_ESC, 0}}, {"Tab", {9, SCAN_TAB, 0}},
        {"S-Tab", special(SCAN_TAB, SHIFT_LEFT)}, {"BS", {8, SCAN_BACKSPACE, 0}},
        {"Ins", special(SCAN_INS)}, {"Del", special(SCAN_DEL)}, {"Home", special(SCAN_HOME)},
        {"End", special(SCAN_END)}, {"Up", special(SCAN_UP)}, {"Down", special(SCAN_DOWN)},
        {"Left", special(SCAN_LEFT)}, {"Right", special(SCAN_RIGHT)}, {"PgUp", special(SCAN_PGUP)},
        {"PgDn", special(SCAN_PGDN)}, {"S-Up", special(SCAN_UP, SHIFT_LEFT)},
        {"S-Down", special(SCAN_DOWN, SHIFT_LEFT)}, {"S-PgUp", special(SCAN_PGUP, SHIFT_LEFT)},
        {"S-PgDn", special(SCAN_PGDN, SHIFT_LEFT)}, {"S-F1", special(SCAN_SHIFT_F1, SHIFT_LEFT)},
        {"C-D", {4, SCAN_D, SHIFT_CTRL}}, {"C-E", {5, SCAN_E, SHIFT_CTRL}}, {"C-F", {6, SCAN_F, SHIFT_CTRL}},
        {"C-R", {18, SCAN_R, SHIFT_CTRL}}, {"Space", {32, 57, 0}},
    };
    for (const auto& n : names)
        if (w == n.name) {
            k = n.key;
            return true;
        }
    // F10 gives n = 10 and so SCAN_F1 + 9. F0 and F11 match nothing below either and are refused,
    // while a lone F is a plain letter.
    if (w.size() >= 2 && w[0] == 'F' && std::isdigit(static_cast<unsigned char>(w[1]))) {
        int n = std::atoi(w.c_str() + 1);
        if (n >= 1 && n <= 10) {
            k = special(static_cast<uint8_t>(SCAN_F1 + n - 1));
            return true;
        }
    }
    // The letter's place in the alphabet is the code: C-A gives 1, C-Z gives 26. The scan code
    // stays 0.
    if (w.size() == 3 && w[0] == 'C' && w[1] == '-' && std::isalpha(static_cast<unsigned char>(w[2]))) {
        k = BiosKey{static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(w[2])) - 'A' + 1), 0, SHIFT_CTRL};
        return true;
    }
    if (w.size() == 1) {
        k = BiosKey{static_cast<uint8_t>(w[0]), 0, 0};
        return true;
    }
    return false;
}

}  // namespace

std::vector<BiosKey> parse_keys(const std::string& script) {
    std::vector<BiosKey> keys;
    for (const ScriptWord& w : script_words(script)) {
        if (w.text) {
            for (char c : w.value) keys.push_back(BiosKey{static_cast<uint8_t>(c), 0, 0});
            continue;
        }
        BiosKey k;
        // A misspelt name ends the test program at once, rather than letting the script run on
        // with a key missing.
        if (!named_key(w.value, k)) {
            std::fprintf(stderr, "parse_keys: unknown key name '%s'\n", w.value.c_str());
            std::abort();
        }
        keys.push_back(k);
    }
    return keys;
}

// The resets come first, so that the backend, hooks and clock set after them are what the run
// starts with.
void reset_for_test() {
    reset_all_state();
    reset_fault_plan();
    sys.backend = Backend::HEADLESS;
    sys.exit_handler = throw_exit;
    sys.script_end_hook = script_used_up;
    use_fake_clock(2026, 12, 22, 10, 0, 0);
}

void queue_keys(const std::string& script) { push_bios_keys(parse_keys(script)); }

FlowResult run_program(const std::string& dir, const std::vector<std::string>& args, const std::string& script,
                       const std::function<void()>& setup) {
    reset_for_test();
    queue_keys(script);
    // Runs after the reset, so faults or settings it plants survive, and before the change of
    // directory, so its relative paths are the caller's.
    if (setup) setup();
    std::vector<std::string> store;
    store.push_back("kemtool");
    for (const auto& a : args) store.push_back(a);
    // Pointers are taken only once store is complete, since a growing vector moves its strings.
    // The closing null is not counted in argc.
    std::vector<char*> argv;
    for (auto& s : store) argv.push_back(s.data());
    argv.push_back(nullptr);
    char old_cwd[4096];
    char* had_cwd = ::getcwd(old_cwd, sizeof old_cwd);
    FlowResult result;
    if (::chdir(dir.c_str()) != 0) return result;
    // Capture what the program prints on standard output and error.
    std::fflush(stdout);
    // Text still buffered from before the run must go out now, or it would land in the capture
    // files.
    std::fflush(stderr);
    char tmpl[] = "/tmp/kemflow-out-XXXXXX";
    char err_tmpl[] = "/tmp/kemflow-err-XXXXXX";
    int out_fd = ::mkstemp(tmpl);
    int err_fd = ::mkstemp(err_tmpl);
    int saved = ::dup(1);
    int saved_err = ::dup(2);
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    try {
        result.exit_code = run_kemtool(static_cast<int>(store.size()), argv.data(), false);
    } catch (const ProgramExit& e) {
        result.exit_code = e.code;
        result.script_ended = e.script_ended;
    }
    // Flushed while 1 and 2 still lead to the capture files; later, the tail of the output would
    // be missing from the result.
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(saved, 1);
    ::dup2(saved_err, 2);
    ::close(saved);
    ::close(saved_err);
    ::close(out_fd);
    ::close(err_fd);
    {
        std::ifstream in(tmpl, std::ios::binary);
        result.console.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::ifstream err(err_tmpl, std::ios::binary);
        result.errors.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    }
    ::unlink(tmpl);
    ::unlink(err_tmpl);
    // What the program said on standard error still shows in the test's log.
    std::fputs(result.errors.c_str(), stderr);
    if (had_cwd && ::chdir(old_cwd) != 0) {
    }
    return result;
}

FlowResult run_keys(const std::string& dir, const std::string& script) { return run_program(dir, {}, "Enter " + script); }

// Cells off the grid and empty cells both read as spaces, so the text has count characters even
// past the screen's edge. Other codes are kept as raw bytes.
std::string row_text(int col, int row, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        uint8_t c = on_grid(col + i, row) ? grid_cell(col + i, row).code : 0;
        s.push_back(static_cast<char>(c == 0 ? ' ' : c));
    }
    return s;
}

// Any style other than normal counts, and a place off the grid does not.
bool is_reverse(int col, int row) { return on_grid(col, row) && grid_cell(col, row).style != STYLE_NORMAL; }

// An empty cell gives 32, not 0, because row_text has already made it a space.
uint8_t code_at(int col, int row) { return static_cast<uint8_t>(row_text(col, row, 1)[0]); }

std::string screen_dump() {
    std::string s;
    for (int r = 0; r < SCREEN_ROWS; ++r) {
        for (int c = 0; c < SCREEN_COLS; ++c) {
            uint8_t code = grid_cell(c, r).code;
            s.push_back(code >= 32 && code < 127 ? static_cast<char>(code) : (code == 0 ? ' ' : '?'));
        }
        s.push_back('\n');
    }
    return s;
}

TempDir::TempDir() {
    char tmpl[] = "/tmp/kemtest-XXXXXX";
    char* p = ::mkdtemp(tmpl);
    path = p ? p : "/tmp";
}

TempDir::~TempDir() {
    std::error_code ec;
    // The fallback /tmp is shared and must not be deleted. The error code keeps a failed removal
    // from throwing out of the destructor.
    if (path != "/tmp") std::filesystem::remove_all(path, ec);
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<unsigned char> read_file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file_bytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Names starting with a dot are left out, subdirectories are counted, and a directory that cannot
// be opened gives 0.
int files_in(const std::string& dir) {
    int n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

}  // namespace kem::test
