// An address book entry's text as its list of fields, and back: what the
// exchange formats map property by property.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kem {

using FieldCodes = std::vector<uint8_t>;  // internal code, LINE_BREAK inside

// The fields of text (FIELD_END separates them) up to its TEXT_END, 00h
// or the record's end; a text with nothing in it gives no field.
std::vector<FieldCodes> entry_fields(const uint8_t* text);

// The entry text of the fields in record (RECORD_SIZE bytes): FIELD_END
// between them, trailing empty fields left out, TEXT_END behind, zeros to
// the end.  A text that would pass 383 bytes is cut there; the result is
// the number of bytes cut away (0 when all fitted).
int build_entry_text(const std::vector<FieldCodes>& fields, uint8_t* record);

// The six message field titles of the telephone directory (kind 1) and
// the business cards (kind 2) as the title file of the data set gives
// them, in UTF-8.
struct ExchangeTitles {
    std::vector<std::string> telephone;
    std::vector<std::string> card;
    const std::vector<std::string>& of(int kind) const { return kind == 2 ? card : telephone; }
};
void load_exchange_titles(ExchangeTitles& titles);

}  // namespace kem
