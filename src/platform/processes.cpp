#include "platform/processes.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kem {

int start_program(const std::vector<std::string>& argv, std::vector<int>& running) {
    if (argv.empty()) return ENOENT;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The child starts with the signals as a new process has them: the
    // handlers of this program are not its own.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int r = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (r == 0) running.push_back(pid);
    return r;
}

void collect_ended_programs(std::vector<int>& running) {
    std::vector<int> still;
    for (int pid : running) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == 0 || (r < 0 && errno == EINTR)) still.push_back(pid);
    }
    running.swap(still);
}

bool program_on_path(const std::string& name) {
    if (name.empty()) return false;
    if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t i = 0;
    while (i <= dirs.size()) {
        size_t colon = dirs.find(':', i);
        if (colon == std::string::npos) colon = dirs.size();
        // An empty entry of PATH is the working directory.
        const std::string dir = colon == i ? std::string(".") : dirs.substr(i, colon - i);
        if (::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        i = colon + 1;
    }
    return false;
}

bool output_is_terminal() { return ::isatty(1) == 1; }

std::string error_text(int error) { return std::strerror(error); }

}  // namespace kem
