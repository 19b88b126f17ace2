// The files of a folder that this program shares with others: a vdir, one
// contact or event per file directly in the folder, which a sync program
// keeps in step with a server while address books and calendars read and
// write it too.  Nothing here follows a symbolic link inside the folder:
// an item that is a link is reported as one and left alone.  An item is
// written whole under a temporary name that must not exist yet, made
// durable and renamed over its name, then the folder is synced, so every
// item is always either the old or the new one; the writes and removals go
// through the table of file operations, so a test's fault plan reaches them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kem {

enum FolderResult : int {
    FOLDER_OK = 0,
    FOLDER_MISSING = -1,   // no such folder or item
    FOLDER_NOT_DIR = -2,   // the name is taken by something that is not a folder
    FOLDER_LINK = -3,      // the item is a symbolic link
    FOLDER_NOT_FILE = -4,  // the item is not a plain file
    FOLDER_ERROR = -5,     // the system refused (access denied and the like)
    FOLDER_FULL = -6,      // the disk is full: the item stays as it was
};

// What the folder's listing tells of one item, without reading it.
struct FolderEntry {
    std::string name;
    bool link = false;     // a symbolic link (never followed)
    bool regular = false;  // a plain file
    int64_t size = 0;
    int64_t mtime_ns = 0;
    uint64_t inode = 0;
};

// The folder there, made when it is missing (with the folders above it).
int folder_make(const std::string& dir);
// The items whose names end with extension (".vcf"; case-blind), sorted by
// name; names beginning with "." are left out.
int folder_list(const std::string& dir, const std::string& extension, std::vector<FolderEntry>& out);
// One item's stat as folder_list gives it; FOLDER_MISSING when it is gone.
int folder_stat(const std::string& dir, const std::string& name, FolderEntry& out);
// One item's bytes.  FOLDER_LINK for a link, FOLDER_MISSING when there is none.
int folder_read(const std::string& dir, const std::string& name, std::string& bytes);
// Writes the item whole (see above); a new item gets the bits mode, an
// existing one keeps its own.
int folder_write(const std::string& dir, const std::string& name, const std::string& bytes, unsigned mode = 0600);
// Removes the item (a link is refused, not removed).  FOLDER_OK also when
// it was gone already.
int folder_remove(const std::string& dir, const std::string& name);
// Removes the temporary files a killed run of this program left.
void folder_remove_stale_temps(const std::string& dir);
// The folder's absolute path with its links resolved ("" when it is not there).
std::string folder_real_path(const std::string& dir);

}  // namespace kem
