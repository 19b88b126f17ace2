// Folders of the host beside the DOS-shaped file services: the undo
// snapshots keep their copies in folders of the data directory.
#pragma once
#include <string>
#include <vector>

namespace kem {

// Makes the folder (its parent must exist); true when it exists after.
bool host_make_dir(const std::string& path);
// The names in the folder, sorted, "." and ".." left out; empty when it
// cannot be read.
std::vector<std::string> host_dir_names(const std::string& path);
bool host_is_dir(const std::string& path);
// The path from the root, links resolved; the path itself when it cannot
// be resolved.
std::string host_absolute(const std::string& path);
// Renames within one file system and syncs the folder that holds it.
bool host_rename(const std::string& from, const std::string& to);
// Removes a folder and the files in it (one level: snapshots hold no
// folders).  True when it is gone.
bool host_remove_dir(const std::string& path);
bool host_remove_file(const std::string& path);
// The whole file; false when it cannot be read.
bool host_read_file(const std::string& path, std::vector<unsigned char>& bytes);
// What identifies a file's state without reading it: a file replaced by
// rename has another inode, one written in place another time stamp or
// length.  Two equal stamps taken around a read say the read saw one state.
struct HostFileStamp {
    bool exists = false;
    unsigned long long device = 0, inode = 0;
    long long size = 0, modified_ns = 0, changed_ns = 0;
    bool operator==(const HostFileStamp&) const = default;
};
HostFileStamp host_file_stamp(const std::string& path);
// All of standard input, up to its end; false on a read error.
bool host_read_stdin(std::vector<unsigned char>& bytes);
// Makes the folder's entries durable.
void host_sync_dir(const std::string& path);

}  // namespace kem
