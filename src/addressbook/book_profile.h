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

// Where a kind shows, steps or stores otherwise than the telephone
// directory.  The driver calls these at the places named; a null hook
// keeps the telephone directory's way.
struct KindViews {
    // Right after the kind's index was loaded.
    void (*files_loaded)() = nullptr;
    // SET (insert false) or the form's F3 INSERT SET (insert true) of the
    // text in the form; results and position as store_entry's.
    int (*store)(uint8_t* text, int edited_pos, uint16_t mark, bool insert, int& position) = nullptr;
    // The list with the entry at index position pos selected and shown
    // (after a store, a deletion, a transfer).
    void (*show_entry_page)(int pos) = nullptr;
    // The list page shown as it stands: with its selection and the entry
    // book.selected, or at full width with nothing selected.
    void (*show_page)(bool with_entry) = nullptr;
    // Shift+Down, Shift+Up, Shift+PgDn, Shift+PgUp outside RESULTS.
    void (*list_move)(int move) = nullptr;
    // Up, Down, PgUp, PgDn.  0, or COLLECT_CANCELLED when Esc stopped a
    // search the move started (the driver returns to INDEX).
    int (*scroll)(int move) = nullptr;
    // F7 or F8 in RESULTS: the whole list again; first is the index
    // position of the first result, chosen of the selected one.
    void (*leave_results)(int first, int chosen) = nullptr;
    // The entry book.current_entry drawn from display line book.entry_top
    // where the kind shows it.
    void (*draw_entry)() = nullptr;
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
    int8_t max_terms;            // more terms get "SEARCH SPECIFICATION ERROR."; 0 no check
    int8_t required_fields;      // fields 0 .. n-1 must hold a character for SET
    bool has_titles;
    bool has_combine;
    const KindViews* views = nullptr;
    // The entry is shown in the right box itself, not in a data box over
    // the list, so list rows always keep their full width.
    bool entry_in_right_box = false;
    // Shift+Down and Shift+Up in INDEX select the first or last entry at once.
    bool index_selects = false;
    // F3 of the data input is INSERT SET instead of NEXT.
    bool insert_set = false;
    // Under the disk-full condition the entry is stored after the files
    // were saved and reopened, instead of being dropped.
    bool store_after_disk_full = false;
};

// The profile of kind 1 (telephone), 2 (business card) or 3 (memo); the
// telephone profile for anything else.
const KindProfile& kind_profile(int kind);

}  // namespace kem
