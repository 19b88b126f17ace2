// kemtool in a real terminal (tmux): what a user sees at start, the ways
// out, and the terminal left as it was.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <string>
#include <thread>

#include "support/flow.h"
#include "support/kemtool_terminal.h"
#include "support/tmux_session.h"

namespace kem {
namespace {

using namespace kem::test;

// Runs the kemtool binary as a user would and judges it from outside: by the captured screen, the
// exit code, the files it leaves and what the system reports about its process. The tests on the
// fixture work through tmux, and they wait for a known text before sending keys, so that a key
// meets the screen it is meant for. Where one test needs several runs, each run gets a session of
// its own. The last test does without tmux and reads the program's output through a pipe.
const std::string KEMTOOL = std::string(KEM_BINARY_DIR) + "/kemtool";

class KemtoolTerminal : public ::testing::Test {
protected:
    // A skip in SetUp also keeps the test body from running, so no test on this fixture needs its
    // own check for tmux.
    void SetUp() override {
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    }
    TempDir data;
    // Holds what the tests themselves need, such as the stty output, apart from the program's
    // working directory; otherwise the checks that data holds no file would count it.
    TempDir aside;
    TmuxSession s;
    // A failed ASSERT in here ends only this helper, not the calling test, so callers go on with
    // an asserted wait for the screen.
    void start(const TmuxOptions& base = {}) {
        TmuxOptions o = base;
        o.cwd = data.path;
        ASSERT_EQ(tmux_start(s, start_command(aside, KEMTOOL), o), 0);
    }
};

TEST_F(KemtoolTerminal, BannerMainFrameAndQuit) {
    start();
    ASSERT_TRUE(tmux_wait_for_text(s, "Press any key after inserting data disk.")) << tmux_screen_text(s);
    auto rows = tmux_capture(s);
    // Offsets count bytes from 0 and the first 20 are not compared. A box character is one cell
    // but three bytes in UTF-8, so bytes and columns agree only up to the first one.
    EXPECT_EQ(rows[11].substr(20), "    \u2502  KEM TOOL-C  Version 1.10  \u2502");
    EXPECT_EQ(rows[18].substr(20), "Press any key after inserting data disk.");
    tmux_send_keys(s, "Enter");
    ASSERT_TRUE(tmux_wait_for_text(s, "K  E  M     T  O  O  L  -  C")) << tmux_screen_text(s);
    rows = tmux_capture(s);
    EXPECT_EQ(rows[0].substr(0, 34), "     K  E  M     T  O  O  L  -  C ");
    EXPECT_NE(rows[1].find("\u2502TEL \u2502\u2502BUSI\u2502\u2502MEMO\u2502\u2502SCHE\u2502\u2502CALE\u2502\u2502SEC \u2502"),
              std::string::npos);
    EXPECT_EQ(rows[22], "   F1      F2      F3      F4      F5      F6      F7      F8      F9      F10");
    EXPECT_EQ(rows[23], "  TEL     BUSI.   MEMO    SCHE    CALE                    QUIT");
    EXPECT_EQ(rows[24], "          CARD            DULE    NDAR");
    EXPECT_EQ(tmux_query(s, "#{alternate_on}"), "1");
    tmux_send_keys(s, "F8");
    EXPECT_EQ(tmux_wait_exit(s), 0);
    // The query needs a session that outlives the program; alternate_on is 1 while the pane shows
    // the alternate screen and 0 once the normal one is back.
    EXPECT_EQ(tmux_query(s, "#{alternate_on}"), "0") << "the terminal is back as it was";
    EXPECT_EQ(files_in(data.path), 0) << "no file is left in the data directory";
}

// The modes the terminal was left in, as stty reports them after the
// program ended.
std::string modes_after(const TempDir& aside) {
    // If the file is missing the result is empty, which sane() rejects because it finds none of
    // its flags.
    std::ifstream in(aside.file("stty"));
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Compares whole words, since stty writes a mode that is off with a minus: "-echo" is another word
// than "echo", while a plain text search would find it in both.
bool sane(const std::string& stty) {
    std::istringstream words(stty);
    std::set<std::string> flags{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    return flags.count("echo") && flags.count("icanon") && flags.count("icrnl") && flags.count("isig");
}

// The full-screen program maps neither the iCalendar library nor ICU:
// only the command line's exchange runs open them.
TEST_F(KemtoolTerminal, TheFullScreenProgramMapsNeitherLibicalNorIcu) {
    start();
    ASSERT_TRUE(tmux_wait_for_text(s, "Press any key after inserting data disk.")) << tmux_screen_text(s);
    tmux_send_keys(s, "Enter");
    ASSERT_TRUE(tmux_wait_for_text(s, "K  E  M     T  O  O  L  -  C")) << tmux_screen_text(s);
    const int pid = read_pid(aside);
    ASSERT_GT(pid, 0);
    // Has to be read before F8 is sent, because the /proc entry goes away with the process.
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    const std::string all((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    // Guards the two checks below: with an unreadable or empty map, neither library would be found
    // and both would pass without proving anything.
    ASSERT_NE(all.find("kemtool"), std::string::npos) << "the maps of the program itself";
    EXPECT_EQ(all.find("/libical"), std::string::npos) << all;
    EXPECT_EQ(all.find("/libicu"), std::string::npos) << all;
    tmux_send_keys(s, "F8");
    EXPECT_EQ(tmux_wait_exit(s), 0);
}

TEST_F(KemtoolTerminal, SignalsEndWith128AndTheSignalAndGiveTheTerminalBack) {
    struct Case {
        const char* what;
        int signal;
    } cases[] = {{"a hang-up sent while the terminal is still there", SIGHUP},
                 {"terminate", SIGTERM},
                 {"interrupt", SIGINT},
                 {"quit", SIGQUIT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TmuxSession t;
        TmuxOptions o;
        o.cwd = data.path;
        // The status is saved before stty runs, as stty's own would replace it in $?, and is
        // handed on by the final exit.
        ASSERT_EQ(tmux_start(t, start_command(aside, KEMTOOL) + "; code=$?; stty -a > " +
                                    shell_quote(aside.file("stty")) + "; exit $code", o), 0);
        ASSERT_TRUE(tmux_wait_for_text(t, "Press any key"));
        // Goes one screen past the main frame, so the signal arrives while the program is at work
        // and not during its start.
        tmux_send_keys(t, "Enter F1");
        ASSERT_TRUE(tmux_wait_for_text(t, "IN/OUT"));
        int pid = read_pid(aside);
        ASSERT_GT(pid, 0);
        ASSERT_EQ(kill(pid, c.signal), 0);
        // For example 129 for SIGHUP (1) and 143 for SIGTERM (15). A shell reports the same number
        // for a child the signal killed, so the checks below are what show that the program tidied
        // up.
        EXPECT_EQ(tmux_wait_exit(t), 128 + c.signal);
        EXPECT_EQ(tmux_query(t, "#{alternate_on}"), "0") << "the screen is back as it was";
        // The four cases share aside, so the stty file is removed at the end of each; a later case
        // could otherwise read the modes of an earlier one.
        EXPECT_TRUE(sane(modes_after(aside))) << modes_after(aside);
        EXPECT_FALSE(file_exists(data.file("KEMTOOL.LCK"))) << "the lock is given back";
        ::unlink(aside.file("stty").c_str());
    }
}

TEST_F(KemtoolTerminal, AClosedTerminalEndsTheProgramAndKeepsWhatWasStored) {
    start();
    ASSERT_TRUE(pass_banner(s));
    tmux_send_keys(s, "F10 F1 F2 'SMITH' F3 '0171' F4");
    // The terminal may be closed only after the entry is listed; before that, nothing says it was
    // stored.
    ASSERT_TRUE(wait_listed(s, "SMITH")) << tmux_screen_text(s);
    int pid = read_pid(aside);
    ASSERT_GT(pid, 0);
    // The window closes: the terminal hangs up under the program.
    tmux_kill(s);
    EXPECT_TRUE(process_gone(pid)) << "the program is gone";
    // The entry is in the files.
    auto index = read_file_bytes(data.file("KEMTOOL.TMK"));
    // The index begins with its entry count, low byte first, so a 1 in byte 0 stands for the one
    // entry. The size is asserted first so that a short file is not read past its end.
    ASSERT_GE(index.size(), 4u);
    EXPECT_EQ(index[0], 1);
}

TEST_F(KemtoolTerminal, NoCpuAtRest) {
    start();
    ASSERT_TRUE(tmux_wait_for_text(s, "Press any key"));
    tmux_send_keys(s, "Enter");
    ASSERT_TRUE(tmux_wait_for_text(s, "QUIT"));
    int pid = read_pid(aside);
    long before = cpu_ticks(pid);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    long after = cpu_ticks(pid);
    // One tick is allowed for stray work. At the usual 100 ticks a second, a loop that never slept
    // could use about 200 in the two seconds.
    EXPECT_LE(after - before, 1) << "a resting program sleeps in poll";
    tmux_send_keys(s, "F8");
    EXPECT_EQ(tmux_wait_exit(s), 0);
}

TEST_F(KemtoolTerminal, SmallTerminalIsRefusedWithItsSizeAndExitCode1) {
    struct Case {
        int cols, rows;
    } cases[] = {{70, 20}, {79, 25}, {80, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + " x " + std::to_string(c.rows));
        TmuxSession t;
        TmuxOptions o;
        o.cwd = data.path;
        o.cols = c.cols;
        o.rows = c.rows;
        ASSERT_EQ(tmux_start(t, start_command(aside, KEMTOOL), o), 0);
        EXPECT_EQ(tmux_wait_exit(t), 1);
        const std::string size = "The terminal has " + std::to_string(c.cols) + " x " + std::to_string(c.rows) +
                                 " cells; kemtool needs at least 80 x 25.";
        ASSERT_TRUE(tmux_wait_for_text(t, size)) << tmux_screen_text(t);
        // The two lines follow each other, the adaptor's message first.
        const auto rows = tmux_capture(t);
        // Looks for the whole row, which works even at 70 columns because both messages take 64
        // cells and do not wrap. The check after it needs at > 0, since the row above is read
        // next.
        size_t at = 0;
        while (at < rows.size() && rows[at] != " " + size) ++at;
        ASSERT_TRUE(at > 0 && at < rows.size()) << tmux_screen_text(t);
        EXPECT_EQ(rows[at - 1], " The current video display adaptor cannot support this software.");
        EXPECT_EQ(files_in(data.path), 0) << "nothing is written to the data directory";
    }
}

// The request for a larger window hides the screen: keys typed meanwhile
// reach the program and are dropped, and the screen comes back as it was.
TEST_F(KemtoolTerminal, KeysWhileTheWindowIsTooSmallChangeNothing) {
    start();
    ASSERT_TRUE(pass_banner(s));
    tmux_send_keys(s, "F10 F1 F2 'ADAMS' F3 '555' F4 'BROWN' F3 '666' F4 F2 S-Up");
    // The data box shows the selected entry.
    const auto selected = [](const char* name) {
        // The size test comes first because rows[5] is read after it; the wait below relies on the
        // same order for rows[23].
        return [name](const std::vector<std::string>& rows) {
            return rows.size() == 25 && rows[5].find("NAME") != std::string::npos &&
                   rows[5].find(name) != std::string::npos;
        };
    };
    // Both stored and ADAMS selected on the INDEX bar (COMBINE on F3): the
    // data input shows a name as it is typed, in the same place.
    ASSERT_TRUE(tmux_wait_for(s, [&](const std::vector<std::string>& rows) {
        return selected("ADAMS")(rows) && listed(rows, "ADAMS") && listed(rows, "BROWN") &&
               rows[23].find("COMBINE") != std::string::npos;
    })) << tmux_screen_text(s);
    // Taken only once the wait has seen the final state, as the screen and both files are later
    // compared with it exactly.
    const auto shown = tmux_capture(s);
    const auto index_before = read_file_bytes(data.file("KEMTOOL.TMK"));
    const auto data_before = read_file_bytes(data.file("KEMTOOL.TEL"));
    const int pid = read_pid(aside);
    ASSERT_GT(pid, 0);

    ASSERT_EQ(tmux_resize(s, 70, 20), 0);
    ASSERT_TRUE(tmux_wait_for_text(s, "Please make the window at least 80 x 25")) << tmux_screen_text(s);
    // A move, and a new entry typed and stored: S-Down is ESC [ 1 ; 2 B,
    // F2 ESC O Q, F4 ESC O S.
    const long before = bytes_read(pid);
    tmux_send_keys(s, "S-Down F2 'CLARK' F4");
    // Waits until all 17 bytes are read: 6 for S-Down, 3 for F2, 5 for CLARK and 3 for F4. If the
    // window grew earlier, keys still unread would act on the restored screen.
    ASSERT_TRUE(wait_bytes_read(pid, before, 6 + 3 + 5 + 3)) << bytes_read(pid) - before;

    ASSERT_EQ(tmux_resize(s, 80, 25), 0);
    ASSERT_TRUE(tmux_wait_for(s, [&](const std::vector<std::string>& rows) { return rows == shown; }))
        << tmux_screen_text(s);
    EXPECT_EQ(read_file_bytes(data.file("KEMTOOL.TMK")), index_before);
    EXPECT_EQ(read_file_bytes(data.file("KEMTOOL.TEL")), data_before);

    // The same move now that the screen shows again.
    tmux_send_keys(s, "S-Down");
    // One step from ADAMS reaches BROWN, which shows that S-Down does work here and that the
    // earlier one was really dropped.
    ASSERT_TRUE(tmux_wait_for(s, selected("BROWN"))) << tmux_screen_text(s);
    tmux_send_keys(s, "F10 F8");
    EXPECT_EQ(tmux_wait_exit(s), 0);
}

TEST(KemtoolConsole, NotATerminal) {
    // Input is no terminal and output is popen's pipe; standard error joins it, so the message is
    // caught on either stream.
    std::string cmd = shell_quote(KEMTOOL) + " </dev/null 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    int status = pclose(p);
    EXPECT_EQ(out, "\n The current video display adaptor cannot support this software.\n\n");
    // pclose gives a wait status, not the exit code, so it is unpacked first; a death by signal
    // fails here too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

}  // namespace
}  // namespace kem
