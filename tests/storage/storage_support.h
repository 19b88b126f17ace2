// Fixture and file-format builders of the record-file tests.  The builders
// follow the file formats on their own (disk codes of ASCII, field end and
// line break, the scrambler formula), so the files the program writes are
// checked against an independent model.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/dos_files.h"
#include "platform/keyboard.h"
#include "platform/system.h"
#include "storage/record_files.h"
#include "support/flow.h"

namespace kem::test {

using Bytes = std::vector<unsigned char>;

// Notices shown so far (their text, blanks trimmed); each is answered with Esc.
inline std::vector<std::string>& notices() {
    static std::vector<std::string> shown;
    return shown;
}

inline void answer_notice() {
    if (bios_keys_waiting() > 0) return;
    std::string t = row_text(45, 10, 27);
    size_t a = t.find_first_not_of(' ');
    if (a == std::string::npos) return;
    notices().push_back(t.substr(a, t.find_last_not_of(' ') - a + 1));
    push_bios_key(BiosKey{27, SCAN_ESC, 0});
}

// A memory-form record: the text, TEXT_END, zeros.
inline std::array<uint8_t, RECORD_SIZE> make_record(const std::string& text) {
    std::array<uint8_t, RECORD_SIZE> r{};
    size_t n = std::min<size_t>(text.size(), RECORD_SIZE - 1);
    for (size_t i = 0; i < n; ++i) r[i] = static_cast<uint8_t>(text[i]);
    r[n] = TEXT_END;
    return r;
}

inline void model_scramble(uint8_t* b, int n, uint8_t k) {
    for (int i = 0; i + 1 < n; ++i) b[i] = static_cast<uint8_t>((b[i] + b[i + 1]) ^ k);
}
inline void model_unscramble(uint8_t* b, int n, uint8_t k) {
    for (int i = n - 1; i >= 1; --i) b[i - 1] = static_cast<uint8_t>((b[i - 1] ^ k) - b[i]);
}

// Disk form of a record holding ASCII, field ends and line breaks.
inline std::array<uint8_t, RECORD_SIZE> disk_record(const std::string& text, bool secret = false, uint8_t key = 0) {
    auto r = make_record(text);
    for (auto& c : r) {
        if (c == TEXT_END) break;
        if (c == FIELD_END) c = 0x8E;
        else if (c == LINE_BREAK) c = 0x8F;
    }
    if (secret) model_scramble(r.data(), RECORD_SIZE, key);
    return r;
}

inline std::array<uint8_t, RECORD_SIZE> disk_end_marker(bool secret = false, uint8_t key = 0) {
    std::array<uint8_t, RECORD_SIZE> r;
    r.fill(0xFF);
    if (secret) {
        r[RECORD_SIZE - 1] = key;
        model_scramble(r.data(), RECORD_SIZE, key);
    }
    return r;
}

inline void append(Bytes& b, const uint8_t* p, size_t n) { b.insert(b.end(), p, p + n); }

// Data file: the records in slot order, then the end marker.
inline Bytes data_file_of(const std::vector<std::string>& slots, bool secret = false, uint8_t key = 0) {
    Bytes b;
    for (const auto& t : slots) append(b, disk_record(t, secret, key).data(), RECORD_SIZE);
    append(b, disk_end_marker(secret, key).data(), RECORD_SIZE);
    return b;
}

// Index file of kinds 1-3: count, words, and the zeros of the reserved room.
inline Bytes index_file_of(const std::vector<uint16_t>& words, size_t length = NEW_INDEX_FILE_SIZE) {
    Bytes b{static_cast<unsigned char>(words.size() & 0xFF), static_cast<unsigned char>(words.size() >> 8)};
    for (uint16_t w : words) {
        b.push_back(static_cast<unsigned char>(w & 0xFF));
        b.push_back(static_cast<unsigned char>(w >> 8));
    }
    if (b.size() < length) b.resize(length, 0);
    return b;
}

// Schedule index: count and 12-byte entries (key bytes, record number).
struct ScheduleEntry {
    std::array<uint8_t, 10> key{};
    uint16_t number = 0;
};
inline Bytes schedule_index_of(const std::vector<ScheduleEntry>& entries, size_t length = NEW_INDEX_FILE_SIZE) {
    Bytes b{static_cast<unsigned char>(entries.size() & 0xFF), static_cast<unsigned char>(entries.size() >> 8)};
    for (const auto& e : entries) {
        b.insert(b.end(), e.key.begin(), e.key.end());
        b.push_back(static_cast<unsigned char>(e.number & 0xFF));
        b.push_back(static_cast<unsigned char>(e.number >> 8));
    }
    if (b.size() < length) b.resize(length, 0);
    return b;
}

// What a pair on disk says, read with the model: entries in index order as
// (flag bits or schedule key, record text).  ok is false when the index
// names a record twice or outside the data file.
struct DiskEntry {
    std::vector<uint8_t> flags;
    std::string text;
    bool operator==(const DiskEntry&) const = default;
};
inline void PrintTo(const DiskEntry& e, std::ostream* os) {
    *os << "{";
    for (uint8_t f : e.flags) *os << static_cast<int>(f) << " ";
    *os << "\"";
    for (char c : e.text) {
        auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F) *os << c;
        else *os << "\\x" << std::hex << static_cast<int>(u) << std::dec;
    }
    *os << "\"}";
}
struct DiskPair {
    bool ok = true;
    std::vector<DiskEntry> entries;
};
inline DiskPair read_pair(const std::string& data_path, const std::string& index_path, bool schedule = false,
                          bool secret = false, uint8_t key = 0) {
    DiskPair p;
    Bytes data = read_file_bytes(data_path), index = read_file_bytes(index_path);
    if (index.size() < 2) return p;
    size_t n = index[0] | (index[1] << 8), size = schedule ? 12 : 2;
    if (index.size() < 2 + n * size) {
        p.ok = false;
        return p;
    }
    std::vector<bool> seen(data.size() / RECORD_SIZE + 1, false);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char* e = index.data() + 2 + i * size;
        DiskEntry d;
        size_t number;
        if (schedule) {
            d.flags.assign(e, e + 10);
            number = e[10] | (e[11] << 8);
        } else {
            d.flags = {static_cast<uint8_t>(e[1] & 0xC0)};
            number = (e[0] | (e[1] << 8)) & 0x3FFF;
        }
        if (number < 1 || number > data.size() / RECORD_SIZE || seen[number]) {
            p.ok = false;
            continue;
        }
        seen[number] = true;
        std::array<uint8_t, RECORD_SIZE> r;
        std::copy_n(data.begin() + static_cast<long>((number - 1) * RECORD_SIZE), RECORD_SIZE, r.begin());
        if (secret) model_unscramble(r.data(), RECORD_SIZE, key);
        for (uint8_t c : r) {
            if (c == 0xFF) break;
            d.text.push_back(static_cast<char>(c == 0x8E ? FIELD_END : c == 0x8F ? LINE_BREAK : c));
        }
        p.entries.push_back(d);
    }
    return p;
}

class StorageTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string old_cwd;

    void SetUp() override {
        reset_for_test();
        char buf[4096];
        old_cwd = ::getcwd(buf, sizeof buf) ? buf : ".";
        ASSERT_EQ(::chdir(dir.path.c_str()), 0);
        notices().clear();
        sys.pump_hook = answer_notice;
    }
    void TearDown() override {
        reset_kind_state();
        sys.pump_hook = nullptr;
        if (::chdir(old_cwd.c_str()) != 0) ADD_FAILURE() << "chdir back";
    }

    // The mode's start: names, state, open, load.
    int open_kind(int kind, bool secret = false, uint8_t key = 0) {
        kind_state.secret_set_active = secret ? 1 : 0;
        kind_state.area_key = key;
        init_kind_state();
        select_kind_files(kind);
        int r = open_kind_files();
        load_index();
        return r;
    }
    void leave_kind() {
        flush_kind();
        close_kind_files();
    }
    std::string data_path() const { return dir.file(kind_state.data_name.data()); }
    std::string index_path() const { return dir.file(kind_state.index_name.data()); }

    // A new entry as the store operations put it: the record at slot N, the
    // end marker behind it, the index word (or schedule entry) at pos, and
    // the save that makes it durable.
    int store(const std::string& text, int pos = -1, uint16_t flags = mark_bit, ScheduleEntry sched = {}) {
        int n = kind_state.entry_count;
        auto rec = make_record(text);
        if (write_record(rec.data(), n, RECORD_SIZE) != 0) return -1;
        std::array<uint8_t, RECORD_SIZE> end;
        end.fill(0xFF);
        if (kind_state.secret_set_active) end[RECORD_SIZE - 1] = kind_state.area_key;
        if (write_record(end.data(), n + 1, RECORD_SIZE) != 0) return -1;
        if (pos < 0) pos = n;
        if (kind_state.kind == KIND_SCHEDULE) {
            uint8_t e[12];
            std::copy(sched.key.begin(), sched.key.end(), e);
            e[10] = static_cast<uint8_t>((n + 1) & 0xFF);
            e[11] = static_cast<uint8_t>((n + 1) >> 8);
            if (insert_index_entry(pos, e) != 0) return -1;
        } else if (insert_index_word(pos, static_cast<uint16_t>((n + 1) | flags)) != 0) {
            return -1;
        }
        return save_index();
    }

    // The entries in memory, read through the cache.
    std::vector<DiskEntry> memory_entries() {
        std::vector<DiskEntry> out;
        for (int i = 0; i < kind_state.entry_count; ++i) {
            DiskEntry d;
            if (kind_state.kind == KIND_SCHEDULE) d.flags.assign(schedule_entry(i), schedule_entry(i) + 10);
            else d.flags = {static_cast<uint8_t>((index_word(i) >> 8) & 0xC0)};
            const uint8_t* r = record_ptr(entry_record_number(i) - 1);
            for (int k = 0; k < RECORD_SIZE && r[k] != TEXT_END; ++k) d.text.push_back(static_cast<char>(r[k]));
            out.push_back(d);
        }
        return out;
    }
};

inline DiskEntry marked(const std::string& text, uint8_t flags = 0x80) { return DiskEntry{{flags}, text}; }

}  // namespace kem::test
