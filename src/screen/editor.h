// The three editors that all typing goes through: edit_line for short
// one-line fields, edit_text for the box of entry texts and search texts,
// and edit_text_plain, its reduced form for the password entry and the
// value text of multiple item edit.  They work in place on the caller's
// buffer, keep the drawn cursor on the editing position and return the key
// that ended their turn; every function key except F10 is the caller's.
//
// Also here: the display-line cutting those editors share with the entry
// texts, and the program-wide editor state.
#pragma once
#include <cstdint>

namespace kem {

// The text bytes FIELD_END, LINE_BREAK, TEXT_END and COMBINE_MARK are those
// of the record texts (storage/record_files.h; screen/text_bytes.h here).

// Bytes a record text may use (offsets 0-383).
constexpr int TEXT_BYTES = 384;
// Slots of a display-line table: one per line, a text cannot have more
// lines than bytes.  A table shorter than this many lines ends with a 0.
constexpr int LINE_TABLE_SIZE = 384;
// Shown in place of each character of the password.
constexpr uint8_t PASSWORD_MASK = '*';

// What editor_role says about the caller.
enum EditorRole : int16_t {
    ROLE_GENERAL = 0,
    ROLE_INPUT = 1,        // the data input form, and (edit_text_plain) the password entry
    ROLE_SEARCH_TEXT = 2,  // the search text: the first key may be handed back
    ROLE_SCHEDULE_ITEM = 3,
    ROLE_VALUE_TEXT = 4,   // (edit_text_plain) a value of multiple item edit: the block cursor comes a byte sooner
};

// Box geometry of edit_text and edit_text_plain.
struct EditBox {
    int left;
    int top;
    int width;
    int lines;
};

// What the running mode's screen shows around the editors, as far as their
// keys depend on it.  The mode tells it afresh for every turn
// (editor_hooks), so that the editors never ask which mode runs and no
// mode has to keep flags of theirs up to date.
struct EditorView {
    // edit_text's box; its line width is the caller's.
    EditBox box{43, 5, 32, 15};
    // The right box is titled "SEARCH FOR ?" as the turn begins (it is
    // editor.search_text_flag for the turn).
    bool search_box_titled = false;
    // Enter or COMBINE that put the title up over a quiet box make its text
    // the search text (editor.search_text_flag is set).
    bool title_marks_search = false;
    // COMBINE types its mark into the text.
    bool combine_types_mark = false;
    // DATE TIME ends the turn.
    bool date_time_ends = false;
    // Left at the text's start ends the turn in the IN state or on an
    // empty text (back to the fields before the text).
    bool left_leaves_text = false;
    // Shift+PgUp and Shift+PgDn always end the turn.
    bool shift_paging_ends = false;
    // A list page or search results are shown: Shift+PgUp and Shift+PgDn
    // page them, and the first key typed into a search text is handed back.
    bool list_shown = false;
    // An entry or an item is shown in place of the search text: the first
    // key typed into a search text is handed back.
    bool entry_shown = false;
    // edit_text_plain's cursor turns into a block a byte sooner, as with
    // ROLE_VALUE_TEXT (the standing view with no kind).
    bool plain_block_sooner = false;
};

// Registered for the running mode by the mode loop (its ModeTable).
struct EditorHooks {
    // Fills in the view for the turn beginning.  Null: the standing view
    // (editor_standing_view).
    void (*describe_view)(EditorView& view) = nullptr;
};
extern EditorHooks editor_hooks;

// The view the editors go by for a turn: the running mode's.
EditorView editor_view();

// Program-wide editor state.
struct EditorState {
    // Set by the caller before each call (EditorRole).
    int16_t editor_role = ROLE_GENERAL;
    // Byte offset of the cursor in the text of edit_text / edit_text_plain,
    // in and out.
    int16_t offset = 0;
    // The text end when edit_text or edit_text_plain last returned, also
    // after a first-key hand-off (whose result is -1, not the text end).
    int16_t text_end = 0;
    // Where edit_line left its cursor in the field (also after a hand-off);
    // pass it back as the start position to continue there.
    int16_t line_position = 0;
    // Record offset of the first position of the field edit_line works on:
    // the field ends at record offset 383 and the cursor turns into a block
    // from 374.  0 for fields that are not part of a record.
    int16_t line_record_offset = 0;

    // Set while the right box is titled "SEARCH FOR ?"; Shift+PgUp /
    // Shift+PgDn then end edit_text.  Each turn of edit_text begins with
    // what the view says and sets it when Enter or COMBINE put that title
    // up; the caller reads it afterwards.
    bool search_text_flag = false;

    // The standing view: what an editor goes by while no running mode
    // describes its view (editor_hooks is null), together with the
    // program-wide kind.  Nothing of the modes sets them; a caller that
    // runs an editor outside the modes may.
    bool results_shown = false;
    bool list_page_shown = false;
    bool entry_selected = false;
    bool schedule_item_shown = false;
    bool input_form_open = false;
    bool term_item_entry = false;

    // While editor_role is ROLE_INPUT or ROLE_SCHEDULE_ITEM, edit_text calls
    // this after every key that moved the cursor to another row, scrolled or
    // redrew the box, or changed the text; first_line is the display line on
    // the box's top row.  The data input redraws its field titles and
    // highlights the title column of the cursor row; the schedule's item
    // entry keeps its alarm line behind the text.  nullptr: nothing is
    // called.
    void (*input_view_changed)(int first_line, int cursor_row) = nullptr;
};
extern EditorState editor;
void reset_editor_state();

// A field that is neither a record field nor a search text (a file name, a
// message title): no first-key hand-off and no running record offset,
// whatever the mode's editing left set.  end_plain_field puts back what
// begin_plain_field found.
struct PlainFieldSaved {
    int16_t role = ROLE_GENERAL;
    int16_t record_offset = 0;
};
PlainFieldSaved begin_plain_field();
void end_plain_field(const PlainFieldSaved& saved);

// The caller-kept cursor of edit_text / edit_text_plain.  The byte offset
// (editor.offset) says where the cursor is; on entry the editors find the
// line and column from it and take only the row from here, which says which
// line the box shows on top: line - (row - top row).  All three are set on
// return.
struct EditCursor {
    int16_t col = 43;   // screen column, box left + column within the line
    int16_t row = 5;    // screen row
    int16_t line = 0;   // display line number
};

// The standing view: the search text flag and the flags above, with the
// program-wide kind's box and keys (the schedule's box is 49/6/26/14,
// every other 43/5/32/15).
EditorView editor_standing_view();

// edit_text's box: the view's.  edit_text_plain always uses 43/5/32/15.
EditBox edit_box();
EditBox edit_plain_box();
// The cursor at the start of the text in the view's box (set
// editor.offset to 0 with it).
EditCursor edit_cursor_home();
// The byte offset a cursor stands on: its line's start plus its column.
int edit_cursor_offset(const EditCursor& cursor, const EditBox& box, const uint8_t* table);

// Cuts a text into display lines of at most width bytes: a line ends after
// a FIELD_END or LINE_BREAK (which belongs to it) or when it holds width
// bytes.  The walk stops at TEXT_END, a 00h byte or byte 384.  table gets
// each line's length, the unused slots are 0 (LINE_TABLE_SIZE bytes).
// Returns the number of lines.
int cut_display_lines(const uint8_t* text, int width, uint8_t* table);
// The same with the walk also stopping at byte limit (limit <= 384).
int cut_display_lines_n(const uint8_t* text, int limit, int width, uint8_t* table);
// Lines that end after the separator byte or after 32 bytes; a TEXT_END
// that ends the text counts in the last line.  The walk stops after
// TEXT_END, at a 00h byte or at byte 384.  Returns the number of lines.
int cut_lines(const uint8_t* text, uint8_t separator, uint8_t* table);

// Number of lines in a table (up to the first 0).
int line_count(const uint8_t* table);
// Offset of the first byte of a line.
int line_start(const uint8_t* table, int line);

// Draws display lines first_line onward on the box rows from its top row
// down, blanks after each line's bytes and on rows past the text.
void draw_edit_lines(const EditBox& box, int first_line, const uint8_t* table, const uint8_t* text);

// The box editor.  It draws nothing on entry: the caller shows the text
// (draw_edit_lines, or its own form) before the first call.
// cursor in/out, the byte offset in editor.offset;
// text_end the bytes in use; width the line width (32, schedule 26); text a
// buffer of 384 bytes, table LINE_TABLE_SIZE bytes (recut on entry and after
// every change).  exit_key receives the key that ended the turn.  Result:
// the new text end, or -1 after a first-key hand-off (the text end is then
// in editor.text_end).
int edit_text(EditCursor& cursor, int text_end, int width, int16_t& exit_key, uint8_t* table, uint8_t* text);

// The reduced box editor: limit is the number of buffer bytes the text may
// use (at most 384); the box is always 43/5/32/15.  No hand-off; every
// function key but F10 ends it.  With editor_role ROLE_INPUT (the password)
// the text is shown masked and Enter ends it instead of breaking the line.
// The cursor is a block from limit - 10 bytes on, from limit - 11 with
// ROLE_VALUE_TEXT or the view's plain_block_sooner.
int edit_text_plain(EditCursor& cursor, int text_end, int16_t& exit_key, uint8_t* table, uint8_t* text, int limit);

// The one-line editor on a field of field_length bytes at (col, row),
// starting at position start (0: nothing drawn, the caller drew the field).
// exit_key is 0 when the field became full.  Result: the length of the
// text (see edit_line_length), or -1 after a first-key hand-off; the cursor
// position is left in editor.line_position.
int edit_line(int col, int row, int start, int field_length, uint8_t* buffer, int underscore_allowed,
              int16_t& exit_key);
// The bytes up to and including the first LINE_BREAK or FIELD_END, else the
// length without trailing blanks and 00h bytes.
int edit_line_length(const uint8_t* buffer, int field_length);

}  // namespace kem
