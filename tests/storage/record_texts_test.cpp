// What is kept of a record in memory gives back the record byte for byte,
// whatever its bytes behind the first FFh: the kept part is the record up
// to its last byte that is not 00h (all of it when it has no FFh).
#include "storage/record_texts.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "storage/record_files.h"
#include "storage/record_io.h"

namespace kem {
namespace {

struct KeptCase {
    const char* what;
    std::string head;                  // the record's first bytes, zeros after them
    std::vector<std::pair<int, uint8_t>> set;  // bytes placed further on
    int kept;                          // the length kept
};

TEST(RecordTexts, KeptPartGivesBackTheRecord) {
    const std::string ff = "\xFF";
    const KeptCase cases[] = {
        {"text, end byte, zeros", "SMITH\xE0" "0171" + ff, {}, 11},
        {"end marker", ff + ff, {}, 2},
        {"end byte last in the record", std::string(RECORD_SIZE - 1, 'A') + ff, {}, RECORD_SIZE},
        {"bytes behind the end byte", "AB" + ff, {{200, 0x41}}, 201},
        {"a byte behind the end byte in the last place", "AB" + ff, {{RECORD_SIZE - 1, 0x01}}, RECORD_SIZE},
        {"an FFh behind the end byte", "AB" + ff, {{9, 0xFF}}, 10},
        {"zeros inside the text", std::string("A\0\0B", 4) + ff, {}, 5},
        {"no end byte: kept whole", "ABC", {}, RECORD_SIZE},
        {"all zeros: kept whole", "", {}, RECORD_SIZE},
    };
    int slot = 0;
    for (const KeptCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::array<uint8_t, RECORD_SIZE> disk{};
        std::memcpy(disk.data(), c.head.data(), c.head.size());
        for (auto [at, b] : c.set) disk[static_cast<size_t>(at)] = b;
        record_io::note_disk_record(slot, disk.data());
        int length = 0;
        const uint8_t* kept = known_disk_record(slot, length);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(length, c.kept);
        std::array<uint8_t, RECORD_SIZE> back{};
        std::memcpy(back.data(), kept, static_cast<size_t>(length));
        EXPECT_TRUE(back == disk);
        ++slot;
    }
    record_io::forget_records();
    int length = -1;
    EXPECT_EQ(known_disk_record(0, length), nullptr);
    EXPECT_EQ(length, 0);
}

}  // namespace
}  // namespace kem
