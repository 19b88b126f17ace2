// The built kemtool in a real terminal (tmux) printing: to a file named by
// KEM_PRINTER, whose bytes are the golden printout, and to a command that
// fails before it has read the printout, which keeps the run waiting with
// its cancel line and starting the command again until Esc, after which the
// program goes on and its files are as they were, and to one that read it
// all and then failed, which is told once and not sent the printout again.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "storage/record_files.h"
#include "support/kemtool_terminal.h"
#include "support/tmux_session.h"
#include "support/transfer_data.h"

namespace kem {
namespace {

using namespace kem::test;

const std::string KEMTOOL = std::string(KEM_BINARY_DIR) + "/kemtool";
const std::string GOLDEN = std::string(KEM_SOURCE_DIR) + "/tests/golden/print/";

// The directory of the golden telephone printouts.
void write_telephone(const std::string& dir) {
    write_book(dir, "KEMTOOL.TEL", "KEMTOOL.TMK",
               {{"ADAMS", "0171 123", "1 HIGH ST\x8FLONDON"},
                {"SMITH", "", "LONDON"},
                {"SMYTHE", "0181 555", "12 THE VERY LONG ROAD BY THE OLD MILL"}},
               {1 | mark_bit, 2, 3});
}

std::string printing_to(const std::string& printer, const TempDir& aside) {
    return "KEM_PRINTER=" + shell_quote(printer) + "; export KEM_PRINTER; " + start_command(aside, KEMTOOL);
}

// Polls until the file holds what want says (or a few seconds passed).
bool wait_file(const std::string& path, const std::function<bool(const std::vector<unsigned char>&)>& want) {
    for (int i = 0; i < 1000; ++i) {
        if (file_exists(path) && want(read_file_bytes(path))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(PrintTerminal, ThePrintoutLandsInTheFileByteForByte) {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    TempDir data, aside, out;
    write_telephone(data.path);
    const auto golden = read_file_bytes(GOLDEN + "telephone-plain");
    ASSERT_FALSE(golden.empty());
    TmuxOptions o;
    o.cwd = data.path;
    TmuxSession s;
    ASSERT_EQ(tmux_start(s, printing_to(out.file("paper"), aside), o), 0);
    ASSERT_TRUE(pass_banner(s));
    tmux_send_keys(s, "F1");
    ASSERT_TRUE(tmux_wait_for_text(s, "*** TELEPHONE DIRECTORY ***")) << tmux_screen_text(s);
    tmux_send_keys(s, "F6 3 4 2 2");
    ASSERT_TRUE(tmux_wait_for_text(s, "MODE DATA PRINT")) << tmux_screen_text(s);
    tmux_send_keys(s, "Enter");
    EXPECT_TRUE(wait_file(out.file("paper"), [&](const auto& b) { return b == golden; }))
        << "the paper holds " << read_file_bytes(out.file("paper")).size() << " bytes";
    // The directory is back (the print box gone: its list stayed beside
    // it), and a second run adds to the paper.
    ASSERT_TRUE(tmux_wait_for(s, [](const std::vector<std::string>& rows) {
        return screen_has(rows, "DATA ITEMS") && !screen_has(rows, "MODE DATA PRINT");
    })) << tmux_screen_text(s);
    tmux_send_keys(s, "F6 3 4 2 2");
    ASSERT_TRUE(tmux_wait_for_text(s, "MODE DATA PRINT")) << tmux_screen_text(s);
    tmux_send_keys(s, "Enter");
    std::vector<unsigned char> twice = golden;
    twice.insert(twice.end(), golden.begin(), golden.end());
    EXPECT_TRUE(wait_file(out.file("paper"), [&](const auto& b) { return b == twice; }));
    tmux_send_keys(s, "F10 F8");
    EXPECT_EQ(tmux_wait_exit(s), 0) << tmux_screen_text(s);
}

// A session of kemtool printing to a command (a /bin/sh line started by
// start_command) in the telephone directory of data: MODE DATA PRINT with
// the titles choice of keys ("2 1" or "2 2"), confirmed.
::testing::AssertionResult print_from_directory(TmuxSession& s, const TempDir& data, const std::string& command,
                                                const std::string& keys) {
    TmuxOptions o;
    o.cwd = data.path;
    if (tmux_start(s, command, o) != 0) return ::testing::AssertionFailure() << "tmux did not start";
    if (auto r = pass_banner(s); !r) return r;
    tmux_send_keys(s, "F1");
    if (!tmux_wait_for_text(s, "*** TELEPHONE DIRECTORY ***")) return ::testing::AssertionFailure() << tmux_screen_text(s);
    tmux_send_keys(s, "F6 3 4 " + keys);
    if (!tmux_wait_for_text(s, "MODE DATA PRINT")) return ::testing::AssertionFailure() << tmux_screen_text(s);
    tmux_send_keys(s, "Enter");
    return ::testing::AssertionSuccess();
}

// Esc once text shows, then the program goes on: an entry is shown, then
// QUIT as always.
::testing::AssertionResult esc_and_go_on(TmuxSession& s, const std::string& text) {
    tmux_send_keys(s, "Escape");
    const bool gone = tmux_wait_for(s, [&](const std::vector<std::string>& rows) {
        for (const auto& r : rows)
            if (r.find(text) != std::string::npos) return false;
        return true;
    });
    if (!gone) return ::testing::AssertionFailure() << text << " stays\n" << tmux_screen_text(s);
    tmux_send_keys(s, "S-Down");
    if (!tmux_wait_for_text(s, "0171 123")) return ::testing::AssertionFailure() << tmux_screen_text(s);
    tmux_send_keys(s, "F10 F8");
    if (tmux_wait_exit(s) != 0) return ::testing::AssertionFailure() << "no clean exit\n" << tmux_screen_text(s);
    return ::testing::AssertionSuccess();
}

TEST(PrintTerminal, AFailingCommandWaitsUntilEscAndTheProgramGoesOn) {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    TempDir data, aside, out;
    write_telephone(data.path);
    const auto tel = read_file_bytes(data.file("KEMTOOL.TEL"));
    const auto tmk = read_file_bytes(data.file("KEMTOOL.TMK"));
    // Each start of the command leaves a line, then it fails.
    const std::string tries = out.file("tries");
    TmuxSession s;
    ASSERT_TRUE(print_from_directory(s, data, printing_to("|echo x >> " + shell_quote(tries) + "; exit 3", aside), "2 1"));
    // Started again after it failed: the run is waiting, and says how to
    // end it.
    ASSERT_TRUE(wait_file(tries, [](const auto& b) { return b.size() >= 4; })) << tmux_screen_text(s);
    EXPECT_TRUE(tmux_wait_for_text(s, "PRESS [ESC] KEY TO CANCEL")) << tmux_screen_text(s);
    EXPECT_TRUE(esc_and_go_on(s, "PRESS [ESC]"));
    EXPECT_EQ(read_file_bytes(data.file("KEMTOOL.TEL")), tel);
    EXPECT_EQ(read_file_bytes(data.file("KEMTOOL.TMK")), tmk);
}

// A spooler that queues the job and then complains: the printout goes to
// it once, the failure is told, and nothing is sent again by itself.
TEST(PrintTerminal, ACommandThatTookThePrintoutAndFailedIsToldOnce) {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    TempDir data, aside, out;
    write_telephone(data.path);
    const auto golden = read_file_bytes(GOLDEN + "telephone-plain");
    ASSERT_FALSE(golden.empty());
    const std::string paper = out.file("paper");
    TmuxSession s;
    ASSERT_TRUE(print_from_directory(s, data,
                                     "KEM_PRINTER_CODE=raw; export KEM_PRINTER_CODE; " +
                                         printing_to("|cat >> " + shell_quote(paper) + "; exit 1", aside),
                                     "2 2"));
    ASSERT_TRUE(tmux_wait_for_text(s, "PRINTER ERROR !!")) << tmux_screen_text(s);
    // The command has ended by now: what it printed is all there will be.
    EXPECT_EQ(read_file_bytes(paper), golden);
    EXPECT_TRUE(esc_and_go_on(s, "PRINTER ERROR"));
    EXPECT_EQ(read_file_bytes(paper), golden) << "one copy";
}

}  // namespace
}  // namespace kem
