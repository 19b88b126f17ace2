// The file operations under the dos_* calls, as one table of function
// pointers.  The program runs on system_file_ops, the plain system calls.
// A test program puts a table of its own in front of them (the fault plan
// of the test support) that makes chosen calls fail, store less than they
// were given or be lost as in a crash, and hands every other call on to
// system_file_ops; the release programs never carry it.  An entry stands
// for one call that a disk fault can hit, so that a test counts calls in
// the units the program makes them.
#pragma once
#include <string>

namespace kem {

// A file replaced whole: the bytes go to temp, which is made durable and
// renamed over path.
struct Replacement {
    std::string path;      // the file replaced (a link already followed to its target)
    std::string temp;      // the new file beside it: whatever stands at that name is removed
                           // first and the new file made there, never through a link
    unsigned mode = 0644;  // the new file's permission bits
    bool existed = false;  // path held a file, whose bits the new one takes over
    const void* bytes = nullptr;
    unsigned count = 0;
};

// Results are DOS error codes, as the dos_* calls give them, but for the
// syncs, which are fdatasync(2) and fsync(2) themselves.
//
// Every file is opened without following a link at its name where it is
// written (O_NOFOLLOW), and only a regular file is taken (opened without
// waiting, so that a FIFO cannot hold the program, then checked): a link or
// anything else at a name the program writes is refused as access denied.
struct FileOps {
    // Makes the file, or cuts an existing one to nothing; mode as for a
    // new file (0600 is kept exactly, whatever the umask).
    int (*create)(const char* name, unsigned mode, int& handle);
    // A file of the program's own name that must be new (a probe, a
    // reserve file): a leftover or a link at the name is removed first,
    // then the file is made where nothing stands (O_EXCL).
    int (*create_new)(const char* name, int& handle);
    // A link is followed only for reading.
    int (*open)(const char* name, int mode, int& handle);
    int (*read)(int handle, void* buffer, unsigned count, unsigned& done);
    // A count of 0 cuts the file at the current position.
    int (*write)(int handle, const void* buffer, unsigned count, unsigned& done);
    int (*remove)(const char* name);
    // The same for a host path; a link is removed itself, never followed.
    int (*remove_path)(const std::string& path);
    // stage: 1 while the new file is being made, 3 once it is written to
    // (and renamed); new_handle as host_replace_file has it.
    int (*replace)(const Replacement& r, unsigned& done, int& stage, int* new_handle);
    // The new file of a replacement written piece by piece (r.bytes unused),
    // made at r.temp as replace makes it; the caller writes, syncs and
    // renames it with the entries below.
    int (*create_temp)(const Replacement& r, int& handle);
    // The copy keeps its original's permission bits.
    int (*copy)(const std::string& from, const std::string& to);
    // Host paths, within one file system; the directory is synced after.
    int (*rename)(const std::string& from, const std::string& to);
    // dos_sync's flush of a file's data.
    int (*sync_data)(int fd);
    // The flush of a new file and of its directory.
    int (*sync)(int fd);
};

extern const FileOps system_file_ops;
// What the dos_* calls go through.
extern const FileOps* file_ops;

}  // namespace kem
