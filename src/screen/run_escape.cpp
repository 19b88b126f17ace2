/*
 * Takes one key per call and reports whether it was Esc.
 */
#include "screen/run_escape.h"

#include "screen/keys.h"

namespace kem {

bool escape_pressed() { return get_key(0) == KEY_ESC; }

}  // namespace kem
