// Feeds random file pairs to the record files: open, load, read every
// entry, rewrite one in its slot, take one out of the index, store an
// entry, delete one, keep the marked ones (or rebuild the schedule files),
// flush, close, and opens the pair again.  Besides the
// sanitizers it checks that a loaded index only names whole, distinct
// records of the data file, and that after a change and a flush the pair
// opens clean with exactly the entries and record texts it had.  With a
// disk fault (a short or write-protected write) somewhere in the run, the
// pair must still open clean, holding what memory held after the flush.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/dos_files.h"
#include "platform/keyboard.h"
#include "platform/system.h"
#include "storage/record_files.h"
#include "support/flow.h"

using namespace kem;

namespace {

std::string work_dir;

// Every notice waits for Esc: give it one.
void answer_notices() {
    if (bios_keys_waiting() == 0) push_bios_key(BiosKey{27, 1, 0});
}

void write_file(const char* name, const uint8_t* bytes, size_t n) {
    FILE* f = std::fopen(name, "wb");
    if (!f) std::abort();
    if (n) std::fwrite(bytes, 1, n, f);
    std::fclose(f);
}

std::vector<uint8_t> read_all(const std::string& name) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(name.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    return bytes;
}

struct Snapshot {
    std::vector<std::vector<uint8_t>> entries;  // index entry bytes without the record number
    std::vector<std::array<uint8_t, RECORD_SIZE>> records;
};

Snapshot take() {
    Snapshot s;
    int size = index_entry_size();
    for (int i = 0; i < kind_state.entry_count; ++i) {
        std::vector<uint8_t> e(kind_state.index_entries.begin() + i * size, kind_state.index_entries.begin() + (i + 1) * size);
        if (size == 2) e[0] = 0, e[1] = static_cast<uint8_t>(e[1] & 0xC0);
        else e[10] = e[11] = 0;
        s.entries.push_back(e);
        std::array<uint8_t, RECORD_SIZE> r{};
        read_record(r.data(), entry_record_number(i) - 1, RECORD_SIZE);
        s.records.push_back(r);
    }
    return s;
}

void check_loaded() {
    long slots = 0;
    if (FILE* f = std::fopen(kind_state.data_name.data(), "rb")) {
        std::fseek(f, 0, SEEK_END);
        slots = std::ftell(f) / RECORD_SIZE;
        std::fclose(f);
    }
    std::vector<bool> seen(HIGHEST_RECORD_NUMBER + 2, false);
    if (kind_state.entry_count < 0 || kind_state.entry_count > max_entries_of_kind()) std::abort();
    for (int i = 0; i < kind_state.entry_count; ++i) {
        int n = entry_record_number(i);
        if (n < 1 || n > slots || seen[static_cast<size_t>(n)]) std::abort();
        seen[static_cast<size_t>(n)] = true;
    }
}

void open_pair(int kind, bool secret, uint8_t key) {
    reset_kind_state();
    kind_state.secret_set_active = secret ? 1 : 0;
    kind_state.area_key = key;
    select_kind_files(kind);
    init_kind_state();
    open_kind_files();
    load_index();
}

void run(const uint8_t* data, size_t size) {
    if (size < 8) return;
    int kind = (data[0] & 3) + 1;
    bool secret = data[0] & 4;
    int op = data[0] >> 3;
    uint8_t key = data[1];
    int slots = data[2] % 48;
    int tail = data[3] % 8 == 0 ? data[3] % 200 : 0;
    size_t index_len = static_cast<size_t>(data[4] | (data[5] << 8));
    int fault = data[6];
    int edit = data[7];
    data += 8;
    size -= 8;
    if (index_len > size) index_len = size;
    const uint8_t* pool = data + index_len;
    size_t pool_len = size - index_len;

    std::vector<uint8_t> data_file(static_cast<size_t>(slots) * RECORD_SIZE + static_cast<size_t>(tail));
    for (size_t i = 0; i < data_file.size(); ++i) data_file[i] = pool_len ? pool[i % pool_len] : 0x41;
    prog.current_kind = static_cast<int16_t>(kind);
    select_kind_files(kind);
    write_file(prog.file_names[static_cast<size_t>((kind - 1) * 2)].data(), data_file.data(), data_file.size());
    write_file(prog.file_names[static_cast<size_t>((kind - 1) * 2 + 1)].data(), data, index_len);
    if (secret) {
        std::rename(prog.file_names[static_cast<size_t>((kind - 1) * 2)].data(), prog.secret_names[static_cast<size_t>((kind - 1) * 2)].data());
        std::rename(prog.file_names[static_cast<size_t>((kind - 1) * 2 + 1)].data(), prog.secret_names[static_cast<size_t>((kind - 1) * 2 + 1)].data());
    }

    open_pair(kind, secret, key);
    check_loaded();
    bool untrusted = kind_state.damaged || kind_state.loaded_untidy;
    std::string data_name = kind_state.data_name.data(), index_name = kind_state.index_name.data();
    std::vector<uint8_t> index_file(data, data + index_len);
    Snapshot before = take();
    bool changed = false;
    if (fault) {
        reset_fault_plan();
        int at = (fault & 15) + 1;
        if (fault & 16) fault_plan.write_protect_at = at;
        else fault_plan.short_write_at = at, fault_plan.short_write_bytes = static_cast<unsigned>(fault >> 5) * 60;
    }

    if ((edit & 1) && kind_state.entry_count > 0) {
        int pos = (edit >> 1) % kind_state.entry_count;
        std::array<uint8_t, RECORD_SIZE> rec{};
        const char* text = "EDITED";
        std::memcpy(rec.data(), text, std::strlen(text));
        rec[std::strlen(text)] = TEXT_END;
        if (write_record(rec.data(), entry_record_number(pos) - 1, RECORD_SIZE) == 0) before.records[static_cast<size_t>(pos)] = rec;
        changed = true;
    }
    if ((edit & 2) && kind_state.entry_count > 0) {
        // An entry taken out of the index leaves its record as a hole.
        int pos = (edit >> 2) % kind_state.entry_count;
        remove_index_entry(pos);
        before.entries.erase(before.entries.begin() + pos);
        before.records.erase(before.records.begin() + pos);
        changed = true;
    }
    int n = kind_state.entry_count;

    if ((op & 1) && n < max_entries_of_kind()) {
        // Store: the record at slot N, the end marker behind it, the entry in front.
        std::array<uint8_t, RECORD_SIZE> rec{};
        const char* text = "NEW ENTRY";
        std::memcpy(rec.data(), text, std::strlen(text));
        rec[std::strlen(text)] = TEXT_END;
        if (write_record(rec.data(), n, RECORD_SIZE) == 0) {
            std::array<uint8_t, RECORD_SIZE> end;
            end.fill(0xFF);
            if (secret) end[RECORD_SIZE - 1] = key;
            if (write_record(end.data(), n + 1, RECORD_SIZE) == 0) {
                std::array<uint8_t, 12> e{};
                if (kind == KIND_SCHEDULE) {
                    e[10] = static_cast<uint8_t>((n + 1) & 0xFF);
                    e[11] = static_cast<uint8_t>((n + 1) >> 8);
                } else {
                    e[0] = static_cast<uint8_t>((n + 1) & 0xFF);
                    e[1] = static_cast<uint8_t>((((n + 1) >> 8) & 0x3F) | 0x80);
                }
                insert_index_entry(0, e.data());
                Snapshot s = take();
                before.entries.insert(before.entries.begin(), s.entries[0]);
                before.records.insert(before.records.begin(), s.records[0]);
            }
        }
        changed = true;
    }
    if ((op & 2) && kind_state.entry_count > 0) {
        int pos = (op >> 2) % kind_state.entry_count;
        delete_index_entry(pos);
        before.entries.erase(before.entries.begin() + pos);
        before.records.erase(before.records.begin() + pos);
        changed = true;
    }
    if ((op & 4) && kind != KIND_SCHEDULE && kind_state.entry_count > 0) {
        keep_marked_entries_flagged();
        // Only the marked ones survive; compare counts only.
        before = take();
        changed = true;
    }
    if ((op & 4) && kind == KIND_SCHEDULE && kind_state.entry_count > 0) {
        int pos = (op >> 3) % kind_state.entry_count;
        remove_index_entry(pos);
        before.entries.erase(before.entries.begin() + pos);
        before.records.erase(before.records.begin() + pos);
        rebuild_schedule_files();
        changed = true;
    }
    flush_kind();
    bool fault_hit = fault && fault_plan.write_calls >= (fault & 15) + 1;
    if (fault_hit) before = take();
    close_kind_files();
    reset_fault_plan();
    if (!changed) {
        // Nothing is written to a damaged or holed pair that was not changed.
        if (untrusted && (read_all(data_name) != data_file || read_all(index_name) != index_file)) std::abort();
        return;
    }

    // A change that failed on a damaged pair may leave it as it was found;
    // otherwise the pair is clean.  A failed write may leave holes for the
    // next flush, never damage.
    bool untouched = read_all(data_name) == data_file && read_all(index_name) == index_file;
    open_pair(kind, secret, key);
    check_loaded();
    if (kind_state.damaged && !(fault_hit && untrusted && untouched)) std::abort();
    if (kind_state.damaged) return;
    if (!fault_hit && !kind_state.disk.tidy) std::abort();
    Snapshot after = take();
    if (after.entries != before.entries || after.records != before.records) std::abort();
    close_kind_files();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char tmpl[] = "/tmp/kemfuzz-XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    work_dir = tmpl;
    if (::chdir(tmpl) != 0) std::abort();
    // The pairs of the last input go with the directory when the run ends.
    std::atexit([] {
        std::error_code e;
        std::filesystem::remove_all(work_dir, e);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kem::test::reset_for_test();
    sys.pump_hook = answer_notices;
    for (int i = 0; i < 8; ++i) {
        std::remove(prog.file_names[static_cast<size_t>(i)].data());
        std::remove(prog.secret_names[static_cast<size_t>(i)].data());
    }
    try {
        run(data, size);
    } catch (const kem::test::ProgramExit&) {
        // A fatal error ends the program in order; that is a handled outcome.
    }
    reset_kind_state();
    return 0;
}
