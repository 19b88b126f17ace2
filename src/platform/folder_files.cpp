/*
 * Lists, reads, replaces and removes single files of one folder, and turns errno values and DOS
 * error codes into FolderResult values. Functions given an item name pass it through plain_name
 * before join builds a path from it. Writing and removing also ask check_item first, so a link or
 * a special file is refused before anything changes. Nothing is cached between calls: each looks
 * at the disk again, and an item that another program removes in between is an expected case. A
 * temporary name carries the writer's process id, which folder_remove_stale_temps later reads
 * back.
 */
#include "platform/folder_files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_files.h"
#include "platform/file_ops.h"

namespace kem {

namespace {

// The leading dot keeps unfinished files out of folder_list, which skips such names. Stale files
// are found by this prefix and suffix, so changing either strands those that earlier runs left.
constexpr const char* TEMP_PREFIX = ".kemtool-";
constexpr const char* TEMP_SUFFIX = ".tmp";

std::string join(const std::string& dir, const std::string& name) {
    // An empty dir gives the bare name, which is relative to the current directory.
    return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool ends_with_blind(const std::string& s, const std::string& end) {
    // The length test must come first: with a shorter s the subtraction would wrap and the pointer
    // would leave the string.
    return s.size() >= end.size() && ::strcasecmp(s.c_str() + s.size() - end.size(), end.c_str()) == 0;
}

// An item's name never leaves the folder.
bool plain_name(const std::string& name) {
    // A NUL is refused because c_str() would end there, and the system would act on a shorter name
    // than the one checked.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// st must come from a call that does not follow links, or link could never be true.
void fill_entry(const std::string& name, const struct stat& st, FolderEntry& e) {
    e.name = name;
    e.link = S_ISLNK(st.st_mode);
    e.regular = S_ISREG(st.st_mode);
    e.size = static_cast<int64_t>(st.st_size);
    e.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    e.inode = static_cast<uint64_t>(st.st_ino);
}

int errno_result(int e) {
    if (e == ENOENT) return FOLDER_MISSING;
    if (e == ENOTDIR) return FOLDER_NOT_DIR;
    // Opening a link with O_NOFOLLOW fails with ELOOP, which is how folder_read comes to report
    // FOLDER_LINK.
    if (e == ELOOP) return FOLDER_LINK;
    if (e == ENOSPC || e == EDQUOT) return FOLDER_FULL;
    return FOLDER_ERROR;
}

int dos_result(int e) {
    switch (e) {
    case DOS_OK: return FOLDER_OK;
    case DOS_FILE_NOT_FOUND:
    case DOS_PATH_NOT_FOUND: return FOLDER_MISSING;
    default: return FOLDER_ERROR;
    }
}

// The item as it stands: FOLDER_OK for a plain file, FOLDER_MISSING for
// none, else why it cannot be taken.
int check_item(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno_result(errno);
    if (S_ISLNK(st.st_mode)) return FOLDER_LINK;
    if (!S_ISREG(st.st_mode)) return FOLDER_NOT_FILE;
    return FOLDER_OK;
}

}  // namespace

int folder_make(const std::string& dir) {
    struct stat st;
    // stat follows links here, so a link to a folder counts as the folder.
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? FOLDER_OK : FOLDER_NOT_DIR;
    if (errno != ENOENT) return errno_result(errno);
    // The folders above it first, as mkdir -p makes them.
    std::string path = dir;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    // "a/b/c" gives "a/b", "/x" gives "/" and "x" gives "."; the last two end the recursion.
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (parent != "." && parent != "/") {
        const int r = folder_make(parent);
        if (r != FOLDER_OK) return r;
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno_result(errno);
    int d = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The sync is best effort: the folder exists by now, so a failure here does not change the
    // result.
    if (d >= 0) {
        file_ops->sync(d);
        ::close(d);
    }
    return FOLDER_OK;
}

int folder_list(const std::string& dir, const std::string& extension, std::vector<FolderEntry>& out) {
    out.clear();
    DIR* d = ::opendir(dir.c_str());
    if (!d) return errno_result(errno);
    const int fd = ::dirfd(d);
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.empty() || name[0] == '.' || !ends_with_blind(name, extension)) continue;
        struct stat st;
        // An item removed since readdir named it is left out, and the listing goes on.
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        FolderEntry x;
        fill_entry(name, st, x);
        out.push_back(std::move(x));
    }
    ::closedir(d);
    std::sort(out.begin(), out.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return FOLDER_OK;
}

int folder_stat(const std::string& dir, const std::string& name, FolderEntry& out) {
    if (!plain_name(name)) return FOLDER_ERROR;
    struct stat st;
    if (::lstat(join(dir, name).c_str(), &st) != 0) return errno_result(errno);
    fill_entry(name, st, out);
    return FOLDER_OK;
}

int folder_read(const std::string& dir, const std::string& name, std::string& bytes) {
    bytes.clear();
    if (!plain_name(name)) return FOLDER_ERROR;
    // O_NONBLOCK keeps a FIFO at this name from blocking the open. The type is then checked on the
    // descriptor, so a file swapped in under the name afterwards does not matter.
    const int fd = ::open(join(dir, name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno_result(errno);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return FOLDER_NOT_FILE;
    }
    char buf[65536];
    int result = FOLDER_OK;
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // bytes still holds what was read before the error, so the caller must look at the
            // result first.
            result = FOLDER_ERROR;
            break;
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return result;
}

int folder_write(const std::string& dir, const std::string& name, const std::string& bytes, unsigned mode) {
    if (!plain_name(name)) return FOLDER_ERROR;
    const std::string path = join(dir, name);
    const int now = check_item(path);
    if (now != FOLDER_OK && now != FOLDER_MISSING) return now;
    struct stat st;
    // If the item vanishes after check_item, existed turns false and st is not used: the write
    // goes on as for a new item.
    const bool existed = now == FOLDER_OK && ::lstat(path.c_str(), &st) == 0;
    static unsigned counter = 0;
    Replacement r;
    r.path = path;
    // The third write of process 4120 to "a.vcf" uses ".kemtool-4120-3-a.vcf.tmp".
    r.temp = join(dir, std::string(TEMP_PREFIX) + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" +
                           name + TEMP_SUFFIX);
    // The mask drops the file type: 0100640 becomes 0640.
    r.mode = existed ? (st.st_mode & 07777) : mode;
    r.existed = existed;
    r.bytes = bytes.data();
    r.count = static_cast<unsigned>(bytes.size());
    unsigned done = 0;
    int stage = 1;
    const int e = file_ops->replace(r, done, stage, nullptr);
    if (e != DOS_OK) return dos_result(e);
    // A full disk shows as a short count with DOS_OK, not as an error code.
    return done == bytes.size() ? FOLDER_OK : FOLDER_FULL;
}

int folder_remove(const std::string& dir, const std::string& name) {
    if (!plain_name(name)) return FOLDER_ERROR;
    const std::string path = join(dir, name);
    const int now = check_item(path);
    if (now == FOLDER_MISSING) return FOLDER_OK;
    if (now != FOLDER_OK) return now;
    const int e = file_ops->remove_path(path);
    // Another program may have removed the item since check_item, which is the result wanted
    // anyway.
    if (e == DOS_FILE_NOT_FOUND) return FOLDER_OK;
    if (e != DOS_OK) return dos_result(e);
    int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
        file_ops->sync(d);
        ::close(d);
    }
    return FOLDER_OK;
}

void folder_remove_stale_temps(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> stale;
    const std::string prefix = TEMP_PREFIX;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0 || !ends_with_blind(name, TEMP_SUFFIX)) continue;
        // Only a run that has ended left it: a live one is still writing.
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        // Signal 0 sends nothing and only asks whether the process exists; a failure other than
        // ESRCH, such as EPERM, still means it does. This process's own id counts as stale, so the
        // call must not overlap a folder_write of the same process.
        if (pid > 0 && pid != ::getpid() && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)) continue;
        stale.push_back(name);
    }
    ::closedir(d);
    // Removal waits until the listing is closed, because changing a folder while readdir walks it
    // may or may not show in the walk.
    for (const std::string& n : stale)
        if (check_item(join(dir, n)) == FOLDER_OK) ::unlink(join(dir, n).c_str());
}

std::string folder_real_path(const std::string& dir) {
    char real[PATH_MAX];
    if (!::realpath(dir.c_str(), real)) return {};
    return real;
}

}  // namespace kem
