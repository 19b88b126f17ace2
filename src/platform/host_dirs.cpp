/*
 * Makes, lists, renames, reads and removes host folders and files, reporting failure as false or
 * an empty result instead of an error code. Creating a folder and renaming also sync the parent
 * folder through host_sync_dir, so the new entry can survive a power loss.
 */
#include "platform/host_dirs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace kem {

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
    std::vector<std::string> names;
    DIR* d = ::opendir(path.c_str());
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
    // readdir promises no order, so sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

bool host_is_dir(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool host_rename(const std::string& from, const std::string& to) {
    // An existing file at the new name is replaced without a warning.
    if (::rename(from.c_str(), to.c_str()) != 0) return false;
    const size_t slash = to.rfind('/');
    host_sync_dir(slash == std::string::npos ? "." : to.substr(0, slash));
    return true;
}

// A file that is already absent counts as removed, so a repeated removal succeeds.
bool host_remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

bool host_remove_dir(const std::string& path) {
    // The list is complete before the first removal, so the folder does not change while it is
    // read. Single failures are ignored because rmdir refuses a folder that is not empty.
    for (const std::string& n : host_dir_names(path)) host_remove_file(path + "/" + n);
    return ::rmdir(path.c_str()) == 0 || errno == ENOENT;
}

bool host_read_file(const std::string& path, std::vector<unsigned char>& bytes) {
    bytes.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned char buf[65536];
    bool ok = true;
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // On a read error bytes keeps the part read so far, so callers must check the result
        // first.
        if (n < 0) ok = false;
        if (n <= 0) break;
        bytes.insert(bytes.end(), buf, buf + n);
    }
    ::close(fd);
    return ok;
}

// Best effort: nothing tells the caller when the folder could not be opened or synced.
void host_sync_dir(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace kem
