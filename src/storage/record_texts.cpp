#include "storage/record_texts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "storage/record_files.h"
#include "storage/record_io.h"

namespace kem {

namespace {

// The kept bytes of all slots one after the other; a slot written again
// takes its old place when it fits, else new room at the end, and the
// room left behind is given back once it outweighs what is kept.
struct Texts {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> start;   // of each slot's bytes
    std::vector<uint16_t> length;  // 0: the slot is not known (a kept record is never empty)
    size_t unused = 0;             // bytes of bytes no slot uses any more
};
Texts texts;

std::array<uint8_t, RECORD_SIZE> memory_copy;

constexpr size_t SLOTS = static_cast<size_t>(HIGHEST_RECORD_NUMBER) + 2;

// The bytes of a record worth keeping: up to its last byte that is not
// 00h, but all of them when it holds no FFh.
// A load notes every record, so this is on the start's path: a sound
// record is its text, one FFh and zeros, which two library scans settle.
uint16_t kept_length(const uint8_t* disk) {
    static constexpr std::array<uint8_t, RECORD_SIZE> zeros{};
    const auto* end = static_cast<const uint8_t*>(std::memchr(disk, 0xFF, RECORD_SIZE));
    if (!end) return RECORD_SIZE;
    const size_t text = static_cast<size_t>(end - disk) + 1;
    if (std::memcmp(disk + text, zeros.data(), RECORD_SIZE - text) == 0) return static_cast<uint16_t>(text);
    size_t n = RECORD_SIZE;
    while (n > text && disk[n - 1] == 0) --n;
    return static_cast<uint16_t>(n);
}

void pack() {
    std::vector<uint8_t> packed;
    packed.reserve(texts.bytes.capacity());
    for (size_t s = 0; s < texts.length.size(); ++s) {
        if (!texts.length[s]) continue;
        const uint32_t at = static_cast<uint32_t>(packed.size());
        packed.insert(packed.end(), texts.bytes.begin() + texts.start[s],
                      texts.bytes.begin() + texts.start[s] + texts.length[s]);
        texts.start[s] = at;
    }
    texts.bytes.swap(packed);
    texts.unused = 0;
}

}  // namespace

const uint8_t* known_disk_record(int phys, int& length) { return kept_texts().of(phys, length); }

KeptTexts kept_texts() {
    KeptTexts k;
    k.bytes = texts.bytes.data();
    k.start = texts.start.data();
    k.length = texts.length.data();
    k.slots = static_cast<int>(texts.length.size());
    k.size = texts.bytes.size();
    k.generation = record_io::kept_generation;
    return k;
}


void kept_record_to_memory(const uint8_t* disk, int length, uint8_t* record) {
    std::memcpy(record, disk, static_cast<size_t>(length));
    std::memset(record + length, 0, static_cast<size_t>(RECORD_SIZE - length));
    record_to_memory(record);
}

const uint8_t* record_text(int slot) {
    if (slot < 0 || slot > HIGHEST_RECORD_NUMBER) return nullptr;
    int length = 0;
    const uint8_t* disk = known_disk_record(record_io::physical_slot(slot), length);
    if (!disk) return record_ptr(slot);
    kept_record_to_memory(disk, length, memory_copy.data());
    return memory_copy.data();
}

long record_texts_bytes() {
    return static_cast<long>(texts.bytes.size() + texts.start.size() * sizeof(uint32_t) +
                             texts.length.size() * sizeof(uint16_t));
}

namespace record_io {

unsigned kept_generation = 1;

void note_disk_record(int phys, const uint8_t* disk) {
    if (phys < 0 || static_cast<size_t>(phys) >= SLOTS) return;
    ++kept_generation;
    const size_t s = static_cast<size_t>(phys);
    if (s >= texts.length.size()) {
        // Within the room a load reserved, no table is moved.
        const size_t grown = std::max(s + 1, std::min(SLOTS, texts.length.size() * 5 / 4 + 64));
        texts.length.resize(std::min(SLOTS, std::max(grown, texts.length.capacity())), 0);
        texts.start.resize(texts.length.size(), 0);
    }
    const uint16_t n = kept_length(disk);
    const uint16_t old = texts.length[s];
    if (old >= n) {
        std::memcpy(texts.bytes.data() + texts.start[s], disk, n);
        texts.unused += old - n;
    } else {
        texts.unused += old;
        if (texts.unused > 64 * 1024 && texts.unused > texts.bytes.size() / 2) {
            texts.length[s] = 0;
            pack();
        }
        texts.start[s] = static_cast<uint32_t>(texts.bytes.size());
        texts.bytes.insert(texts.bytes.end(), disk, disk + n);
    }
    texts.length[s] = n;
}

void forget_records_from(int phys) {
    ++kept_generation;
    for (size_t s = static_cast<size_t>(std::max(phys, 0)); s < texts.length.size(); ++s) {
        texts.unused += texts.length[s];
        texts.length[s] = 0;
    }
}

void forget_records() {
    ++kept_generation;
    texts = Texts{};
}

void reserve_records(int slots) {
    // The room is only promised: the pages are taken as the texts fill them.
    const size_t n = static_cast<size_t>(std::clamp(slots, 0, static_cast<int>(SLOTS)));
    ++kept_generation;
    if (texts.bytes.capacity() < n * RECORD_SIZE) texts.bytes.reserve(n * RECORD_SIZE);
    // The tables of a file that grows by some slots are not moved either
    // (a moved table leaves its old room behind in the heap).
    const size_t tables = std::min(SLOTS, n + n / 8 + 64);
    texts.length.reserve(tables);
    texts.start.reserve(tables);
}

}  // namespace record_io

}  // namespace kem
