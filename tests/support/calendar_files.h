// Calendar files built from their format for tests: the months with their
// highlighted days, 6 bytes each, and the end entry.
#pragma once
#include <vector>

namespace kem::test {

// One month of a calendar file: its highlighted days.
struct TestMonth {
    int year = 0;
    int month = 0;
    std::vector<int> days;
};

// The calendar file: 6 bytes a month (year - 1900, month, the day bits,
// day 1 = 0x80 of the first of the four bytes), then the end entry.
inline std::vector<unsigned char> calendar_file(const std::vector<TestMonth>& months) {
    std::vector<unsigned char> b;
    for (const TestMonth& m : months) {
        unsigned char bits[4] = {0, 0, 0, 0};
        for (int d : m.days) bits[(d - 1) / 8] = static_cast<unsigned char>(bits[(d - 1) / 8] | (0x80 >> ((d - 1) % 8)));
        b.insert(b.end(), {static_cast<unsigned char>(m.year - 1900), static_cast<unsigned char>(m.month), bits[0],
                           bits[1], bits[2], bits[3]});
    }
    b.insert(b.end(), {0xFF, 0, 0, 0, 0, 0});
    return b;
}

}  // namespace kem::test
