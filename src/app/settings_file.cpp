/*
 * Fills the global settings and the legacy key byte from outside sources, leaving a default
 * wherever the input is missing or unusable. run_kemtool needs load_settings done before it asks
 * code_page_of for the terminal's code page.
 */
#include "app/settings_file.h"

#include <cstdlib>

#include "platform/code_pages.h"
#include "platform/dos_files.h"
#include "platform/settings_block.h"
#include "screen/messages.h"
#include "screen/program_state.h"
#include "secret/secret_state.h"

namespace kem {

void load_settings() {
    dos.critical_error_code = CRIT_NONE;
    int h = -1;
    int r = dos_open(prog.settings_name.data(), OPEN_READ_WRITE, h);
    if (r != DOS_OK) {
        if (r == DOS_ACCESS_DENIED) report_file_result(r, FILE_OP_OPEN);
        return;
    }
    long pos = 0;
    if (dos_seek(h, 0, SEEK_FROM_START, pos) == DOS_OK) {
        uint16_t words[5] = {};
        int n = read_settings_words(h, words);
        // Only the low bytes count, taken as they are.
        if (n > 1) settings.com_port = static_cast<int16_t>(words[1] & 0xFF);
        // Each test keeps a short block from overwriting defaults: with n at 4, port and time
        // frame are taken and char_code stays.
        if (n > 3) settings.time_frame = static_cast<int16_t>(words[3] & 0xFF);
        if (n > 4) settings.char_code = static_cast<int16_t>(words[4] & 0xFF);
    }
    dos_close(h);
}

void load_legacy_key_setting() {
    secret.legacy_key = DEFAULT_LEGACY_KEY;
    const char* v = std::getenv("KEM_LEGACY_KEY");
    if (!v || !*v) return;
    char* end = nullptr;
    // Base 0 lets the prefix choose the radix, so 0x1F gives 31. Trailing text leaves end before
    // the terminator.
    long k = std::strtol(v, &end, 0);
    // Anything else is not a key byte: the default stays.
    if (end && *end == 0 && k >= 0 && k <= 255) secret.legacy_key = static_cast<uint8_t>(k);
}

int code_page_of(int char_code) { return code_page_of_setting(char_code); }

}  // namespace kem
