/*
 * Checks the helpers that walk the text of one fixed-size record, and the scrambler for record
 * bytes. The text helpers work on a plain buffer and stop at a separator, an end byte or the
 * record limit, whichever they are made for. The record scrambler takes its key from the global
 * kind_state, so its test has to set the key and put it back.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "storage/record_files.h"

namespace kem {
namespace {

// No end byte is added, unlike in make_record(): a test appends F itself or lets the zeros end the
// text.
std::array<uint8_t, RECORD_SIZE> rec(const std::string& s) {
    std::array<uint8_t, RECORD_SIZE> r{};
    for (size_t i = 0; i < s.size() && i < RECORD_SIZE; ++i) r[i] = static_cast<uint8_t>(s[i]);
    return r;
}

const std::string E = "\xE0", F = "\xFF", L = "\xF0";

TEST(RecordText, FieldHelpers) {
    // The separators lie at 5 and 13, the line break at 10 and the end byte at 14. A span counts
    // the closing separator and a length does not: 6 against 5 for the first field.
    auto r = rec("SMITH" + E + "0171" + L + "22" + E + F);
    EXPECT_EQ(field_span(r.data(), 0), 6);
    EXPECT_EQ(field_length(r.data(), 0), 5);
    EXPECT_EQ(field_span(r.data(), 6), 8);    // the line break belongs to the field
    EXPECT_EQ(field_length(r.data(), 6), 7);
    EXPECT_EQ(field_span(r.data(), 14), 0);   // at the end byte
    EXPECT_EQ(field_span(r.data(), 385), 0);
    EXPECT_EQ(text_length(r.data(), 0), 14);
    EXPECT_EQ(text_length(r.data(), 6), 8);
    EXPECT_EQ(field_start(r.data(), 0), r.data());
    EXPECT_EQ(field_start(r.data(), 1), r.data() + 6);
    EXPECT_EQ(field_start(r.data(), 2), nullptr);  // separator directly followed by FFh
    EXPECT_EQ(field_start(r.data(), 3), nullptr);
    auto z = rec("A" + E + "B");  // ended by 00h
    EXPECT_EQ(field_start(z.data(), 1), z.data() + 2);
    EXPECT_EQ(field_start(z.data(), 2), nullptr);
    EXPECT_EQ(text_length(z.data(), 0), 3);
}

TEST(RecordText, HelpersStopAtTheRecordLimit) {
    std::array<uint8_t, RECORD_SIZE> full;
    full.fill('X');
    EXPECT_EQ(field_span(full.data(), 0), RECORD_SIZE);
    // Only bytes 380 to 383 are left before the limit of 384.
    EXPECT_EQ(field_length(full.data(), 380), 4);
    EXPECT_EQ(text_length(full.data(), 0), RECORD_SIZE);
    EXPECT_EQ(field_start(full.data(), 1), nullptr);
    full[RECORD_SIZE - 1] = FIELD_END;  // a separator in the last byte leads nowhere
    EXPECT_EQ(field_start(full.data(), 1), nullptr);
}

TEST(RecordText, SpanUntil) {
    const uint8_t t[] = {'A', 'B', ',', 'C', 0};
    EXPECT_EQ(span_until(t, ",", 10), 2);
    EXPECT_EQ(span_until(t, ";", 10), 4);  // stops at 00h
    EXPECT_EQ(span_until(t, ";", 3), 3);
    // The second argument is a set of stop bytes, not a string to find: A stops the count at once.
    EXPECT_EQ(span_until(t, "BA", 10), 0);
}

TEST(Scrambler, KnownBytesAndRoundTrip) {
    uint8_t b[] = {1, 2, 3};
    // Each byte becomes its sum with the next one, XOR the key: (1 + 2) ^ 10h = 13h. Undoing it
    // runs from the unchanged last byte backwards: (15h ^ 10h) - 3 = 2, then (13h ^ 10h) - 2 = 1.
    scramble_bytes(b, 3, 0x10);
    EXPECT_EQ(b[0], 0x13);
    EXPECT_EQ(b[1], 0x15);
    EXPECT_EQ(b[2], 3);  // the last byte is left as it is
    unscramble_bytes(b, 3, 0x10);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 2);

    std::array<uint8_t, 2 * RECORD_SIZE> two;
    for (size_t i = 0; i < two.size(); ++i) two[i] = static_cast<uint8_t>(i * 7 + 3);
    auto orig = two;
    kind_state.area_key = 0xA5;
    scramble_record(2, two.data());
    EXPECT_NE(two, orig);
    // Both last bytes survive, so the two records are scrambled separately and not as one run.
    EXPECT_EQ(two[RECORD_SIZE - 1], orig[RECORD_SIZE - 1]);
    EXPECT_EQ(two[2 * RECORD_SIZE - 1], orig[2 * RECORD_SIZE - 1]);
    unscramble_record(2, two.data());
    EXPECT_EQ(two, orig);
    kind_state.area_key = 0;
}

}  // namespace
}  // namespace kem
