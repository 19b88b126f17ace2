// The settings block at the start of "KEM@SYS": five 16-bit little-endian
// words (format word 4, port, format word 2, time frame, character code).
// Both programs write it; what follows from offset 10 belongs to the
// secret area and is never touched here.
#pragma once
#include <cstdint>

namespace kem {

constexpr int SETTINGS_BLOCK_SIZE = 10;

struct SettingsWrite {
    int status = 0;     // DOS error, -1 for a short first write, 0 success
    int kind = 0;       // where it failed: 1 open/create, 3 write
    bool created = false;
    int handle = -1;    // open on success, positioned at offset 10
};

// Opens the file (creating it when it does not exist) and writes the
// block.  A first write that reports success but stores fewer than two
// bytes (a full disk) gives status -1, kind 3, and deletes the file again
// when it was created here.  On success the file
// is left open for the caller, who may go on writing behind the block.
int write_settings_block(const char* name, int16_t com_port, int16_t time_frame, int16_t char_code, SettingsWrite& w);

// Reads the five words; returns the number of whole words read (0-5).
int read_settings_words(int handle, uint16_t words[5]);

}  // namespace kem
