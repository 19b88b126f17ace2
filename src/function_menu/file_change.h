// FILE CHANGE, which gives the whole set of ten data files a new drive,
// directory and base name, and the CODE table of special characters.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "screen/program_state.h"

namespace kem {

constexpr int CODE_TABLE_SIZE = 83;
constexpr int CODE_TABLE_COLUMNS = 15;
// The internal codes offered by the CODE table, in table order.
extern const std::array<uint8_t, CODE_TABLE_SIZE> code_table_codes;

// CODE: the chosen character code, 0 when the user left without choosing.
int code_table();

enum FileNameCheck : int {
    NAME_ACCEPTED = 0,
    NAME_REFUSED = -1,
};

// Turns the text typed at FILE CHANGE (trailing blanks already removed)
// into the base path of the new set: drive and directory as typed (a
// directory starting at the top keeps one backslash), the base name in
// upper case, cut to 8 characters, without extension.  NAME_REFUSED for a
// "/", a drive that is no letter or that the single-drive rule refuses, a
// base name that is empty, holds a blank or a character DOS does not allow
// in names, or is the reserved name of the secret set.
int file_change_base_path(const char* typed, char* base_path, int size);

// The names as they were before the last FILE CHANGE that changed them;
// the mode goes back to them when it cannot open the new set.
struct FileChangeState {
    std::array<std::array<char, FILE_NAME_SIZE>, 10> old_names{};
    bool changed = false;
    // The directory whose lock is held for the set now named, beside the
    // lock the program started with; empty while the set lies there.
    std::string lock_dir;
};
extern FileChangeState file_change_state;
void reset_file_change_state();

// FILE CHANGE.  Result 1 (names changed), 0 (cancelled or the same name),
// -5 (the name was refused and reported; outside the calendar the mode
// screen has been redrawn).  The new directory's lock is taken before
// anything there is touched, and the old one's given back only once it is
// held: a directory another program holds is refused ("DATA DIRECTORY IS
// IN USE !!").  With 1 the ten names in prog.file_names are
// new while kind_state still holds the open pair's names: the mode saves
// and closes that pair, then selects and opens its kind under the new names.
int file_change();
// Puts back the names of before the last successful FILE CHANGE, with the
// lock of their directory (when another program took it meanwhile, the
// names stay and that is reported).
void revert_file_change();

}  // namespace kem
