// The protected form of the secret area's password, as the settings file
// keeps it behind its length byte: a salted yescrypt hash written by this
// program ("$y$..."), or the older form, the password's own bytes
// scrambled with the byte-chaining scrambler under a fixed key byte, which
// is still accepted when read.  Both are compared in constant time.
//
// The typed password is only ever held in buffers that are wiped when
// they go (PasswordBytes, and the hashing call's own state).
#pragma once
#include <array>
#include <cstdint>

namespace kem {

// Password characters, and the most bytes the stored form may take.
constexpr int PASSWORD_MAX = 160;

enum class PasswordForm : int8_t {
    HASHED,    // the hash this program writes
    LEGACY,    // scrambled password bytes
    UNUSABLE,  // damaged, cut short, an unknown hash, or bytes of neither form: nothing matches it
};

// A stored form as read from the settings file or made from a password;
// its bytes are wiped when it goes.
struct StoredPassword {
    std::array<uint8_t, PASSWORD_MAX + 1> bytes{};  // the form, a NUL behind it
    int16_t length = 0;
    PasswordForm form = PasswordForm::UNUSABLE;
    StoredPassword() = default;
    StoredPassword(const StoredPassword&) = delete;
    StoredPassword& operator=(const StoredPassword&) = delete;
    ~StoredPassword();
    // Bytes wiped, nothing stored.
    void clear();
};

// Takes n stored bytes (n at most PASSWORD_MAX) and tells their form; the
// older form is checked with legacy_key (the bytes must unscramble to
// characters the password entry can hold).
void set_stored_form(StoredPassword& stored, const uint8_t* bytes, int n, uint8_t legacy_key);

// The hashed form of a typed password of 1 to PASSWORD_MAX bytes, with a
// fresh salt from the system's random source.  0, or -1 when the hashing
// failed (stored is then empty).
int hash_password(const uint8_t* typed, int n, StoredPassword& stored);

// Whether the typed password is the one the stored form was made from.
// An UNUSABLE form matches nothing.
bool password_matches(const StoredPassword& stored, const uint8_t* typed, int n, uint8_t legacy_key);

// The older form of a password (n bytes into out), as settings files of
// that form hold it.
void legacy_password_form(const uint8_t* typed, int n, uint8_t legacy_key, uint8_t* out);

// a and b hold the same bytes; the time taken depends only on the longer
// length (at most 384 bytes are looked at).
bool same_bytes(const uint8_t* a, int na, const uint8_t* b, int nb);

// Wipes n bytes so that the compiler cannot leave the wipe out.
void wipe_bytes(void* p, int n);

}  // namespace kem
