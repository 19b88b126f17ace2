// File services in the shape of the DOS calls the program was designed
// around: small integer handles, DOS error codes as results and the
// critical-error code recorded beside them.  Names are DOS names ("B:\X\Y.TEL",
// "KEMTOOL.TEL"); drive letters map to directories through KEM_DRIVE_X.
#pragma once
#include <cstdint>
#include <string>

namespace kem {

enum DosError : int {
    DOS_OK = 0,
    DOS_FILE_NOT_FOUND = 2,
    DOS_PATH_NOT_FOUND = 3,
    DOS_TOO_MANY_FILES = 4,
    DOS_ACCESS_DENIED = 5,
    DOS_INVALID_HANDLE = 6,
};

enum DosOpenMode : int { OPEN_READ = 0, OPEN_WRITE = 1, OPEN_READ_WRITE = 2 };
enum DosSeekFrom : int { SEEK_FROM_START = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2 };

// Critical-error codes as the hook records them.
enum CriticalCode : int16_t {
    CRIT_NONE = -1,
    CRIT_WRITE_PROTECT = 0,
    CRIT_UNKNOWN_UNIT = 1,
    CRIT_NOT_READY = 2,
};

struct DosState {
    // Code of the last failing disk access; callers set -1 before an access.
    int16_t critical_error_code = CRIT_NONE;
    // Diskette facts of the drive checks: number of diskette drives, the
    // default drive (0 = A) and the drive the single diskette is mapped to.
    int diskette_drives = 0;
    int default_drive = 2;
    int single_drive_map = 0;
    // The host directory that names without a drive letter lie in (the
    // data directory named on the command line); empty: the working
    // directory.
    std::string home_dir;
};
extern DosState dos;

// All results are DOS error codes (0 = success).  A file is never written
// through a link at its name, and only a regular file is opened: a link, a
// FIFO, a device or a directory at the name is DOS_ACCESS_DENIED.
//
// Makes the file or cuts an existing one to nothing.  mode: the bits of a
// new file; 0600 (a file nobody else may read) is set exactly, whatever
// the umask.
int dos_create(const char* name, int& handle, unsigned mode = 0644);
// Makes a file of the program's own name that is new each time (a probe,
// the calendar's reserve): whatever stands at the name but a directory
// (a leftover, a link) is removed first, never followed.
int dos_create_new(const char* name, int& handle);
// A link at the name is followed for OPEN_READ only.
int dos_open(const char* name, int mode, int& handle);
int dos_close(int handle);
int dos_read(int handle, void* buffer, unsigned count, unsigned& done);
// A count of 0 cuts the file at the current position.
int dos_write(int handle, const void* buffer, unsigned count, unsigned& done);
int dos_delete(const char* name);
// Makes what was written to the file durable (fdatasync).
int dos_sync(int handle);
// Replaces the file whole: the bytes go to a new file beside it, which is
// made durable and renamed over the old name, and the directory is synced,
// so the name holds either the old or the new content after a crash.  A
// full disk gives done < count (the old file stays as it was).  An existing
// file keeps its permission bits (with new_mode 0600 it loses any bits for
// others).  A link at the name is refused (access denied), not followed.
// failed_at (when given) tells where an error came from: 1 making the new
// file, 3 writing or renaming it.  With new_handle the new file stays open
// for reading and writing and its handle is given back (-1 when the name
// still holds the old file).  A new file gets the bits new_mode (0600 for
// one that holds what nobody else may read).
int dos_replace_file(const char* name, const void* bytes, unsigned count, unsigned& done, int* failed_at = nullptr,
                     int* new_handle = nullptr, unsigned new_mode = 0644);
// The same for a host path (a file the user named on the command line),
// where a link is followed: the file it names is replaced.
int host_replace_file(std::string path, const void* bytes, unsigned count, unsigned& done, int* failed_at = nullptr,
                      int* new_handle = nullptr, unsigned new_mode = 0644);
// The same replacement of a host path with the bytes given piece by piece
// (an output too big to be held whole first): begin makes the new file
// beside the old one, write adds to it (done < count when the disk is
// full), finish makes it durable and renames it over the old name.  A
// replacement given up (abandon, a failed finish, or its end without a
// finish) removes the new file and leaves the old one as it was.  Results
// are DOS errors.
class HostReplacement {
public:
    HostReplacement() = default;
    ~HostReplacement();
    HostReplacement(const HostReplacement&) = delete;
    HostReplacement& operator=(const HostReplacement&) = delete;
    int begin(const std::string& path, unsigned new_mode = 0644);
    int write(const void* bytes, unsigned count, unsigned& done);
    int finish();
    void abandon();

private:
    std::string path_, temp_;
    int fd_ = -1;
};
// Copies a regular file (not through a link) to a host path that must not
// exist yet, with the original's permission bits; 0, -1 when the disk is
// full (nothing is left behind), or a DOS error.
int host_copy_file(const std::string& from, const std::string& to);
// Renames within one file system and syncs the directory; a DOS error.
int host_rename_file(const std::string& from, const std::string& to);
bool host_exists(const std::string& path);
// Whether an output path the user named is a stream to write into rather
// than a file to replace: /dev/stdout, /dev/stderr, /dev/fd/N and
// /proc/self/fd/N (a descriptor the program was given: a pipe, a process
// substitution, a file the shell opened), or an existing device or FIFO.
bool host_is_stream(const std::string& path);
// Writes the bytes into such a stream as they are, without a temporary
// file; a DOS error, done < count when the stream took less.
int host_write_stream(const std::string& path, const void* bytes, unsigned count, unsigned& done);
int dos_seek(int handle, long offset, int from, long& position);
bool dos_exists(const char* name);

// Maps a DOS name onto a host path (a name without a drive letter lies
// in dos.home_dir, or in the working directory).  Existing names are found whatever the
// case of their letters; a name that does not exist keeps the case it was
// given.  Returns 0, or DOS_PATH_NOT_FOUND for an unmapped drive or a
// directory that does not exist.
int dos_host_path(const char* name, std::string& path);

}  // namespace kem

namespace kem {

// Reads the diskette facts of the drive checks from the environment:
// KEM_DISKETTE_DRIVES (default 0), KEM_DISKETTE_MAP (the drive letter the
// single diskette drive stands for, default A) and KEM_DEFAULT_DRIVE
// (default C).
void load_diskette_facts();

// check_single_drive of both programs: the drive named by the first
// character of path must agree with the single diskette drive's mapping.
// Returns 0 (passes) or -1.
int check_single_drive(const char* path);

}  // namespace kem
