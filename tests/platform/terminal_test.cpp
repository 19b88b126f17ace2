// The terminal backend in a real terminal: this test program runs itself
// inside tmux as a small key-echo program on the ncurses screen, and the
// test reads what tmux shows and what the child logged.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/keyboard.h"
#include "support/kemtool_terminal.h"
#include "platform/system.h"
#include "platform/terminal.h"
#include "platform/video.h"
#include "screen/glyphs.h"
#include "support/tmux_session.h"

namespace kem {
namespace {

using test::TmuxOptions;
using test::TmuxSession;

constexpr const char* CHILD_LOG = "KEM_TERMINAL_CHILD_LOG";
constexpr const char* CHILD_CODE_PAGE = "KEM_TERMINAL_CHILD_CP";
constexpr const char* CHILD_TEST = "TerminalBackend.DecodesAndDrawsInTmux";

// ---- the child: runs in the tmux pane --------------------------------

FILE* child_log = nullptr;

void child_text(int col, int row, const std::string& text, uint8_t style = STYLE_NORMAL) {
    for (size_t i = 0; i < text.size() && on_grid(col + static_cast<int>(i), row); ++i) {
        Cell& c = grid_cell(col + static_cast<int>(i), row);
        c.code = static_cast<uint8_t>(text[i]);
        c.style = style;
    }
}

void child_shutdown(int sig) {
    std::fprintf(child_log, "signal %d\n", sig);
    std::fflush(child_log);
    terminal_stop();
}

// The order main uses: signal handlers, the support check, start, then the
// terminal backend; terminal_stop on every way out.
int child_main(const char* log_path) {
    child_log = std::fopen(log_path, "a");
    if (!child_log) return 4;
    std::fprintf(child_log, "pid %d\n", static_cast<int>(::getpid()));
    std::fflush(child_log);
    install_signal_handlers();
    if (!terminal_supported()) {
        std::printf("UNSUPPORTED\n");
        return 2;
    }
    sys.shutdown_hook = child_shutdown;
    if (!terminal_start()) return 3;
    sys.backend = Backend::TERMINAL;
    if (const char* cp = std::getenv(CHILD_CODE_PAGE)) terminal_set_code_page(std::atoi(cp), identity_char_targets());
    // As the screen layer does at start-up.
    terminal_set_glyph_map(&glyph_unicode);
    video_clear();
    child_text(0, 0, "READY");
    grid_cell(6, 0).code = 130;  // a code whose glyph is not ASCII
    child_text(0, 24, "R", STYLE_REVERSE);
    child_text(79, 24, "Z");
    for (;;) {
        uint8_t ch = 0, scan = 0, shift = 0;
        if (read_bios_key(ch, scan, shift) != 0) {
            idle_wait();
            continue;
        }
        std::fprintf(child_log, "%u %u %u\n", ch, scan, shift);
        std::fflush(child_log);
        child_text(0, 1, "KEY " + std::to_string(ch) + " " + std::to_string(scan) + " " + std::to_string(shift) + "    ");
        if (ch == 0 && scan == SCAN_F10) break;
    }
    terminal_stop();
    std::fclose(child_log);
    return 0;
}

void run_child_if_asked() {
    if (const char* log = std::getenv(CHILD_LOG)) std::exit(child_main(log));
}

// ---- the parent ------------------------------------------------------

std::string self_exe() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string utf8(char32_t u) {
    std::string s;
    if (u < 0x80) {
        s += static_cast<char>(u);
    } else if (u < 0x800) {
        s += static_cast<char>(0xc0 | (u >> 6));
        s += static_cast<char>(0x80 | (u & 0x3f));
    } else if (u < 0x10000) {
        s += static_cast<char>(0xe0 | (u >> 12));
        s += static_cast<char>(0x80 | ((u >> 6) & 0x3f));
        s += static_cast<char>(0x80 | (u & 0x3f));
    } else {
        s += static_cast<char>(0xf0 | (u >> 18));
        s += static_cast<char>(0x80 | ((u >> 12) & 0x3f));
        s += static_cast<char>(0x80 | ((u >> 6) & 0x3f));
        s += static_cast<char>(0x80 | (u & 0x3f));
    }
    return s;
}

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// The logged keys (the first line is the pid).
std::vector<std::string> logged_keys(const std::string& path) {
    std::vector<std::string> keys;
    for (const std::string& l : read_lines(path))
        if (l.rfind("pid ", 0) != 0 && l.rfind("signal ", 0) != 0) keys.push_back(l);
    return keys;
}

bool wait_for_log(const std::string& path, const std::string& line, int timeout_ms = test::TMUX_WAIT_MS) {
    for (int waited = 0; waited < timeout_ms; waited += 20) {
        for (const std::string& l : read_lines(path))
            if (l == line) return true;
        ::usleep(20000);
    }
    return false;
}

struct ChildRun {
    TmuxSession session;
    std::string log;
};

// The child's log lives in a directory of the test's own, made before the
// command that names it.
struct LogDir {
    std::string path;
    LogDir() {
        std::string t = "/tmp/kem-term-XXXXXX";
        if (::mkdtemp(t.data())) path = t;
    }
    ~LogDir() {
        if (!path.empty()) {
            std::remove((path + "/log").c_str());
            ::rmdir(path.c_str());
        }
    }
};

int start_child_logged(ChildRun& run, LogDir& dir, const TmuxOptions& options, int code_page = 437) {
    run.log = dir.path + "/log";
    std::string exe = self_exe();
    std::string cmd = std::string("exec env ") + CHILD_LOG + "=" + test::shell_quote(run.log) + " " + CHILD_CODE_PAGE +
                      "=" + std::to_string(code_page) + " " + test::shell_quote(exe) + " --gtest_filter=" + CHILD_TEST;
    return test::tmux_start(run.session, cmd, options);
}

bool bottom_row_drawn(const std::vector<std::string>& rows) {
    return rows.size() >= 25 && rows[24].size() == 80 && rows[24].front() == 'R' && rows[24].back() == 'Z';
}

TEST(TerminalBackend, DecodesAndDrawsInTmux) {
    run_child_if_asked();
    if (!test::tmux_available()) GTEST_SKIP() << "tmux is not installed";
    const std::vector<std::string> expected = {
        "0 59 0",    // F1
        "0 84 2",    // S-F1
        "0 72 0",    // Up
        "0 80 2",    // S-Down
        "0 72 2",    // S-Up
        "0 73 0",    // PPage
        "0 81 2",    // S-NPage
        "0 73 2",    // S-PPage
        "0 15 2",    // BTab
        "0 71 0",    // Home
        "0 79 0",    // End
        "0 82 0",    // IC
        "0 83 0",    // DC
        "13 28 0",   // Enter
        "9 15 0",    // Tab
        "8 14 0",    // BSpace
        "4 32 4",    // C-d
        "5 18 4",    // C-e
        "6 33 4",    // C-f
        "18 19 4",   // C-r
        "97 30 0",   // a
        "27 1 0",    // Escape, alone
        "130 0 0",   // e acute in code page 850
        "0 68 0",    // F10 ends the child
    };
    for (const char* term : {"tmux-256color", "screen", "xterm-256color"}) {
        SCOPED_TRACE(term);
        LogDir dir;
        ChildRun run;
        TmuxOptions o;
        o.term = term;
        ASSERT_EQ(start_child_logged(run, dir, o, 850), 0);
        ASSERT_TRUE(test::tmux_wait_for_text(run.session, "READY")) << test::tmux_screen_text(run.session);
        std::vector<std::string> rows = test::tmux_capture(run.session);
        ASSERT_EQ(rows.size(), 25u);
        EXPECT_EQ(rows[0].rfind("READY " + utf8(glyph_unicode[130]), 0), 0u) << rows[0];
        EXPECT_TRUE(bottom_row_drawn(rows)) << test::tmux_screen_text(run.session);
        EXPECT_EQ(test::tmux_query(run.session, "#{alternate_on}"), "1");

        ASSERT_EQ(test::tmux_send_keys(run.session,
                                       "F1 S-F1 Up S-Down S-Up PPage S-NPage S-PPage BTab Home End IC DC Enter Tab "
                                       "BSpace C-d C-e C-f C-r 'a' Escape '\xc3\xa9'"),
                  0);
        // The last key shows on the screen before F10 ends the child.
        EXPECT_TRUE(test::tmux_wait_for_text(run.session, "KEY 130 0 0")) << test::tmux_screen_text(run.session);
        ASSERT_EQ(test::tmux_send_keys(run.session, "F10"), 0);
        EXPECT_EQ(test::tmux_wait_exit(run.session), 0);
        EXPECT_EQ(logged_keys(run.log), expected);

        // The terminal is given back: the normal screen with the lines the
        // program printed before it started, and the cursor shown.
        EXPECT_EQ(test::tmux_query(run.session, "#{alternate_on}"), "0");
        EXPECT_EQ(test::tmux_query(run.session, "#{cursor_flag}"), "1");
        std::string screen = test::tmux_screen_text(run.session);
        EXPECT_EQ(screen.find("READY"), std::string::npos) << screen;
        EXPECT_NE(screen.find(CHILD_TEST), std::string::npos) << screen;
    }
}

int logged_pid(const std::string& log) {
    for (const std::string& l : read_lines(log))
        if (l.rfind("pid ", 0) == 0) return std::atoi(l.c_str() + 4);
    return -1;
}

TEST(TerminalBackend, AsksForALargerWindowWhileTooSmall) {
    if (!test::tmux_available()) GTEST_SKIP() << "tmux is not installed";
    LogDir dir;
    ChildRun run;
    ASSERT_EQ(start_child_logged(run, dir, TmuxOptions{}), 0);
    TmuxSession& s = run.session;
    ASSERT_TRUE(test::tmux_wait_for_text(s, "READY")) << test::tmux_screen_text(s);

    ASSERT_EQ(test::tmux_resize(s, 60, 20), 0);
    ASSERT_TRUE(test::tmux_wait_for_text(s, "Please make the window at least 80 x 25")) << test::tmux_screen_text(s);
    EXPECT_EQ(test::tmux_screen_text(s).find("READY"), std::string::npos);
    // Keys typed meanwhile reach the program and are dropped: F2 is the
    // three bytes ESC O Q.
    const int pid = logged_pid(run.log);
    const long before = test::bytes_read(pid);
    ASSERT_EQ(test::tmux_send_keys(s, "F2 'a'"), 0);
    ASSERT_TRUE(test::wait_bytes_read(pid, before, 4)) << test::bytes_read(pid) - before;

    // One column short is still too small.
    ASSERT_EQ(test::tmux_resize(s, 79, 25), 0);
    ASSERT_TRUE(test::tmux_wait_for(s, [](const std::vector<std::string>& rows) {
        return rows.size() == 25 && rows[0].rfind("Please make the window", 0) == 0;
    })) << test::tmux_screen_text(s);

    // Large enough again: the whole grid is back as it was, and no key
    // came through.
    ASSERT_EQ(test::tmux_resize(s, 90, 30), 0);
    EXPECT_TRUE(test::tmux_wait_for(s, [](const std::vector<std::string>& rows) {
        return rows.size() == 30 && rows[0].rfind("READY", 0) == 0 && rows[1].empty() && rows[24].size() == 80 &&
               rows[24].back() == 'Z';
    })) << test::tmux_screen_text(s);
    EXPECT_EQ(test::tmux_screen_text(s).find("Please make"), std::string::npos);

    // Keys count again from here on.
    ASSERT_EQ(test::tmux_send_keys(s, "F3"), 0);
    EXPECT_TRUE(test::tmux_wait_for_text(s, "KEY 0 61 0")) << test::tmux_screen_text(s);
    ASSERT_EQ(test::tmux_send_keys(s, "F10"), 0);
    EXPECT_EQ(test::tmux_wait_exit(s), 0);
    EXPECT_EQ(logged_keys(run.log), (std::vector<std::string>{"0 61 0", "0 68 0"}));
}

TEST(TerminalBackend, TooSmallAtStartIsUnsupported) {
    if (!test::tmux_available()) GTEST_SKIP() << "tmux is not installed";
    for (auto size : {std::pair{79, 25}, std::pair{80, 24}}) {
        LogDir dir;
        ChildRun run;
        TmuxOptions o;
        o.cols = size.first;
        o.rows = size.second;
        ASSERT_EQ(start_child_logged(run, dir, o), 0);
        EXPECT_EQ(test::tmux_wait_exit(run.session), 2) << size.first << "x" << size.second;
        EXPECT_NE(test::tmux_screen_text(run.session).find("UNSUPPORTED"), std::string::npos);
    }
    // A terminal type that cannot address the cursor.
    LogDir dir;
    ChildRun run;
    TmuxOptions o;
    o.term = "dumb";
    ASSERT_EQ(start_child_logged(run, dir, o), 0);
    EXPECT_EQ(test::tmux_wait_exit(run.session), 2);
}

TEST(TerminalBackend, SignalsEndThroughTheShutdownPath) {
    if (!test::tmux_available()) GTEST_SKIP() << "tmux is not installed";
    {
        // SIGTERM: the orderly path, then the terminal restored.
        LogDir dir;
        ChildRun run;
        ASSERT_EQ(start_child_logged(run, dir, TmuxOptions{}), 0);
        ASSERT_TRUE(test::tmux_wait_for_text(run.session, "READY"));
        int pid = logged_pid(run.log);
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        EXPECT_TRUE(wait_for_log(run.log, "signal 15"));
        EXPECT_EQ(test::tmux_wait_exit(run.session), 128 + SIGTERM);
        EXPECT_EQ(test::tmux_query(run.session, "#{alternate_on}"), "0");
    }
    {
        // The terminal goes away: the shut-down still runs and the program
        // ends instead of waiting on a dead terminal.
        LogDir dir;
        ChildRun run;
        ASSERT_EQ(start_child_logged(run, dir, TmuxOptions{}), 0);
        ASSERT_TRUE(test::tmux_wait_for_text(run.session, "READY"));
        int pid = logged_pid(run.log);
        ASSERT_GT(pid, 0);
        test::tmux_kill(run.session);
        EXPECT_TRUE(wait_for_log(run.log, "signal 1"));
        EXPECT_TRUE(test::process_gone(pid));
    }
}

}  // namespace
}  // namespace kem
