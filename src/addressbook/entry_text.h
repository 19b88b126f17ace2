// The entry text shared by the telephone directory, the business card
// library and the memo: its collating order, the prefix test of the search,
// the sorted place of an entry, tidying before it is stored, and the cutting
// into display lines of the data box.
#pragma once
#include <array>
#include <cstdint>

#include "screen/editor.h"
#include "storage/record_files.h"

namespace kem {

using EntryText = std::array<uint8_t, RECORD_SIZE>;

constexpr int DISPLAY_WIDTH = 32;   // characters of a data-box line
constexpr int MAX_TEXT_BYTES = RECORD_SIZE - 1;  // 383: TEXT_END always fits
// Every display line holds at least one byte, so a record never needs more.
constexpr int MAX_DISPLAY_LINES = LINE_TABLE_SIZE;

// Line lengths of a text as the data box shows it; slots past count are 0.
// The table is the one the box editor keeps.
struct DisplayLines {
    std::array<uint8_t, MAX_DISPLAY_LINES> length{};
    int16_t count = 0;
};

// The weight of an internal code in the collating order: its diary code,
// but a line break sorts after every character and FIELD_END and TEXT_END
// (COLLATE_END) end the comparison; 0 for a code the diary lacks.
constexpr int COLLATE_END = -1;
extern const std::array<int16_t, 256> collating_weights;
inline int collating_weight(uint8_t internal) { return collating_weights[internal]; }

// Collating comparison: the field of a that starts at byte start against the
// field at the start of b, by diary character order.  Negative, zero or
// positive.  Both texts are 384-byte records; nothing past byte 383 is read.
int compare_entries(const uint8_t* a, int start, const uint8_t* b);
// The same with a start offset in b as well (the second key of the business
// card order).  A start outside the record counts as an empty field.
int compare_fields(const uint8_t* a, int a_start, const uint8_t* b, int b_start);
// Zero when the text a continues at start with the first n characters of
// pattern (never across a field end).  Only pattern[0 .. n-1] is read.
int compare_prefix(const uint8_t* a, int start, const uint8_t* pattern, int n);

// Cuts a text into lines of at most width characters (separators belong to
// the line they end) and returns the number of lines; the same cutting as
// the box editor's.
int split_display_lines(const uint8_t* text, DisplayLines& lines, int width = DISPLAY_WIDTH);
// Offset of the first byte of display line n.
int display_line_offset(const DisplayLines& lines, int n);

// Tidies a text before it is stored: line breaks at the end of every field
// go, trailing field ends become one TEXT_END, the rest of the record is
// zeroed.  Returns the bytes before TEXT_END.
int normalize_entry(uint8_t* text);

// Bytes of the text before its end (TEXT_END, 00h or the record's end).
int entry_text_length(const uint8_t* text);
// Whether the text holds COMBINE_MARK before its end.
bool has_combine_mark(const uint8_t* text);
// Whether field n exists and holds a character other than LINE_BREAK.
bool field_has_text(const uint8_t* text, int n);
// Offset of the first byte of field n, -1 when the text has no such field.
int field_offset(const uint8_t* text, int n);

// How the entries of a kind are kept in order.
enum class SortRule : int8_t {
    FIRST_FIELD,         // telephone directory: by NAME
    FIRST_THEN_SECOND,   // business cards: by EMPLOYER, then by NAME
};
SortRule sort_rule_of_kind(int kind);
// Ordering of two whole entries under the rule (a against b).
int compare_by_rule(const uint8_t* a, const uint8_t* b, SortRule rule);

// The text of the entry at index position pos, for the binary search.
using EntryAt = const uint8_t* (*)(int pos, void* context);
// The sorted place of text among count entries: after every entry that
// compares equal with it.
int find_insert_position(const uint8_t* text, int count, EntryAt entry_at, void* context, SortRule rule);
// The same over the open kind's index and record cache.
int find_insert_position(const uint8_t* text, SortRule rule);

// The text of the entry at index position pos of the open kind, read through
// the record cache (an empty text for an entry that names no readable slot).
// Valid until the next cache access.
const uint8_t* entry_at_position(int pos);

}  // namespace kem
