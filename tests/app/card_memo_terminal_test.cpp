// The business card library and the memo mode in a real terminal (tmux):
// cards and memos typed in, one mode left for the other on the mode bar,
// QUIT, the four files on the disk as their formats say (arrival order in
// the data files, list order, group heads and marks in the index files),
// and both lists found again after a new start.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/flow.h"
#include "support/kemtool_terminal.h"
#include "support/tmux_session.h"

namespace kem {
namespace {

using namespace kem::test;

const std::string KEMTOOL = std::string(KEM_BINARY_DIR) + "/kemtool";

constexpr unsigned HEAD = 0x4000;
constexpr unsigned MARK = 0x8000;

bool row_has(const std::vector<std::string>& rows, size_t r, const std::string& text) {
    return rows.size() > r && rows[r].find(text) != std::string::npos;
}

class CardMemoTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    }
    TempDir data;
    void start(TmuxSession& s) {
        TmuxOptions o;
        o.cwd = data.path;
        ASSERT_EQ(tmux_start(s, shell_quote(KEMTOOL), o), 0);
        ASSERT_TRUE(pass_banner(s));
    }
};

TEST_F(CardMemoTerminal, CardsAndMemosSurviveQuitInTheirOrder) {
    {
        TmuxSession s;
        start(s);
        tmux_send_keys(s, "F2");
        ASSERT_TRUE(tmux_wait_for_text(s, "*** BUSINESS CARD LIBRARY ***")) << tmux_screen_text(s);
        // BETA's card is marked; ANNA comes last but heads ACME.
        tmux_send_keys(s, "F2 'ACME' F3 'CARL' F4 'BETA' F3 'BOB' F7 F4 'ACME' F3 'ANNA' F4");
        ASSERT_TRUE(tmux_wait_for_text(s, "ANNA")) << tmux_screen_text(s);
        // To the memo mode on the mode bar; the IN bar stays up.
        tmux_send_keys(s, "F10 F3");
        ASSERT_TRUE(tmux_wait_for_text(s, "*** M E M O ***")) << tmux_screen_text(s);
        tmux_send_keys(s, "'FIRST' F4 'THIRD' F4");
        ASSERT_TRUE(tmux_wait_for_text(s, "THIRD")) << tmux_screen_text(s);
        // THIRD is selected after its SET: INSERT SET puts SECOND before it.
        tmux_send_keys(s, "'SECOND' F3");
        ASSERT_TRUE(tmux_wait_for(s, [](const std::vector<std::string>& rows) {
            return row_has(rows, 4, "SECOND") && row_has(rows, 5, "THIRD");
        })) << tmux_screen_text(s);
        tmux_send_keys(s, "F10 F8");
        ASSERT_EQ(tmux_wait_exit(s), 0) << tmux_screen_text(s);
    }

    EXPECT_EQ(read_file_bytes(data.file("KEMTOOL.BSI")),
              disk_data_file({{"ACME", "CARL"}, {"BETA", "BOB"}, {"ACME", "ANNA"}}));
    EXPECT_EQ(read_file_bytes(data.file("KEMTOOL.BMK")), disk_index_file({3 | HEAD, 1, 2 | HEAD | MARK}));
    EXPECT_EQ(read_file_bytes(data.file("KEMTOOL.MEM")), disk_data_file({{"FIRST"}, {"THIRD"}, {"SECOND"}}));
    EXPECT_EQ(read_file_bytes(data.file("KEMTOOL.MMK")), disk_index_file({1, 3, 2}));

    TmuxSession s;
    start(s);
    tmux_send_keys(s, "F2 S-Down");
    ASSERT_TRUE(tmux_wait_for_text(s, "BETA")) << tmux_screen_text(s);
    auto rows = tmux_capture(s);
    EXPECT_TRUE(row_has(rows, 3, "ACME")) << tmux_screen_text(s);
    EXPECT_TRUE(row_has(rows, 4, "BETA"));
    EXPECT_TRUE(row_has(rows, 4, "\u25BA")) << "BETA's head carries its mark";
    EXPECT_FALSE(row_has(rows, 5, "ACME")) << "one row per employer";
    tmux_send_keys(s, "F10 F3 S-Down");
    ASSERT_TRUE(tmux_wait_for(s, [](const std::vector<std::string>& rows) {
        return row_has(rows, 7, "THIRD") && row_has(rows, 5, "FIRST");
    })) << tmux_screen_text(s);
    rows = tmux_capture(s);
    EXPECT_TRUE(row_has(rows, 3, "FIRST"));
    EXPECT_TRUE(row_has(rows, 4, "SECOND"));
    EXPECT_TRUE(row_has(rows, 6, "SECOND")) << "the view runs on through the following memos";
    tmux_send_keys(s, "F10 F8");
    EXPECT_EQ(tmux_wait_exit(s), 0);
}

}  // namespace
}  // namespace kem
