// The secret area's own setting: the key byte of the older password form.
// Whether the area is open and its key byte are the record files'
// (kind_state.secret_set_active, kind_state.area_key): they decide how the
// open pair is read and written.  The mode that F9 came from is the one
// running, which the area's steps are given.
#pragma once
#include <cstdint>

namespace kem {

// The key byte that scrambled the password in settings files of the older
// form, unless KEM_LEGACY_KEY says otherwise.
constexpr uint8_t DEFAULT_LEGACY_KEY = 0x5A;

struct SecretState {
    uint8_t legacy_key = DEFAULT_LEGACY_KEY;
};
extern SecretState secret;
void reset_secret_state();

}  // namespace kem
