#include "platform/dos_files.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "platform/file_ops.h"

namespace kem {

DosState dos;

namespace {

// Writes the whole buffer at the current position; false with errno set on
// an error (ENOSPC included).
bool write_all(int fd, const unsigned char* p, unsigned count, unsigned& done) {
    // On failure done still tells how many bytes reached the file; host_replace_file relies on
    // that to report a full disk.
    done = 0;
    while (done < count) {
        ssize_t n = ::write(fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // The system may accept fewer bytes than asked, so the loop goes on from where it stopped.
        done += static_cast<unsigned>(n);
    }
    return true;
}

// "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".", so the result can always be opened as
// a folder name.
std::string parent_dir(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

void sync_dir_of(const std::string& path) {
    int d = ::open(parent_dir(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return;
    file_ops->sync(d);
    ::close(d);
}

// errno to DOS error, recording the critical-error code where DOS would
// have raised a critical error.
int map_errno(int e) {
    // Only the write-protect and not-ready groups touch critical_error_code; for other errors an
    // earlier value stays, which is why callers reset it before an access.
    switch (e) {
    case ENOENT: return DOS_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return DOS_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return DOS_TOO_MANY_FILES;
    case EROFS:
        dos.critical_error_code = CRIT_WRITE_PROTECT;
        return DOS_ACCESS_DENIED;
    case EIO:
    case ENXIO:
    case ENODEV:
        dos.critical_error_code = CRIT_NOT_READY;
        return DOS_PATH_NOT_FOUND;
    case EBADF: return DOS_INVALID_HANDLE;
    default: return DOS_ACCESS_DENIED;
    }
}

bool is_dir(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Finds an entry of dir whose name equals want ignoring case; the exact name
// wins.  Returns false when there is none.
bool find_case_blind(const std::string& dir, const std::string& want, std::string& found) {
    std::string exact = dir.empty() ? want : dir + "/" + want;
    struct stat st;
    // lstat also accepts a link whose target is missing, so such a name counts as found.
    if (::lstat(exact.c_str(), &st) == 0) {
        found = want;
        return true;
    }
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    bool ok = false;
    while (dirent* e = ::readdir(d)) {
        // If several names differ only in case and none is exact, the first one the folder listing
        // yields is taken.
        if (::strcasecmp(e->d_name, want.c_str()) == 0) {
            found = e->d_name;
            ok = true;
            break;
        }
    }
    ::closedir(d);
    return ok;
}

// Only the owner may read a file made with these bits (the secret files,
// KEM@SYS): they are set exactly, whatever the umask says.
bool private_mode(unsigned mode) { return (mode & 077) == 0; }

// Opens path as the program opens its files: without waiting (a FIFO would
// hold the program in open), never through a link at the name unless
// follow_link, and only a regular file, which is then read and written
// blocking as usual.  A link or anything but a regular file is access
// denied; other errors are mapped as usual.
int open_regular(const std::string& path, int flags, unsigned mode, bool follow_link, int& fd) {
    fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW),
                static_cast<mode_t>(mode));
    if (fd < 0) {
        int e = errno;
        if (e == ELOOP) return DOS_ACCESS_DENIED;
        if (e == ENOENT && (flags & O_CREAT)) return DOS_PATH_NOT_FOUND;
        return map_errno(e);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fd = -1;
        return DOS_ACCESS_DENIED;
    }
    int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return DOS_OK;
}

// Whatever stands at a name the program makes afresh (a leftover of a run
// that died, or a link someone put there) goes first; unlink removes a link
// itself, never what it points to.  A directory stays, and the exclusive
// create that follows fails on it.
void remove_leftover(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(path.c_str());
}

int system_create(const char* name, unsigned mode, int& handle) {
    handle = -1;
    std::string path;
    if (int r = dos_host_path(name, path)) return r;
    int fd = -1;
    if (int r = open_regular(path, O_RDWR | O_CREAT | O_TRUNC, mode, false, fd)) return r;
    if (private_mode(mode)) ::fchmod(fd, static_cast<mode_t>(mode));
    handle = fd;
    return DOS_OK;
}

int system_create_new(const char* name, int& handle) {
    handle = -1;
    std::string path;
    if (int r = dos_host_path(name, path)) return r;
    remove_leftover(path);
    int fd = -1;
    if (int r = open_regular(path, O_RDWR | O_CREAT | O_EXCL, 0644, false, fd)) return r;
    handle = fd;
    return DOS_OK;
}

int system_open(const char* name, int mode, int& handle) {
    handle = -1;
    std::string path;
    if (int r = dos_host_path(name, path)) return r;
    int flags = mode == OPEN_READ ? O_RDONLY : mode == OPEN_WRITE ? O_WRONLY : O_RDWR;
    int fd = -1;
    if (int r = open_regular(path, flags, 0, mode == OPEN_READ, fd)) return r;
    handle = fd;
    return DOS_OK;
}

int system_read(int handle, void* buffer, unsigned count, unsigned& done) {
    done = 0;
    auto* p = static_cast<unsigned char*>(buffer);
    while (done < count) {
        ssize_t n = ::read(handle, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return map_errno(errno);
        }
        if (n == 0) break;
        done += static_cast<unsigned>(n);
    }
    return DOS_OK;
}

int system_write(int handle, const void* buffer, unsigned count, unsigned& done) {
    done = 0;
    if (count == 0) {
        off_t here = ::lseek(handle, 0, SEEK_CUR);
        if (here < 0) return map_errno(errno);
        if (::ftruncate(handle, here) != 0) return map_errno(errno);
        return DOS_OK;
    }
    const auto* p = static_cast<const unsigned char*>(buffer);
    while (done < count) {
        ssize_t n = ::write(handle, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // A full disk is a short write without an error, as DOS reports it.
            if (errno == ENOSPC || errno == EDQUOT) return DOS_OK;
            return map_errno(errno);
        }
        done += static_cast<unsigned>(n);
    }
    return DOS_OK;
}

int system_remove(const char* name) {
    std::string path;
    if (int r = dos_host_path(name, path)) return r;
    if (::unlink(path.c_str()) != 0) {
        int e = errno;
        return e == ENOENT ? DOS_FILE_NOT_FOUND : map_errno(e);
    }
    return DOS_OK;
}

int system_remove_path(const std::string& path) {
    if (::unlink(path.c_str()) != 0) {
        int e = errno;
        return e == ENOENT ? DOS_FILE_NOT_FOUND : map_errno(e);
    }
    return DOS_OK;
}

int system_create_temp(const Replacement& r, int& handle) {
    handle = -1;
    remove_leftover(r.temp);
    int fd = ::open(r.temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(r.mode));
    if (fd < 0) {
        int e = errno;
        return e == ENOENT ? DOS_PATH_NOT_FOUND : map_errno(e);
    }
    if (r.existed || private_mode(r.mode)) ::fchmod(fd, static_cast<mode_t>(r.mode));
    handle = fd;
    return DOS_OK;
}

int system_replace(const Replacement& r, unsigned& done, int& stage, int* new_handle) {
    int fd = -1;
    if (int e = system_create_temp(r, fd)) return e;
    stage = 3;
    bool ok = write_all(fd, static_cast<const unsigned char*>(r.bytes), r.count, done);
    int e = ok ? 0 : errno;
    if (ok && done == r.count && file_ops->sync(fd) != 0) {
        e = errno;
        ok = e == EINVAL;
    }
    if (!ok || done < r.count) {
        ::close(fd);
        ::unlink(r.temp.c_str());
        // A full disk is a short write without an error, as DOS reports it.
        if (!ok && e != ENOSPC && e != EDQUOT) {
            done = 0;
            return map_errno(e);
        }
        if (done >= r.count) done = r.count - 1;
        return DOS_OK;
    }
    if (::rename(r.temp.c_str(), r.path.c_str()) != 0) {
        e = errno;
        ::close(fd);
        ::unlink(r.temp.c_str());
        done = 0;
        return map_errno(e);
    }
    sync_dir_of(r.path);
    if (new_handle) *new_handle = fd;
    else ::close(fd);
    return DOS_OK;
}

int system_copy(const std::string& from, const std::string& to) {
    int in = -1;
    if (int r = open_regular(from, O_RDONLY, 0, false, in)) return r;
    struct stat st;
    const mode_t mode = ::fstat(in, &st) == 0 ? (st.st_mode & 0777) : 0600;
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (out < 0) {
        int e = errno;
        ::close(in);
        return e == EEXIST ? DOS_ACCESS_DENIED : map_errno(e);
    }
    // The umask would loosen nothing but could tighten: the copy of a file
    // is as readable as the file, no more and no less.
    ::fchmod(out, mode);
    unsigned char buf[65536];
    int result = DOS_OK;
    while (true) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result = map_errno(errno);
            break;
        }
        if (n == 0) break;
        unsigned done = 0;
        if (!write_all(out, buf, static_cast<unsigned>(n), done)) {
            result = errno == ENOSPC || errno == EDQUOT ? -1 : map_errno(errno);
            break;
        }
    }
    if (result == DOS_OK && file_ops->sync(out) != 0 && errno != EINVAL) result = map_errno(errno);
    ::close(out);
    ::close(in);
    if (result != DOS_OK) ::unlink(to.c_str());
    else sync_dir_of(to);
    return result;
}

int system_rename(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        int e = errno;
        return e == ENOENT ? DOS_FILE_NOT_FOUND : map_errno(e);
    }
    sync_dir_of(to);
    return DOS_OK;
}

// The replacement of path: where its new file goes and with which bits.
// A link at the name is followed only for a file the user named
// (follow_link); a file of the data directory is never written through one.
int plan_replacement(std::string path, bool follow_link, unsigned new_mode, Replacement& r) {
    struct stat st;
    bool existed = ::lstat(path.c_str(), &st) == 0;
    if (existed && S_ISLNK(st.st_mode)) {
        if (!follow_link) return DOS_ACCESS_DENIED;
        // The file the link names is replaced, and the link stays.
        char real[4096];
        existed = ::stat(path.c_str(), &st) == 0;
        if (existed && ::realpath(path.c_str(), real)) path = real;
    }
    if (existed && !S_ISREG(st.st_mode)) return DOS_ACCESS_DENIED;
    r.temp = path + ".kemnew";
    r.path = std::move(path);
    r.mode = existed ? (st.st_mode & 07777) : new_mode;
    // A file only its owner may read stays so, whatever bits an older copy had.
    if (existed && private_mode(new_mode)) r.mode &= ~077u;
    r.existed = existed;
    return DOS_OK;
}

// Replaces path whole.
int replace_path(std::string path, bool follow_link, const void* bytes, unsigned count, unsigned& done,
                 int* failed_at, int* new_handle, unsigned new_mode) {
    done = 0;
    if (new_handle) *new_handle = -1;
    int stage_dummy = 0;
    int& stage = failed_at ? *failed_at : stage_dummy;
    stage = 1;
    Replacement r;
    if (int e = plan_replacement(std::move(path), follow_link, new_mode, r)) return e;
    r.bytes = bytes;
    r.count = count;
    return file_ops->replace(r, done, stage, new_handle);
}

}  // namespace

const FileOps system_file_ops = {
    system_create, system_create_new, system_open, system_read, system_write, system_remove, system_remove_path,
    system_replace, system_create_temp, system_copy, system_rename, ::fdatasync, ::fsync,
};
const FileOps* file_ops = &system_file_ops;

int dos_host_path(const char* name, std::string& path) {
    std::string n = name ? name : "";
    std::string base = dos.home_dir;  // host directory the name is relative to ("" = cwd)
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (n.size() >= 2 && n[1] == ':' && std::isalpha(static_cast<unsigned char>(n[0]))) {
        char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(n[0])));
        std::string var = std::string("KEM_DRIVE_") + letter;
        const char* dir = std::getenv(var.c_str());
        if (!dir || !*dir || !is_dir(dir)) return DOS_PATH_NOT_FOUND;
        base = dir;
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        n = n.substr(2);
    }
    for (char& c : n)
        if (c == '\\') c = '/';
    if (!n.empty() && n[0] == '/') n.erase(0, 1);  // "\X" is the drive's top directory
    if (n.empty()) return DOS_FILE_NOT_FOUND;
    // Walk the components, matching each existing one case-blind.
    std::string cur = base;
    size_t pos = 0;
    while (true) {
        size_t slash = n.find('/', pos);
        std::string comp = n.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        bool last = slash == std::string::npos;
        if (comp.empty() || comp == ".") {
            if (last) return DOS_FILE_NOT_FOUND;
            pos = slash + 1;
            continue;
        }
        std::string found;
        if (!find_case_blind(cur, comp, found)) {
            if (!last) return DOS_PATH_NOT_FOUND;
            found = comp;
        }
        cur = cur.empty() ? found : cur + "/" + found;
        if (last) break;
        if (!is_dir(cur)) return DOS_PATH_NOT_FOUND;
        pos = slash + 1;
    }
    path = cur;
    return DOS_OK;
}

int dos_create(const char* name, int& handle, unsigned mode) { return file_ops->create(name, mode, handle); }

int dos_create_new(const char* name, int& handle) { return file_ops->create_new(name, handle); }

int dos_open(const char* name, int mode, int& handle) { return file_ops->open(name, mode, handle); }

int dos_close(int handle) {
    if (handle < 0) return DOS_INVALID_HANDLE;
    return ::close(handle) == 0 ? DOS_OK : DOS_INVALID_HANDLE;
}

int dos_read(int handle, void* buffer, unsigned count, unsigned& done) {
    return file_ops->read(handle, buffer, count, done);
}

int dos_write(int handle, const void* buffer, unsigned count, unsigned& done) {
    return file_ops->write(handle, buffer, count, done);
}

int dos_delete(const char* name) { return file_ops->remove(name); }

int dos_sync(int handle) {
    if (handle < 0) return DOS_INVALID_HANDLE;
    if (file_ops->sync_data(handle) != 0 && errno != EINVAL && errno != EROFS) return map_errno(errno);
    return DOS_OK;
}

int dos_replace_file(const char* name, const void* bytes, unsigned count, unsigned& done, int* failed_at,
                     int* new_handle, unsigned new_mode) {
    done = 0;
    if (new_handle) *new_handle = -1;
    if (failed_at) *failed_at = 1;
    std::string path;
    if (int r = dos_host_path(name, path)) return r;
    return replace_path(std::move(path), false, bytes, count, done, failed_at, new_handle, new_mode);
}

int host_replace_file(std::string path, const void* bytes, unsigned count, unsigned& done, int* failed_at,
                      int* new_handle, unsigned new_mode) {
    return replace_path(std::move(path), true, bytes, count, done, failed_at, new_handle, new_mode);
}

HostReplacement::~HostReplacement() { abandon(); }

int HostReplacement::begin(const std::string& path, unsigned new_mode) {
    abandon();
    Replacement r;
    if (int e = plan_replacement(path, true, new_mode, r)) return e;
    if (int e = file_ops->create_temp(r, fd_)) return e;
    path_ = std::move(r.path);
    temp_ = std::move(r.temp);
    return DOS_OK;
}

int HostReplacement::write(const void* bytes, unsigned count, unsigned& done) {
    done = 0;
    if (fd_ < 0) return DOS_INVALID_HANDLE;
    // A count of 0 would cut the file, which is not what an empty piece means.
    if (count == 0) return DOS_OK;
    return file_ops->write(fd_, bytes, count, done);
}

int HostReplacement::finish() {
    if (fd_ < 0) return DOS_INVALID_HANDLE;
    // The bytes are on the disk before the name points at them: a crash
    // leaves the old file or the whole new one.
    if (file_ops->sync(fd_) != 0 && errno != EINVAL) {
        const int e = map_errno(errno);
        abandon();
        return e;
    }
    ::close(fd_);
    fd_ = -1;
    if (int e = file_ops->rename(temp_, path_)) {
        file_ops->remove_path(temp_);
        temp_.clear();
        return e;
    }
    temp_.clear();
    return DOS_OK;
}

void HostReplacement::abandon() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    file_ops->remove_path(temp_);
    temp_.clear();
}

int host_copy_file(const std::string& from, const std::string& to) { return file_ops->copy(from, to); }

int host_rename_file(const std::string& from, const std::string& to) { return file_ops->rename(from, to); }

bool host_exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

namespace {

// The descriptor a path names when it is one the program was given
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N); -1 for any other path.
int given_descriptor(const std::string& path) {
    if (path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const std::string p = prefix;
        if (path.compare(0, p.size(), p) != 0 || path.size() == p.size() || path.size() > p.size() + 6) continue;
        int fd = 0;
        for (size_t i = p.size(); i < path.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(path[i]))) return -1;
            fd = fd * 10 + (path[i] - '0');
        }
        return ::fcntl(fd, F_GETFD) >= 0 ? fd : -1;
    }
    return -1;
}

}  // namespace

bool host_is_stream(const std::string& path) {
    if (given_descriptor(path) >= 0) return true;
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

int host_write_stream(const std::string& path, const void* bytes, unsigned count, unsigned& done) {
    done = 0;
    int fd = given_descriptor(path);
    const bool own = fd < 0;
    if (own) fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return map_errno(errno);
    const bool ok = write_all(fd, static_cast<const unsigned char*>(bytes), count, done);
    const int e = errno;
    if (own) ::close(fd);
    if (!ok && e != ENOSPC && e != EDQUOT) return map_errno(e);
    return DOS_OK;
}

int dos_seek(int handle, long offset, int from, long& position) {
    // Any value other than the first two seeks from the end.
    int whence = from == SEEK_FROM_START ? SEEK_SET : from == SEEK_FROM_CURRENT ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(handle, offset, whence);
    if (r < 0) {
        position = 0;
        return errno == EBADF ? DOS_INVALID_HANDLE : DOS_ACCESS_DENIED;
    }
    position = static_cast<long>(r);
    return DOS_OK;
}

bool dos_exists(const char* name) {
    std::string path;
    if (dos_host_path(name, path)) return false;
    struct stat st;
    // Links are followed and only regular files count, so a folder or a dangling link gives false,
    // whereas host_exists accepts both.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace kem

namespace kem {

namespace {
int drive_of_letter(char c) {
    if (c == 'A' || c == 'a') return 0;
    if (c == 'B' || c == 'b') return 1;
    return -1;
}
// Only the first character matters and A is 0, so "b:" gives 1; an unset or non-letter value gives
// the fallback.
int letter_env(const char* name, int fallback) {
    const char* v = std::getenv(name);
    if (!v || !std::isalpha(static_cast<unsigned char>(v[0]))) return fallback;
    return std::toupper(static_cast<unsigned char>(v[0])) - 'A';
}
}  // namespace

void load_diskette_facts() {
    const char* n = std::getenv("KEM_DISKETTE_DRIVES");
    dos.diskette_drives = (n && std::isdigit(static_cast<unsigned char>(n[0]))) ? std::atoi(n) : 0;
    dos.single_drive_map = letter_env("KEM_DISKETTE_MAP", 0);
    dos.default_drive = letter_env("KEM_DEFAULT_DRIVE", 2);
}

int check_single_drive(const char* path) {
    // Any count but one passes at once, which includes the default of 0 before the facts are
    // loaded.
    if (dos.diskette_drives != 1) return 0;
    // Only "A:" or "B:" name a diskette drive; a host path such as
    // "bin/kemtool" names none.
    int drive = path && path[0] && path[1] == ':' ? drive_of_letter(path[0]) : -1;
    // With the map at 0 (A), "B:X" gives drive 1 and fails, while "C:X" gives -1 and goes on to
    // the next test.
    if (drive >= 0 && drive != dos.single_drive_map) return -1;
    // The default drive is tested even when path names a drive that agrees: default 1 and map 0
    // fail for "A:X" too.
    if ((dos.default_drive == 0 || dos.default_drive == 1) && dos.default_drive != dos.single_drive_map) return -1;
    return 0;
}

}  // namespace kem
