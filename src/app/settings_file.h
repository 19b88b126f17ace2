// Reading the settings block of "KEM@SYS" at start-up.
#pragma once

namespace kem {

// Reads port, time frame and character code into kem::settings.  A missing
// or unreadable file keeps the defaults; only an access-denied open is
// reported.
void load_settings();

// The key byte of the older form of the secret area's password:
// KEM_LEGACY_KEY (0-255, decimal or 0x hex), else the program's default.
void load_legacy_key_setting();

// The PC code page that belongs to a character code setting.
int code_page_of(int char_code);

}  // namespace kem
