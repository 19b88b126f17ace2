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
    std::string temp;      // the new file beside it
    unsigned mode = 0644;  // the new file's permission bits
    bool existed = false;  // path held a file, whose bits the new one takes over
    // The new file must not exist yet and is never reached through a link
    // (a folder that other programs write into too).
    bool exclusive = false;
    const void* bytes = nullptr;
    unsigned count = 0;
};

// Results are DOS error codes, as the dos_* calls give them, but for the
// syncs, which are fdatasync(2) and fsync(2) themselves.
struct FileOps {
    int (*create)(const char* name, int& handle);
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
    int (*copy)(const std::string& from, const std::string& to);
    // dos_sync's flush of a file's data.
    int (*sync_data)(int fd);
    // The flush of a new file and of its directory.
    int (*sync)(int fd);
};

extern const FileOps system_file_ops;
// What the dos_* calls go through.
extern const FileOps* file_ops;

}  // namespace kem
