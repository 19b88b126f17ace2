// FILE CONVERT in a real terminal (tmux): a UTF-8 file written by an editor
// here (LF line ends, accented letters) imported into an empty directory,
// the entries exported again in format 1, and after QUIT both the pair and
// the exported file as they must be.  Import files that never end (a FIFO
// no one writes, /dev/zero, a gigabyte of nothing) are refused or given up
// at once on Esc or a signal.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/book_files.h"
#include "support/flow.h"
#include "support/kemtool_terminal.h"
#include "support/tmux_session.h"

namespace kem {
namespace {

using namespace kem::test;

const std::string KEMTOOL = std::string(KEM_BINARY_DIR) + "/kemtool";

// The INDEX screen's count of entries reads count.
bool counted(const std::vector<std::string>& rows, const std::string& count) {
    for (const auto& r : rows) {
        size_t at = r.find("DATA ITEMS");
        if (at != std::string::npos && r.find(" " + count + " ", at) != std::string::npos) return true;
    }
    return false;
}

TEST(ConvertTerminal, Utf8FileInAndFormat1Out) {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    TempDir data, aside;
    const std::string in = "M\xC3\xBCller,+49 30\nCaf\xC3\xA9 \xC3\x9Cnal,1\n";
    write_file_bytes(data.file("IN.TXT"), std::vector<unsigned char>(in.begin(), in.end()));
    {
        TmuxSession s;
        ASSERT_TRUE(start_past_banner(s, data, aside, KEMTOOL));
        tmux_send_keys(s, "F1");
        ASSERT_TRUE(tmux_wait_for_text(s, "*** TELEPHONE DIRECTORY ***")) << tmux_screen_text(s);
        tmux_send_keys(s, "F2 F6 8");
        ASSERT_TRUE(tmux_wait_for_text(s, "1 TO KEM")) << tmux_screen_text(s);
        tmux_send_keys(s, "1 2 'in.txt' Enter");
        ASSERT_TRUE(tmux_wait_for_text(s, "FILE CONVERT  YES[ENTER]/NO[ESC]")) << tmux_screen_text(s);
        tmux_send_keys(s, "Enter");
        ASSERT_TRUE(tmux_wait_for(s, [](const std::vector<std::string>& rows) { return counted(rows, "2"); }))
            << tmux_screen_text(s);
        tmux_send_keys(s, "F6 8 2 1 2 'OUT.TXT' Enter");
        ASSERT_TRUE(tmux_wait_for_text(s, "FILE CONVERT  YES[ENTER]/NO[ESC]")) << tmux_screen_text(s);
        tmux_send_keys(s, "Enter");
        ASSERT_TRUE(tmux_wait_for_text(s, "D  A  T  A")) << tmux_screen_text(s);
        tmux_send_keys(s, "F10 F8");
        ASSERT_EQ(tmux_wait_exit(s), 0) << tmux_screen_text(s);
    }
    // The letters in the code page 437 form the character code 1 names.
    EXPECT_EQ(stored_texts(data.path, 1), (std::vector<std::string>{"Caf\x82 \x9Anal|1", "M\x81ller|+49 30"}));
    auto out = read_file_bytes(data.file("OUT.TXT"));
    EXPECT_EQ(std::string(out.begin(), out.end()), "\"Cafe Unal\",\"1\"\r\n\"Muller\",\"+49 30\"\r\n");
}

// Names IN.TXT for the telephone directory's FILE CONVERT import in format 2.
void name_import_file(TmuxSession& s) {
    tmux_send_keys(s, "F1");
    ASSERT_TRUE(tmux_wait_for_text(s, "*** TELEPHONE DIRECTORY ***")) << tmux_screen_text(s);
    tmux_send_keys(s, "F2 F6 8");
    ASSERT_TRUE(tmux_wait_for_text(s, "1 TO KEM")) << tmux_screen_text(s);
    tmux_send_keys(s, "1 2 'IN.TXT' Enter");
}

// The same, confirmed: the import runs.
void start_import(TmuxSession& s) {
    name_import_file(s);
    ASSERT_TRUE(tmux_wait_for_text(s, "FILE CONVERT  YES[ENTER]/NO[ESC]")) << tmux_screen_text(s);
    tmux_send_keys(s, "Enter");
}

// A file of a gigabyte that takes no room: zeros, read as one endless line.
void sparse_gigabyte(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(::ftruncate(::fileno(f), 1L << 30), 0);
    std::fclose(f);
}

TEST(ConvertTerminal, AFifoOrADeviceIsRefusedAtOnce) {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    for (bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "a FIFO nobody writes to" : "a link to /dev/zero");
        TempDir data, aside;
        if (fifo) ASSERT_EQ(::mkfifo(data.file("IN.TXT").c_str(), 0644), 0);
        else ASSERT_EQ(::symlink("/dev/zero", data.file("IN.TXT").c_str()), 0);
        TmuxSession s;
        ASSERT_TRUE(start_past_banner(s, data, aside, KEMTOOL));
        name_import_file(s);
        ASSERT_TRUE(tmux_wait_for_text(s, "READ ERROR !!")) << tmux_screen_text(s);
        tmux_send_keys(s, "Escape F10 F8");
        EXPECT_EQ(tmux_wait_exit(s), 0) << tmux_screen_text(s);
    }
}

TEST(ConvertTerminal, AGigabyteOfNothingGivesWayToEscAndToSignals) {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    for (int signal : {0, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal == 0 ? "Esc" : signal == SIGTERM ? "SIGTERM" : "SIGHUP");
        TempDir data, aside;
        sparse_gigabyte(data.file("IN.TXT"));
        TmuxSession s;
        ASSERT_TRUE(start_past_banner(s, data, aside, KEMTOOL));
        const int pid = read_pid(aside);
        ASSERT_GT(pid, 0);
        const long before = bytes_read(pid);
        start_import(s);
        // Under way: the file is being read.
        ASSERT_TRUE(wait_bytes_read(pid, before, 4L << 20)) << tmux_screen_text(s);
        const auto sent = std::chrono::steady_clock::now();
        if (signal == 0) {
            // The key itself, without the harness's pause after it.
            tmux_send_text(s, "\033");
            // The question stays up while the import runs; the end of the
            // dialogue takes it away.
            ASSERT_TRUE(tmux_wait_for(s, [](const std::vector<std::string>& rows) {
                for (const auto& r : rows)
                    if (r.find("FILE CONVERT  YES[ENTER]/NO[ESC]") != std::string::npos) return false;
                return true;
            })) << tmux_screen_text(s);
        } else {
            ASSERT_EQ(::kill(pid, signal), 0);
            EXPECT_EQ(tmux_wait_exit(s), 128 + signal);
            EXPECT_FALSE(file_exists(data.file("KEMTOOL.LCK")));
        }
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
        // Not a timing test: the figure is for the record.
        std::printf("answered after %lld ms\n", static_cast<long long>(ms.count()));
        if (signal == 0) {
            // The rest of the file is left unread.
            const long stopped_at = bytes_read(pid);
            EXPECT_LT(stopped_at - before, 1L << 29) << "half the file at most";
            tmux_send_keys(s, "F10 F8");
            EXPECT_EQ(tmux_wait_exit(s), 0) << tmux_screen_text(s);
        }
        EXPECT_TRUE(stored_texts(data.path, 1).empty()) << "nothing came of the zeros";
    }
}

}  // namespace
}  // namespace kem
