// The printer behind KEM_PRINTER: a file appended to as paper is, a
// command fed through a pipe with the code page 437 bytes in UTF-8 or raw,
// and the commands that fail (cannot start, exit early, break the pipe)
// counting as "not ready", started again after a pause, never crashing the
// program, leaving no zombie and seeing no descriptor but their input.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "platform/clock.h"
#include "platform/printer.h"
#include "support/flow.h"
#include "support/proc_files.h"

namespace kem {
namespace {

using test::TempDir;

// How long a command may take to start and end: generous, for a loaded
// machine; the waits end as soon as it has.
constexpr int COMMAND_MS = 30000;

struct PrinterEnv : ::testing::Test {
    TempDir dir;
    void SetUp() override {
        test::reset_for_test();
        ::unsetenv("KEM_PRINTER_CODE");
    }
    void TearDown() override {
        reset_printer();
        ::unsetenv("KEM_PRINTER");
        ::unsetenv("KEM_PRINTER_CODE");
    }
    void use(const std::string& value) { ::setenv("KEM_PRINTER", value.c_str(), 1); }
    static void put(const std::string& s) {
        for (unsigned char c : s) printer_put(c);
    }
    // Calls finish until it is done or ms of real time passed (a command
    // needs real time to end).
    static bool finish_within(int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (printer_finish() != PrinterEnd::DONE) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // Calls finish until the command's failure is seen (it has ended and
    // none runs in its place); false when it was done instead, or after ms
    // of real time.
    static bool fails_within(int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            if (printer_finish() != PrinterEnd::WAIT) return false;
            if (printer.child < 0 && printer.sink == PrinterSink::NONE) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    std::string file_text(const std::string& name) const {
        auto b = test::read_file_bytes(dir.file(name));
        return std::string(b.begin(), b.end());
    }
};

TEST_F(PrinterEnv, AFileIsAppendedToWithTheRawBytesUnlessUtf8IsAsked) {
    test::write_file_bytes(dir.file("paper"), {'O', 'L', 'D', '\r', '\n'});
    use(dir.file("paper"));
    printer_begin();
    ASSERT_TRUE(printer_ready());
    put("M\x81NCHEN \xB3\r\n");
    ASSERT_EQ(printer_finish(), PrinterEnd::DONE);
    printer_end();
    EXPECT_EQ(file_text("paper"), "OLD\r\nM\x81NCHEN \xB3\r\n");
    ::setenv("KEM_PRINTER_CODE", "utf8", 1);
    printer_begin();
    ASSERT_TRUE(printer_ready());
    put("\x81\r\n");
    ASSERT_EQ(printer_finish(), PrinterEnd::DONE);
    printer_end();
    EXPECT_EQ(file_text("paper"), "OLD\r\nM\x81NCHEN \xB3\r\n\xC3\xBC\r\n");
}

TEST_F(PrinterEnv, ACommandGetsUtf8UnlessRawIsAsked) {
    struct Case {
        const char* code;
        std::string want;
    };
    const Case cases[] = {
        {nullptr, "M\xC3\xBCNCHEN \xE2\x94\x82\r\n"},
        {"utf8", "M\xC3\xBCNCHEN \xE2\x94\x82\r\n"},
        {"raw", "M\x81NCHEN \xB3\r\n"},
    };
    for (const Case& c : cases) {
        if (c.code)
            ::setenv("KEM_PRINTER_CODE", c.code, 1);
        else
            ::unsetenv("KEM_PRINTER_CODE");
        std::remove(dir.file("out").c_str());
        use("|cat > '" + dir.file("out") + "'");
        printer_begin();
        ASSERT_TRUE(printer_ready());
        put("M\x81NCHEN \xB3\r\n");
        ASSERT_TRUE(finish_within(COMMAND_MS)) << (c.code ? c.code : "default");
        printer_end();
        EXPECT_EQ(file_text("out"), c.want) << (c.code ? c.code : "default");
    }
}

TEST_F(PrinterEnv, APathThatCannotBeOpenedIsNotReady) {
    use(dir.file("no/such/dir/paper"));
    printer_begin();
    EXPECT_FALSE(printer_ready());
    put("X\r\n");
    EXPECT_EQ(printer_finish(), PrinterEnd::WAIT);
    printer_end();
    EXPECT_FALSE(test::file_exists(dir.file("no/such/dir/paper")));
}

bool gone(int pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Children of this process that have ended and were never reaped.
int zombie_children() {
    int n = 0;
    for (int child : test::proc_children(::getpid()))
        if (test::proc_state(child) == 'Z') ++n;
    return n;
}

TEST_F(PrinterEnv, FailingCommandsAreNotReadyAndStartedAgainAfterAPause) {
    use_fake_clock(2026, 12, 22, 9, 0, 0);
    for (const char* command : {"|exit 3", "|false", "|no-such-printer-command-here"}) {
        use(command);
        printer_begin();
        ASSERT_TRUE(printer_ready()) << command;  // it started
        put("LINE\r\n");
        EXPECT_TRUE(fails_within(COMMAND_MS)) << command;
        // Within the pause no new command is tried.
        EXPECT_FALSE(printer_ready());
        EXPECT_EQ(printer_finish(), PrinterEnd::WAIT);
        EXPECT_EQ(printer.starts, 1);
        advance_fake_clock(1000);
        EXPECT_TRUE(fails_within(COMMAND_MS)) << command;
        EXPECT_EQ(printer.starts, 2) << command;
        printer_end();
        // Every command is reaped once it has ended: no zombie is left.
        int zombies = 0;
        for (int i = 0; i < 500; ++i) {
            reset_printer();
            zombies = zombie_children();
            if (zombies == 0 && printer.orphans.empty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(zombies, 0) << command;
        EXPECT_TRUE(printer.orphans.empty()) << command;
    }
}

// A spooler that queued the job and then complained may have printed it:
// that failure ends the run, and no second copy goes out by itself.  One
// that stopped reading before the end never had it all and is tried again.
TEST_F(PrinterEnv, ACommandThatReadEverythingAndFailedIsNotStartedAgain) {
    use_fake_clock(2026, 12, 22, 9, 0, 0);
    struct Case {
        const char* command;  // writes what it reads to the file given as $P
        bool read_whole;
        const char* paper;
    };
    const Case cases[] = {
        {"cat > \"$P\"; exit 3", true, "LINE ONE\r\nLINE TWO\r\n"},
        {"head -c 4 > \"$P\"; exit 3", false, "LINE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string paper = dir.file("paper");
        ::setenv("P", paper.c_str(), 1);
        use(std::string("|") + c.command);
        printer_begin();
        ASSERT_TRUE(printer_ready());
        put("LINE ONE\r\nLINE TWO\r\n");
        PrinterEnd end = PrinterEnd::WAIT;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(COMMAND_MS);
        while ((end = printer_finish()) == PrinterEnd::WAIT && printer.child >= 0 &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(end, c.read_whole ? PrinterEnd::FAILED : PrinterEnd::WAIT);
        EXPECT_EQ(printer.starts, 1);
        std::ifstream in(paper, std::ios::binary);
        std::stringstream got;
        got << in.rdbuf();
        EXPECT_EQ(got.str(), c.paper);
        if (c.read_whole) {
            // The run is over: the end stays done, and nothing starts again.
            advance_fake_clock(2000);
            EXPECT_EQ(printer_finish(), PrinterEnd::DONE);
            EXPECT_EQ(printer.starts, 1);
        } else {
            advance_fake_clock(1000);
            EXPECT_TRUE(fails_within(COMMAND_MS));
            EXPECT_EQ(printer.starts, 2) << "the whole printout again";
        }
        reset_printer();
        ::unsetenv("P");
    }
}

TEST_F(PrinterEnv, ARunThatPrintedNothingEndsAtOnceEvenWithAFailingCommand) {
    use("|exit 3");
    printer_begin();
    ASSERT_TRUE(printer_ready());
    EXPECT_EQ(printer_finish(), PrinterEnd::DONE);
    printer_end();
}

TEST_F(PrinterEnv, ABrokenPipeIsNotReadyAndNoSignalEndsTheProgram) {
    struct sigaction dfl {}, old {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGPIPE, &dfl, &old);
    use_fake_clock(2026, 12, 22, 9, 0, 0);
    use("|head -c 1 > /dev/null");
    printer_begin();
    ASSERT_TRUE(printer_ready());
    // Far more than the pipe holds: the writes meet the closed pipe.
    bool not_ready = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(COMMAND_MS);
    while (!not_ready && std::chrono::steady_clock::now() < until) {
        for (int i = 0; i < 4096; ++i) printer_put('X');
        not_ready = !printer_ready();
        if (!not_ready) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(not_ready);
    printer_end();
    struct sigaction now {};
    sigaction(SIGPIPE, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);  // given back as it was
    sigaction(SIGPIPE, &old, nullptr);
}

TEST_F(PrinterEnv, TheCommandSeesNoDescriptorButItsInputAndDevNull) {
    // Right after the exec the dynamic loader opens the shell's libraries
    // on descriptor 3 for a moment, and a redirection takes descriptors
    // while it lasts: the file the command makes tells that the shell is
    // past both, and from then on it sleeps only in the read of its input.
    const std::string ready = dir.file("ready");
    ::setenv("READY", ready.c_str(), 1);
    use("|: > \"$READY\"; read x");
    printer_begin();
    ASSERT_TRUE(printer_ready());
    const int pid = printer.child;
    const std::string proc = "/proc/" + std::to_string(pid);
    auto sleeping = [&] { return test::proc_state(pid) == 'S'; };
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(COMMAND_MS);
    while (!(test::file_exists(ready) && sleeping()) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ::unsetenv("READY");
    ASSERT_TRUE(test::file_exists(ready) && sleeping()) << "the command did not come to its read";
    std::set<std::string> fds;
    if (DIR* d = ::opendir((proc + "/fd").c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') fds.insert(e->d_name);
        ::closedir(d);
    }
    EXPECT_EQ(fds, (std::set<std::string>{"0", "1", "2"}));
    char target[256] = {};
    ASSERT_GT(::readlink((proc + "/fd/1").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "/dev/null");
    put("\r\n");
    EXPECT_TRUE(finish_within(COMMAND_MS));
    printer_end();
    EXPECT_TRUE(gone(pid));
}

}  // namespace
}  // namespace kem
