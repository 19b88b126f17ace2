// The box editors edit_text and edit_text_plain, and the display-line
// cutting they share with the entry texts.
//
// The text, not the screen, is the truth here: after every change the line
// table is cut again from the bytes and the cursor's line and column are
// found again from its byte offset, so table, cursor and box can never
// drift apart.  Only the rows whose lines may have changed are drawn again.
#include <algorithm>
#include <cstring>

#include "screen/editor.h"
#include "screen/text_bytes.h"
#include "screen/keys.h"
#include "screen/mode_bar.h"
#include "screen/program_state.h"
#include "screen/screen.h"
#include "platform/video.h"

namespace kem {

EditorState editor;
EditorHooks editor_hooks;

void reset_editor_state() {
    editor = EditorState{};
    editor_hooks = EditorHooks{};
}

PlainFieldSaved begin_plain_field() {
    PlainFieldSaved saved{editor.editor_role, editor.line_record_offset};
    editor.editor_role = ROLE_GENERAL;
    editor.line_record_offset = 0;
    return saved;
}

void end_plain_field(const PlainFieldSaved& saved) {
    editor.editor_role = saved.role;
    editor.line_record_offset = saved.record_offset;
}

namespace {

bool is_separator(uint8_t b) { return b == FIELD_END || b == LINE_BREAK; }

}  // namespace

// ---------------------------------------------------------------- cutting

int cut_display_lines_n(const uint8_t* text, int limit, int width, uint8_t* table) {
    limit = std::clamp(limit, 0, TEXT_BYTES);
    width = std::clamp(width, 1, 255);
    int count = 0;
    int len = 0;
    for (int i = 0; i < limit; ++i) {
        uint8_t b = text[i];
        if (b == TEXT_END || b == 0) break;
        ++len;
        if (is_separator(b) || len == width) {
            table[count++] = static_cast<uint8_t>(len);
            len = 0;
        }
    }
    if (len > 0) table[count++] = static_cast<uint8_t>(len);
    for (int i = count; i < LINE_TABLE_SIZE; ++i) table[i] = 0;
    return count;
}

int cut_display_lines(const uint8_t* text, int width, uint8_t* table) {
    return cut_display_lines_n(text, TEXT_BYTES, width, table);
}

int cut_lines(const uint8_t* text, uint8_t separator, uint8_t* table) {
    int count = 0;
    int len = 0;
    for (int i = 0; i < TEXT_BYTES; ++i) {
        uint8_t b = text[i];
        if (b == 0) break;
        ++len;
        if (b == TEXT_END) break;  // counted in the line it ends
        if (b == separator || len == 32) {
            table[count++] = static_cast<uint8_t>(len);
            len = 0;
        }
    }
    if (len > 0) table[count++] = static_cast<uint8_t>(len);
    for (int i = count; i < LINE_TABLE_SIZE; ++i) table[i] = 0;
    return count;
}

int line_count(const uint8_t* table) {
    int n = 0;
    while (n < LINE_TABLE_SIZE && table[n] != 0) ++n;
    return n;
}

int line_start(const uint8_t* table, int line) {
    int s = 0;
    for (int i = 0; i < line && i < LINE_TABLE_SIZE && table[i] != 0; ++i) s += table[i];
    return s;
}

// --------------------------------------------------------------- geometry

EditorView editor_standing_view() {
    const int kind = prog.current_kind;
    const bool schedule = kind == KIND_SCHEDULE;
    EditorView v;
    if (schedule) v.box = EditBox{49, 6, 26, 14};
    v.search_box_titled = editor.search_text_flag;
    v.title_marks_search = kind >= KIND_TELEPHONE && kind <= KIND_MEMO;
    v.combine_types_mark = !editor.input_form_open && (kind == KIND_TELEPHONE || kind == KIND_BUSINESS_CARD);
    v.date_time_ends = schedule;
    v.left_leaves_text = schedule && !editor.term_item_entry;
    v.shift_paging_ends = schedule;
    v.list_shown = editor.list_page_shown || editor.results_shown;
    v.entry_shown = editor.entry_selected || editor.schedule_item_shown;
    v.plain_block_sooner = kind == KIND_NONE;
    return v;
}

EditorView editor_view() {
    if (!editor_hooks.describe_view) return editor_standing_view();
    EditorView v;
    editor_hooks.describe_view(v);
    return v;
}

EditBox edit_box() { return editor_view().box; }

EditBox edit_plain_box() { return EditBox{43, 5, 32, 15}; }

EditCursor edit_cursor_home() {
    EditBox b = edit_box();
    return EditCursor{static_cast<int16_t>(b.left), static_cast<int16_t>(b.top), 0};
}

int edit_cursor_offset(const EditCursor& cursor, const EditBox& box, const uint8_t* table) {
    return line_start(table, cursor.line) + cursor.col - box.left;
}

namespace {

void draw_line_at(const EditBox& box, int row, int line, const uint8_t* table, const uint8_t* text, bool masked) {
    int count = line_count(table);
    int len = line < count ? table[line] : 0;
    int start = line_start(table, line);
    for (int c = 0; c < box.width; ++c) {
        uint8_t code = ' ';
        if (c < len) {
            uint8_t b = text[start + c];
            if (b != 0) code = masked ? PASSWORD_MASK : b;
        }
        put_char(box.left + c, row, code, 1);
    }
}

}  // namespace

void draw_edit_lines(const EditBox& box, int first_line, const uint8_t* table, const uint8_t* text) {
    for (int r = 0; r < box.lines; ++r) draw_line_at(box, box.top + r, first_line + r, table, text, false);
}

// ----------------------------------------------------------------- editor

namespace {

enum class Outcome { CONTINUE, END, HAND_OFF };

struct BoxEditor {
    EditorView view{};
    EditBox box{};
    uint8_t* text = nullptr;
    uint8_t* table = nullptr;
    int limit = TEXT_BYTES;  // bytes the text may use
    bool plain = false;
    bool masked = false;
    int end = 0;             // text end: bytes in use
    int off = 0;             // cursor byte offset
    int line = 0;            // cursor display line
    int colx = 0;            // cursor column within the line
    int row = 0;             // cursor screen row
    int count = 0;           // lines in the table
    bool changed = false;    // text or box redrawn during this key

    int top() const { return line - (row - box.top); }
    int len_of(int l) const { return l < count ? table[l] : 0; }
    bool full() const { return end >= limit || (end == limit - 1 && text[limit - 1] != 0); }
};

void recut(BoxEditor& e) { e.count = cut_display_lines_n(e.text, e.limit, e.box.width, e.table); }

// Where a byte offset stands in the lines.  The position just behind the
// last byte stays on the last line while that line has room and does not
// end with a separator; otherwise it is column 0 of a new empty line.
void locate(BoxEditor& e) {
    int s = 0;
    for (int i = 0; i < e.count; ++i) {
        if (e.off < s + e.table[i]) {
            e.line = i;
            e.colx = e.off - s;
            return;
        }
        s += e.table[i];
    }
    if (e.count == 0) {
        e.line = 0;
        e.colx = std::min(e.off, e.box.width - 1);
        return;
    }
    int last = e.count - 1;
    int len = e.table[last];
    if (len < e.box.width && !is_separator(e.text[s - 1])) {
        e.line = last;
        e.colx = std::min(len + (e.off - s), e.box.width - 1);
    } else {
        e.line = e.count;
        e.colx = std::min(e.off - s, e.box.width - 1);
    }
}

// The column a line's "end" is: behind an unfinished last line, else on its
// last byte (the separator that closes it, or the last of a full line).
int line_end_col(const BoxEditor& e, int l) {
    int len = e.len_of(l);
    if (len == 0) return 0;
    int last = e.text[line_start(e.table, l) + len - 1];
    if (l == e.count - 1 && len < e.box.width && !is_separator(static_cast<uint8_t>(last))) return len;
    return len - 1;
}

void draw_row(const BoxEditor& e, int l, int top) {
    int r = l - top;
    if (r < 0 || r >= e.box.lines) return;
    draw_line_at(e.box, e.box.top + r, l, e.table, e.text, e.masked);
}

void redraw_box(BoxEditor& e, int top) {
    if (e.plain)
        fill_area(42, 5, 74, 19, 0);
    else
        fill_area(e.box.left, e.box.top, e.box.left + e.box.width - 1, e.box.top + e.box.lines - 1, 0);
    for (int r = 0; r < e.box.lines; ++r) draw_row(e, top + r, top);
    e.changed = true;
}

// Draws lines from `from` on, as far as the old or the new text reaches,
// on the rows the box showed before the change.
void redraw_changed(BoxEditor& e, int from, int old_count, int top) {
    int last = std::max(old_count, e.count) - 1;
    for (int l = std::max(from, top); l <= last && l < top + e.box.lines; ++l) draw_row(e, l, top);
    e.changed = true;
}

// Brings the cursor's line into the box: one line off scrolls the box, more
// redraws it.  Sets the cursor row.
void show_cursor_line(BoxEditor& e, int top) {
    const EditBox& b = e.box;
    int nt = top;
    if (e.line < top)
        nt = e.line;
    else if (e.line > top + b.lines - 1)
        nt = e.line - b.lines + 1;
    if (nt == top - 1) {
        scroll_area(b.left, b.top, b.left + b.width - 1, b.top + b.lines - 1, 0, 1, 0);
        draw_row(e, nt, nt);
        e.changed = true;
    } else if (nt == top + 1) {
        scroll_area(b.left, b.top, b.left + b.width - 1, b.top + b.lines - 1, 1, 1, 0);
        draw_row(e, nt + b.lines - 1, nt);
        e.changed = true;
    } else if (nt != top) {
        redraw_box(e, nt);
    }
    e.row = b.top + e.line - nt;
}

void insert_byte(BoxEditor& e, uint8_t c) {
    std::memmove(e.text + e.off + 1, e.text + e.off, static_cast<size_t>(e.limit - 1 - e.off));
    e.text[e.off] = c;
    e.end = std::min(e.limit, std::max(e.end, e.off) + 1);
}

void remove_byte(BoxEditor& e, int p) {
    std::memmove(e.text + p, e.text + p + 1, static_cast<size_t>(e.limit - 1 - p));
    e.text[e.limit - 1] = 0;
    if (p < e.end) --e.end;
}

// Puts a character in at the cursor: before a separator it is inserted,
// anything else it replaces; the last usable byte is only filled while it
// is free.  False when there is no room.
bool store_char(BoxEditor& e, uint8_t c) {
    // The last byte takes one character; after that the text is full.
    if (e.off == e.limit - 1 && e.text[e.off] != 0) return false;
    if (is_separator(e.text[e.off])) {
        if (e.full()) return false;
        insert_byte(e, c);
    } else {
        e.text[e.off] = c;
        if (e.off >= e.end) e.end = e.off + 1;
    }
    if (e.off < e.limit - 1) ++e.off;
    return true;
}

// After a text change at or behind line `from`: lines cut again, the cursor
// found again, the changed rows drawn and the cursor's line shown.
void after_change(BoxEditor& e, int from, int old_count, int old_top) {
    recut(e);
    locate(e);
    redraw_changed(e, std::min(from, e.line), old_count, old_top);
    show_cursor_line(e, old_top);
}

void type_char(BoxEditor& e, uint8_t c) {
    int from = e.line, old_count = e.count, top = e.top();
    if (!store_char(e, c)) return;
    after_change(e, from, old_count, top);
}

Outcome hand_off(BoxEditor& e, uint8_t c) {
    int top = e.top();
    if (!store_char(e, c)) return Outcome::CONTINUE;
    recut(e);
    locate(e);
    e.row = std::clamp(e.box.top + e.line - top, e.box.top, e.box.top + e.box.lines - 1);
    return Outcome::HAND_OFF;
}

// Something else than the search text is in view: the first key typed then
// belongs to the mode, which changes its view before the text is edited.
bool view_busy(const EditorView& view) { return prog.in_flag || view.list_shown || view.entry_shown; }

bool hand_off_due(const BoxEditor& e, bool cursor_on) {
    return !e.plain && editor.editor_role == ROLE_SEARCH_TEXT && (view_busy(e.view) || !cursor_on);
}

// A quiet right box becomes the search box when typing starts in it.
void put_up_search_header(const BoxEditor& e) {
    clear_cells(41, 4, 75, 4);
    put_text(45, 4, "SEARCH FOR ?", 2);
    cursor_enable(1);
    if (e.view.title_marks_search) editor.search_text_flag = true;
}

void key_enter(BoxEditor& e, bool cursor_on) {
    if (!cursor_on && !prog.in_flag) put_up_search_header(e);
    // The cursor must be able to follow the break onto the next line.
    if (e.full() || e.off >= e.limit - 1) return;
    int from = e.line, old_count = e.count, top = e.top();
    insert_byte(e, LINE_BREAK);
    ++e.off;
    after_change(e, from, old_count, top);
}

void key_backspace(BoxEditor& e) {
    // Fields are never joined from behind their end.
    if (e.off == 0 || e.text[e.off - 1] == FIELD_END) return;
    int from = e.line, old_count = e.count, top = e.top();
    remove_byte(e, e.off - 1);
    --e.off;
    after_change(e, from, old_count, top);
}

void key_del(BoxEditor& e) {
    if (e.off >= e.end || e.text[e.off] == 0 || e.text[e.off] == FIELD_END) return;
    int from = e.line, old_count = e.count, top = e.top();
    remove_byte(e, e.off);
    after_change(e, from, old_count, top);
}

void key_ins(BoxEditor& e) {
    if (e.off >= e.end || e.full()) return;
    int from = e.line, old_count = e.count, top = e.top();
    insert_byte(e, ' ');
    after_change(e, from, old_count, top);
}

void move_to_offset(BoxEditor& e, int off) {
    int top = e.top();
    e.off = off;
    locate(e);
    show_cursor_line(e, top);
}

void move_to_line(BoxEditor& e, int line, int col) {
    int top = e.top();
    e.line = line;
    e.colx = col;
    e.off = line_start(e.table, line) + col;
    show_cursor_line(e, top);
}

void key_right(BoxEditor& e) {
    if (e.off >= e.limit - 1 || e.off >= e.end || e.text[e.off] == 0) return;
    move_to_offset(e, e.off + 1);
}

Outcome key_left(BoxEditor& e) {
    if (e.off == 0) {
        // Where fields stand before the text (the schedule's times), Left at
        // the start goes back to them.
        if (!e.plain && e.view.left_leaves_text && (prog.in_flag || e.end == 0)) return Outcome::END;
        return Outcome::CONTINUE;
    }
    move_to_offset(e, e.off - 1);
    return Outcome::CONTINUE;
}

void key_up(BoxEditor& e) {
    if (e.line == 0) return;
    int l = e.line - 1;
    move_to_line(e, l, e.colx < e.len_of(l) ? e.colx : line_end_col(e, l));
}

void key_down(BoxEditor& e) {
    if (e.line + 1 < e.count) {
        int l = e.line + 1;
        move_to_line(e, l, e.colx < e.len_of(l) ? e.colx : line_end_col(e, l));
        return;
    }
    if (e.line >= e.count) return;  // already on the empty line behind the text
    int len = e.len_of(e.line);
    int last = e.text[line_start(e.table, e.line) + len - 1];
    bool closed = len == e.box.width || is_separator(static_cast<uint8_t>(last));
    // A new line needs a byte the cursor may stand on.
    if (closed && line_start(e.table, e.count) < e.limit) move_to_line(e, e.count, 0);
}

void page_to(BoxEditor& e, int top) {
    e.line = top;
    e.colx = 0;
    e.off = line_start(e.table, top);
    e.row = e.box.top;
    redraw_box(e, top);
}

void key_pgup(BoxEditor& e) {
    int top = e.top();
    if (top == 0) return;
    page_to(e, std::max(0, top - e.box.lines));
}

void key_pgdn(BoxEditor& e) {
    int top = e.top();
    if (top + e.box.lines < e.count) page_to(e, top + e.box.lines);
}

bool behind_first_field_end(const BoxEditor& e) {
    for (int i = 0; i < e.off; ++i)
        if (e.text[i] == FIELD_END) return true;
    return false;
}

Outcome function_key(BoxEditor& e, int16_t key, bool cursor_on) {
    if (e.plain) return Outcome::END;
    Command cmd;
    decode_command(key, cmd);
    if (cmd.bar == CMD_COMBINE) {
        if (e.view.combine_types_mark && !behind_first_field_end(e)) {
            if (hand_off_due(e, cursor_on) && e.off == 0) return hand_off(e, COMBINE_MARK);
            if (!cursor_on && !prog.in_flag) put_up_search_header(e);
            type_char(e, COMBINE_MARK);
        }
        return Outcome::CONTINUE;
    }
    if (cmd.bar == CMD_DATE_TIME && !e.view.date_time_ends) return Outcome::CONTINUE;
    if (!prog.in_flag && (cmd.bar == CMD_MARK || cmd.bar == CMD_NEXT || cmd.bar == CMD_SET)) return Outcome::CONTINUE;
    return Outcome::END;
}

Outcome handle_key(BoxEditor& e, int16_t key, bool cursor_on) {
    if (key >= 32 && key <= 254) {
        uint8_t c = static_cast<uint8_t>(key);
        if (hand_off_due(e, cursor_on)) return hand_off(e, c);
        // The password's messages stand below its text; typing clears them.
        if (e.plain && editor.editor_role == ROLE_INPUT) fill_area(44, 10, 71, 12, 0);
        type_char(e, c);
        return Outcome::CONTINUE;
    }
    switch (key) {
    case KEY_ENTER:
        // The password has no lines: Enter hands it over for checking.
        if (e.plain && editor.editor_role == ROLE_INPUT) return Outcome::END;
        if (!e.plain && editor.editor_role == ROLE_SEARCH_TEXT && view_busy(e.view)) return Outcome::CONTINUE;
        key_enter(e, cursor_on);
        return Outcome::CONTINUE;
    case KEY_BACKSPACE: key_backspace(e); return Outcome::CONTINUE;
    case KEY_DEL: key_del(e); return Outcome::CONTINUE;
    case KEY_INS: key_ins(e); return Outcome::CONTINUE;
    case KEY_RIGHT: key_right(e); return Outcome::CONTINUE;
    case KEY_LEFT: return key_left(e);
    case KEY_UP:
    case KEY_DOWN:
    case KEY_PGUP:
    case KEY_PGDN:
        // Nothing to move in: the caller's view gets the key.
        if (e.end == 0) return Outcome::END;
        if (key == KEY_UP) key_up(e);
        else if (key == KEY_DOWN) key_down(e);
        else if (key == KEY_PGUP) key_pgup(e);
        else key_pgdn(e);
        return Outcome::CONTINUE;
    case KEY_SHIFT_PGUP:
    case KEY_SHIFT_PGDN:
        if (e.plain || e.view.shift_paging_ends || e.view.list_shown || editor.search_text_flag) return Outcome::END;
        return Outcome::CONTINUE;
    case KEY_SHIFT_UP:
    case KEY_SHIFT_DOWN:
    case KEY_ESC:
        return Outcome::END;
    case KEY_F10:
        mode_bar_key(key);
        return Outcome::CONTINUE;
    case KEY_SHIFT_F1:
    case KEY_F1: case KEY_F2: case KEY_F3: case KEY_F4: case KEY_F5:
    case KEY_F6: case KEY_F7: case KEY_F8: case KEY_F9:
        return function_key(e, key, cursor_on);
    default:
        // Tab, Home, 10, 12 and everything unknown.
        return Outcome::CONTINUE;
    }
}

bool block_cursor(const BoxEditor& e) {
    if (e.plain) {
        const bool sooner = editor.editor_role == ROLE_VALUE_TEXT || e.view.plain_block_sooner;
        return e.end >= e.limit - (sooner ? 11 : 10);
    }
    return e.end >= 374 || (e.end == 373 && e.text[373] == FIELD_END);
}

int run_box_editor(BoxEditor& e, EditCursor& cursor, int16_t& exit_key) {
    exit_key = 0;
    e.end = std::clamp(e.end, 0, e.limit);
    recut(e);
    e.off = std::clamp(static_cast<int>(editor.offset), 0, std::max(0, std::min(e.end, e.limit - 1)));
    locate(e);
    // The caller's row says which line is on top; keep it inside the box.
    e.row = std::clamp(static_cast<int>(cursor.row), e.box.top, e.box.top + e.box.lines - 1);
    e.row = std::min(e.row, e.box.top + e.line);

    Outcome out = Outcome::CONTINUE;
    while (out == Outcome::CONTINUE) {
        cursor_shape = block_cursor(e) ? CURSOR_BLOCK : CURSOR_UNDERLINE;
        place_cursor(e.box.left + e.colx, e.row);
        int16_t key = wait_key(0);
        bool cursor_on = text_cursor.enabled != 0;
        int top = e.top(), row = e.row;
        e.changed = false;
        // Nothing is drawn or scrolled under the cursor.
        hold_cursor_2(0);
        out = handle_key(e, key, cursor_on);
        hold_cursor_2(1);
        if (out != Outcome::CONTINUE) exit_key = key;
        const bool watched = editor.editor_role == ROLE_INPUT || editor.editor_role == ROLE_SCHEDULE_ITEM;
        if (out == Outcome::CONTINUE && !e.plain && watched && editor.input_view_changed &&
            (e.changed || e.top() != top || e.row != row))
            editor.input_view_changed(e.top(), e.row);
    }
    // The cursor is off the screen while the caller has the key; hold_cursor_2
    // already took it away.
    cursor.col = static_cast<int16_t>(e.box.left + e.colx);
    cursor.row = static_cast<int16_t>(e.row);
    cursor.line = static_cast<int16_t>(e.line);
    editor.offset = static_cast<int16_t>(e.off);
    editor.text_end = static_cast<int16_t>(e.end);
    return out == Outcome::HAND_OFF ? -1 : e.end;
}

}  // namespace

int edit_text(EditCursor& cursor, int text_end, int width, int16_t& exit_key, uint8_t* table, uint8_t* text) {
    BoxEditor e;
    e.view = editor_view();
    editor.search_text_flag = e.view.search_box_titled;
    e.box = e.view.box;
    e.box.width = std::clamp(width, 1, SCREEN_COLS - e.box.left);
    e.text = text;
    e.table = table;
    e.end = text_end;
    return run_box_editor(e, cursor, exit_key);
}

int edit_text_plain(EditCursor& cursor, int text_end, int16_t& exit_key, uint8_t* table, uint8_t* text, int limit) {
    BoxEditor e;
    e.view = editor_view();
    e.box = edit_plain_box();
    e.text = text;
    e.table = table;
    e.limit = std::clamp(limit, 1, TEXT_BYTES);
    e.plain = true;
    e.masked = editor.editor_role == ROLE_INPUT;
    e.end = text_end;
    return run_box_editor(e, cursor, exit_key);
}

}  // namespace kem
