#include "secret/area_files.h"

#include <algorithm>
#include <array>

#include "platform/dos_files.h"
#include "platform/host_dirs.h"
#include "screen/program_state.h"
#include "storage/copies_aside.h"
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

long file_length_of(int h) {
    long here = 0, end = 0;
    if (dos_seek(h, 0, SEEK_FROM_CURRENT, here) != DOS_OK || dos_seek(h, 0, SEEK_FROM_END, end) != DOS_OK) return 0;
    dos_seek(h, here, SEEK_FROM_START, here);
    return end;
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

// A data file cut short has lost its end slot, and with it the key's tag:
// it is this registration's when its first record unscrambles under the
// key into a sound one (the text, its end, nothing but zeros behind); the
// record files then take back what is whole.  Under any other key the
// zeros behind the text come out as noise.  A file shorter than one
// record holds nothing to tell by, nor anything whole to lose.
bool first_record_sound(int h, uint8_t key) {
    std::array<uint8_t, RECORD_SIZE> slot{};
    long at = 0;
    if (dos_seek(h, 0, SEEK_FROM_START, at) != DOS_OK) return false;
    int got = read_all(h, slot.data(), RECORD_SIZE);
    if (got < RECORD_SIZE) return true;
    unscramble_bytes(slot.data(), RECORD_SIZE, key);
    if (slot[0] == 0x00 || slot[0] == 0xFF) return false;
    auto end = std::find_if(slot.begin(), slot.end(), [](uint8_t c) { return c == 0x00 || c == 0xFF; });
    return end != slot.end() && std::all_of(end + 1, slot.end(), [](uint8_t c) { return c == 0; });
}

bool pair_belongs(const char* data_name, const char* index_name, uint8_t key) {
    if (!dos_exists(index_name)) return true;
    dos.critical_error_code = CRIT_NONE;
    int h = -1;
    int count = 0;
    if (dos_open(index_name, OPEN_READ, h) == DOS_OK) {
        uint8_t word[2] = {0, 0};
        if (read_all(h, word, 2) == 2) count = word[0] | (word[1] << 8);
        dos_close(h);
    }
    if (dos_open(data_name, OPEN_READ, h) != DOS_OK) return true;
    bool ok = false;
    long at = 0;
    uint8_t tag = 0;
    if (dos_seek(h, static_cast<long>(count + 1) * RECORD_SIZE - 1, SEEK_FROM_START, at) == DOS_OK &&
        read_all(h, &tag, 1) == 1 && tag == key) {
        ok = true;
    } else {
        bool only_zeros = false, has_marker = false;
        survey_data_file(h, key, only_zeros, has_marker);
        ok = has_marker || (count == 0 && only_zeros) ||
             (count > 0 && file_length_of(h) < static_cast<long>(count + 1) * RECORD_SIZE && first_record_sound(h, key));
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

bool area_files_present() {
    for (const auto& n : prog.secret_names)
        if (dos_exists(n.data())) return true;
    return false;
}

int copy_area_files_aside(const std::string& suffix, std::vector<std::string>& made) {
    made.clear();
    for (const auto& n : prog.secret_names) {
        std::string copy;
        const int e = copy_file_aside(n.data(), suffix, &copy);
        if (e != 0) {
            remove_copies(made);
            made.clear();
            return e;
        }
        if (!copy.empty()) made.push_back(copy);
    }
    return 0;
}

void remove_copies(const std::vector<std::string>& made) {
    for (const std::string& path : made) host_remove_file(path);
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
