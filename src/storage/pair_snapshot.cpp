#include "storage/pair_snapshot.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/host_dirs.h"
#include "screen/program_state.h"
#include "storage/record_files.h"

namespace kem {

PairSnapshotHooks pair_snapshot_hooks;

namespace {

// A writer's commit is a sync and a rename: a few tries a moment apart see
// it through.
constexpr int READ_TRIES = 25;
constexpr int TRY_PAUSE_MS = 20;

struct PairFiles {
    std::string data, index;
};

bool read_file(const std::string& path, const HostFileStamp& stamp, std::vector<unsigned char>& bytes) {
    bytes.clear();
    return !stamp.exists || host_read_data_file(path, bytes);
}

void keep_entries(int kind, bool secret, uint8_t key, const std::vector<unsigned char>& index,
                  const std::vector<unsigned char>& data, PairSnapshot& out) {
    out = PairSnapshot{};
    const size_t size = kind == KIND_SCHEDULE ? SCHEDULE_ENTRY_SIZE : INDEX_WORD_SIZE;
    if (index.size() < 2) return;
    const int max = kind == KIND_SCHEDULE ? MAX_SCHEDULE_ENTRIES : MAX_ENTRIES;
    const int present = static_cast<int>((index.size() - 2) / size);
    const int n = std::min({index[0] | (index[1] << 8), present, max});
    const int slots = static_cast<int>(data.size() / RECORD_SIZE);
    for (int pos = 0; pos < n; ++pos) {
        const uint8_t* e = index.data() + 2 + static_cast<size_t>(pos) * size;
        const int number = size == 2 ? ((e[0] | (e[1] << 8)) & RECORD_NUMBER_MASK) : (e[10] | (e[11] << 8));
        if (number < 1 || number > slots) continue;
        uint8_t record[RECORD_SIZE];
        std::memcpy(record, data.data() + static_cast<size_t>(number - 1) * RECORD_SIZE, RECORD_SIZE);
        if (secret) unscramble_bytes(record, RECORD_SIZE, key);
        record_to_memory(record);
        out.entries.insert(out.entries.end(), e, e + size);
        out.records.insert(out.records.end(), record, record + RECORD_SIZE);
        ++out.count;
    }
}

}  // namespace

int read_pair_snapshot(int kind, const char* data_name, const char* index_name, bool secret, uint8_t key,
                       PairSnapshot& out) {
    out = PairSnapshot{};
    PairFiles f;
    // A drive without its directory holds no pair.
    if (dos_host_path(data_name, f.data) != DOS_OK || dos_host_path(index_name, f.index) != DOS_OK) return SNAPSHOT_READ;
    std::vector<unsigned char> index, data;
    for (int attempt = 0; attempt < READ_TRIES; ++attempt) {
        if (attempt > 0) sleep_ms(TRY_PAUSE_MS);
        const HostFileStamp index_before = host_file_stamp(f.index);
        const HostFileStamp data_before = host_file_stamp(f.data);
        bool read = read_file(f.index, index_before, index);
        if (read && pair_snapshot_hooks.between_files) pair_snapshot_hooks.between_files();
        read = read && read_file(f.data, data_before, data);
        // The stamps' times are coarse (a few milliseconds): the index, which
        // is small, is also read again and compared.
        std::vector<unsigned char> index_after;
        const bool settled = host_file_stamp(f.index) == index_before && host_file_stamp(f.data) == data_before &&
                             read_file(f.index, index_before, index_after) && index_after == index;
        // A file removed or replaced under the read is read again; one that
        // stays as it was and still cannot be read is a fault.
        if (!settled) continue;
        if (!read) return SNAPSHOT_UNREADABLE;
        keep_entries(kind, secret, key, index, data, out);
        return SNAPSHOT_READ;
    }
    return SNAPSHOT_UNSETTLED;
}

}  // namespace kem
