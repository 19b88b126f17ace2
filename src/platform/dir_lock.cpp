#include "platform/dir_lock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/dos_files.h"

namespace kem {

namespace {

struct HeldLock {
    int fd = -1;
    std::string dir;   // as dir_of gives it
    std::string path;  // the lock file
    int holders = 0;
};
// The first is the lock the program started with.
std::vector<HeldLock> held;

int pid_in(int fd) {
    char buf[32] = {};
    ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    return n > 0 ? std::atoi(buf) : 0;
}

// The directory that holds the DOS name, named as the user knows it (not
// relative to the working directory); false when it cannot be reached.
bool dir_of(const char* dos_name, std::string& dir) {
    std::string path;
    if (dos_host_path(dos_name, path) != DOS_OK) return false;
    size_t slash = path.rfind('/');
    dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (char* real = ::realpath(dir.c_str(), nullptr)) {
        dir = real;
        std::free(real);
    }
    return true;
}

// The lock file is opened as a file of the data directory: never through
// a link, never waiting on a FIFO, and only a plain file.
int open_lock_file(const std::string& lock, int flags, bool& bad) {
    bad = false;
    int fd = ::open(lock.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        bad = errno == ELOOP;
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        bad = true;
        return -1;
    }
    return fd;
}

DirLock take(const std::string& dir, int& other_pid) {
    std::string lock = dir + "/" + LOCK_FILE_NAME;
    // A lock file removed by its holder between our open and our lock is
    // tried again: the lock must sit on the file that carries the name.
    for (int attempt = 0; attempt < 8; ++attempt) {
        bool bad = false;
        int fd = open_lock_file(lock, O_RDWR | O_CREAT, bad);
        if (fd < 0 && !bad) fd = open_lock_file(lock, O_RDONLY, bad);
        if (bad) return DirLock::BAD_LOCK_FILE;
        if (fd < 0) return DirLock::NOT_LOCKABLE;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int e = errno;
            other_pid = pid_in(fd);
            ::close(fd);
            return e == EWOULDBLOCK ? DirLock::IN_USE : DirLock::NOT_LOCKABLE;
        }
        struct stat by_fd, by_name;
        if (::fstat(fd, &by_fd) != 0 || ::lstat(lock.c_str(), &by_name) != 0 || by_fd.st_ino != by_name.st_ino ||
            by_fd.st_dev != by_name.st_dev) {
            ::close(fd);
            continue;
        }
        char pid[32];
        int len = std::snprintf(pid, sizeof pid, "%d\n", static_cast<int>(::getpid()));
        if (::ftruncate(fd, 0) == 0) {
            [[maybe_unused]] ssize_t w = ::pwrite(fd, pid, static_cast<size_t>(len), 0);
        }
        held.push_back(HeldLock{fd, dir, lock, 1});
        return DirLock::TAKEN;
    }
    return DirLock::NOT_LOCKABLE;
}

void let_go(const HeldLock& h) {
    // Removed while still held, so that no other program can have taken it.
    ::unlink(h.path.c_str());
    ::close(h.fd);
}

}  // namespace

DirLock lock_data_dir(const char* dos_name, int& other_pid, std::string& dir) {
    other_pid = 0;
    if (!held.empty()) return DirLock::TAKEN;
    if (!dir_of(dos_name, dir)) return DirLock::NOT_LOCKABLE;
    return take(dir, other_pid);
}

DirLock hold_dir_lock(const char* dos_name, int& other_pid, std::string& dir) {
    other_pid = 0;
    if (!dir_of(dos_name, dir)) return DirLock::NOT_LOCKABLE;
    for (HeldLock& h : held) {
        if (h.dir == dir) {
            ++h.holders;
            return DirLock::TAKEN;
        }
    }
    return take(dir, other_pid);
}

void release_dir_lock(const std::string& dir) {
    for (size_t i = 0; i < held.size(); ++i) {
        if (held[i].dir != dir) continue;
        if (--held[i].holders <= 0) {
            let_go(held[i]);
            held.erase(held.begin() + static_cast<long>(i));
        }
        return;
    }
}

void unlock_data_dir() {
    for (const HeldLock& h : held) let_go(h);
    held.clear();
}

bool data_dir_locked() { return !held.empty(); }

}  // namespace kem
