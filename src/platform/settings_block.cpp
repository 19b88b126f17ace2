#include "platform/settings_block.h"

#include <cstring>
#include <vector>

#include "platform/dos_files.h"

namespace kem {

namespace {
void put_word(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The file as it is, opened for writing so that one that may not be
// written is refused before anything is made.  False with w set on a
// failure.
bool read_existing(const char* name, std::vector<uint8_t>& bytes, SettingsWrite& w) {
    dos.critical_error_code = CRIT_NONE;
    int h = -1;
    int r = dos_open(name, OPEN_READ_WRITE, h);
    if (r == DOS_OK) {
        uint8_t buf[4096];
        unsigned done = 0;
        while ((r = dos_read(h, buf, sizeof buf, done)) == DOS_OK && done > 0) bytes.insert(bytes.end(), buf, buf + done);
        dos_close(h);
        explicit_bzero(buf, sizeof buf);
    } else if (r == DOS_FILE_NOT_FOUND) {
        w.created = true;
        r = DOS_OK;
    }
    if (r != DOS_OK) {
        w.status = r;
        w.kind = 1;
        return false;
    }
    return true;
}

void put_block(std::vector<uint8_t>& bytes, int16_t com_port, int16_t time_frame, int16_t char_code) {
    if (bytes.size() < SETTINGS_BLOCK_SIZE) bytes.resize(SETTINGS_BLOCK_SIZE, 0);
    put_word(bytes, 0, 4);
    put_word(bytes, 2, static_cast<uint16_t>(com_port));
    put_word(bytes, 4, 2);
    put_word(bytes, 6, static_cast<uint16_t>(time_frame));
    put_word(bytes, 8, static_cast<uint16_t>(char_code));
}

int replace_whole(const char* name, const std::vector<uint8_t>& bytes, SettingsWrite& w) {
    unsigned done = 0;
    int failed_at = 0;
    // The file holds the secret area's key and password: only its owner
    // may read it.
    int r = dos_replace_file(name, bytes.data(), static_cast<unsigned>(bytes.size()), done, &failed_at, nullptr, 0600);
    if (r != DOS_OK) {
        w.status = r;
        w.kind = failed_at;
        return -1;
    }
    if (done < bytes.size()) {
        w.status = -1;
        w.kind = 3;
        return -1;
    }
    return 0;
}

// The secret area's part of the file is a password's protected form: no
// copy of it stays behind in memory.
void wipe(std::vector<uint8_t>& bytes) {
    if (!bytes.empty()) explicit_bzero(bytes.data(), bytes.size());
}

}  // namespace

int write_settings_block(const char* name, int16_t com_port, int16_t time_frame, int16_t char_code, SettingsWrite& w) {
    w = SettingsWrite{};
    // What stands behind the block (the secret area's password) goes into
    // the new file unchanged.
    std::vector<uint8_t> bytes;
    int r = read_existing(name, bytes, w) ? 0 : -1;
    if (r == 0) {
        put_block(bytes, com_port, time_frame, char_code);
        r = replace_whole(name, bytes, w);
    }
    wipe(bytes);
    return r;
}

int write_settings_tail(const char* name, const uint8_t* tail, unsigned count, int16_t com_port, int16_t time_frame,
                        int16_t char_code, SettingsWrite& w) {
    w = SettingsWrite{};
    std::vector<uint8_t> old;
    bool read = read_existing(name, old, w);
    std::vector<uint8_t> bytes(SETTINGS_BLOCK_SIZE + count, 0);
    if (old.size() >= SETTINGS_BLOCK_SIZE)
        std::memcpy(bytes.data(), old.data(), SETTINGS_BLOCK_SIZE);
    else
        put_block(bytes, com_port, time_frame, char_code);
    wipe(old);
    if (count > 0) std::memcpy(bytes.data() + SETTINGS_BLOCK_SIZE, tail, count);
    int r = read ? replace_whole(name, bytes, w) : -1;
    wipe(bytes);
    return r;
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
