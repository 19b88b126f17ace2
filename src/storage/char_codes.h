// The two character codes of record text: the internal code of memory,
// screen, keyboard, serial line and printer, and the diary's disk code used
// in the data files (and for collating).
#pragma once
#include <array>
#include <cstdint>

namespace kem {

// Disk code to internal code; 00 where the disk code has no internal form.
extern const std::array<uint8_t, 256> disk_to_memory_table;
// Internal code to disk code; 00 where the internal code has no disk form.
extern const std::array<uint8_t, 256> memory_to_disk_table;

inline uint8_t memory_to_disk(uint8_t c) { return memory_to_disk_table[c]; }
inline uint8_t disk_to_memory(uint8_t c) { return disk_to_memory_table[c]; }

}  // namespace kem
