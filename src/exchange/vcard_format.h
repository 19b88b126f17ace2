// vCard 4.0 (RFC 6350) for the telephone directory and the business
// cards: one card per entry written, and the cards of a file read back
// into entry texts.
//
// Telephone entry          vCard
//   NAME                   FN, and N (the whole name as the family name)
//   NUMBER                 TEL;TYPE=voice
//   ADDRESS                ADR;TYPE=home (street)
//   FREE 1-6               NOTE "title: text", one per field
// Business card
//   EMPLOYER, DEPARTMENT   ORG (name; unit)
//   NAME                   FN, N
//   TEL NUMBER             TEL;TYPE=work,voice
//   JOB POSITION           TITLE (ROLE is read into it when no TITLE came)
//   P.O.BOX, ADDRESS       ADR;TYPE=work (post office box; street)
//   TELEX NUMBER           TEL;TYPE=work,x-telex
//   FAX NUMBER             TEL;TYPE=work,fax
//   FREE 1-6               NOTE "title: text"
// MARK                     CATEGORIES value MARKED
// A card with an ORG is read as a business card, any other as a
// telephone entry.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "exchange/entry_fields.h"
#include "storage/record_files.h"

namespace kem {

constexpr const char* MARK_CATEGORY = "MARKED";

// A hash of an entry's text, which makes its card's UID.
uint64_t entry_text_hash(const uint8_t* text);
// Appends the vCard of one entry of kind (1 or 2); occurrence counts the
// entries of the export with the same text (1 for the first), so that the
// same entry gets the same UID in every export, wherever it stands.
void append_vcard(std::string& out, int kind, const uint8_t* text, bool marked, const ExchangeTitles& titles,
                  int occurrence);

// One content line as read: name upper case without its group, the
// parameters (names upper case, values as written, quotes taken off) and
// the raw value; line is where it began in the file.
struct VcardProperty {
    std::string name;
    std::vector<std::pair<std::string, std::string>> params;
    std::string value;
    int line = 0;
};
struct VcardCard {
    int line = 0;  // its BEGIN:VCARD
    std::vector<VcardProperty> properties;
};
struct ExchangeError {
    int line = 0;
    std::string text;
};
// Unfolds the file's lines and collects its cards.  False when the file
// is not a sound vCard file (errors tell where).
bool parse_vcard_file(const std::string& data, std::vector<VcardCard>& cards, std::vector<ExchangeError>& errors);

// A card as an entry of the diary.
struct ImportedEntry {
    int kind = 0;
    std::array<uint8_t, RECORD_SIZE> text{};
    bool marked = false;
    int line = 0;
    int cut = 0;        // bytes past the 383-byte limit left out
    int replaced = 0;   // characters without a diary form
    std::vector<std::string> left_out;  // properties that found no field
};
// False when the card holds nothing to store (the reason says why) or a
// value that is not UTF-8.
bool vcard_to_entry(const VcardCard& card, const ExchangeTitles& titles, ImportedEntry& out, std::string& reason);

// Shared with iCalendar: the value's text with the RFC's backslash
// escapes undone, and the split of a value at its unescaped separators.
std::string unescape_text(const std::string& value);
std::vector<std::string> split_unescaped(const std::string& value, char separator);

}  // namespace kem
