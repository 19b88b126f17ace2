#include "platform/settings_block.h"

#include "platform/dos_files.h"

namespace kem {

namespace {
int write_word(int handle, uint16_t v, unsigned& done) {
    uint8_t b[2] = {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8)};
    return dos_write(handle, b, 2, done);
}
}  // namespace

int write_settings_block(const char* name, int16_t com_port, int16_t time_frame, int16_t char_code, SettingsWrite& w) {
    w = SettingsWrite{};
    dos.critical_error_code = CRIT_NONE;
    int h = -1;
    int r = dos_open(name, OPEN_READ_WRITE, h);
    if (r == DOS_FILE_NOT_FOUND) {
        r = dos_create(name, h);
        w.created = r == DOS_OK;
    }
    if (r != DOS_OK) {
        w.status = r;
        w.kind = 1;
        return -1;
    }
    long pos = 0;
    dos_seek(h, 0, SEEK_FROM_START, pos);
    unsigned done = 0;
    r = write_word(h, 4, done);
    if (r == DOS_OK && done < 2) {
        dos_close(h);
        // Only a file made just now goes again: an existing one may hold the
        // secret area's password behind the block.
        if (w.created) dos_delete(name);
        w.status = -1;
        w.kind = 3;
        return -1;
    }
    const uint16_t rest[4] = {static_cast<uint16_t>(com_port), 2, static_cast<uint16_t>(time_frame),
                              static_cast<uint16_t>(char_code)};
    for (int i = 0; r == DOS_OK && i < 4; ++i) {
        r = write_word(h, rest[i], done);
        if (r == DOS_OK && done < 2) r = -1;
    }
    if (r != DOS_OK) {
        dos_close(h);
        w.status = r;
        w.kind = 3;
        return -1;
    }
    w.handle = h;
    return 0;
}

int read_settings_words(int handle, uint16_t words[5]) {
    int n = 0;
    for (; n < 5; ++n) {
        uint8_t b[2];
        unsigned done = 0;
        if (dos_read(handle, b, 2, done) != DOS_OK || done < 2) break;
        words[n] = static_cast<uint16_t>(b[0] | (b[1] << 8));
    }
    return n;
}

}  // namespace kem
