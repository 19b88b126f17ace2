#include "support/tmux_session.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/key_script.h"
#include "support/proc_files.h"

// posix_spawnp takes the environment as an argument; passing this one gives the child the test's
// own, PATH included.
extern char** environ;

namespace kem::test {

namespace {

// Time for tmux to hand an Esc to the terminal before the harness asks
// whether it was read.
constexpr int ESCAPE_DELIVERY_MS = 150;
// Longer than the program's Esc delay: the key after an Esc that the
// program has read comes this much later, and so as a key of its own.
constexpr int PAUSE_AFTER_ESCAPE_MS = 60;

// Runs argv (searched on PATH) and returns its exit status, -1 when it
// could not run; stdout is collected into out when given.
int run(const std::vector<std::string>& args, std::string* out = nullptr) {
    // The pointers borrow the strings in args, which outlive the spawn. The list must end in a
    // null pointer.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int pipefd[2] = {-1, -1};
    // Close-on-exec keeps the pipe's own descriptors out of the child; only the copy made on its
    // stdout survives. A write end leaked into a process that lives on would keep the read loop
    // below from ever seeing end of file.
    if (::pipe2(pipefd, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, pipefd[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(pipefd[1]);
    if (rc != 0) {
        ::close(pipefd[0]);
        return -1;
    }
    std::string text;
    char buf[4096];
    // Reads to end of file before waiting for the child: the other way round, a child with more
    // output than the pipe holds would block on its write while the parent blocks in waitpid. End
    // of file comes only because the parent has closed its own write end.
    for (;;) {
        ssize_t n = ::read(pipefd[0], buf, sizeof buf);
        if (n > 0) {
            text.append(buf, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    ::close(pipefd[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (out) *out = text;
    // A child ended by a signal has no exit status and counts as -1, like one that could not be
    // started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int tmux(TmuxSession& s, std::vector<std::string> args, std::string* out = nullptr) {
    // -u: the pane's text comes back as UTF-8 whatever the test's locale.
    std::vector<std::string> full = {"tmux", "-u", "-L", s.socket, "-f", s.dir + "/tmux.conf"};
    full.insert(full.end(), args.begin(), args.end());
    return run(full, out);
}

// The process id keeps test programs running in parallel apart, the counter keeps the sessions
// within one program apart.
std::string unique_socket() {
    static int counter = 0;
    return "kemtest-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

// A test that leaves early on a failed assertion still ends its server here; otherwise the pane's
// long sleep would keep it alive for a day.
TmuxSession::~TmuxSession() { tmux_kill(*this); }

bool tmux_available() {
    std::vector<std::string> args = {"tmux", "-V"};
    return run(args) == 0;
}

// Within single quotes the shell takes everything literally except the quote itself, which is
// written by closing, adding an escaped quote and opening again: it's becomes 'it'\''s'. An empty
// word becomes '' and so stays an argument.
std::string shell_quote(const std::string& word) {
    std::string q = "'";
    for (char c : word) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

int tmux_start(TmuxSession& s, const std::string& command, const TmuxOptions& options) {
    // Ends whatever an earlier start left in s, so one object can be started again and again.
    tmux_kill(s);
    std::string templ = (std::filesystem::temp_directory_path() / "kem-tmux-XXXXXX").string();
    if (!::mkdtemp(templ.data())) return -1;
    // Stored at once, so that tmux_kill can remove the directory even when a later step here
    // fails.
    s.dir = templ;
    s.socket = unique_socket();
    {
        // No status line (it would take a row), a known shell, the pane
        // kept after the command ends.
        std::ofstream conf(s.dir + "/tmux.conf");
        // With escape-time 0 tmux passes Esc on at once instead of waiting to see whether it
        // begins a longer key. The stream closes at the end of this block, so the file is complete
        // before the server reads it.
        conf << "set -g status off\n"
             << "set -g default-shell /bin/sh\n"
             << "set -g remain-on-exit on\n"
             << "set -g escape-time 0\n"
             << "set -g default-terminal " << options.term << "\n";
        if (!conf) return -1;
    }
    // The code is written under a temporary name and then renamed in the same directory, so
    // tmux_wait_exit finds either no file or a finished one, never an empty one.
    std::string exit_tmp = s.dir + "/exit.tmp";
    std::string exit_file = s.dir + "/exit";
    // TERM is set in the command as well: the entry the program reads is
    // then exactly the one asked for.
    // The command runs in a shell of its own, so that exit or exec in it
    // still lets the exit code be written.
    std::string line = "TERM=" + shell_quote(options.term) + "; export TERM; unset TMUX; /bin/sh -c " +
                       shell_quote(command) + "; echo $? > " + shell_quote(exit_tmp) + " && mv " +
                       shell_quote(exit_tmp) + " " + shell_quote(exit_file) +
                       // The pane stays alive after the command: a dead pane
                       // no longer reports the terminal modes it was left in.
                       "; exec sleep 86400";
    // A detached session has no terminal to take its size from, hence the explicit columns and
    // rows.
    std::vector<std::string> args = {"new-session", "-d", "-s", "main", "-x", std::to_string(options.cols),
                                     "-y", std::to_string(options.rows)};
    if (!options.cwd.empty()) {
        args.push_back("-c");
        args.push_back(options.cwd);
    }
    args.push_back(line);
    if (tmux(s, args) != 0) {
        std::filesystem::remove_all(s.dir);
        s.dir.clear();
        return -1;
    }
    s.started = true;
    return 0;
}

int tmux_send_text(TmuxSession& s, const std::string& text) {
    if (!s.started) return -1;
    // -l stops tmux from looking the text up as a key name: "Enter" goes in as five letters.
    return tmux(s, {"send-keys", "-t", "main", "-l", text}) == 0 ? 0 : -1;
}

int tmux_send_keys(TmuxSession& s, const std::string& script) {
    if (!s.started) return -1;
    for (const ScriptWord& w : script_words(script)) {
        if (w.text) {
            if (w.unclosed || tmux_send_text(s, w.value) != 0) return -1;
            continue;
        }
        if (tmux(s, {"send-keys", "-t", "main", w.value}) != 0) return -1;
        if (w.value == "Escape" || w.value == "C-[") {
            // A program busy when the Esc came reads it later, together
            // with whatever was sent behind it by then: Esc and a letter
            // are an Alt combination.  So the next key waits until the
            // Esc is read (a program that never reads it holds the script
            // up for the time limit, and then gets both together).
            sleep_ms(ESCAPE_DELIVERY_MS);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TMUX_WAIT_MS);
            while (!tmux_pane_at_rest(s) && std::chrono::steady_clock::now() < deadline) sleep_ms(5);
            sleep_ms(PAUSE_AFTER_ESCAPE_MS);
        }
    }
    return 0;
}

namespace {

// The pane's first process and its terminal, asked of tmux once.
bool pane_known(TmuxSession& s) {
    if (s.pane_pid > 0) return s.pane_tty >= 0;
    std::istringstream in(tmux_query(s, "#{pane_pid} #{pane_tty}"));
    std::string tty;
    if (!(in >> s.pane_pid >> tty) || s.pane_pid <= 0) {
        s.pane_pid = 0;
        return false;
    }
    // Only to ask how much input waits there: never read, and never the
    // test's controlling terminal.
    s.pane_tty = ::open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    return s.pane_tty >= 0;
}

// Whether the process and all that descend from it sleep (or have ended).
bool all_asleep(int pid) {
    const char state = proc_state(pid);
    if (state == 'R' || state == 'D') return false;
    for (int child : proc_children(pid))
        if (!all_asleep(child)) return false;
    return true;
}

}  // namespace

bool tmux_pane_at_rest(TmuxSession& s) {
    // Without a way to look, every moment counts as one of rest: the waits
    // then poll the screen as it is.
    if (!s.started || !pane_known(s)) return true;
    int unread = 0;
    if (::ioctl(s.pane_tty, FIONREAD, &unread) == 0 && unread > 0) return false;
    return all_asleep(s.pane_pid);
}

std::vector<std::string> tmux_capture(TmuxSession& s) {
    std::vector<std::string> rows;
    // Failure gives no rows at all, which the waiting functions treat like any screen that isn't
    // ready yet.
    if (!s.started) return rows;
    std::string out;
    if (tmux(s, {"capture-pane", "-p", "-t", "main"}, &out) != 0) return rows;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) rows.push_back(line);
    return rows;
}

namespace {

// The attributes an SGR sequence's parameters set or clear.
void apply_sgr(const std::string& params, StyledCell& pen) {
    std::istringstream in(params);
    std::string p;
    bool any = false;
    // Parameters apply in order, so 0;1 clears everything and then sets bold. The loop ends at a
    // colour because its arguments follow as plain numbers: in 38;5;1 the 1 must not be taken for
    // bold.
    while (std::getline(in, p, ';')) {
        any = true;
        const int n = p.empty() ? 0 : std::atoi(p.c_str());
        if (n == 0) pen = StyledCell{};
        else if (n == 1) pen.bold = true;
        else if (n == 4) pen.underline = true;
        else if (n == 7) pen.reverse = true;
        else if (n == 22) pen.bold = false;
        else if (n == 24) pen.underline = false;
        else if (n == 27) pen.reverse = false;
        else if (n == 38 || n == 48) break;  // colours: nothing of ours
    }
    // An empty parameter string yields no pieces, yet ESC [ m means a full reset.
    if (!any) pen = StyledCell{};
}

}  // namespace

std::vector<std::vector<StyledCell>> tmux_capture_cells(TmuxSession& s) {
    std::vector<std::vector<StyledCell>> rows;
    if (!s.started) return rows;
    std::string out;
    if (tmux(s, {"capture-pane", "-p", "-e", "-t", "main"}, &out) != 0) return rows;
    std::istringstream in(out);
    std::string line;
    // Declared outside the row loop, since an attribute stays in force across rows until a later
    // sequence changes it.
    StyledCell pen;
    while (std::getline(in, line)) {
        std::vector<StyledCell> row;
        for (size_t i = 0; i < line.size();) {
            if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
                // The sequence ends at its first letter from this set. One that isn't SGR is
                // skipped without effect, and an unfinished one drops the rest of the row.
                size_t end = line.find_first_of("ABCDEFGHJKSTfmnsu", i + 2);
                if (end == std::string::npos) break;
                if (line[end] == 'm') apply_sgr(line.substr(i + 2, end - i - 2), pen);
                i = end + 1;
                continue;
            }
            // One character: its UTF-8 bytes.
            size_t len = 1;
            while (i + len < line.size() && (static_cast<unsigned char>(line[i + len]) & 0xC0) == 0x80) ++len;
            // The cell takes the attributes in force at this point. An index into the row counts
            // characters, not columns: a double-width character is still one cell.
            StyledCell cell = pen;
            cell.text = line.substr(i, len);
            row.push_back(cell);
            i += len;
        }
        rows.push_back(row);
    }
    return rows;
}

std::string tmux_screen_text(TmuxSession& s) {
    std::string text;
    for (const std::string& row : tmux_capture(s)) text += row + "\n";
    return text;
}

bool tmux_wait_for(TmuxSession& s, const std::function<bool(const std::vector<std::string>&)>& ready,
                   int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // At rest before and after the screen is read: tmux may still have
        // been reading the last of the program's output at the first look.
        if (tmux_pane_at_rest(s)) {
            const std::vector<std::string> rows = tmux_capture(s);
            if (tmux_pane_at_rest(s) && tmux_capture(s) == rows && ready(rows)) return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return ready(tmux_capture(s));
        sleep_ms(20);
    }
}

bool screen_has(const std::vector<std::string>& rows, const std::string& text) {
    for (const std::string& row : rows)
        if (row.find(text) != std::string::npos) return true;
    return false;
}

bool tmux_wait_for_text(TmuxSession& s, const std::string& text, int timeout_ms) {
    return tmux_wait_for(s, [&](const std::vector<std::string>& rows) { return screen_has(rows, text); }, timeout_ms);
}

int tmux_wait_exit(TmuxSession& s, int timeout_ms) {
    if (!s.started) return -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string path = s.dir + "/exit";
    for (;;) {
        // Opened anew in each round, because the file appears only once the command has ended. A
        // command ended by a signal shows the shell's code, 128 plus the signal number.
        std::ifstream in(path);
        int code = -1;
        if (in >> code) return code;
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        sleep_ms(20);
    }
}

std::string tmux_query(TmuxSession& s, const std::string& format) {
    std::string out;
    if (!s.started || tmux(s, {"display-message", "-p", "-t", "main", format}, &out) != 0) return {};
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    // The line ends are stripped above, so a flag can be compared with "1" directly. An empty
    // string stands for failure as well as for an empty value.
    return out;
}

int tmux_resize(TmuxSession& s, int cols, int rows) {
    if (!s.started) return -1;
    return tmux(s, {"resize-window", "-t", "main", "-x", std::to_string(cols), "-y", std::to_string(rows)}) == 0
               ? 0
               : -1;
}

void tmux_kill(TmuxSession& s) {
    if (s.started) tmux(s, {"kill-server"});
    s.started = false;
    if (s.pane_tty >= 0) ::close(s.pane_tty);
    s.pane_tty = -1;
    s.pane_pid = 0;
    if (!s.dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(s.dir, ec);
        s.dir.clear();
    }
}

}  // namespace kem::test
