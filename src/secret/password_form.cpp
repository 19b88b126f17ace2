/*
 * Hashes, recognises and compares the stored forms of a password. set_stored_form sorts the bytes
 * it is given by hashed_shape, other_hash_prefix and a trial unscrambling; hash_password makes a
 * new form and keeps it only if hashed_shape accepts it too. password_matches then goes by the
 * form: it hashes the typed bytes again under the stored string, or unscrambles a copy, and both
 * ways end in same_bytes. The working copies of plain passwords are wiped before each function
 * returns, on the failing paths as well.
 */
#include "secret/password_form.h"

#include <crypt.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/random_source.h"
#include "storage/record_files.h"

namespace kem {

namespace {

constexpr char HASH_PREFIX[] = "$y$";
constexpr int HASH_PREFIX_LENGTH = 3;
// yescrypt's 256-bit result in crypt's base-64 letters.
constexpr int HASH_RESULT_LENGTH = 43;
constexpr int SALT_BYTES = 16;
constexpr int COMPARE_LIMIT = CRYPT_OUTPUT_SIZE;
// Characters the password entry can hold: the keyboard and the code table
// give no control codes.
constexpr uint8_t FIRST_PASSWORD_CHAR = 32;

bool crypt_letter(uint8_t c) {
    return c == '.' || c == '/' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// "$y$" params "$" salt "$" hash, each part of crypt's letters.
bool hashed_shape(const uint8_t* b, int n) {
    if (n < HASH_PREFIX_LENGTH || std::memcmp(b, HASH_PREFIX, HASH_PREFIX_LENGTH) != 0) return false;
    int part_start = HASH_PREFIX_LENGTH, parts = 0;
    // Running i up to n lets the end of the bytes close the last part as a '$' closes the others.
    // "$y$j9T$", 22 salt letters, "$" and 43 hash letters make three parts and 73 bytes; an empty
    // part, a fourth part or a shorter hash fails.
    for (int i = HASH_PREFIX_LENGTH; i <= n; ++i) {
        if (i == n || b[i] == '$') {
            int len = i - part_start;
            if (len == 0) return false;
            ++parts;
            if (i == n) return parts == 3 && len == HASH_RESULT_LENGTH;
            part_start = i + 1;
        } else if (!crypt_letter(b[i])) {
            return false;
        }
    }
    return false;
}

// "$id$..." of some other hashing method.
bool other_hash_prefix(const uint8_t* b, int n) {
    if (n < 3 || b[0] != '$') return false;
    // The id may have 1 to 15 characters: "$6$" returns true at i = 2, while "$$" has an empty id
    // and fails.
    for (int i = 1; i < n && i <= 16; ++i) {
        if (b[i] == '$') return i > 1;
        if (!((b[i] >= 'a' && b[i] <= 'z') || (b[i] >= '0' && b[i] <= '9'))) return false;
    }
    return false;
}

// A buffer for what crypt reads or writes, wiped when it goes.
template <size_t N>
struct Wiped {
    // Zeroed at the start, so text of fewer than N characters copied in is already NUL-terminated.
    std::array<char, N> b{};
    Wiped() = default;
    Wiped(const Wiped&) = delete;
    Wiped& operator=(const Wiped&) = delete;
    ~Wiped() { wipe_bytes(b.data(), static_cast<int>(N)); }
};

// The hash of the typed bytes under setting (a NUL-terminated salt or
// stored hash) into out, NUL-terminated.  False when crypt refused it.
bool crypt_into(const uint8_t* typed, int n, const char* setting, Wiped<CRYPT_OUTPUT_SIZE>& out) {
    if (n < 1 || n > PASSWORD_MAX) return false;
    Wiped<PASSWORD_MAX + 1> phrase;
    for (int i = 0; i < n; ++i) {
        // A NUL would end the phrase early.
        if (typed[i] == 0) return false;
        phrase.b[static_cast<size_t>(i)] = static_cast<char>(typed[i]);
    }
    // crypt keeps a copy of the phrase in its state: wiped with it.
    auto data = std::make_unique<crypt_data>();
    const char* r = crypt_r(phrase.b.data(), setting, data.get());
    // crypt_r may report a failure by a string that begins with '*' instead of null, so both are
    // tested.
    bool ok = r && r[0] == '$';
    if (ok) {
        size_t len = strnlen(r, CRYPT_OUTPUT_SIZE - 1);
        // r points into data, so the result is copied out before the wipe below.
        std::memcpy(out.b.data(), r, len);
        out.b[len] = 0;
    }
    wipe_bytes(data.get(), static_cast<int>(sizeof(crypt_data)));
    return ok;
}

}  // namespace

void wipe_bytes(void* p, int n) {
    // A negative n would turn into a huge size_t; null or an n below 1 does nothing.
    if (p && n > 0) explicit_bzero(p, static_cast<size_t>(n));
}

StoredPassword::~StoredPassword() { clear(); }

void StoredPassword::clear() {
    wipe_bytes(bytes.data(), static_cast<int>(bytes.size()));
    length = 0;
    form = PasswordForm::UNUSABLE;
}

void set_stored_form(StoredPassword& stored, const uint8_t* bytes, int n, uint8_t legacy_key) {
    // The early returns below then leave the form UNUSABLE, and the zeroed tail puts a NUL behind
    // the n bytes. The source must not lie inside stored, or it would be wiped here.
    stored.clear();
    if (n < 1 || n > PASSWORD_MAX) return;
    std::memcpy(stored.bytes.data(), bytes, static_cast<size_t>(n));
    stored.length = static_cast<int16_t>(n);
    if (hashed_shape(bytes, n)) {
        stored.form = PasswordForm::HASHED;
        return;
    }
    // A damaged "$y$" string ends here too, since "y" counts as an id: it keeps its bytes and
    // length but stays UNUSABLE, and is not tried as scrambled text.
    if (bytes[0] == '$' && other_hash_prefix(bytes, n)) return;
    std::array<uint8_t, PASSWORD_MAX> plain{};
    // Unscrambled in a copy: stored.bytes keeps the scrambled form, which password_matches
    // unscrambles again.
    std::memcpy(plain.data(), bytes, static_cast<size_t>(n));
    unscramble_bytes(plain.data(), n, legacy_key);
    bool chars = std::all_of(plain.begin(), plain.begin() + n, [](uint8_t c) { return c >= FIRST_PASSWORD_CHAR; });
    wipe_bytes(plain.data(), PASSWORD_MAX);
    if (chars) stored.form = PasswordForm::LEGACY;
}

int hash_password(const uint8_t* typed, int n, StoredPassword& stored) {
    stored.clear();
    std::array<uint8_t, SALT_BYTES> salt{};
    // Without the system's source the hashing library draws the salt itself.
    const bool own = random_bytes(salt.data(), salt.size()) == 0;
    // crypt_gensalt_ra allocates the setting with malloc, hence free as the deleter; the count 0
    // picks the method's default cost.
    std::unique_ptr<char, void (*)(void*)> setting(
        crypt_gensalt_ra(HASH_PREFIX, 0, own ? reinterpret_cast<const char*>(salt.data()) : nullptr, own ? SALT_BYTES : 0),
        std::free);
    if (!setting || setting.get()[0] != '$') return -1;
    Wiped<CRYPT_OUTPUT_SIZE> out;
    if (!crypt_into(typed, n, setting.get(), out)) return -1;
    int len = static_cast<int>(strnlen(out.b.data(), CRYPT_OUTPUT_SIZE));
    if (len > PASSWORD_MAX || !hashed_shape(reinterpret_cast<const uint8_t*>(out.b.data()), len)) return -1;
    std::memcpy(stored.bytes.data(), out.b.data(), static_cast<size_t>(len));
    stored.length = static_cast<int16_t>(len);
    stored.form = PasswordForm::HASHED;
    return 0;
}

bool password_matches(const StoredPassword& stored, const uint8_t* typed, int n, uint8_t legacy_key) {
    if (n < 1 || n > PASSWORD_MAX || stored.length < 1) return false;
    switch (stored.form) {
    case PasswordForm::HASHED: {
        // crypt may write its result where the setting lies: a copy of it.
        Wiped<PASSWORD_MAX + 1> setting;
        std::memcpy(setting.b.data(), stored.bytes.data(), static_cast<size_t>(stored.length));
        Wiped<CRYPT_OUTPUT_SIZE> out;
        if (!crypt_into(typed, n, setting.b.data(), out)) return false;
        int len = static_cast<int>(strnlen(out.b.data(), CRYPT_OUTPUT_SIZE));
        // crypt repeats the parameters and salt in front of the hash, so the right password gives
        // the whole stored string again.
        return same_bytes(reinterpret_cast<const uint8_t*>(out.b.data()), len, stored.bytes.data(), stored.length);
    }
    case PasswordForm::LEGACY: {
        std::array<uint8_t, PASSWORD_MAX> plain{};
        std::memcpy(plain.data(), stored.bytes.data(), static_cast<size_t>(stored.length));
        unscramble_bytes(plain.data(), stored.length, legacy_key);
        bool same = same_bytes(plain.data(), stored.length, typed, n);
        wipe_bytes(plain.data(), PASSWORD_MAX);
        return same;
    }
    case PasswordForm::UNUSABLE:
        break;
    }
    return false;
}

void legacy_password_form(const uint8_t* typed, int n, uint8_t legacy_key, uint8_t* out) {
    n = std::clamp(n, 0, PASSWORD_MAX);
    std::memcpy(out, typed, static_cast<size_t>(n));
    scramble_bytes(out, n, legacy_key);
}

bool same_bytes(const uint8_t* a, int na, const uint8_t* b, int nb) {
    if (na < 0 || nb < 0 || na > COMPARE_LIMIT || nb > COMPARE_LIMIT) return false;
    // Lengths 5 and 7 give 2, so diff is nonzero from the start and the zeros read past the
    // shorter end cannot pass for equal bytes. Two empty inputs are equal.
    unsigned diff = static_cast<unsigned>(na ^ nb);
    const int n = std::max(na, nb);
    for (int i = 0; i < n; ++i) {
        uint8_t x = i < na ? a[i] : 0;
        uint8_t y = i < nb ? b[i] : 0;
        diff |= static_cast<unsigned>(x ^ y);
    }
    return diff == 0;
}

}  // namespace kem
