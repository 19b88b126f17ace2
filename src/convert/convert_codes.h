// The character conversions of text files: the internal code written out as
// plain ASCII, and the bytes of a PC code page read back into the internal
// code, one table per character code setting.
#pragma once
#include <cstdint>

#include "platform/code_pages.h"

namespace kem {

// The plain ASCII byte an internal code is written as.
uint8_t export_char(uint8_t c);

// The internal code of a text file byte under the character code setting
// (1-5; anything else counts as 1), or -1 when the byte is dropped.
int import_char(int char_code, uint8_t c);

// What the import table of a character code setting takes from a UTF-8
// file: the code page bytes it keeps, and the diary letters those give.
CharTargets import_char_targets(int char_code);

}  // namespace kem
