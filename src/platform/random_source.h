// Bytes from the system's random source, for keys and salts that must not
// be guessed from the time or the program's state.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kem {

// Fills out with n random bytes.  0, or -1 when the source gave too few
// (nothing is promised about out then).
int random_bytes(uint8_t* out, size_t n);

}  // namespace kem
