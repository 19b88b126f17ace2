// The secret area's part of the settings file "KEM@SYS", behind the
// settings block: at offset 10 a word whose low byte is area_key, at 12 a
// word whose low byte is the length n of the password's protected form (0:
// no password registered), from 14 the n bytes of that form.  This program
// writes a check byte of key, length and form into the length word's high
// byte, which other readers leave alone; a record with 0 there (an older
// one) is read without it.
#pragma once
#include <cstdint>

#include "secret/password_form.h"

namespace kem {

constexpr int PASSWORD_RECORD_OFFSET = 10;

struct PasswordRecord {
    // A sound record whose length byte is not 0.
    bool registered = false;
    // The file holds a record that cannot be used: cut short, a length
    // above 160, a form of neither kind, a check byte that does not fit,
    // or a file that cannot be read.  It is not registered: "READ ERROR !!",
    // and a new registration, which keeps the secret files aside.
    bool damaged = false;
    uint8_t area_key = 0;
    StoredPassword stored;
};

// Reads the record from the settings file.  A missing file, or one that
// ends before the length byte (as keminst writes it: the settings block
// alone), holds no password.
void read_password_record(PasswordRecord& record, uint8_t legacy_key);

// Writes area_key, the length and the form at offset 10; the settings block
// in front stays as it is, and a file that is missing gets the block of
// the settings in use.  The file is replaced whole, so it holds the old or
// the new record after a crash.  0, or the status for report_file_result
// (-1 a full disk, else a DOS error); the old file is then unchanged.
int write_password_record(uint8_t area_key, const StoredPassword& form);

}  // namespace kem
