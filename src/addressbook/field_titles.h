// The titles printed beside the fields of a telephone or business card
// entry, and the file that keeps the user's six message titles.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace kem {

constexpr int TITLE_SLOT_SIZE = 16;       // 15 characters and a zero
constexpr int MAX_TITLE_FIELDS = 15;      // the business card has the most fields
constexpr int MESSAGE_TITLE_COUNT = 6;    // FREE 1 to FREE 6
constexpr int TITLE_TEXT_SIZE = 32;       // one title in the title file
constexpr int TITLE_BLOCK_SIZE = MESSAGE_TITLE_COUNT * TITLE_TEXT_SIZE;  // 192 bytes per kind
constexpr uint8_t TITLE_BLOCK_NONE = 0xFF;  // first byte of a block that holds no titles

using TitleSlot = std::array<char, TITLE_SLOT_SIZE>;

struct FieldTitles {
    std::array<TitleSlot, MAX_TITLE_FIELDS> slots{};
    int16_t count = 0;  // fields of the kind the titles were set for
    int16_t kind = 0;   // 1 telephone, 2 business card, 0 none (memo)
};
extern FieldTitles field_titles;

// Number of fields of a kind that has titles (9 or 15), 0 otherwise.
int title_field_count(int kind);
// The field number of FREE 1 (3 telephone, 9 business card), -1 otherwise.
int first_message_field(int kind);
// The default title of message field n (0-5): "FREE 1" ... "FREE 6".
const char* default_message_title(int n);

// Fills field_titles with the fixed titles of the kind and the default
// message titles.  A kind without titles leaves every slot empty.
void set_default_titles(int kind);

// Copies the six 32-byte titles of a title-file block into the message
// slots (the first 15 characters of each).  A block whose first byte is
// FFh holds no titles: the defaults are set instead.
void apply_title_block(int kind, const uint8_t* block);

// Whether a block read from the title file (got bytes of it) holds titles
// that can be shown: all 192 bytes there, not marked FFh, and no byte a
// title cannot have (control codes, the text separators).  A short or
// damaged block means the defaults.
bool title_block_usable(const uint8_t* block, int got);

// The title file's name: the data file's name with the extension NAM.
// Returns 0, or -1 when the result would not fit.
int title_file_name(const char* data_file_name, char* out, size_t size);

// Sets the kind's titles from the title file that belongs to the data file
// (defaults when it is missing, too short or holds no block for the kind).
// An open error other than a missing file is reported to the user.
// Result: 1 user titles loaded, 0 defaults in use.
int load_titles(int kind, const char* data_file_name);

// The title of field n of the current titles ("" beyond the kind's fields).
const char* field_title(int n);

}  // namespace kem
