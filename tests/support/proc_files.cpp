/*
 * Reads /proc afresh on each call and turns a process that has gone into an empty or zero result.
 * The state and the children are both parsed from what proc_text returns, so its handling of
 * failed reads serves them too.
 */
#include "support/proc_files.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace kem::test {

std::string proc_text(int pid, const std::string& name) {
    const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            text.append(buf, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // Drops a part already read, so that callers get the whole text or none.
            if (n < 0) text.clear();
            break;
        }
    }
    ::close(fd);
    return text;
}

char proc_state(int pid) {
    // The command name in parentheses may hold anything: the state is the
    // first field behind the last parenthesis.
    const std::string stat = proc_text(pid, "stat");
    const size_t close = stat.rfind(')');
    // Two past the parenthesis skips the blank: in "7 (a) b) S 1" this gives S.
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : 0;
}

std::vector<int> proc_children(int pid) {
    std::vector<int> children;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = ::opendir(tasks.c_str());
    if (!d) return children;
    while (dirent* e = ::readdir(d)) {
        // Passes over . and .., leaving the thread ids.
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::istringstream in(proc_text(pid, std::string("task/") + e->d_name + "/children"));
        int child = 0;
        while (in >> child) children.push_back(child);
    }
    ::closedir(d);
    return children;
}

}  // namespace kem::test
