// Folders of the host beside the DOS-shaped file services: the undo
// snapshots keep their copies in folders of the data directory.  None of
// these follows a link at the name it is given: a link where a folder or a
// file is expected is no folder and no file.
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
// folders), each by its name: a link inside is removed as a link, and a
// link given as the folder is removed itself.  True when it is gone.
bool host_remove_dir(const std::string& path);
bool host_remove_file(const std::string& path);
// The whole file the user named (a link, a pipe or a device as well);
// false when it cannot be read.
bool host_read_file(const std::string& path, std::vector<unsigned char>& bytes);
// The whole regular file of the data directory, never one a link at its
// name points to; false when it cannot be read or is none.
bool host_read_data_file(const std::string& path, std::vector<unsigned char>& bytes);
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
