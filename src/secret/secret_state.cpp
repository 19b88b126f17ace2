/*
 * Holds the shared SecretState; resetting it restores DEFAULT_LEGACY_KEY.
 */
#include "secret/secret_state.h"

namespace kem {

SecretState secret;

void reset_secret_state() { secret = SecretState{}; }

}  // namespace kem
