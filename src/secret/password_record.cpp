#include "secret/password_record.h"

#include <algorithm>
#include <array>

#include "platform/dos_files.h"
#include "platform/settings_block.h"
#include "screen/program_state.h"

namespace kem {

namespace {

constexpr int KEY_AT = PASSWORD_RECORD_OFFSET;
constexpr int LENGTH_AT = PASSWORD_RECORD_OFFSET + 2;
constexpr int FORM_AT = PASSWORD_RECORD_OFFSET + 4;
constexpr int RECORD_END = FORM_AT + PASSWORD_MAX;

// The first bytes of the file up to the longest record; -1 when it exists
// but cannot be read, -2 when it does not exist.
int read_head(std::array<uint8_t, RECORD_END + 1>& head) {
    dos.critical_error_code = CRIT_NONE;
    int h = -1;
    int r = dos_open(prog.settings_name.data(), OPEN_READ, h);
    if (r == DOS_FILE_NOT_FOUND || r == DOS_PATH_NOT_FOUND) return -2;
    if (r != DOS_OK) return -1;
    int got = 0;
    while (got < static_cast<int>(head.size())) {
        unsigned done = 0;
        r = dos_read(h, head.data() + got, static_cast<unsigned>(head.size()) - static_cast<unsigned>(got), done);
        if (r != DOS_OK) {
            got = -1;
            break;
        }
        if (done == 0) break;
        got += static_cast<int>(done);
    }
    dos_close(h);
    return got;
}

// The check byte over key, length and form (CRC-8, which no damage of a
// single byte passes), never 0: 0 marks a record without one.
uint8_t check_byte(uint8_t key, int n, const uint8_t* form) {
    uint8_t crc = 0;
    auto add = [&crc](uint8_t b) {
        crc = static_cast<uint8_t>(crc ^ b);
        for (int i = 0; i < 8; ++i) crc = static_cast<uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
    };
    add(key);
    add(static_cast<uint8_t>(n));
    for (int i = 0; i < n; ++i) add(form[i]);
    return crc == 0 ? 0xFF : crc;
}

}  // namespace

void read_password_record(PasswordRecord& record, uint8_t legacy_key) {
    record.registered = false;
    record.damaged = false;
    record.area_key = 0;
    record.stored.clear();
    std::array<uint8_t, RECORD_END + 1> head{};
    int got = read_head(head);
    if (got == -2) return;
    if (got < 0) {
        // Whatever it holds cannot be checked: nothing opens the area.
        record.damaged = true;
        return;
    }
    if (got > KEY_AT) record.area_key = head[KEY_AT];
    // Readers use the low byte of the length word.
    if (got <= LENGTH_AT || head[LENGTH_AT] == 0) {
        wipe_bytes(head.data(), static_cast<int>(head.size()));
        return;
    }
    int n = head[LENGTH_AT];
    // A length above 160 or past the end of the file was not written by
    // this program, nor a record whose check byte does not fit it.
    const uint8_t check = head[LENGTH_AT + 1];
    if (n <= PASSWORD_MAX && got >= FORM_AT + n &&
        (check == 0 || check == check_byte(record.area_key, n, head.data() + FORM_AT)))
        set_stored_form(record.stored, head.data() + FORM_AT, n, legacy_key);
    wipe_bytes(head.data(), static_cast<int>(head.size()));
    record.registered = record.stored.form != PasswordForm::UNUSABLE;
    record.damaged = !record.registered;
    if (record.damaged) record.stored.clear();
}

int write_password_record(uint8_t area_key, const StoredPassword& form) {
    std::array<uint8_t, 4 + PASSWORD_MAX> tail{};
    const int n = std::clamp<int>(form.length, 0, PASSWORD_MAX);
    tail[0] = area_key;
    tail[1] = 0;
    tail[2] = static_cast<uint8_t>(n);
    tail[3] = check_byte(area_key, n, form.bytes.data());
    std::copy_n(form.bytes.begin(), n, tail.begin() + 4);
    SettingsWrite w;
    int r = write_settings_tail(prog.settings_name.data(), tail.data(), static_cast<unsigned>(4 + n), settings.com_port,
                                settings.time_frame, settings.char_code, w);
    wipe_bytes(tail.data(), static_cast<int>(tail.size()));
    return r == 0 ? 0 : (w.status == 0 ? -1 : w.status);
}

}  // namespace kem
