#include "support/fault_plan.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_ops.h"

namespace kem {

FaultPlan fault_plan;

void reset_fault_plan() { fault_plan = FaultPlan{}; }

namespace {

const FileOps& disk = system_file_ops;

// Counts one change of the disk.  True when it must be dropped: the planned
// crash is here or has happened already.  torn is set for the change the
// crash falls on when part of a write is to reach the disk.
bool crash_drops(bool& torn) {
    torn = false;
    if (fault_plan.crashed) return true;
    ++fault_plan.changes;
    if (fault_plan.crash_at == 0 || fault_plan.changes != fault_plan.crash_at) return false;
    fault_plan.crashed = true;
    torn = fault_plan.crash_part_bytes > 0;
    return true;
}

bool crash_drops() {
    bool torn = false;
    return crash_drops(torn);
}

// How many of count bytes a short write stores.
unsigned short_part(unsigned count) {
    return fault_plan.short_write_bytes < count ? fault_plan.short_write_bytes : (count > 0 ? count - 1 : 0);
}

bool disk_is_full() { return fault_plan.disk_full_from > 0 && fault_plan.write_calls >= fault_plan.disk_full_from; }

// Writes count bytes from the start of a new file; false when it could not
// be made or written.
// The new file is made as the system's replacement makes it: whatever
// stood at the name goes first, and nothing is written through a link.
bool write_file(const std::string& path, int flags, unsigned mode, bool keep_mode, const void* bytes,
                unsigned count) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(path.c_str());
    int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) return false;
    if (keep_mode) ::fchmod(fd, static_cast<mode_t>(mode));
    const auto* p = static_cast<const unsigned char*>(bytes);
    unsigned done = 0;
    while (done < count) {
        ssize_t n = ::write(fd, p + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<unsigned>(n);
    }
    ::close(fd);
    return done == count;
}

// Both kinds of create, made_by the one that reaches the disk.
template <typename Make>
int create_through(const char* name, int& handle, Make made_by) {
    handle = -1;
    ++fault_plan.create_calls;
    if (fault_plan.create_error_at == fault_plan.create_calls) {
        if (fault_plan.create_critical != CRIT_NONE) dos.critical_error_code = fault_plan.create_critical;
        return fault_plan.create_error;
    }
    std::string path;
    if (int r = dos_host_path(name, path)) return r;
    if (crash_drops()) {
        // A handle that takes writes and gives nothing.
        handle = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        return DOS_OK;
    }
    return made_by();
}

int faulty_create(const char* name, unsigned mode, int& handle) {
    return create_through(name, handle, [&] { return disk.create(name, mode, handle); });
}

int faulty_create_new(const char* name, int& handle) {
    return create_through(name, handle, [&] { return disk.create_new(name, handle); });
}

int faulty_open(const char* name, int mode, int& handle) {
    handle = -1;
    ++fault_plan.open_calls;
    if (fault_plan.open_error_at == fault_plan.open_calls) {
        if (fault_plan.open_critical != CRIT_NONE) dos.critical_error_code = fault_plan.open_critical;
        return fault_plan.open_error;
    }
    return disk.open(name, mode, handle);
}

int faulty_read(int handle, void* buffer, unsigned count, unsigned& done) {
    done = 0;
    ++fault_plan.read_calls;
    if (fault_plan.read_error_at == fault_plan.read_calls) return DOS_ACCESS_DENIED;
    return disk.read(handle, buffer, count, done);
}

int faulty_write(int handle, const void* buffer, unsigned count, unsigned& done) {
    done = 0;
    bool torn = false;
    if (crash_drops(torn)) {
        if (torn && count > 0) {
            unsigned part = fault_plan.crash_part_bytes < count ? fault_plan.crash_part_bytes : count - 1;
            unsigned ignored = 0;
            if (part > 0) disk.write(handle, buffer, part, ignored);
        }
        done = count;
        return DOS_OK;
    }
    if (count == 0) return disk.write(handle, buffer, 0, done);
    ++fault_plan.write_calls;
    if (fault_plan.write_protect_at == fault_plan.write_calls) {
        // The hook answered "ignore": DOS reports success, nothing reached the disk.
        dos.critical_error_code = CRIT_WRITE_PROTECT;
        done = count;
        return DOS_OK;
    }
    if (fault_plan.write_error_at == fault_plan.write_calls) return DOS_ACCESS_DENIED;
    unsigned limit = count;
    if (fault_plan.short_write_at == fault_plan.write_calls) limit = short_part(count);
    if (disk_is_full()) {
        struct stat st;
        off_t here = ::lseek(handle, 0, SEEK_CUR);
        if (::fstat(handle, &st) == 0 && here >= 0) {
            off_t room = st.st_size > here ? st.st_size - here : 0;
            if (static_cast<off_t>(limit) > room) limit = static_cast<unsigned>(room);
        }
    }
    if (limit == 0) return DOS_OK;
    return disk.write(handle, buffer, limit, done);
}

int faulty_remove(const char* name) {
    std::string path;
    if (int r = dos_host_path(name, path)) return r;
    if (crash_drops()) return DOS_OK;
    return disk.remove(name);
}

int faulty_remove_path(const std::string& path) {
    if (crash_drops()) return DOS_OK;
    return disk.remove_path(path);
}

// A replacement is two changes: writing the new file and renaming it.
int faulty_replace(const Replacement& r, unsigned& done, int& stage, int* new_handle) {
    ++fault_plan.write_calls;
    if (fault_plan.write_protect_at == fault_plan.write_calls) {
        dos.critical_error_code = CRIT_WRITE_PROTECT;
        done = r.count;
        return DOS_OK;
    }
    if (fault_plan.write_error_at == fault_plan.write_calls) {
        stage = 3;
        return DOS_ACCESS_DENIED;
    }
    unsigned limit = r.count;
    if (fault_plan.short_write_at == fault_plan.write_calls) limit = short_part(r.count);
    if (disk_is_full()) limit = 0;

    bool torn = false;
    if (crash_drops(torn)) {
        // The new file was being written when the process died; the name
        // still holds the old content.
        if (torn) {
            unsigned part = fault_plan.crash_part_bytes < r.count ? fault_plan.crash_part_bytes : r.count;
            write_file(r.temp, O_WRONLY, 0644, false, r.bytes, part);
        }
        done = r.count;
        return DOS_OK;
    }
    if (limit < r.count) {
        // The disk takes limit bytes of the new file, which is then given
        // up: the old file stays.  Where not even the new file can be made,
        // the system call tells why.
        if (!write_file(r.temp, O_RDWR, r.mode, r.existed, r.bytes, limit))
            return disk.replace(r, done, stage, new_handle);
        ::unlink(r.temp.c_str());
        stage = 3;
        done = limit;
        return DOS_OK;
    }
    if (fault_plan.crash_at == fault_plan.changes + 1) {
        // The new file is written whole and the process dies before the
        // rename: it stays beside the old file.
        if (!write_file(r.temp, O_RDWR, r.mode, r.existed, r.bytes, r.count)) {
            ::unlink(r.temp.c_str());
            return disk.replace(r, done, stage, new_handle);
        }
        crash_drops();
        stage = 3;
        done = r.count;
        return DOS_OK;
    }
    const int e = disk.replace(r, done, stage, new_handle);
    if (e == DOS_OK && done == r.count) ++fault_plan.changes;
    return e;
}

// The new file of a replacement written piece by piece: one change, as
// the making of any file; its writes, sync and rename are the plan's own
// calls.
int faulty_create_temp(const Replacement& r, int& handle) {
    handle = -1;
    if (crash_drops()) {
        handle = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        return DOS_OK;
    }
    return disk.create_temp(r, handle);
}

int faulty_copy(const std::string& from, const std::string& to) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be read: the system call tells why.
    if (in < 0) return disk.copy(from, to);
    ::close(in);
    if (fault_plan.disk_full_from > 0 && fault_plan.write_calls + 1 >= fault_plan.disk_full_from) return -1;
    if (crash_drops()) return DOS_OK;
    return disk.copy(from, to);
}

int faulty_rename(const std::string& from, const std::string& to) {
    if (crash_drops()) return DOS_OK;
    return disk.rename(from, to);
}

int faulty_sync_data(int fd) {
    if (fault_plan.crashed || fault_plan.skip_syncs) return 0;
    return disk.sync_data(fd);
}

int faulty_sync(int fd) {
    if (fault_plan.crashed || fault_plan.skip_syncs) return 0;
    return disk.sync(fd);
}

const FileOps faulty_file_ops = {
    faulty_create, faulty_create_new, faulty_open, faulty_read, faulty_write, faulty_remove, faulty_remove_path,
    faulty_replace, faulty_create_temp, faulty_copy, faulty_rename, faulty_sync_data, faulty_sync,
};

// Linking the plan in puts it in front of the system calls for the whole
// test program, before any test runs.
[[maybe_unused]] const bool installed = (file_ops = &faulty_file_ops, true);

}  // namespace

}  // namespace kem
