#include "platform/host_dirs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/dos_files.h"

namespace kem {

namespace {

// The folder itself, never one that a link at its name points to.
int open_dir(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

std::vector<std::string> names_in(int fd) {
    std::vector<std::string> names;
    // fdopendir takes the descriptor over; the caller keeps its own.
    int own = ::dup(fd);
    if (own < 0) return names;
    DIR* d = ::fdopendir(own);
    if (!d) {
        ::close(own);
        return names;
    }
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

bool host_make_dir(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0) {
        const size_t slash = path.rfind('/');
        host_sync_dir(slash == std::string::npos ? "." : path.substr(0, slash));
        return true;
    }
    return errno == EEXIST && host_is_dir(path);
}

std::vector<std::string> host_dir_names(const std::string& path) {
    int fd = open_dir(path);
    if (fd < 0) return {};
    std::vector<std::string> names = names_in(fd);
    ::close(fd);
    return names;
}

bool host_is_dir(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool host_rename(const std::string& from, const std::string& to) { return host_rename_file(from, to) == DOS_OK; }

bool host_remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

bool host_remove_dir(const std::string& path) {
    int fd = open_dir(path);
    if (fd < 0) {
        if (errno == ENOENT) return true;
        // A link (or a file) where the folder should be: the name goes, and
        // nothing it points to is touched.
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0;
        return false;
    }
    // Each entry is removed by its name in this folder: a link inside goes
    // as a link, and a folder inside (snapshots hold none) stays.
    for (const std::string& n : names_in(fd)) ::unlinkat(fd, n.c_str(), 0);
    ::close(fd);
    return ::rmdir(path.c_str()) == 0 || errno == ENOENT;
}

bool host_read_file(const std::string& path, std::vector<unsigned char>& bytes) {
    bytes.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    unsigned char buf[65536];
    bool ok = true;
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        bytes.insert(bytes.end(), buf, buf + n);
    }
    ::close(fd);
    return ok;
}

void host_sync_dir(const std::string& path) {
    int fd = open_dir(path);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace kem
