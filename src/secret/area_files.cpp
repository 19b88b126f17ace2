/*
 * Decides whether the secret files on the disk go with a key, and removes them. check_area_files
 * takes the four pairs from prog.secret_names, each data file at an even place with its index
 * behind it, and asks pair_belongs about each. That looks at one byte whose place follows from the
 * count in the index, and only when this does not match reads through the data file with
 * survey_data_file.
 */
#include "secret/area_files.h"

#include <algorithm>
#include <array>

#include "platform/dos_files.h"
#include "screen/program_state.h"
#include "storage/record_files.h"

namespace kem {

namespace {

constexpr int SECRET_KINDS = 4;

// The end slot as a secret data file holds it on the disk.
std::array<uint8_t, RECORD_SIZE> scrambled_end_marker(uint8_t key) {
    std::array<uint8_t, RECORD_SIZE> m;
    m.fill(0xFF);
    m[RECORD_SIZE - 1] = key;
    // Comparing with this form lets the survey test slots just as they are read, without
    // unscrambling them.
    scramble_bytes(m.data(), RECORD_SIZE, key);
    return m;
}

int read_all(int h, uint8_t* buffer, unsigned count) {
    unsigned got = 0;
    while (got < count) {
        unsigned done = 0;
        // A short read is continued; a fault or the end of the file gives fewer bytes than asked,
        // which the callers check.
        if (dos_read(h, buffer + got, count - got, done) != DOS_OK || done == 0) break;
        got += done;
    }
    return static_cast<int>(got);
}

// Walks the data file slot by slot: whether it is all zeros, and whether
// some slot is the end marker under key.
void survey_data_file(int h, uint8_t key, bool& only_zeros, bool& has_marker) {
    only_zeros = true;
    has_marker = false;
    const auto marker = scrambled_end_marker(key);
    std::array<uint8_t, RECORD_SIZE> slot{};
    long at = 0;
    if (dos_seek(h, 0, SEEK_FROM_START, at) != DOS_OK) {
        only_zeros = false;
        return;
    }
    while (true) {
        int got = read_all(h, slot.data(), RECORD_SIZE);
        if (got <= 0) return;
        // Only the first got bytes count: after a short read the rest of slot is left from the one
        // before.
        if (std::any_of(slot.begin(), slot.begin() + got, [](uint8_t c) { return c != 0; })) only_zeros = false;
        if (got == RECORD_SIZE && slot == marker) {
            has_marker = true;
            return;
        }
        if (got < RECORD_SIZE) return;
    }
}

bool pair_belongs(const char* data_name, const char* index_name, uint8_t key) {
    if (!dos_exists(index_name)) return true;
    dos.critical_error_code = CRIT_NONE;
    int h = -1;
    int count = 0;
    // An index that cannot be opened or holds less than two bytes counts as N = 0.
    if (dos_open(index_name, OPEN_READ, h) == DOS_OK) {
        uint8_t word[2] = {0, 0};
        if (read_all(h, word, 2) == 2) count = word[0] | (word[1] << 8);
        dos_close(h);
    }
    if (dos_open(data_name, OPEN_READ, h) != DOS_OK) return true;
    bool ok = false;
    long at = 0;
    uint8_t tag = 0;
    // With N = 2 this is byte 3 * 384 - 1 = 1151, the last of the third slot.
    if (dos_seek(h, static_cast<long>(count + 1) * RECORD_SIZE - 1, SEEK_FROM_START, at) == DOS_OK &&
        read_all(h, &tag, 1) == 1 && tag == key) {
        ok = true;
    } else {
        bool only_zeros = false, has_marker = false;
        survey_data_file(h, key, only_zeros, has_marker);
        ok = has_marker || (count == 0 && only_zeros);
    }
    dos_close(h);
    return ok;
}

}  // namespace

bool check_area_files(uint8_t area_key) {
    bool ok = true;
    for (int k = 0; k < SECRET_KINDS; ++k) {
        const auto& data = prog.secret_names[static_cast<size_t>(2 * k)];
        const auto& index = prog.secret_names[static_cast<size_t>(2 * k + 1)];
        if (!pair_belongs(data.data(), index.data(), area_key)) ok = false;
    }
    return ok;
}

void delete_area_files() {
    for (int k = 0; k < SECRET_KINDS; ++k) {
        // A stop between the two deletions leaves a data file without its index, which
        // pair_belongs accepts.
        dos_delete(prog.secret_names[static_cast<size_t>(2 * k + 1)].data());
        dos_delete(prog.secret_names[static_cast<size_t>(2 * k)].data());
    }
}

}  // namespace kem
