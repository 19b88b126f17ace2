// The telephone directory in a real terminal (tmux): entries typed in,
// QUIT from the mode bar, the two files on the disk as their formats say,
// and the entries found again in sorted order after a new start.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/flow.h"
#include "support/kemtool_terminal.h"
#include "support/tmux_session.h"

namespace kem {
namespace {

using namespace kem::test;

using TelephoneTerminal = KemtoolInTmux;

TEST_F(TelephoneTerminal, StoredEntriesSurviveQuitAndComeBackSorted) {
    {
        TmuxSession s;
        start(s);
        tmux_send_keys(s, "F1");
        ASSERT_TRUE(tmux_wait_for_text(s, "*** TELEPHONE DIRECTORY ***")) << tmux_screen_text(s);
        // Typed out of order; JONES is marked.
        tmux_send_keys(s, "F2 'SMITH' F3 '0171 123' F4");
        ASSERT_TRUE(tmux_wait_for_text(s, "0171 123")) << tmux_screen_text(s);
        tmux_send_keys(s, "'ADAMS' F3 '555' F4 'JONES' F7 F4");
        ASSERT_TRUE(tmux_wait_for_text(s, "JONES")) << tmux_screen_text(s);
        ASSERT_TRUE(tmux_wait_for(s, [](const std::vector<std::string>& rows) {
            return rows.size() > 5 && rows[3].find("ADAMS") != std::string::npos &&
                   rows[4].find("JONES") != std::string::npos;
        })) << tmux_screen_text(s);
        tmux_send_keys(s, "F10 F8");
        ASSERT_EQ(tmux_wait_exit(s), 0) << tmux_screen_text(s);
    }

    // The data file: the records in the order they came, the end marker
    // behind them.
    EXPECT_EQ(read_file_bytes(data.file("KEMTOOL.TEL")),
              disk_data_file({{"SMITH", "0171 123"}, {"ADAMS", "555"}, {"JONES"}}));

    // The index file: the count, the record numbers in NAME order (JONES
    // with the mark bit), and the room kept for 15000 words.
    EXPECT_EQ(read_file_bytes(data.file("KEMTOOL.TMK")), disk_index_file({2, 3 | 0x8000, 1}));

    TmuxSession s;
    start(s);
    tmux_send_keys(s, "F1 S-Down");
    ASSERT_TRUE(tmux_wait_for_text(s, "SMITH")) << tmux_screen_text(s);
    auto rows = tmux_capture(s);
    ASSERT_GT(rows.size(), 6u);
    EXPECT_NE(rows[3].find("ADAMS"), std::string::npos) << tmux_screen_text(s);
    EXPECT_NE(rows[3].find("555"), std::string::npos);
    EXPECT_NE(rows[4].find("JONES"), std::string::npos);
    EXPECT_NE(rows[4].find("\u25BA"), std::string::npos) << "JONES carries its mark";
    EXPECT_NE(rows[5].find("SMITH"), std::string::npos);
    EXPECT_NE(rows[5].find("0171 123"), std::string::npos);
    // The data box of the first entry.
    tmux_send_keys(s, "S-Down");
    ASSERT_TRUE(tmux_wait_for_text(s, "NUMBER")) << tmux_screen_text(s);
    rows = tmux_capture(s);
    EXPECT_NE(rows[5].find("NAME"), std::string::npos);
    EXPECT_NE(rows[5].find("ADAMS"), std::string::npos);
    EXPECT_NE(rows[6].find("555"), std::string::npos);
    tmux_send_keys(s, "F10 F8");
    EXPECT_EQ(tmux_wait_exit(s), 0);
}

TEST_F(TelephoneTerminal, RestsWithoutCpuWhileEditingOrBrowsing) {
    TmuxSession s;
    start(s);
    int pid = read_pid(aside);
    ASSERT_GT(pid, 0);
    tmux_send_keys(s, "F1 F2 'ADAMS' F4");
    // Stored: the CPU of the store is not counted as the rest's.
    ASSERT_TRUE(wait_listed(s, "ADAMS")) << tmux_screen_text(s);
    // The data box of a stored entry, then the search text editor of INDEX.
    for (const char* keys : {"", "F2 F1"}) {
        tmux_send_keys(s, keys);
        if (*keys) {
            ASSERT_TRUE(tmux_wait_for_text(s, "SEARCH FOR ?")) << tmux_screen_text(s);
        }
        long before = cpu_ticks(pid);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        long after = cpu_ticks(pid);
        EXPECT_LE(after - before, 1) << "waiting for a key costs no CPU (" << keys << ")";
    }
    tmux_send_keys(s, "F10 F8");
    EXPECT_EQ(tmux_wait_exit(s), 0);
}

}  // namespace
}  // namespace kem
