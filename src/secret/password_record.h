// The secret area's part of the settings file "KEM@SYS", behind the
// settings block: at offset 10 a word whose low byte is area_key, at 12 a
// word whose low byte is the length n of the password's protected form (0:
// no password registered), from 14 the n bytes of that form.
#pragma once
#include <cstdint>

#include "secret/password_form.h"

namespace kem {

constexpr int PASSWORD_RECORD_OFFSET = 10;

struct PasswordRecord {
    // The length byte is not 0.  A record that is damaged counts as
    // registered with an UNUSABLE form: no password opens the area and
    // nothing is deleted.
    bool registered = false;
    uint8_t area_key = 0;
    StoredPassword stored;
};

// Reads the record from the settings file.  A missing file, or one that
// ends before the length byte, holds no password; a file that exists but
// cannot be read counts as registered with nothing that matches.
void read_password_record(PasswordRecord& record, uint8_t legacy_key);

// Writes area_key, the length and the form at offset 10; the settings block
// in front stays as it is, and a file that is missing gets the block of
// the settings in use.  The file is replaced whole, so it holds the old or
// the new record after a crash.  0, or the status for report_file_result
// (-1 a full disk, else a DOS error); the old file is then unchanged.
int write_password_record(uint8_t area_key, const StoredPassword& form);

}  // namespace kem
