// The data input form of the telephone directory and the business card
// library: typing an entry field by field in the data box, marking it and
// storing it at its sorted place.
#pragma once
#include <cstdint>

#include "addressbook/book_state.h"

namespace kem {

enum class InputEnd : int8_t {
    STORED,          // SET stored the entry at position
    DROPPED,         // the text is lost (store failed, disk short of room); the INDEX screen follows
    ESCAPED,         // Esc: the text is dropped, the INDEX screen follows, the IN bar stays
    TO_SEARCH_TEXT,  // F2: the typed text is now the search text; the OUT bar is up
    MODE,            // a mode request (another mode, the secret area, QUIT)
    MOVE,            // a paging command for the list; the text is dropped
    RESULTS,         // F8 found entries: book.results holds the first page
    CANCELLED,       // Esc stopped the search started with F8
    RELOADED,        // a FUNCTION item changed the file (deletion): the INDEX screen follows
    COMMUNICATION,   // DATA COMMUNICATION: the driver opens the communication menu
};

struct InputResult {
    InputEnd end = InputEnd::DROPPED;
    int16_t mode = 0;
    int16_t move = 0;
    int position = -1;
};

// Opens the form over the current view: text (length bytes, no TEXT_END)
// is already typed and the cursor stands behind it for a new entry, at the
// start for a change or a copy; for a change edited_pos is the entry's
// index position.  Draws the form.
void open_input(InputHow how, const uint8_t* text, int length, uint16_t mark, int edited_pos);
// Runs the form until it ends; the driver then shows what follows.
InputResult run_input();
// The form drawn again in the data box (after a notice or the menu).
void draw_input_form();

// The display line a byte offset stands on, by the box editor's rule: the
// place behind an unfinished last line stays on it, behind a separator or
// a full line it is a new line.
int line_of_offset(const uint8_t* text, const uint8_t* table, int offset, int width);

// F3 NEXT on the form: the cursor goes behind the next FIELD_END, or a new
// field is begun at the end of the text.  Returns 1 when the cursor moved.
int next_field();
// Puts a character code at the cursor of the form (FUNCTION, CODE).
// Returns 1 when it was put in.
int insert_code(uint8_t code);

}  // namespace kem
