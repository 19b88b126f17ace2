// Whole-program harness: a command runs in a detached tmux session of
// exactly 80 x 25 cells on a server of its own, keys go in by their tmux
// names, the screen comes back as text, and the command's exit code is
// kept after it ends.
//
//   TmuxSession s;
//   ASSERT_EQ(tmux_start(s, shell_quote(kemtool) + " A:"), 0);
//   ASSERT_TRUE(tmux_wait_for_text(s, "PRESS ANY KEY"));
//   tmux_send_keys(s, "Enter F10 F1 'SMITH' S-Down Escape");
//   EXPECT_EQ(tmux_wait_exit(s), 0);
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace kem::test {

struct TmuxSession {
    std::string socket;  // the private server (tmux -L)
    std::string dir;     // its configuration and the exit-code file
    bool started = false;
    // The pane's first process (the leader of its processes) and its
    // terminal, opened to see what input is still unread; 0 and -1 until
    // first asked for.
    int pane_pid = 0;
    int pane_tty = -1;
    TmuxSession() = default;
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;
};

struct TmuxOptions {
    std::string term = "tmux-256color";  // TERM inside the session
    std::string cwd;                     // working directory ("" = the test's)
    int cols = 80;
    int rows = 25;
};

// Whether tmux is installed (tests GTEST_SKIP without it).
bool tmux_available();

// Starts command (a line for /bin/sh) in a new session.  The pane stays
// open after the command ends, so its last screen and the terminal modes
// it left (cursor shown, normal screen) can still be read.  Returns 0 or
// -1.
int tmux_start(TmuxSession& s, const std::string& command, const TmuxOptions& options = {});

// Sends a key script: tmux key names separated by blanks (F1, S-F1, Up,
// S-Down, PPage, NPage, S-PPage, Home, End, IC, DC, BTab, Enter, Escape,
// BSpace, Tab, C-d, ...) and text in single quotes, sent literally.  After
// Escape the harness waits until the program has read it and then longer
// than the program's Esc delay, so that the next key, even to a program
// busy when it was sent, is not read as an Alt combination.  Returns 0 or
// -1.
int tmux_send_keys(TmuxSession& s, const std::string& script);
// Sends text literally (UTF-8 as it is).
int tmux_send_text(TmuxSession& s, const std::string& text);

// The screen: one string per row (trailing blanks removed by tmux), as
// many rows as the window has.
std::vector<std::string> tmux_capture(TmuxSession& s);
// One cell of the screen with the attributes the terminal shows it in.
struct StyledCell {
    std::string text;  // the character, UTF-8
    bool bold = false;
    bool underline = false;
    bool reverse = false;
};
// The screen with its attributes (capture-pane -e, the SGR sequences read
// back into cells): rows of cells, trailing blanks left out by tmux.
std::vector<std::vector<StyledCell>> tmux_capture_cells(TmuxSession& s);

// The rows joined with newlines (for failure messages).
std::string tmux_screen_text(TmuxSession& s);

// Whether the pane is at rest: its programs have read every key sent and
// all sleep (none runs, waits for the CPU or for the disk).  A program
// draws its screen before it sleeps waiting for the next key, so a screen
// read at rest is a whole one, and it has taken in the keys sent before.
bool tmux_pane_at_rest(TmuxSession& s);

// The time limit of the waits: generous, for a loaded machine and the
// sanitizer builds; a wait ends as soon as what it waits for is there.
constexpr int TMUX_WAIT_MS = 30000;

// Polls the screen until ready(rows) holds on a screen read while the
// pane is at rest, or timeout_ms passed (the screen is then tried once
// more as it is).  The programs draw a screen in many writes, and a
// screen read in between would show half of it.
bool tmux_wait_for(TmuxSession& s, const std::function<bool(const std::vector<std::string>&)>& ready,
                   int timeout_ms = TMUX_WAIT_MS);
// Whether text stands anywhere on the screen.
bool screen_has(const std::vector<std::string>& rows, const std::string& text);
// Until text appears anywhere on the screen.
bool tmux_wait_for_text(TmuxSession& s, const std::string& text, int timeout_ms = TMUX_WAIT_MS);

// Waits for the command to end; its exit code, or -1 on time-out.
int tmux_wait_exit(TmuxSession& s, int timeout_ms = TMUX_WAIT_MS);

// A tmux format about the pane, e.g. "#{cursor_flag}", "#{alternate_on}".
std::string tmux_query(TmuxSession& s, const std::string& format);

// Resizes the window (the program gets SIGWINCH).
int tmux_resize(TmuxSession& s, int cols, int rows);

// Ends the session and its server, removes the directory.  Safe to call
// more than once; the destructor calls it.
void tmux_kill(TmuxSession& s);

// Quotes a word for /bin/sh.
std::string shell_quote(const std::string& word);

}  // namespace kem::test
