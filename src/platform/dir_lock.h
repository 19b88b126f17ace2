// One program per data directory: an advisory lock on a lock file of the
// directory, held while the program runs (kemtool) or while it writes its
// settings (keminst).  The lock belongs to the open file, so a program that
// dies gives it up with its files: a lock file left behind never blocks.
#pragma once
#include <string>

namespace kem {

constexpr const char* LOCK_FILE_NAME = "KEMTOOL.LCK";

enum class DirLock { TAKEN, IN_USE, NOT_LOCKABLE };

// Takes the lock of the directory that holds the DOS name (a data file or
// "KEM@SYS").  IN_USE: another program holds it; other_pid is the process
// it wrote into the lock file (0 when unknown).  NOT_LOCKABLE: the
// directory cannot be reached or written (the program's own checks report
// that later); nothing was created.
DirLock lock_data_dir(const char* dos_name, int& other_pid, std::string& dir);
// Gives the lock back and removes the lock file.
void unlock_data_dir();
bool data_dir_locked();

}  // namespace kem
