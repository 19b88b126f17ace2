/*
 * Holds the field titles of one address book kind at a time in field_titles, which field_title
 * reads. load_titles fills the table with built-in titles and then lays the user's own message
 * titles over them, taken from a .NAM file named after the data file. That block must pass
 * title_block_usable before apply_title_block copies it. The fixed titles in front of the message
 * titles always come from the program.
 */
#include "addressbook/field_titles.h"

#include <cstdio>
#include <cstring>

#include "platform/dos_files.h"
#include "screen/messages.h"
#include "screen/text_bytes.h"

namespace kem {

FieldTitles field_titles;

namespace {

const char* const telephone_titles[3] = {"NAME", "NUMBER", "ADDRESS"};
const char* const card_titles[9] = {"EMPLOYER",   "NAME",    "TEL NUMBER",   "JOB POSITION", "DEPARTMENT",
                                    "P.O.BOX",    "ADDRESS", "TELEX NUMBER", "FAX NUMBER"};
const char* const message_titles[MESSAGE_TITLE_COUNT] = {"FREE 1", "FREE 2", "FREE 3",
                                                         "FREE 4", "FREE 5", "FREE 6"};

// Zeroing the slot and copying at most TITLE_SLOT_SIZE - 1 bytes keeps it terminated. The limit is
// tested before text[len], so an unterminated text is not read past max_chars.
void set_slot(int n, const char* text, size_t max_chars) {
    TitleSlot& slot = field_titles.slots[static_cast<size_t>(n)];
    slot.fill(0);
    size_t len = 0;
    while (len < max_chars && len < TITLE_SLOT_SIZE - 1 && text[len] != 0) ++len;
    std::memcpy(slot.data(), text, len);
}

}  // namespace

// Must agree with first_message_field plus the six message titles: 3 + 6 = 9 and 9 + 6 = 15.
int title_field_count(int kind) {
    if (kind == 1) return 9;
    if (kind == 2) return 15;
    return 0;
}

int first_message_field(int kind) {
    if (kind == 1) return 3;
    if (kind == 2) return 9;
    return -1;
}

const char* default_message_title(int n) {
    return (n >= 0 && n < MESSAGE_TITLE_COUNT) ? message_titles[n] : "";
}

void set_default_titles(int kind) {
    // Without this reset, going from kind 2 to kind 1 would leave slots 9 to 14 filled.
    field_titles = FieldTitles{};
    int first = first_message_field(kind);
    if (first < 0) return;
    field_titles.kind = static_cast<int16_t>(kind);
    field_titles.count = static_cast<int16_t>(title_field_count(kind));
    const char* const* fixed = kind == 1 ? telephone_titles : card_titles;
    for (int i = 0; i < first; ++i) set_slot(i, fixed[i], TITLE_SLOT_SIZE);
    for (int i = 0; i < MESSAGE_TITLE_COUNT; ++i) set_slot(first + i, message_titles[i], TITLE_SLOT_SIZE);
}

void apply_title_block(int kind, const uint8_t* block) {
    // The loop below writes message slots only, so the fixed titles must already belong to this
    // kind.
    if (field_titles.kind != kind) set_default_titles(kind);
    int first = first_message_field(kind);
    if (first < 0) return;
    for (int i = 0; i < MESSAGE_TITLE_COUNT; ++i) {
        const char* text = block[0] == TITLE_BLOCK_NONE
                               ? message_titles[i]
                               : reinterpret_cast<const char*>(block + i * TITLE_TEXT_SIZE);
        // A title in the file need not be terminated; at most 15 characters count.
        set_slot(first + i, text, TITLE_SLOT_SIZE - 1);
    }
}

// One unsuitable byte refuses all six titles. Bytes behind a title's zero are not examined, and an
// empty title passes.
bool title_block_usable(const uint8_t* block, int got) {
    if (got < TITLE_BLOCK_SIZE || block[0] == TITLE_BLOCK_NONE) return false;
    for (int n = 0; n < MESSAGE_TITLE_COUNT; ++n) {
        const uint8_t* t = block + n * TITLE_TEXT_SIZE;
        for (int i = 0; i < TITLE_TEXT_SIZE && t[i] != 0; ++i) {
            uint8_t b = t[i];
            if (b < 32 || b == FIELD_END || b == LINE_BREAK || b == TEXT_END || b == COMBINE_MARK) return false;
        }
    }
    return true;
}

int title_file_name(const char* data_file_name, char* out, size_t size) {
    size_t len = std::strlen(data_file_name);
    // The extension is what follows the last dot of the last name part.
    size_t base_end = len;
    // For BOOK.DAT the scan stops at the dot with base_end 4, giving BOOK.NAM. In A.B\DATA the
    // backslash ends it first, so .NAM is appended to the whole name.
    for (size_t i = len; i > 0; --i) {
        char c = data_file_name[i - 1];
        if (c == '\\' || c == '/' || c == ':') break;
        if (c == '.') {
            base_end = i - 1;
            break;
        }
    }
    // The 5 bytes are .NAM and its terminating zero.
    if (base_end + 5 > size) return -1;
    std::memcpy(out, data_file_name, base_end);
    std::memcpy(out + base_end, ".NAM", 5);
    return 0;
}

int load_titles(int kind, const char* data_file_name) {
    // Done before anything can fail, so every return of 0 leaves the built-in titles in place.
    set_default_titles(kind);
    if (first_message_field(kind) < 0) return 0;
    char name[96];
    if (title_file_name(data_file_name, name, sizeof name) != 0) return 0;
    dos.critical_error_code = CRIT_NONE;
    int handle = -1;
    int err = dos_open(name, OPEN_READ, handle);
    if (err != 0) {
        // No title file simply means that the user never renamed a field.
        if (err != DOS_FILE_NOT_FOUND && err != DOS_PATH_NOT_FOUND) report_file_result(err, FILE_OP_OPEN);
        return 0;
    }
    int result = 0;
    long pos = 0;
    std::array<uint8_t, TITLE_BLOCK_SIZE> block{};
    unsigned done = 0;
    // Blocks lie in kind order: kind 1 at offset 0, kind 2 one block later.
    if (dos_seek(handle, static_cast<long>(kind - 1) * TITLE_BLOCK_SIZE, SEEK_FROM_START, pos) == 0 &&
        dos_read(handle, block.data(), TITLE_BLOCK_SIZE, done) == 0 &&
        title_block_usable(block.data(), static_cast<int>(done))) {
        apply_title_block(kind, block.data());
        result = 1;
    }
    dos_close(handle);
    return result;
}

// The pointer leads into the shared table, so loading another kind changes the text behind it.
const char* field_title(int n) {
    if (n < 0 || n >= field_titles.count) return "";
    return field_titles.slots[static_cast<size_t>(n)].data();
}

}  // namespace kem
