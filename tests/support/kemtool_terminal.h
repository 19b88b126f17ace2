// Helpers of the tests that run kemtool in a real terminal (tmux): a start
// command that leaves the program's process id behind, its CPU time, the
// way past the banner, and the disk form of a record pair built from plain
// ASCII fields, so the files the program leaves are checked byte by byte.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schedule/dates.h"
#include "support/flow.h"
#include "support/tmux_session.h"

namespace kem::test {

// A /bin/sh line that starts program from a shell that first writes its
// own process id to pid_dir/pid.
std::string start_command(const TempDir& pid_dir, const std::string& program);
// The program's process id: the only child of that shell (0 when there is
// none).
int read_pid(const TempDir& pid_dir);
// CPU time (user + system, in clock ticks) of the process with that id;
// -1 when it cannot be read.
long cpu_ticks(int pid);

// Bytes the process has read so far, from files and terminals alike
// (/proc/PID/io's rchar); -1 when it cannot be read.
long bytes_read(int pid);
// Waits until the process has read at least count bytes more than the
// `before` of bytes_read, that is until keys sent to a program that reads
// nothing else meanwhile have reached it; false after timeout_ms.
bool wait_bytes_read(int pid, long before, long count, int timeout_ms = TMUX_WAIT_MS);

// Waits until the process with that id has ended (a zombie counts as
// ended); false after timeout_ms.
bool process_gone(int pid, int timeout_ms = TMUX_WAIT_MS);

// Whether the list (the left half of the work area) shows text: what the
// screen shows once an entry is stored.
bool listed(const std::vector<std::string>& rows, const std::string& text);
// Waits until the list shows text.
bool wait_listed(TmuxSession& s, const std::string& text);

// Today as a program started with TZ=UTC0 reads it (the test's own clock
// is set to the same zone and to the real time).
Date today_utc();

// Waits for the banner, passes it with Enter and waits for the mode bar.
::testing::AssertionResult pass_banner(TmuxSession& s);
// program in a new session on the data directory (its process id kept in
// aside), past the banner to the mode bar.
::testing::AssertionResult start_past_banner(TmuxSession& s, const TempDir& data, const TempDir& aside,
                                             const std::string& program);

// The kemtool of this build.
std::string built_kemtool();

// A test of kemtool in tmux on a data directory of its own (aside holds
// the process id the start command leaves); skipped where tmux is missing.
class KemtoolInTmux : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    }
    TempDir data;
    TempDir aside;
    // Starts kemtool in s and takes it past the banner to the mode bar.
    void start(TmuxSession& s) { ASSERT_TRUE(start_past_banner(s, data, aside, built_kemtool())); }
};

// The data file: one slot a record in arrival order (the fields, plain
// ASCII, which the diary's code keeps as it is, joined by the field end,
// closed by the text end, zeros behind), then the end marker.
std::vector<unsigned char> disk_data_file(const std::vector<std::vector<std::string>>& records);
// The index file: the count, the words in list order, the room kept for
// 15000 words.
std::vector<unsigned char> disk_index_file(const std::vector<unsigned>& words);

}  // namespace kem::test
