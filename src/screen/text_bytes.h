// The bytes with a meaning inside entry, search and schedule texts.  They
// live in the screen layer because the editors need them; the record files
// above take them from here.
#pragma once
#include <cstdint>

namespace kem {

constexpr uint8_t FIELD_END = 0xE0;
constexpr uint8_t LINE_BREAK = 0xF0;
constexpr uint8_t TEXT_END = 0xFF;
constexpr uint8_t COMBINE_MARK = 0xB2;

}  // namespace kem
