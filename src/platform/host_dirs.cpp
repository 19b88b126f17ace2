#include "platform/host_dirs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>

namespace kem {

bool host_make_dir(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0) {
        const size_t slash = path.rfind('/');
        host_sync_dir(slash == std::string::npos ? "." : path.substr(0, slash));
        return true;
    }
    return errno == EEXIST && host_is_dir(path);
}

std::vector<std::string> host_dir_names(const std::string& path) {
    std::vector<std::string> names;
    DIR* d = ::opendir(path.c_str());
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

bool host_is_dir(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string host_absolute(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string r = real;
    std::free(real);
    return r;
}

bool host_rename(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return false;
    const size_t slash = to.rfind('/');
    host_sync_dir(slash == std::string::npos ? "." : to.substr(0, slash));
    return true;
}

bool host_remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

bool host_remove_dir(const std::string& path) {
    for (const std::string& n : host_dir_names(path)) host_remove_file(path + "/" + n);
    return ::rmdir(path.c_str()) == 0 || errno == ENOENT;
}

namespace {

bool read_to_end(int fd, std::vector<unsigned char>& bytes) {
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
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace kem
