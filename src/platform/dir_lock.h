// One program per data directory: an advisory lock on a lock file of the
// directory, held while the program runs (kemtool) or while it writes its
// settings (keminst).  The lock belongs to the open file, so a program that
// dies gives it up with its files: a lock file left behind never blocks.
//
// kemtool holds the lock of the directory it started on (where KEM@SYS and
// the secret files lie) for the whole run, and besides it the lock of the
// directory FILE CHANGE moved the data files to.
#pragma once
#include <string>

namespace kem {

constexpr const char* LOCK_FILE_NAME = "KEMTOOL.LCK";

// BAD_LOCK_FILE: a link, a FIFO or anything but a plain file stands at the
// lock file's name; it is not followed, and the program says so.
enum class DirLock { TAKEN, IN_USE, NOT_LOCKABLE, BAD_LOCK_FILE };

// Takes the lock of the directory that holds the DOS name (a data file or
// "KEM@SYS").  IN_USE: another program holds it; other_pid is the process
// it wrote into the lock file (0 when unknown).  NOT_LOCKABLE: the
// directory cannot be reached or written (the program's own checks report
// that later); nothing was created.  dir is the directory as the user
// knows it.  TAKEN at once when the program holds a lock already.
DirLock lock_data_dir(const char* dos_name, int& other_pid, std::string& dir);
// Gives every lock back and removes the lock files.
void unlock_data_dir();
bool data_dir_locked();

// One more holder of the lock of the directory that holds the DOS name:
// the lock is taken when this program does not hold it yet.  Each TAKEN is
// given back with release_dir_lock(dir).
DirLock hold_dir_lock(const char* dos_name, int& other_pid, std::string& dir);
// One holder less; the lock goes when the last one lets go.
void release_dir_lock(const std::string& dir);

}  // namespace kem
