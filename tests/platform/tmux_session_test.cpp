// The whole-program harness on a trivial command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/tmux_session.h"

namespace kem::test {
namespace {

// The `read` holds the shell until keys arrive, so the screen can be captured first. The exit
// status is 3 rather than 0, so the later check proves that the command's own status comes
// through.
TEST(TmuxSession, RunsACommandInAnExact80x25Window) {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    TmuxSession s;
    ASSERT_EQ(tmux_start(s, "echo \"size $(stty size) term $TERM\"; read line; echo \"got [$line]\"; exit 3"), 0);
    ASSERT_TRUE(tmux_wait_for_text(s, "term tmux-256color")) << tmux_screen_text(s);
    std::vector<std::string> rows = tmux_capture(s);
    ASSERT_EQ(rows.size(), 25u);
    // stty prints rows before columns, so an 80 x 25 window reads "25 80".
    EXPECT_EQ(rows[0], "size 25 80 term tmux-256color");

    // Literal text with a quote-free blank and a UTF-8 letter, then a key name.
    ASSERT_EQ(tmux_send_keys(s, "'hello \xc3\xa9' Enter"), 0);
    EXPECT_TRUE(tmux_wait_for_text(s, "got [hello \xc3\xa9]")) << tmux_screen_text(s);
    EXPECT_EQ(tmux_wait_exit(s), 3);
    // The pane and its screen stay after the command ended.
    EXPECT_EQ(tmux_query(s, "#{pane_dead}"), "0");
    // Row 1 is the terminal's echo of the typed line; the shell's "got [...]" answer is a separate
    // line.
    EXPECT_EQ(tmux_capture(s)[1], "hello \xc3\xa9");
}

TEST(TmuxSession, TermDirectoryAndResize) {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    TmuxSession s;
    TmuxOptions o;
    o.term = "xterm-256color";
    o.cwd = "/";
    // The first `read` holds back stty until the resize is done; the second keeps the shell
    // running while the new size is checked.
    ASSERT_EQ(tmux_start(s, "echo \"$TERM in $(pwd)\"; read line; stty size; read line", o), 0);
    ASSERT_TRUE(tmux_wait_for_text(s, "xterm-256color in /")) << tmux_screen_text(s);
    ASSERT_EQ(tmux_resize(s, 100, 30), 0);
    ASSERT_EQ(tmux_send_keys(s, "Enter"), 0);
    EXPECT_TRUE(tmux_wait_for_text(s, "30 100")) << tmux_screen_text(s);
    EXPECT_EQ(tmux_capture(s).size(), 30u);
    ASSERT_EQ(tmux_send_keys(s, "Enter"), 0);
    EXPECT_EQ(tmux_wait_exit(s), 0);
}

TEST(TmuxSession, WaitsTimeOut) {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    TmuxSession s;
    ASSERT_EQ(tmux_start(s, "echo waiting; read line"), 0);
    ASSERT_TRUE(tmux_wait_for_text(s, "waiting"));
    EXPECT_FALSE(tmux_wait_for_text(s, "never shown", 200));
    // The shell still sits in `read`, so the wait runs out and gives -1, which no exit status can
    // equal.
    EXPECT_EQ(tmux_wait_exit(s, 200), -1);
    tmux_kill(s);
    EXPECT_TRUE(tmux_capture(s).empty());
}

TEST(TmuxSession, ShellQuote) {
    EXPECT_EQ(shell_quote("plain"), "'plain'");
    // A single-quoted shell string cannot hold a single quote, so the quote closes, an escaped one
    // follows and a new quote opens. $HOME stays literal.
    EXPECT_EQ(shell_quote("it's $HOME"), "'it'\\''s $HOME'");
}

}  // namespace
}  // namespace kem::test
