#include "platform/dir_lock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_files.h"

namespace kem {

namespace {

struct LockState {
    int fd = -1;
    std::string path;
};
LockState held;

int pid_in(int fd) {
    char buf[32] = {};
    ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    return n > 0 ? std::atoi(buf) : 0;
}

}  // namespace

DirLock lock_data_dir(const char* dos_name, int& other_pid, std::string& dir) {
    other_pid = 0;
    if (held.fd >= 0) return DirLock::TAKEN;
    std::string path;
    if (dos_host_path(dos_name, path) != DOS_OK) return DirLock::NOT_LOCKABLE;
    size_t slash = path.rfind('/');
    dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    // Named as the user knows it, not relative to the working directory.
    if (char* real = ::realpath(dir.c_str(), nullptr)) {
        dir = real;
        std::free(real);
    }
    std::string lock = dir + "/" + LOCK_FILE_NAME;
    // A lock file removed by its holder between our open and our lock is
    // tried again: the lock must sit on the file that carries the name.
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return DirLock::NOT_LOCKABLE;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int e = errno;
            other_pid = pid_in(fd);
            ::close(fd);
            return e == EWOULDBLOCK ? DirLock::IN_USE : DirLock::NOT_LOCKABLE;
        }
        struct stat by_fd, by_name;
        if (::fstat(fd, &by_fd) != 0 || ::stat(lock.c_str(), &by_name) != 0 || by_fd.st_ino != by_name.st_ino ||
            by_fd.st_dev != by_name.st_dev) {
            ::close(fd);
            continue;
        }
        char pid[32];
        int len = std::snprintf(pid, sizeof pid, "%d\n", static_cast<int>(::getpid()));
        if (::ftruncate(fd, 0) == 0) {
            [[maybe_unused]] ssize_t w = ::pwrite(fd, pid, static_cast<size_t>(len), 0);
        }
        held.fd = fd;
        held.path = lock;
        return DirLock::TAKEN;
    }
    return DirLock::NOT_LOCKABLE;
}

void unlock_data_dir() {
    if (held.fd < 0) return;
    // Removed while still held, so that no other program can have taken it.
    ::unlink(held.path.c_str());
    ::close(held.fd);
    held = LockState{};
}

bool data_dir_locked() { return held.fd >= 0; }

}  // namespace kem
