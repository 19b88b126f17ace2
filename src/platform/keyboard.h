// The keyboard as the BIOS reports it: a character, a scan code and the
// shift state.  The terminal backend decodes terminal input into these
// triples; tests queue them directly.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kem {

enum ShiftBits : uint8_t { SHIFT_RIGHT = 0x01, SHIFT_LEFT = 0x02, SHIFT_CTRL = 0x04, SHIFT_ALT = 0x08 };

struct BiosKey {
    uint8_t ch = 0;
    uint8_t scan = 0;
    uint8_t shift = 0;
    bool operator==(const BiosKey&) const = default;
};

// BIOS scan codes of the keys the program knows.
enum ScanCode : uint8_t {
    SCAN_ESC = 1, SCAN_BACKSPACE = 14, SCAN_TAB = 15, SCAN_ENTER = 28,
    SCAN_F1 = 59, SCAN_F10 = 68, SCAN_HOME = 71, SCAN_UP = 72, SCAN_PGUP = 73,
    SCAN_LEFT = 75, SCAN_RIGHT = 77, SCAN_END = 79, SCAN_DOWN = 80, SCAN_PGDN = 81,
    SCAN_INS = 82, SCAN_DEL = 83, SCAN_SHIFT_F1 = 84,
    SCAN_E = 18, SCAN_R = 19, SCAN_D = 32, SCAN_F = 33,
};

// Returns 1 and leaves the outputs alone when no key is waiting; otherwise
// takes the key and returns 0.
int read_bios_key(uint8_t& ch, uint8_t& scan, uint8_t& shift);

// The queue between the input source and read_bios_key.
void push_bios_key(BiosKey key);
void push_bios_keys(const std::vector<BiosKey>& keys);
size_t bios_keys_waiting();
void clear_bios_keys();

}  // namespace kem
