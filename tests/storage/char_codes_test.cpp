/*
 * Checks how text is converted between the program's internal codes and the codes on the disk. One
 * test runs over all 256 byte values in both directions, one pins down single pairs and codes
 * without a counterpart, and one converts a record in place, there and back. In both directions
 * the result 0 stands for a code that has no counterpart.
 */
#include <gtest/gtest.h>

#include "storage/char_codes.h"
#include "storage/record_files.h"

namespace kem {
namespace {

TEST(CharCodes, TablesAreInverseWhereverACodeHasACounterpart) {
    // The count guards against tables full of zeros, for which the loop would compare nothing.
    int mapped = 0;
    for (int c = 0; c < 256; ++c) {
        uint8_t d = memory_to_disk(static_cast<uint8_t>(c));
        if (d) {
            EXPECT_EQ(disk_to_memory(d), c) << "internal " << c;
            ++mapped;
        }
        uint8_t m = disk_to_memory(static_cast<uint8_t>(c));
        if (m) {
            EXPECT_EQ(memory_to_disk(m), c) << "disk " << c;
        }
    }
    // ASCII without underscore and grave accent, the national letters, the three separators.
    EXPECT_GT(mapped, 150);
}

TEST(CharCodes, SeparatorsAndSpecialCodes) {
    struct Case {
        uint8_t memory, disk;
    } cases[] = {
        {FIELD_END, 0x8E}, {LINE_BREAK, 0x8F}, {TEXT_END, 0xFF}, {0x15, 0xF7}, {'A', 'A'},
        {'~', '~'},        {0x80, 0xCA},       {0xE1, 0xCD},     {0xFD, 0xEB},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(memory_to_disk(c.memory), c.disk) << int(c.memory);
        EXPECT_EQ(disk_to_memory(c.disk), c.memory) << int(c.disk);
    }
    // Internal codes without a disk form are stored as 0.
    for (uint8_t none : {uint8_t{0x98}, uint8_t{0x9E}, uint8_t{'_'}, uint8_t{'`'}, uint8_t{0x7F}})
        EXPECT_EQ(memory_to_disk(none), 0) << int(none);
}

TEST(CharCodes, RecordConversionStopsAtTheFirstEnd) {
    std::array<uint8_t, RECORD_SIZE> r{};
    const uint8_t text[] = {'A', FIELD_END, 0x15, LINE_BREAK, '_', TEXT_END, FIELD_END, 0x15};
    std::copy(std::begin(text), std::end(text), r.begin());
    record_to_disk(r.data());
    // The underscore turns into 0 and comes back as 0, so that loss is final. The bytes behind
    // TEXT_END keep their internal codes.
    const uint8_t disk[] = {'A', 0x8E, 0xF7, 0x8F, 0x00, 0xFF, FIELD_END, 0x15};
    EXPECT_TRUE(std::equal(std::begin(disk), std::end(disk), r.begin()));
    record_to_memory(r.data());
    const uint8_t back[] = {'A', FIELD_END, 0x15, LINE_BREAK, 0x00, TEXT_END, FIELD_END, 0x15};
    EXPECT_TRUE(std::equal(std::begin(back), std::end(back), r.begin()));
}

}  // namespace
}  // namespace kem
