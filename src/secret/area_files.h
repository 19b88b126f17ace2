// The secret file set on the disk as a whole: whether its pairs belong to
// the registration (the key byte in the end slot of each data file), and
// removing all eight files when a new password is registered.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kem {

// For each secret kind whose index file exists: the byte at
// (N + 1) x 384 - 1 of its data file, N the index's first word, must be
// area_key.  A missing index or data file passes.  So does a data file
// that holds no byte but 00h under an empty index (a pair that was made
// and never written), one that holds the end marker scrambled with
// area_key in another slot (a crash in the middle of a save leaves it
// there), and one cut short of its end slot whose first record is sound
// under area_key (damage, which the record files recover as they open the
// pair).  True when every pair passes.
bool check_area_files(uint8_t area_key);

// Whether any of the eight secret files is on the disk.
bool area_files_present();
// Copies every secret file there is aside, each to its name with suffix
// (storage/copies_aside.h); made gets the copies' host paths.  0, or -1
// for a full disk or a DOS error (report_file_result's status); the copies
// made before a failure are removed again.
int copy_area_files_aside(const std::string& suffix, std::vector<std::string>& made);
void remove_copies(const std::vector<std::string>& made);

// Deletes the data and index files of the four secret kinds (each index
// before its data file).
void delete_area_files();

}  // namespace kem
