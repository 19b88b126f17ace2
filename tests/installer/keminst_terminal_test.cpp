// The built keminst in a real terminal: a tmux pane of 80 x 25, keys sent
// as a user types them, the screen read back with capture-pane, the
// settings file checked afterwards.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/flow.h"
#include "support/tmux_session.h"

namespace kem::test {
namespace {

using Bytes = std::vector<unsigned char>;

constexpr int WAIT_MS = 10000;
const std::string KEMINST = KEM_BINARY_DIR "/keminst";

// The text at an ANSI position (row and column counted from 1), blank-padded.
std::string text_at(const std::vector<std::string>& rows, int row, int column, size_t length) {
    std::string line = static_cast<size_t>(row) <= rows.size() ? rows[static_cast<size_t>(row - 1)] : "";
    line.resize(static_cast<size_t>(column - 1) + length, ' ');
    return line.substr(static_cast<size_t>(column - 1), length);
}

std::string at(TmuxSession& s, int row, int column, size_t length) {
    return text_at(tmux_capture(s), row, column, length);
}

bool wait_at(TmuxSession& s, int row, int column, const std::string& text) {
    return tmux_wait_for(
        s, [&](const std::vector<std::string>& rows) { return text_at(rows, row, column, text.size()) == text; },
        WAIT_MS);
}

// The screen with its attributes as escape sequences (reverse video shows as "\033[7m").
std::string styled_screen(const TmuxSession& s) {
    std::string cmd = "tmux -L " + shell_quote(s.socket) + " capture-pane -p -e -t main 2>/dev/null";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// Runs keminst on data drive T:, shows afterwards whether the terminal is
// back in canonical mode ("icanon", else "-icanon") and waits for Enter, so
// the last screen can be read while the pane is alive (tmux scrolls a dead
// pane by a line); keeps keminst's exit code.
std::string keminst_line(const std::string& data_dir, const std::string& args, const std::string& prefix = "") {
    return "KEM_DRIVE_T=" + shell_quote(data_dir) + " " + prefix + shell_quote(KEMINST) + " " + args +
           "; code=$?; stty -a | tr ' ;' '\\n\\n' | grep -x -- '-\\{0,1\\}icanon'; read line; (exit $code)";
}

// What the pane shows once keminst has ended.
struct Ending {
    int code = -2;                  // keminst's exit code (-2: no report)
    std::vector<std::string> rows;  // the screen then
    std::string cursor_flag;        // whether the cursor is shown
};

// Waits for the shell's canonical-mode report in the row below keminst's
// last output, reads the screen, then lets the pane end.
Ending finish(TmuxSession& s, int report_row) {
    Ending e;
    bool reported = tmux_wait_for(
        s,
        [&](const std::vector<std::string>& rows) {
            std::string t = text_at(rows, report_row, 1, 8);
            return t == "icanon  " || t == "-icanon ";
        },
        WAIT_MS);
    e.rows = tmux_capture(s);
    e.cursor_flag = tmux_query(s, "#{cursor_flag}");
    if (!reported) return e;
    tmux_send_keys(s, "Enter");
    e.code = tmux_wait_exit(s, WAIT_MS);
    return e;
}

std::string joined(const std::vector<std::string>& rows) {
    std::string t;
    for (const auto& r : rows) t += r + "\n";
    return t;
}

Bytes block(int port, int frame, int code) {
    return {4, 0, static_cast<unsigned char>(port), 0, 2, 0, static_cast<unsigned char>(frame), 0,
            static_cast<unsigned char>(code), 0};
}

class KeminstTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
        struct stat st;
        if (::stat(KEMINST.c_str(), &st) != 0) GTEST_SKIP() << "keminst is not built";
    }
    TempDir dir;
    TmuxSession s;
};

TEST_F(KeminstTerminal, MenuChoiceIsWrittenAndTheTerminalGivenBack) {
    ASSERT_EQ(tmux_start(s, keminst_line(dir.path, "T:")), 0);
    ASSERT_TRUE(wait_at(s, 13, 20, "Press any key after inserting data disk.")) << tmux_screen_text(s);
    tmux_send_keys(s, "Space");
    ASSERT_TRUE(wait_at(s, 1, 10, "---------- Installation Program ----------")) << tmux_screen_text(s);
    std::vector<std::string> rows = tmux_capture(s);
    EXPECT_EQ(text_at(rows, 3, 10, 24), "Select menu using cursor");
    EXPECT_EQ(text_at(rows, 6, 12, 22), " Data communication   ");
    EXPECT_EQ(text_at(rows, 6, 35, 1), ":");
    EXPECT_EQ(text_at(rows, 6, 38, 17), "1. Port 1 (COM 1)");
    EXPECT_EQ(text_at(rows, 8, 12, 22), " Schedule time frame  ");
    EXPECT_EQ(text_at(rows, 8, 38, 12), "1. 0 - 24:00");
    EXPECT_EQ(text_at(rows, 10, 12, 22), " Character code       ");
    EXPECT_EQ(text_at(rows, 10, 38, 18), "1. United States  ");
    EXPECT_EQ(text_at(rows, 17, 10, 22), "Enter number to select");
    EXPECT_EQ(text_at(rows, 19, 12, 17), "1. Port 1 (COM 1)");
    EXPECT_EQ(text_at(rows, 20, 12, 17), "2. Port 2 (COM 2)");
    EXPECT_NE(styled_screen(s).find("\033[7m Data communication   \033[0m"), std::string::npos) << styled_screen(s);
    EXPECT_EQ(tmux_query(s, "#{cursor_flag}"), "0");

    // The highlight moves; the options follow it.
    tmux_send_keys(s, "Down");
    ASSERT_TRUE(wait_at(s, 19, 12, "1. 0 - 24:00")) << tmux_screen_text(s);
    EXPECT_EQ(at(s, 20, 12, 12), "2. 8 - 20:00");
    EXPECT_EQ(at(s, 21, 1, 80), std::string(80, ' '));
    std::string styled = styled_screen(s);
    EXPECT_NE(styled.find("\033[7m Schedule time frame  \033[0m"), std::string::npos) << styled;
    EXPECT_EQ(styled.find("\033[7m Data communication"), std::string::npos) << styled;

    // 3 is no option of the time frame; the Down behind it shows it was read.
    tmux_send_keys(s, "3 Down");
    ASSERT_TRUE(wait_at(s, 23, 12, "5. Norway         ")) << tmux_screen_text(s);
    EXPECT_EQ(at(s, 8, 38, 12), "1. 0 - 24:00");
    tmux_send_keys(s, "Up");
    ASSERT_TRUE(wait_at(s, 19, 12, "1. 0 - 24:00")) << tmux_screen_text(s);
    tmux_send_keys(s, "2");
    ASSERT_TRUE(wait_at(s, 8, 38, "2. 8 - 20:00")) << tmux_screen_text(s);

    // Esc in the confirmation goes back to the menu.
    tmux_send_keys(s, "Escape");
    ASSERT_TRUE(wait_at(s, 19, 12, "Installation complete.  OK?  YES[ENTER]/NO[ESC]")) << tmux_screen_text(s);
    EXPECT_EQ(at(s, 17, 1, 80), std::string(80, ' '));
    tmux_send_keys(s, "Escape");
    ASSERT_TRUE(wait_at(s, 17, 10, "Enter number to select")) << tmux_screen_text(s);
    ASSERT_TRUE(wait_at(s, 19, 12, "1. 0 - 24:00")) << tmux_screen_text(s);
    EXPECT_FALSE(file_exists(dir.file("KEM@SYS")));

    tmux_send_keys(s, "Escape");
    ASSERT_TRUE(wait_at(s, 19, 12, "Installation complete.")) << tmux_screen_text(s);
    tmux_send_keys(s, "Enter");
    // The screen cleared, the cursor home and shown, the keyboard cooked again.
    Ending e = finish(s, 1);
    EXPECT_EQ(e.code, 0) << joined(e.rows);
    EXPECT_EQ(text_at(e.rows, 1, 1, 8), "icanon  ");
    EXPECT_EQ(joined(e.rows).find("Installation"), std::string::npos) << joined(e.rows);
    EXPECT_EQ(e.cursor_flag, "1");
    EXPECT_EQ(read_file_bytes(dir.file("KEM@SYS")), block(1, 4, 1));
}

TEST_F(KeminstTerminal, PasswordBehindTheSettingsIsKept) {
    Bytes before = block(2, 4, 3);
    const Bytes password = {0x37, 0, 4, 0, 0x91, 0x12, 0xEE, 0x05};
    before.insert(before.end(), password.begin(), password.end());
    write_file_bytes(dir.file("KEM@SYS"), before);
    ASSERT_EQ(tmux_start(s, keminst_line(dir.path, "t:")), 0);
    ASSERT_TRUE(wait_at(s, 13, 20, "Press any key")) << tmux_screen_text(s);
    tmux_send_keys(s, "Space");
    ASSERT_TRUE(wait_at(s, 1, 10, "---------- Installation Program")) << tmux_screen_text(s);
    EXPECT_EQ(at(s, 6, 38, 17), "2. Port 2 (COM 2)");
    EXPECT_EQ(at(s, 8, 38, 12), "2. 8 - 20:00");
    EXPECT_EQ(at(s, 10, 38, 18), "3. Portugal       ");
    tmux_send_keys(s, "1");
    ASSERT_TRUE(wait_at(s, 6, 38, "1. Port 1 (COM 1)")) << tmux_screen_text(s);
    tmux_send_keys(s, "Escape");
    ASSERT_TRUE(wait_at(s, 19, 12, "Installation complete.")) << tmux_screen_text(s);
    tmux_send_keys(s, "Enter");
    EXPECT_EQ(finish(s, 1).code, 0);
    Bytes after = block(1, 4, 3);
    after.insert(after.end(), password.begin(), password.end());
    EXPECT_EQ(read_file_bytes(dir.file("KEM@SYS")), after);
}

TEST_F(KeminstTerminal, ReadOnlyDataDirectoryStopsAtTheDiskTest) {
    std::string prefix;
    if (::geteuid() == 0) {
        // Root writes anywhere; the user the test stands for does not.
        if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs setpriv when run as root";
        prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    ASSERT_EQ(::chmod(dir.path.c_str(), 0555), 0);
    ASSERT_EQ(tmux_start(s, keminst_line(dir.path, "T:", prefix)), 0);
    bool prompt = wait_at(s, 13, 20, "Press any key after inserting data disk.");
    if (prompt) tmux_send_keys(s, "Space");
    Ending e = finish(s, 2);
    ::chmod(dir.path.c_str(), 0755);
    ASSERT_TRUE(prompt) << joined(e.rows);
    EXPECT_EQ(e.code, 1) << joined(e.rows);
    // The message at the top left of a cleared screen.
    EXPECT_EQ(text_at(e.rows, 1, 1, 23), "WRITE PROTECT ERROR !! ") << joined(e.rows);
    EXPECT_EQ(joined(e.rows).find("Press any key"), std::string::npos) << joined(e.rows);
    EXPECT_EQ(text_at(e.rows, 2, 1, 8), "icanon  ");
    EXPECT_EQ(e.cursor_flag, "1");
    EXPECT_FALSE(file_exists(dir.file("KEM@SYS")));
}

TEST_F(KeminstTerminal, TerminateSignalGivesTheTerminalBackAndWritesNothing) {
    write_file_bytes(dir.file("KEM@SYS"), block(2, 4, 3));
    std::string pid_file = dir.file("keminst.pid");
    std::string line = keminst_line(dir.path, "T:", "sh -c 'echo $$ > " + pid_file + "; exec \"$0\" \"$@\"' ");
    ASSERT_EQ(tmux_start(s, line), 0);
    ASSERT_TRUE(wait_at(s, 13, 20, "Press any key")) << tmux_screen_text(s);
    tmux_send_keys(s, "Space");
    ASSERT_TRUE(wait_at(s, 1, 10, "---------- Installation Program")) << tmux_screen_text(s);
    tmux_send_keys(s, "1 Escape");
    ASSERT_TRUE(wait_at(s, 19, 12, "Installation complete.")) << tmux_screen_text(s);
    Bytes pid_text = read_file_bytes(pid_file);
    int pid = std::atoi(std::string(pid_text.begin(), pid_text.end()).c_str());
    ASSERT_GT(pid, 1);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    Ending e = finish(s, 1);
    EXPECT_EQ(e.code, 1) << joined(e.rows);
    EXPECT_EQ(text_at(e.rows, 1, 1, 8), "icanon  ") << joined(e.rows);
    EXPECT_EQ(e.cursor_flag, "1");
    EXPECT_EQ(read_file_bytes(dir.file("KEM@SYS")), block(2, 4, 3));
}

TEST(Keminst, NeedsATerminalForItsKeyboard) {
    struct stat st;
    if (::stat(KEMINST.c_str(), &st) != 0) GTEST_SKIP() << "keminst is not built";
    TempDir dir;
    std::string cmd = "KEM_DRIVE_T=" + shell_quote(dir.path) + " " + shell_quote(KEMINST) + " T: </dev/null";
    std::string out;
    int status = -1;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[256];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        status = ::pclose(p);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(out, "THIS PROGRAM NEEDS A TERMINAL AS ITS KEYBOARD.\n");
    EXPECT_FALSE(file_exists(dir.file("KEM@SYS")));
}

TEST_F(KeminstTerminal, RefusedDriveArgument) {
    ASSERT_EQ(tmux_start(s, keminst_line(dir.path, "T:X")), 0);
    Ending e = finish(s, 2);
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(text_at(e.rows, 1, 1, 32), "DRIVE NAME SPECIFICATION ERROR. ") << joined(e.rows);
}

}  // namespace
}  // namespace kem::test
