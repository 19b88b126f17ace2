// The secret file set on the disk as a whole: whether its pairs belong to
// the registration (the key byte in the end slot of each data file), and
// removing all eight files when a new password is registered.
#pragma once
#include <cstdint>

namespace kem {

// For each secret kind whose index file exists: the byte at
// (N + 1) x 384 - 1 of its data file, N the index's first word, must be
// area_key.  A missing index or data file passes.  So does a data file
// that holds no byte but 00h under an empty index (a pair that was made
// and never written), and one that holds the end marker scrambled with
// area_key in another slot (a crash in the middle of a save leaves it
// there).  True when every pair passes.
bool check_area_files(uint8_t area_key);

// Deletes the data and index files of the four secret kinds (each index
// before its data file).
void delete_area_files();

}  // namespace kem
