// Typing a password in the secret box: the field editor from (43,5), 32
// characters a line, at most 160, each shown as a mask character.  F1
// (CLEAR) empties it, F6 (FUNCTION) puts a character of the code table in
// at the cursor, F10 opens the mode selection bar.  The text lives only
// in the entry's buffer, which is wiped when it is emptied and when the
// entry goes.
#pragma once
#include <array>
#include <cstdint>

#include "screen/editor.h"
#include "secret/password_form.h"

namespace kem {

struct PasswordEntry {
    std::array<uint8_t, TEXT_BYTES + 1> text{};
    std::array<uint8_t, LINE_TABLE_SIZE> lines{};
    int16_t length = 0;
    int16_t offset = 0;
    EditCursor cursor{43, 5, 0};
    PasswordEntry() = default;
    PasswordEntry(const PasswordEntry&) = delete;
    PasswordEntry& operator=(const PasswordEntry&) = delete;
    ~PasswordEntry();
    // Wiped and empty, the cursor at its start.
    void clear();
};

// How an entry ended.
enum PasswordEnd : int {
    PASSWORD_TYPED = 0,   // Enter or F9 with at least one character
    PASSWORD_ESC = -1,    // Esc: back to the mode as it was
    // above 0: the mode request that gave the entry up (1-5, 8)
};

// Runs the entry on what the entry holds (the mask rows are drawn first).
int edit_password(PasswordEntry& entry);

}  // namespace kem
