// One program per data directory, with the real programs in real
// terminals: a second kemtool is told that the directory is in use and
// changes nothing, FILE CHANGE takes the lock of the directory it moves
// to, keminst does not write the settings under a running kemtool, and
// the lock of a program that was killed blocks nobody.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/stat.h>

#include "support/flow.h"
#include "support/kemtool_terminal.h"
#include "support/tmux_session.h"

namespace kem::test {
namespace {

const std::string KEMTOOL = std::string(KEM_BINARY_DIR) + "/kemtool";
const std::string KEMINST = std::string(KEM_BINARY_DIR) + "/keminst";

// Two terminals share one data directory. The start command keeps the process number in aside,
// outside data, so it does not disturb the file counts taken there.
class OneProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    }
    TempDir data, aside, aside2;
    TmuxSession first, second;
    // Leaves kemtool on its mode bar and returns its process number, or -1 when the terminal or
    // the banner fails.
    int start_first() {
        TmuxOptions o;
        o.cwd = data.path;
        if (tmux_start(first, start_command(aside, KEMTOOL), o) != 0) return -1;
        if (!pass_banner(first)) return -1;
        return read_pid(aside);
    }
};

TEST_F(OneProgram, ASecondKemtoolOnTheSameDirectoryIsRefusedAndChangesNothing) {
    int pid = start_first();
    ASSERT_GT(pid, 0);
    tmux_send_keys(first, "F10 F1 F2 'SMITH' F3 '0171' F4");
    ASSERT_TRUE(wait_listed(first, "SMITH")) << tmux_screen_text(first);
    // SMITH has to be listed before these reads: bytes taken while the entry was still being
    // stored would differ later without the second program having touched them.
    const std::vector<unsigned char> data_before = read_file_bytes(data.file("KEMTOOL.TEL"));
    const std::vector<unsigned char> index_before = read_file_bytes(data.file("KEMTOOL.TMK"));
    const int files_before = files_in(data.path);

    TmuxOptions o;
    o.cwd = data.path;
    ASSERT_EQ(tmux_start(second, shell_quote(KEMTOOL), o), 0);
    EXPECT_EQ(tmux_wait_exit(second), 1);
    std::string shown = tmux_screen_text(second);
    EXPECT_NE(shown.find(" The data directory " + data.path + "\n is in use by another kemtool (process " +
                         std::to_string(pid) + ")."), std::string::npos) << shown;
    EXPECT_NE(shown.find("Quit that one first; nothing was changed here."), std::string::npos) << shown;
    EXPECT_EQ(tmux_query(second, "#{alternate_on}"), "0") << "the screen was never set up";
    EXPECT_EQ(read_file_bytes(data.file("KEMTOOL.TEL")), data_before);
    EXPECT_EQ(read_file_bytes(data.file("KEMTOOL.TMK")), index_before);
    // The first program's lock file is in both counts, so equality also means that the refused
    // start neither removed it nor left a file of its own.
    EXPECT_EQ(files_in(data.path), files_before);

    // The first goes on as before; once it has quit, the directory is free
    // and nothing of the lock is left.
    tmux_send_keys(first, "F10 F8");
    // The exit is awaited first; while the first is still closing, its lock is rightly held and
    // the checks below would fail.
    EXPECT_EQ(tmux_wait_exit(first), 0);
    EXPECT_FALSE(file_exists(data.file("KEMTOOL.LCK")));
    ASSERT_EQ(tmux_start(second, shell_quote(KEMTOOL), o), 0);
    EXPECT_TRUE(tmux_wait_for_text(second, "Press any key after inserting data disk."));
}

TEST_F(OneProgram, FileChangeHoldsTheDirectoryItMovesToAndIsRefusedWhereAnotherProgramIs) {
    ASSERT_EQ(::mkdir(data.file("SUB").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(data.file("BUSY").c_str(), 0755), 0);
    int pid = start_first();
    ASSERT_GT(pid, 0);
    tmux_send_keys(first, "F10 F1 F6 0 '\\SUB\\KEMTOOL' Enter F2 'SMITH' F3 '0171' F4");
    ASSERT_TRUE(wait_listed(first, "SMITH")) << tmux_screen_text(first);
    ASSERT_TRUE(file_exists(data.file("SUB/KEMTOOL.TEL")));

    // A second program on the directory the first moved to is refused, and
    // so is one on the directory it started on (its settings and secret
    // files are still there).
    for (const std::string& where : {data.file("SUB"), data.path}) {
        SCOPED_TRACE(where);
        TmuxOptions o;
        o.cwd = where;
        const std::vector<unsigned char> index = read_file_bytes(data.file("SUB/KEMTOOL.TMK"));
        ASSERT_EQ(tmux_start(second, shell_quote(KEMTOOL), o), 0);
        EXPECT_EQ(tmux_wait_exit(second), 1);
        const std::string shown = tmux_screen_text(second);
        EXPECT_NE(shown.find("is in use by another kemtool (process " + std::to_string(pid) + ")."), std::string::npos)
            << shown;
        EXPECT_EQ(read_file_bytes(data.file("SUB/KEMTOOL.TMK")), index);
    }

    // A program already running on a directory: FILE CHANGE into it is
    // refused, the names stay, and the entry goes where the first one is.
    TmuxOptions busy;
    busy.cwd = data.file("BUSY");
    ASSERT_EQ(tmux_start(second, start_command(aside2, KEMTOOL), busy), 0);
    ASSERT_TRUE(pass_banner(second));
    tmux_send_keys(first, "F2 F6 0 '\\BUSY\\KEMTOOL' Enter");
    ASSERT_TRUE(tmux_wait_for_text(first, "DATA DIRECTORY IS IN USE !!")) << tmux_screen_text(first);
    tmux_send_keys(first, "Escape F2 'JONES' F3 '0181' F4");
    ASSERT_TRUE(wait_listed(first, "JONES")) << tmux_screen_text(first);
    EXPECT_FALSE(file_exists(data.file("BUSY/KEMTOOL.TEL"))) << "nothing of the first program went there";
    EXPECT_EQ(files_in(data.file("BUSY")), 1) << "the other program's lock file only";

    // Once the first has quit, both of its directories are free.
    tmux_send_keys(first, "F10 F8");
    EXPECT_EQ(tmux_wait_exit(first), 0);
    EXPECT_FALSE(file_exists(data.file("KEMTOOL.LCK")));
    EXPECT_FALSE(file_exists(data.file("SUB/KEMTOOL.LCK")));
    tmux_send_keys(second, "F10 F8");
    EXPECT_EQ(tmux_wait_exit(second), 0);
    TmuxOptions sub;
    sub.cwd = data.file("SUB");
    ASSERT_EQ(tmux_start(second, start_command(aside2, KEMTOOL), sub), 0);
    ASSERT_TRUE(pass_banner(second));
    tmux_send_keys(second, "F10 F1");
    // Both entries went into the set the first program moved to.
    EXPECT_TRUE(tmux_wait_for_text(second, "DATA ITEMS        2")) << tmux_screen_text(second);
}

TEST_F(OneProgram, TheLockOfAKilledProgramBlocksNobody) {
    int pid = start_first();
    // This has to stop the test on -1, because kill with -1 signals every process the user may
    // signal.
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    // SIGKILL cannot be caught, so the program does no cleanup. kill returns before the process
    // has ended, and a start that early could find a living holder.
    ASSERT_TRUE(process_gone(pid));
    EXPECT_TRUE(file_exists(data.file("KEMTOOL.LCK"))) << "the lock file outlives its holder";
    TmuxOptions o;
    o.cwd = data.path;
    ASSERT_EQ(tmux_start(second, shell_quote(KEMTOOL), o), 0);
    EXPECT_TRUE(tmux_wait_for_text(second, "Press any key after inserting data disk.")) << tmux_screen_text(second);
}

TEST_F(OneProgram, KeminstLeavesTheSettingsAloneWhileKemtoolRuns) {
    struct stat st {};
    if (::stat(KEMINST.c_str(), &st) != 0) GTEST_SKIP() << "keminst is not built";
    ASSERT_GT(start_first(), 0);
    ASSERT_EQ(tmux_start(second, "KEM_DRIVE_T=" + shell_quote(data.path) + " " + shell_quote(KEMINST) + " T:"), 0);
    ASSERT_TRUE(tmux_wait_for_text(second, "Press any key after inserting data disk."));
    // Told once the disk is in, before a question of the menu is asked.
    tmux_send_keys(second, "Space");
    EXPECT_EQ(tmux_wait_exit(second), 1);
    EXPECT_TRUE(tmux_wait_for_text(second, "KEMTOOL IS RUNNING ON THIS DATA DISK. QUIT IT FIRST; NOTHING WAS WRITTEN."))
        << tmux_screen_text(second);
    EXPECT_FALSE(file_exists(data.file("KEM@SYS")));

    // With kemtool gone the settings are written.
    tmux_send_keys(first, "F8");
    ASSERT_EQ(tmux_wait_exit(first), 0);
    ASSERT_EQ(tmux_start(second, "KEM_DRIVE_T=" + shell_quote(data.path) + " " + shell_quote(KEMINST) + " T:"), 0);
    ASSERT_TRUE(tmux_wait_for_text(second, "Press any key after inserting data disk."));
    tmux_send_keys(second, "Space");
    ASSERT_TRUE(tmux_wait_for_text(second, "Installation Program"));
    tmux_send_keys(second, "2 Escape");
    ASSERT_TRUE(tmux_wait_for_text(second, "Installation complete."));
    tmux_send_keys(second, "Enter");
    EXPECT_EQ(tmux_wait_exit(second), 0);
    EXPECT_TRUE(file_exists(data.file("KEM@SYS")));
    EXPECT_FALSE(file_exists(data.file("KEMTOOL.LCK")));
}

}  // namespace
}  // namespace kem::test
