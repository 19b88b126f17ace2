// Copies set aside before the program writes over or deletes a file it
// would otherwise lose: a pair or a calendar file found damaged, and the
// secret files a new registration would delete.  The copy lies beside the
// file as "<name>.<why>-YYYYMMDD-HHMM" ("-2", "-3" ... behind when that
// name is taken) with the original's permission bits, and is never read
// again by the program: it is the user's to look into.
#pragma once
#include <string>

namespace kem {

// ".<why>-YYYYMMDD-HHMM" of this minute: one suffix for the files set
// aside together.
std::string aside_suffix(const char* why);
// The suffix of a damaged file's copy.
inline std::string damaged_suffix() { return aside_suffix("damaged"); }

// Copies the file named by the DOS name to its name with suffix.  0 (also
// when there is no such file), -1 when the disk is full (nothing is left
// behind), or a DOS error.  made (when given) gets the copy's host path
// ("" when there was nothing to copy).
int copy_file_aside(const char* dos_name, const std::string& suffix, std::string* made = nullptr);

}  // namespace kem
