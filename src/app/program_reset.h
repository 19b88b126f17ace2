// Puts every subsystem's program-wide state back to its start values, so
// that one process can run the program more than once (tests do).
#pragma once

namespace kem {

void reset_all_state();

}  // namespace kem
