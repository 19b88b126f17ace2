// What differs between the three address book modes that share one driver:
// the telephone directory, the business card library and the memo.
#pragma once
#include <cstdint>

namespace kem {

// What a list row shows.
enum class RowRule : int8_t {
    FIELD_AND_SECOND,  // a field cut at its first line, a second one right-aligned when both fit
    FIELD_ONLY,        // a field cut at its first line or field end
    FIRST_LINE,        // the memo's first line
};

// Which number a count line of the INDEX screen shows.
enum class CountValue : int8_t { GROUPS, ENTRIES, MARKED };

struct CountLine {
    const char* label;
    int8_t col;
    int8_t row;
    CountValue value;
};

struct KindProfile {
    int16_t kind;
    const char* title;           // the mode title in the list box's title bar
    int8_t title_col;
    CountLine counts[3];
    int8_t count_lines;
    int8_t field_count;          // fields an entry may have
    int8_t max_field;            // highest field number NEXT may open
    RowRule list_rule;           // rows of the list
    int8_t list_field;           // field shown first on a list row
    RowRule result_rule;         // rows of the search results
    int8_t result_field;
    int8_t result_second;
    int8_t name_field;           // a one-term SEARCH must match this field; -1 any field
    int8_t excluded_field;       // a one-term SEARCH never matches this field; -1 none
    int8_t max_terms;            // more terms are a specification error; 0 no check
    int8_t required_fields;      // fields 0 .. n-1 must hold a character for SET
    bool has_titles;
    bool has_combine;
};

// The profile of kind 1 (telephone), 2 (business card) or 3 (memo); the
// telephone profile for anything else.
const KindProfile& kind_profile(int kind);

}  // namespace kem
