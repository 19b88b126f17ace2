// The bytes with a meaning inside entry, search and schedule texts, for the
// screen layer, which sits below the record files.  storage/record_files.h
// defines the same names for the layers above; a file includes one of the
// two.
#pragma once
#include <cstdint>

namespace kem {

constexpr uint8_t FIELD_END = 0xE0;
constexpr uint8_t LINE_BREAK = 0xF0;
constexpr uint8_t TEXT_END = 0xFF;
constexpr uint8_t COMBINE_MARK = 0xB2;

}  // namespace kem
