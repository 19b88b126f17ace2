// The settings block at the start of "KEM@SYS": five 16-bit little-endian
// words (format word 4, port, format word 2, time frame, character code).
// Both programs write it; what follows from offset 10 belongs to the
// secret area and only write_settings_tail changes it.
#pragma once
#include <cstdint>

namespace kem {

constexpr int SETTINGS_BLOCK_SIZE = 10;

struct SettingsWrite {
    int status = 0;     // DOS error, -1 for a full disk, 0 success
    int kind = 0;       // where it failed: 1 open/create, 3 write
    bool created = false;
};

// Writes the block into the file (made when it does not exist), keeping
// every byte behind it.  The file is replaced whole, so it holds either
// the old or the new settings after a crash; a full disk gives status -1,
// kind 3, and leaves the file as it was (or absent).
int write_settings_block(const char* name, int16_t com_port, int16_t time_frame, int16_t char_code, SettingsWrite& w);

// Replaces what follows the block (the secret area's part from offset 10)
// with tail, keeping the block as the file has it; a file that is missing
// or shorter than the block gets the block of the three values given.
// Bytes behind the old part are not kept.  Replaced whole like the block,
// with the same results.
int write_settings_tail(const char* name, const uint8_t* tail, unsigned count, int16_t com_port, int16_t time_frame,
                        int16_t char_code, SettingsWrite& w);

// Reads the five words; returns the number of whole words read (0-5).
int read_settings_words(int handle, uint16_t words[5]);

}  // namespace kem
