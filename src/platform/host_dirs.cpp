#include "platform/host_dirs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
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
    // An existing folder is fine, but a file of that name is not.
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

std::string host_absolute(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string r = real;
    std::free(real);
    return r;
}

bool host_rename(const std::string& from, const std::string& to) { return host_rename_file(from, to) == DOS_OK; }

// A file that is already absent counts as removed, so a repeated removal succeeds.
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

namespace {

bool read_to_end(int fd, std::vector<unsigned char>& bytes) {
    // A file's room taken at once: growing by the pieces read would copy a
    // large file over and over.
    struct stat st;
    constexpr off_t AT_ONCE = 64L << 20;  // more is read piece by piece, as a file that lies about its size might
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= AT_ONCE)
        bytes.reserve(bytes.size() + static_cast<size_t>(st.st_size));
    unsigned char buf[65536];
    bool ok = true;
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        bytes.insert(bytes.end(), buf, buf + n);
    }
    return ok;
}

}  // namespace

bool host_read_file(const std::string& path, std::vector<unsigned char>& bytes) {
    bytes.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = read_to_end(fd, bytes);
    ::close(fd);
    return ok;
}

bool host_read_data_file(const std::string& path, std::vector<unsigned char>& bytes) {
    bytes.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && read_to_end(fd, bytes);
    ::close(fd);
    return ok;
}

HostFileStamp host_file_stamp(const std::string& path) {
    HostFileStamp s;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return s;
    s.exists = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.modified_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    s.changed_ns = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    return s;
}

bool host_read_stdin(std::vector<unsigned char>& bytes) {
    bytes.clear();
    return read_to_end(0, bytes);
}

void host_sync_dir(const std::string& path) {
    int fd = open_dir(path);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace kem
