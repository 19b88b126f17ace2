/*
 * Runs the entry form in the data box, from the first typed text to the key that ends it. The
 * state is book.input: the text, its length, the cursor and a table of display line lengths cut
 * from the text. open_input must come first, because run_input edits whatever form it finds there.
 * run_input hands the form to edit_text, mirrors the text into book.current, decodes the key and
 * acts on it until a step ends the loop with an InputResult. The line table goes stale when the
 * text changes, so code that edits the text has it cut again before placing the cursor or drawing.
 */
#include "addressbook/data_input.h"

#include <algorithm>
#include <cstring>

#include "addressbook/book_screen.h"
#include "addressbook/book_search.h"
#include "addressbook/entry_store.h"
#include "addressbook/field_titles.h"
#include "screen/keys.h"
#include "screen/messages.h"
#include "screen/mode_bar.h"
#include "screen/program_state.h"
#include "screen/screen.h"

namespace kem {

namespace {

constexpr int FORM_LEFT = 43;
constexpr int FORM_TOP = 5;
constexpr int FORM_BOTTOM = FORM_TOP + DATA_LINES - 1;
constexpr int TITLE_LEFT = 26;
constexpr int TITLE_RIGHT = 40;
constexpr EditBox FORM_BOX{FORM_LEFT, FORM_TOP, DISPLAY_WIDTH, DATA_LINES};

InputForm& form() { return book.input; }

bool is_separator(uint8_t b) { return b == FIELD_END || b == LINE_BREAK; }

void recut() { cut_display_lines(form().work.data(), DISPLAY_WIDTH, form().lines.data()); }

int form_top() {
    const InputForm& f = form();
    return std::max(0, f.cursor.line - (f.cursor.row - FORM_TOP));
}

// The typed text, with its end byte, is what the rest of the mode sees as
// the current entry.
void copy_to_current() {
    const InputForm& f = form();
    book.current.fill(0);
    int n = std::clamp(static_cast<int>(f.length), 0, RECORD_SIZE);
    std::memcpy(book.current.data(), f.work.data(), static_cast<size_t>(n));
    // A text that fills the whole record has no room for an end byte and goes without one.
    if (n < RECORD_SIZE) book.current[static_cast<size_t>(n)] = TEXT_END;
    split_display_lines(book.current.data(), book.current_lines);
    book.current_mark = f.mark;
}

// The title column: the title of every line that begins a field, the
// cursor's row in reverse.
void draw_titles(int top, int cursor_row) {
    if (!book.profile->has_titles) return;
    const InputForm& f = form();
    const uint8_t* text = f.work.data();
    const uint8_t* table = f.lines.data();
    int count = line_count(table);
    for (int r = 0; r < DATA_LINES; ++r) {
        int row = FORM_TOP + r;
        int l = top + r;
        bool begins = false;
        int field = 0;
        if (l == 0) {
            begins = true;
        } else if (l <= count) {
            int prev_end = line_start(table, l) - 1;
            begins = prev_end >= 0 && text[prev_end] == FIELD_END;
            if (begins)
                for (int i = 0; i < prev_end + 1; ++i)
                    if (text[i] == FIELD_END) ++field;
        }
        bool on_cursor = row == cursor_row;
        if (on_cursor)
            clear_cells(TITLE_LEFT, row, TITLE_RIGHT, row);
        else
            fill_area(TITLE_LEFT, row, TITLE_RIGHT, row, 0);
        if (begins) {
            const char* title = field_title(field);
            int len = static_cast<int>(std::strlen(title));
            // Titles are set flush right: one of 4 letters starts at column 37 and ends at 40.
            put_text(TITLE_RIGHT - len + 1, row, title, on_cursor ? 2 : 1);
        }
    }
}

void draw_mark() { put_char(42, FORM_TOP, (form().mark & mark_bit) ? MARK_SYMBOL : ' ', 1); }

// Hooked into the editor while the form runs, since the titles and the mark lie outside the text
// box and have to follow its scrolling.
void view_changed(int first_line, int cursor_row) {
    draw_titles(first_line, cursor_row);
    draw_mark();
}

// Moves the form's cursor to a byte offset: the box follows the way the
// editor's own cursor keys make it follow (one row further down, scrolling
// at the bottom).
void move_cursor_to(int offset) {
    InputForm& f = form();
    recut();
    int old_line = f.cursor.line;
    int line = line_of_offset(f.work.data(), f.lines.data(), offset, DISPLAY_WIDTH);
    // The row shifts by as many lines as the cursor does, then is held inside the box. When the
    // clamp bites, row and line drift apart, and form_top turns that difference into scrolling.
    int row = std::clamp(f.cursor.row + (line - old_line), FORM_TOP, FORM_BOTTOM);
    f.offset = static_cast<int16_t>(offset);
    f.cursor.line = static_cast<int16_t>(line);
    f.cursor.row = static_cast<int16_t>(row);
    f.cursor.col = static_cast<int16_t>(FORM_LEFT + offset - line_start(f.lines.data(), line));
}

// Clears the form but carries over what lay under it, so the view to return to survives a CLEAR.
// Everything else falls back to the defaults, which is why open_input sets how, mark and
// edited_pos after this call.
void empty_form() {
    InputForm& f = form();
    ViewState under = f.under;
    int top = f.under_page_top, sel = f.under_selected;
    f = InputForm{};
    f.under = under;
    f.under_page_top = top;
    f.under_selected = sel;
    f.cursor = EditCursor{FORM_LEFT, FORM_TOP, 0};
    recut();
    copy_to_current();
}

// Starts the text again with one character (typed at a search notice).
void restart_with(uint8_t c) {
    empty_form();
    InputForm& f = form();
    f.work[0] = c;
    f.length = 1;
    move_cursor_to(1);
}

// Paired with leave_form, which takes the hook and the role back once the loop has ended.
void begin_form_editing() {
    book.input_began_over = form().under;
    editor.editor_role = ROLE_INPUT;
    editor.input_view_changed = view_changed;
}

void leave_form() {
    editor.input_view_changed = nullptr;
    editor.editor_role = ROLE_GENERAL;
    cursor_enable(0);
}

// An installed hook takes precedence over the built-in deletion for the kind.
int delete_unmarked() {
    if (book_hooks.delete_unmarked) return book_hooks.delete_unmarked();
    return book.kind == KIND_BUSINESS_CARD ? keep_marked_entries_flagged() : keep_marked_entries();
}

// CONTINUE keeps run_input looping with the form open; END leaves the loop, so result has to be
// filled in before it is returned.
enum class Step : int8_t { CONTINUE, END };

// SET: the entry goes to its sorted place.
Step set_entry(InputResult& result, bool insert) {
    InputForm& f = form();
    if (f.length == 0) return Step::CONTINUE;
    // The disk-full handling comes first; the profile then decides whether the store is still
    // tried or the text given up.
    if (kind_state.space_short) {
        handle_disk_full(0);
        if (!book.profile->store_after_disk_full) {
            result.end = InputEnd::DROPPED;
            return Step::END;
        }
    }
    // The store gets a copy through a writable pointer, so the form's own text stays as typed if
    // the entry is refused. After a success this copy becomes book.current.
    EntryText text{};
    std::memcpy(text.data(), f.work.data(), static_cast<size_t>(std::min<int>(f.length, RECORD_SIZE)));
    if (f.length < RECORD_SIZE) text[static_cast<size_t>(f.length)] = TEXT_END;
    // With required_fields at 2, fields 0 and 1 must hold text; otherwise the form simply stays
    // open.
    for (int i = 0; i < book.profile->required_fields; ++i)
        if (!field_has_text(text.data(), i)) return Step::CONTINUE;
    // A search text typed into the form is never stored; the user corrects it.
    if (has_combine_mark(text.data())) return Step::CONTINUE;
    int position = -1;
    // A change passes the index position of its entry; a new entry or a copy passes -1.
    int edited = f.how == InputHow::CHANGE ? f.edited_pos : -1;
    const KindViews* views = book.profile->views;
    int r = views && views->store ? views->store(text.data(), edited, f.mark, insert, position)
                                  : store_entry(book.kind, text.data(), edited, f.mark, position);
    // A refusal leaves the form open for correction, while any other failure ends it and loses the
    // text.
    if (r == STORE_REFUSED) return Step::CONTINUE;
    if (r != STORE_OK) {
        result.end = InputEnd::DROPPED;
        return Step::END;
    }
    book.current = text;
    split_display_lines(book.current.data(), book.current_lines);
    book.current_mark = f.mark;
    result.end = InputEnd::STORED;
    result.position = position;
    return Step::END;
}

// F8 in the form: the typed text searched for.
Step search_from_form(InputResult& result) {
    InputForm& f = form();
    if (f.how == InputHow::CHANGE || f.length == 0) return Step::CONTINUE;
    SearchOutcome o = run_search(SearchKind::PREFIX, f.work.data(), f.length);
    if (o == SearchOutcome::FOUND) {
        result.end = InputEnd::RESULTS;
        return Step::END;
    }
    if (o == SearchOutcome::CANCELLED) {
        result.end = InputEnd::CANCELLED;
        return Step::END;
    }
    if (o == SearchOutcome::NOTHING) return Step::CONTINUE;
    // The key that answers the notice decides what follows: a character starts a new text, Esc or
    // another mode ends the form, the form's own mode just restores the key bar, -1 keeps the text
    // and anything else empties it.
    int r = search_notice(search_notice_number(o));
    if (r >= 32) {
        restart_with(static_cast<uint8_t>(r));
    } else if (r == MODE_ESC) {
        result.end = InputEnd::ESCAPED;
        return Step::END;
    } else if (r >= 1 && r <= MODE_QUIT) {
        if (r != book.kind) {
            result.end = InputEnd::MODE;
            result.mode = static_cast<int16_t>(r);
            return Step::END;
        }
        show_key_bar(BAR_IN, book.kind);
    } else if (r != -1) {
        empty_form();
    }
    draw_input_form();
    return Step::CONTINUE;
}

Step function_key(InputResult& result) {
    if (!book_hooks.function_menu) return Step::CONTINUE;
    MenuRequest request;
    request.variant = book.kind;
    request.input_open = true;
    int item = book_hooks.function_menu(request);
    switch (item) {
    case 0:
        delete_unmarked();
        result.end = InputEnd::RELOADED;
        return Step::END;
    // Both items end in a reload; 14 runs the file conversion first if its hook is set.
    case 1:
    case 14:
        if (item == 14 && book_hooks.file_convert) book_hooks.file_convert(book.kind);
        result.end = InputEnd::RELOADED;
        return Step::END;
    case 2: {
        int mode = book_hooks.multiple_edit ? book_hooks.multiple_edit(book.kind) : 0;
        book.results = ResultPage{};
        result.end = mode ? InputEnd::MODE : InputEnd::RELOADED;
        result.mode = static_cast<int16_t>(mode);
        return Step::END;
    }
    case 3:
        result.end = InputEnd::COMMUNICATION;
        return Step::END;
    case 9:
        if (request.code) insert_code(static_cast<uint8_t>(request.code));
        break;
    default:
        break;
    }
    // Reached by the items that leave the form open, to restore the box after the menu.
    draw_input_form();
    return Step::CONTINUE;
}

}  // namespace

int line_of_offset(const uint8_t* text, const uint8_t* table, int offset, int width) {
    int count = line_count(table);
    int s = 0;
    for (int i = 0; i < count; ++i) {
        if (offset < s + table[i]) return i;
        s += table[i];
    }
    // Must come before the test below, which would read text[-1] for an empty table.
    if (count == 0) return 0;
    int last_len = table[count - 1];
    if (last_len < width && !is_separator(text[s - 1])) return count - 1;
    return count;
}

void draw_input_form() {
    book.data_box_open = true;
    draw_data_box(true);
    recut();
    int top = form_top();
    draw_edit_lines(FORM_BOX, top, form().lines.data(), form().work.data());
    draw_titles(top, form().cursor.row);
    draw_mark();
}

void open_input(InputHow how, const uint8_t* text, int length, uint16_t mark, int edited_pos) {
    InputForm& f = form();
    // The view, page and selection are saved before book.view becomes INPUT further down;
    // empty_form keeps them.
    f.under = book.view;
    f.under_page_top = book.page_top;
    f.under_selected = book.selected;
    empty_form();
    length = std::clamp(length, 0, RECORD_SIZE);
    if (text && length > 0) std::memcpy(f.work.data(), text, static_cast<size_t>(length));
    f.length = static_cast<int16_t>(length);
    f.how = how;
    f.mark = static_cast<uint16_t>(mark & mark_bit);
    f.edited_pos = static_cast<int16_t>(how == InputHow::CHANGE ? edited_pos : -1);
    recut();
    if (how == InputHow::NEW) {
        // What was typed before the form opened goes on at its end.
        int offset = std::min(length, RECORD_SIZE - 1);
        int line = line_of_offset(f.work.data(), f.lines.data(), offset, DISPLAY_WIDTH);
        f.offset = static_cast<int16_t>(offset);
        f.cursor.line = static_cast<int16_t>(line);
        f.cursor.row = static_cast<int16_t>(std::min(FORM_TOP + line, FORM_BOTTOM));
        f.cursor.col = static_cast<int16_t>(FORM_LEFT + offset - line_start(f.lines.data(), line));
    }
    copy_to_current();
    book.view = ViewState::INPUT;
    draw_input_form();
}

// Goes behind the next FIELD_END at or after the cursor. If the text ends first, its end byte is
// overwritten with a new one: for A B with the cursor at 1, offset 2 becomes FIELD_END, the length
// 3 and the cursor 3. No field is added once the cursor's field number has reached max_field.
// Drawing is left to the caller.
int next_field() {
    InputForm& f = form();
    int field = 0;
    for (int i = 0; i < f.offset; ++i)
        if (f.work[static_cast<size_t>(i)] == FIELD_END) ++field;
    for (int p = f.offset; p < MAX_TEXT_BYTES; ++p) {
        uint8_t c = f.work[static_cast<size_t>(p)];
        if (c == FIELD_END) {
            move_cursor_to(p + 1);
            return 1;
        }
        if (c == 0 || c == TEXT_END) {
            if (field >= book.profile->max_field) return 0;
            f.work[static_cast<size_t>(p)] = FIELD_END;
            f.length = static_cast<int16_t>(p + 1);
            move_cursor_to(p + 1);
            return 1;
        }
    }
    return 0;
}

int insert_code(uint8_t code) {
    InputForm& f = form();
    int off = f.offset;
    if (off < 0 || off >= RECORD_SIZE) return 0;
    uint8_t here = f.work[static_cast<size_t>(off)];
    // On a separator the code is inserted, so the field or line boundary moves along instead of
    // being lost: A B FIELD_END C with the cursor at 2 becomes A B code FIELD_END C. On any other
    // byte it overwrites, and at the end of the text it adds one to the length.
    if (is_separator(here)) {
        if (f.length >= RECORD_SIZE) return 0;
        std::memmove(f.work.data() + off + 1, f.work.data() + off, static_cast<size_t>(RECORD_SIZE - 1 - off));
        f.work[static_cast<size_t>(off)] = code;
        ++f.length;
    } else {
        f.work[static_cast<size_t>(off)] = code;
        if (off >= f.length) f.length = static_cast<int16_t>(off + 1);
    }
    move_cursor_to(off < RECORD_SIZE - 1 ? off + 1 : off);
    copy_to_current();
    draw_input_form();
    return 1;
}

InputResult run_input() {
    InputResult result;
    InputForm& f = form();
    begin_form_editing();
    while (true) {
        cursor_enable(1);
        // The offset travels through the shared editor state in both directions: set before the
        // call and read back after it.
        editor.offset = f.offset;
        int16_t key = 0;
        int r = edit_text(f.cursor, f.length, DISPLAY_WIDTH, key, f.lines.data(), f.work.data());
        // A negative return carries no length, so the length is then taken from editor.text_end.
        f.length = static_cast<int16_t>(r >= 0 ? r : editor.text_end);
        f.offset = editor.offset;
        // Done before the key is acted on, so every command below finds book.current matching the
        // form.
        copy_to_current();
        Command cmd;
        decode_command(key, cmd);
        Step step = Step::CONTINUE;
        if (cmd.mode == MODE_ESC) {
            result.end = InputEnd::ESCAPED;
            step = Step::END;
        } else if (cmd.mode != MODE_NONE) {
            // The key of the mode already running just redraws the bar and keeps the text.
            if (cmd.mode == book.kind) {
                show_key_bar(BAR_IN, book.kind);
            } else {
                result.end = InputEnd::MODE;
                result.mode = cmd.mode;
                step = Step::END;
            }
        } else if (cmd.move >= MOVE_PREV_PAGE && cmd.move <= MOVE_NEXT_PAGE) {
            result.end = InputEnd::MOVE;
            result.move = cmd.move;
            step = Step::END;
        } else {
            switch (cmd.bar) {
            case CMD_CLEAR:
                empty_form();
                book.results = ResultPage{};
                // The results were thrown away just above, so the form can no longer return to
                // them.
                if (f.under == ViewState::RESULTS) f.under = ViewState::INDEX;
                if (prog.search_flag) toggle_search();
                draw_input_form();
                break;
            case CMD_IN_OUT: {
                bool has_field_end = false;
                for (int i = 0; i < f.length; ++i)
                    if (f.work[static_cast<size_t>(i)] == FIELD_END) has_field_end = true;
                // Only a new text without a FIELD_END can become the search text; otherwise the
                // key does nothing here. Offset and cursor go along, so that typing can carry on
                // at the same place.
                if (f.how == InputHow::NEW && !has_field_end) {
                    book.search.fill(0);
                    std::memcpy(book.search.data(), f.work.data(), static_cast<size_t>(f.length));
                    book.search_length = f.length;
                    book.search_offset = f.offset;
                    book.search_cursor = f.cursor;
                    if (prog.in_flag) toggle_in();
                    result.end = InputEnd::TO_SEARCH_TEXT;
                    step = Step::END;
                }
                break;
            }
            case CMD_NEXT:
                // For a kind with insert_set this key stores the entry, with insert true, instead
                // of moving to the next field.
                if (book.profile->insert_set)
                    step = set_entry(result, true);
                else if (next_field())
                    draw_input_form();
                break;
            case CMD_SET:
                step = set_entry(result, false);
                break;
            case CMD_MARK:
                f.mark ^= mark_bit;
                // copy_to_current has already run for this key, so the mark is passed on by hand.
                book.current_mark = f.mark;
                draw_mark();
                break;
            case CMD_SEARCH:
                step = search_from_form(result);
                break;
            case CMD_FUNCTION:
                step = function_key(result);
                break;
            default:
                break;
            }
        }
        if (step == Step::END) break;
    }
    leave_form();
    return result;
}

}  // namespace kem
