#include "platform/password_prompt.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace kem {

namespace {

// What a signal handler needs to put the terminal back.
struct PromptState {
    int fd = -1;
    termios saved{};
    bool changed = false;
    struct sigaction old_actions[4]{};
};
PromptState prompt;
constexpr size_t MAX_TYPED = 1024;
constexpr int prompt_signals[4] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void restore_terminal() {
    if (prompt.changed) tcsetattr(prompt.fd, TCSAFLUSH, &prompt.saved);
    prompt.changed = false;
}

// Only async-signal-safe calls: the modes back, a new line, the signal's
// own end of the program.
void on_signal(int sig) {
    restore_terminal();
    if (prompt.fd >= 0) {
        ssize_t ignored = ::write(prompt.fd, "\n", 1);
        (void)ignored;
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

}  // namespace

int read_terminal_password(const char* prompt_text, std::string& typed) {
    typed.clear();
    // Room enough from the start: a string that grows leaves copies of
    // what it held behind, where nobody wipes them.
    typed.reserve(MAX_TYPED + 1);
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return PROMPT_NO_TERMINAL;
    prompt = PromptState{};
    prompt.fd = fd;
    if (tcgetattr(fd, &prompt.saved) != 0) {
        ::close(fd);
        return PROMPT_NO_TERMINAL;
    }
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < 4; ++i) sigaction(prompt_signals[i], &sa, &prompt.old_actions[i]);
    termios quiet = prompt.saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHOE | ECHOK | ECHONL));
    quiet.c_lflag |= ICANON;
    if (tcsetattr(fd, TCSAFLUSH, &quiet) == 0) prompt.changed = true;
    ssize_t w = ::write(fd, prompt_text, std::strlen(prompt_text));
    (void)w;
    int result = PROMPT_ENDED;
    char c = 0;
    while (true) {
        ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (c == '\n' || c == '\r') {
            result = PROMPT_OK;
            break;
        }
        if (typed.size() < MAX_TYPED) typed.push_back(c);
    }
    c = 0;
    restore_terminal();
    w = ::write(fd, "\n", 1);
    for (int i = 0; i < 4; ++i) sigaction(prompt_signals[i], &prompt.old_actions[i], nullptr);
    ::close(fd);
    prompt = PromptState{};
    if (result != PROMPT_OK) typed.clear();
    return result;
}

}  // namespace kem
