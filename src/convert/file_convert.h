// FILE CONVERT of the address book modes: the dialogue that chooses the
// direction, format, memo titles, column lengths, range and file, and then
// runs the export or the import over the open pair.
#pragma once
#include <array>
#include <cstdint>

#include "convert/convert_lines.h"

namespace kem {

constexpr int CONVERT_NAME_LENGTH = 20;  // characters of the name field
using ConvertName = std::array<char, CONVERT_NAME_LENGTH + 1>;

enum FileNameResult : int { FILE_NAME_OK = 0, FILE_NAME_LEFT = -1, FILE_NAME_INVALID = 3 };

// Checks a typed name (trailing spaces already cut) and folds it to upper
// case in place: drive (as the single-drive rule allows), directory, a name
// part that is not empty, is not the secret set's and, like the extension,
// holds none of the characters DOS keeps out of names.
bool convert_name_valid(char* name);

// The name field at (53,6): FILE_NAME_OK with the name in name,
// FILE_NAME_LEFT (Esc, or the file to read does not exist) or
// FILE_NAME_INVALID after "INVALID DRIVE OR FILE NAME.".  An export asks
// before it takes a file that exists; replace_confirmed tells that the
// user answered yes.
int file_name_entry(int direction, ConvertName& name, bool& replace_confirmed);

enum LengthTableResult : int { LENGTHS_OK = 0, LENGTHS_LEFT = -1, LENGTHS_AGAIN = -3 };

// The format 3 length table of settings.kind, from its defaults; the
// lengths typed are left in settings.lengths.
int length_table_entry(ConvertSettings& settings, int direction);

// The whole dialogue over the open pair of kind (1-3).
void file_convert(int kind);

// Makes FILE CONVERT the address book's item 8 of the FUNCTION menu.
void register_convert_hooks();

}  // namespace kem
