#include "addressbook/book_driver.h"

#include <algorithm>
#include <cstring>

#include "addressbook/book_screen.h"
#include "addressbook/book_search.h"
#include "addressbook/book_state.h"
#include "addressbook/data_input.h"
#include "addressbook/entry_store.h"
#include "addressbook/field_titles.h"
#include "screen/editor.h"
#include "screen/keys.h"
#include "screen/menu_items.h"
#include "screen/messages.h"
#include "screen/mode_bar.h"
#include "screen/program_state.h"
#include "screen/screen.h"
#include "storage/record_files.h"

namespace kem {

namespace {

constexpr int BOX_LEFT = 43;
constexpr int BOX_TOP = 5;

// What the first key typed in a view without a search text goes into: the
// editor hands it back at once, and the mode decides what it begins.
struct Scratch {
    std::array<uint8_t, TEXT_BUFFER_SIZE> text{};
    std::array<uint8_t, LINE_TABLE_SIZE> lines{};
    EditCursor cursor{};
    int16_t length = 0;
    int16_t offset = 0;
};

struct ViewKey {
    int16_t key = 0;
    bool handed_off = false;  // the editor gave the first typed key back: it is in the scratch text
    bool began = false;       // Enter or COMBINE put "SEARCH FOR ?" up over the scratch text
};

int entry_count() { return kind_state.entry_count; }

const EditCursor HOME_CURSOR{BOX_LEFT, BOX_TOP, 0};

// ----------------------------------------------------- the editors' view

// The search text stands in the right box to be edited (INDEX or PAGE
// with the OUT bar); otherwise the view's keys go through a scratch text.
bool search_box_edited() {
    return book.search_active && !prog.in_flag && (book.view == ViewState::INDEX || book.view == ViewState::PAGE);
}

// What the editors need to know of the view: under the data input form,
// the view the form was opened over.
void describe_view(EditorView& v) {
    const bool form = book.view == ViewState::INPUT;
    const ViewState shown = form ? book.input_began_over : book.view;
    const bool search_box = !form && search_box_edited();
    v.search_box_titled = search_box;
    v.title_marks_search = true;
    v.combine_types_mark = !form && (book.kind == KIND_TELEPHONE || book.kind == KIND_BUSINESS_CARD);
    v.list_shown = ((shown == ViewState::PAGE || shown == ViewState::BROWSE) && !search_box) || shown == ViewState::RESULTS;
    v.entry_shown = shown == ViewState::BROWSE;
}

void search_indicator_off() {
    if (prog.search_flag) toggle_search();
}

void empty_search_text() {
    book.search.fill(0);
    book.search_lines.fill(0);
    book.search_length = 0;
    book.search_offset = 0;
    book.search_cursor = HOME_CURSOR;
}

}  // namespace

void drop_current() {
    book.current.fill(0);
    book.current_lines = DisplayLines{};
    book.current_entry = 0;
    book.current_mark = 0;
    book.entry_top = 0;
}

namespace {

void drop_results() {
    book.results = ResultPage{};
    search_indicator_off();
}

// ---------------------------------------------------------------- views

void show_index() {
    book.view = ViewState::INDEX;
    book.selected = 0;
    drop_current();
    draw_index_screen();
}

// INDEX with "D  A  T  A  " and no search text: after start, Esc, a
// cancelled search.
void index_quiet() {
    empty_search_text();
    book.search_active = false;
    drop_results();
    show_index();
}

// INDEX with "SEARCH FOR ?" and the search text (empty after CLEAR).
void index_with_search(bool empty) {
    if (empty) empty_search_text();
    book.search_active = true;
    drop_results();
    show_index();
}

}  // namespace

void load_current(int entry) {
    const uint8_t* text = entry_at_position(entry - 1);
    std::memcpy(book.current.data(), text, RECORD_SIZE);
    split_display_lines(book.current.data(), book.current_lines);
    book.current_entry = entry;
    book.current_mark = static_cast<uint16_t>(index_word(entry - 1) & mark_bit);
    book.entry_top = 0;
}

namespace {

// A list page from entry top (0-based); sel is the 1-based entry to
// highlight with its fields in the data box, 0 for a page at full width.
void show_list(int top, int sel) {
    book.page_top = std::clamp(top, 0, std::max(0, entry_count() - 1));
    book.selected = sel;
    show_list_view(draw_list_page);
}

}  // namespace

void show_list_view(void (*draw_rows)()) {
    if (book.selected > 0) {
        int sel = book.selected;
        book.view = ViewState::BROWSE;
        load_current(sel);
        book.data_box_open = true;
        draw_list_box();
        draw_rows();
        draw_data_box(false);
        draw_entry();
    } else {
        book.view = ViewState::PAGE;
        drop_current();
        book.data_box_open = false;
        draw_list_box();
        draw_rows();
        draw_right_box(book.search_active, book.search_active);
    }
}

namespace {

// Moves the highlight to another entry of the page shown.
void select_on_page(int sel) {
    int old = book.selected;
    book.selected = sel;
    load_current(sel);
    if (old > 0 && old - 1 >= book.page_top && old - 1 < book.page_top + ENTRIES_PER_PAGE)
        draw_list_row(old - book.page_top, old - 1, false);
    draw_list_row(sel - book.page_top, sel - 1, true);
    draw_entry();
}

// The page that holds an entry that was just stored or moved: the page
// shown before when it is on it, else the page of 17 it falls in.
void show_entry_page(int pos, int old_top) {
    if (book.profile->views && book.profile->views->show_entry_page) {
        book.profile->views->show_entry_page(pos);
        return;
    }
    int top = old_top;
    if (pos < top || pos >= top + ENTRIES_PER_PAGE) top = pos / ENTRIES_PER_PAGE * ENTRIES_PER_PAGE;
    show_list(top, pos + 1);
}

// The list page shown again as it stands, with its selected entry or at
// full width without one.
void show_page(bool with_entry) {
    if (book.profile->views && book.profile->views->show_page)
        book.profile->views->show_page(with_entry);
    else
        show_list(book.page_top, with_entry ? book.selected : 0);
}

void redraw_search_box() {
    draw_right_box(book.search_active, book.search_active);
}

// ------------------------------------------------------------- scrolling

}  // namespace

bool scroll_entry(int move) {
    int n = book.current_lines.count;
    if (book.current_entry == 0 || !book.data_box_open || n <= DATA_LINES) return false;
    int t = book.entry_top;
    switch (move) {
    case MOVE_DOWN:
        // The last step leaves an empty row below the last line.
        if (t + DATA_LINES <= n) ++t;
        break;
    case MOVE_UP:
        if (t > 0) --t;
        break;
    case MOVE_PGDN:
        if (t + DATA_LINES < n) t += DATA_LINES;
        break;
    case MOVE_PGUP:
        t = t >= DATA_LINES ? t - DATA_LINES : 0;
        break;
    default:
        break;
    }
    if (t == book.entry_top) return false;
    book.entry_top = t;
    draw_entry();
    return true;
}

namespace {

// ---------------------------------------------------------------- driver

struct Driver {
    int kind = 0;
    bool leave = false;
    Scratch scratch{};
};

void enter_other_mode(Driver& d, int mode) {
    // Inside the secret area its tab stays the one shown.
    enter_chosen_mode(mode, kind_state.secret_set_active ? KIND_SECRET : mode);
    d.leave = true;
}

// What the mode keeps of the pair it has open: the titles of its data file
// and the kind's own state over its index.
void take_up_pair(int kind, bool loaded) {
    if (book.profile->has_titles)
        load_titles(kind, kind_state.data_name.data());
    else
        set_default_titles(kind);
    if (loaded && book.profile->views && book.profile->views->files_loaded) book.profile->views->files_loaded();
}

void open_files(int kind) {
    init_kind_state();
    select_kind_files(kind);
    open_kind_files();
    take_up_pair(kind, kind_state.data_handle >= 0 && kind_state.index_handle >= 0 && load_index() == 0);
}

void close_files() {
    if (kind_state.data_handle >= 0 && kind_state.index_handle >= 0) flush_kind();
    close_kind_files();
}

void handle_mode(Driver& d, int mode);
bool run_form(Driver& d);

// A search found entries: its first result page replaces the list and
// the search text, with nothing selected yet.
void show_found_results() {
    book.search_active = false;
    drop_current();
    book.selected = 0;
    show_results();
}

// The communication menu: a transmit of the kind runs inside it; an
// all-data transmit or a receive is handed to the mode loop, which runs it
// once this driver has closed its files.
void communication_menu(Driver& d) {
    int r = book_hooks.communication_menu ? book_hooks.communication_menu(d.kind) : 0;
    if (request_transfer(r)) d.leave = true;
}

// A search notice's answer (no entries, nothing found, too many terms).
void after_notice(Driver& d, int r) {
    if (r >= 32) {
        // The key begins a new search text.
        empty_search_text();
        uint8_t c = static_cast<uint8_t>(r);
        book.search[0] = c;
        book.search_length = 1;
        book.search_offset = 1;
        book.search_cursor = c == LINE_BREAK ? EditCursor{BOX_LEFT, BOX_TOP + 1, 1} : EditCursor{BOX_LEFT + 1, BOX_TOP, 0};
        book.search_active = true;
        if (book.view == ViewState::PAGE) {
            redraw_search_box();
        } else {
            drop_results();
            show_index();
        }
        return;
    }
    if (r == -1) {
        // Back to the text for correction, the cursor on its first character.
        book.search_offset = 0;
        book.search_cursor = HOME_CURSOR;
        if (book.search_length > 0) book.search_active = true;
        if (book.view == ViewState::BROWSE || book.view == ViewState::RESULTS) {
            if (book.view == ViewState::BROWSE) {
                draw_data_box(false);
                draw_entry();
            } else {
                show_results();
            }
        } else {
            redraw_search_box();
        }
        return;
    }
    if (r == 0) {
        index_with_search(true);
        return;
    }
    if (r == MODE_ESC) {
        empty_search_text();
        if (book.view == ViewState::INDEX || book.view == ViewState::PAGE) {
            redraw_search_box();
        } else {
            index_quiet();
        }
        return;
    }
    handle_mode(d, r);
}

void no_record_notice(Driver& d) { after_notice(d, search_notice(SEARCH_NO_RECORD)); }

void start_search(Driver& d, SearchKind how) {
    if (book.view == ViewState::RESULTS) {
        // Back to the whole list at the chosen result.
        int row = book.results.selected > 0 ? book.results.selected : 1;
        int pos = book.results.rows[static_cast<size_t>(row - 1)].position;
        int first = book.results.rows[0].position;
        drop_results();
        book.search_active = false;
        if (book.profile->views && book.profile->views->leave_results)
            book.profile->views->leave_results(first, pos);
        else
            show_list(pos, pos + 1);
        return;
    }
    if (book.search_length <= 0 || prog.in_flag) return;
    SearchOutcome o = run_search(how, book.search.data(), book.search_length);
    switch (o) {
    case SearchOutcome::FOUND:
        show_found_results();
        break;
    case SearchOutcome::CANCELLED:
        index_quiet();
        break;
    case SearchOutcome::NOT_FOUND:
    case SearchOutcome::TOO_MANY_TERMS: {
        int mode = answer_search_notice(o);
        if (mode != 0) {
            handle_mode(d, mode);
        } else if (book.view != ViewState::INDEX && book.view != ViewState::PAGE) {
            show_index();
        }
        break;
    }
    case SearchOutcome::NOTHING:
        break;
    }
}

void handle_move(Driver& d, int move) {
    bool paging = move >= MOVE_PREV_PAGE && move <= MOVE_NEXT_PAGE;
    bool scrolling = move >= MOVE_PGUP && move <= MOVE_PGDN;
    if (!paging && !scrolling) return;
    if (entry_count() == 0) {
        no_record_notice(d);
        return;
    }
    const KindViews* views = book.profile->views;
    if (scrolling) {
        if (!views || !views->scroll)
            scroll_entry(move);
        else if (views->scroll(move) == COLLECT_CANCELLED)
            index_quiet();
        return;
    }
    if (views && views->list_move && book.view != ViewState::RESULTS) {
        views->list_move(move);
        return;
    }
    int n = entry_count();
    int top = book.page_top;
    bool selects = book.profile->index_selects;
    switch (book.view) {
    case ViewState::INDEX:
        if (move == MOVE_NEXT_ENTRY) show_list(0, selects ? 1 : 0);
        if (move == MOVE_PREV_ENTRY) show_list(std::max(0, n - ENTRIES_PER_PAGE), selects ? n : 0);
        break;
    case ViewState::PAGE:
        if (move == MOVE_NEXT_ENTRY) {
            show_list(top, top + 1);
        } else if (move == MOVE_PREV_ENTRY) {
            show_list(top, std::min(top + ENTRIES_PER_PAGE, n));
        } else if (move == MOVE_NEXT_PAGE) {
            if (top + ENTRIES_PER_PAGE < n) show_list(top + ENTRIES_PER_PAGE, 0);
        } else if (move == MOVE_PREV_PAGE) {
            if (top >= ENTRIES_PER_PAGE)
                show_list(top - ENTRIES_PER_PAGE, 0);
            else if (top > 0)
                show_list(0, 1);
        }
        break;
    case ViewState::BROWSE: {
        int sel = book.selected;
        int row = sel - top;
        if (move == MOVE_NEXT_ENTRY) {
            if (sel >= n) break;
            if (row >= ENTRIES_PER_PAGE)
                show_list(top + 1, sel + 1);
            else
                select_on_page(sel + 1);
        } else if (move == MOVE_PREV_ENTRY) {
            if (sel <= 1) break;
            if (row <= 1)
                show_list(top - 1, sel - 1);
            else
                select_on_page(sel - 1);
        } else if (move == MOVE_NEXT_PAGE) {
            if (top + ENTRIES_PER_PAGE < n) show_list(top + ENTRIES_PER_PAGE, top + ENTRIES_PER_PAGE + 1);
        } else if (move == MOVE_PREV_PAGE) {
            if (top >= ENTRIES_PER_PAGE)
                show_list(top - ENTRIES_PER_PAGE, top - ENTRIES_PER_PAGE + 1);
            else if (top > 0)
                show_list(0, 1);
        }
        break;
    }
    case ViewState::RESULTS:
        if (step_results(move) == COLLECT_CANCELLED) index_quiet();
        break;
    case ViewState::INPUT:
        break;
    }
}

// Opens the data input and runs it; what follows is shown here.
bool open_form(Driver& d, InputHow how, const uint8_t* text, int length, uint16_t mark, int edited_pos) {
    open_input(how, text, length, mark, edited_pos);
    return run_form(d);
}

// The IN bar's way of beginning an entry with what was just typed.  A
// search text standing in the INDEX's right box (begun at a notice) is
// carried into the NAME before it, as F2 carries it, so that nothing shown
// is lost.
void open_new_entry(Driver& d, const uint8_t* typed, int count) {
    EntryText text{};
    int length = 0;
    if (book.view == ViewState::INDEX && book.search_active) {
        length = std::min<int>(book.search_length, RECORD_SIZE);
        std::memcpy(text.data(), book.search.data(), static_cast<size_t>(length));
        empty_search_text();
        book.search_active = false;
    }
    count = std::min(count, RECORD_SIZE - length);
    std::memcpy(text.data() + length, typed, static_cast<size_t>(count));
    d.leave = open_form(d, InputHow::NEW, text.data(), length + count, 0, -1);
}

void delete_unmarked_entries_of_kind() {
    if (book_hooks.delete_unmarked)
        book_hooks.delete_unmarked();
    else if (book.kind == KIND_BUSINESS_CARD)
        keep_marked_entries_flagged();
    else
        keep_marked_entries();
}

void reopen_files(Driver& d) {
    close_files();
    open_files(d.kind);
    index_quiet();
}

// A character chosen with CODE goes where a typed one would: with the IN
// bar into a new entry, else into the search text at its cursor (before a
// separator it is inserted, anything else it replaces).
void put_code(Driver& d, uint8_t c) {
    if (prog.in_flag) {
        open_new_entry(d, &c, 1);
        return;
    }
    bool was_active = book.search_active;
    if (!was_active) empty_search_text();
    book.search_active = true;
    int off = book.search_offset;
    uint8_t here = book.search[static_cast<size_t>(off)];
    bool put = false;
    if (here == FIELD_END || here == LINE_BREAK) {
        if (book.search_length < RECORD_SIZE) {
            std::memmove(book.search.data() + off + 1, book.search.data() + off,
                         static_cast<size_t>(RECORD_SIZE - 1 - off));
            ++book.search_length;
            put = true;
        }
    } else if (off < RECORD_SIZE) {
        if (off >= book.search_length) book.search_length = static_cast<int16_t>(off + 1);
        put = true;
    }
    if (put) {
        book.search[static_cast<size_t>(off)] = c;
        cut_display_lines(book.search.data(), DISPLAY_WIDTH, book.search_lines.data());
        if (off < RECORD_SIZE - 1) book.search_offset = static_cast<int16_t>(off + 1);
        int line = line_of_offset(book.search.data(), book.search_lines.data(), book.search_offset, DISPLAY_WIDTH);
        int row = std::clamp(book.search_cursor.row + line - book.search_cursor.line, BOX_TOP, BOX_TOP + DATA_LINES - 1);
        book.search_cursor =
            EditCursor{static_cast<int16_t>(BOX_LEFT + book.search_offset - line_start(book.search_lines.data(), line)),
                       static_cast<int16_t>(row), static_cast<int16_t>(line)};
    }
    if (was_active) {
        redraw_search_box();
    } else if (book.view == ViewState::PAGE || book.view == ViewState::BROWSE) {
        // As a typed character: the list stays at full width beside the text.
        show_page(false);
    } else {
        drop_results();
        show_index();
    }
}

void function_menu(Driver& d) {
    if (!book_hooks.function_menu) return;
    MenuRequest request;
    request.variant = static_cast<int16_t>(d.kind);
    // Only a search text still being typed; found entries get the full menu.
    request.search_typed = book.search_active && book.search_length > 0;
    request.entry_shown = book.current_entry > 0 && book.data_box_open;
    int item = book_hooks.function_menu(request);
    int pos = request.entry_shown ? book.current_entry - 1 : -1;
    switch (item) {
    case ITEM_UNMARKED_DELETE:
        delete_unmarked_entries_of_kind();
        index_quiet();
        break;
    case ITEM_MESSAGE_EDIT:
        if (book.profile->has_titles) load_titles(d.kind, kind_state.data_name.data());
        if (book.view == ViewState::BROWSE || (book.view == ViewState::RESULTS && book.data_box_open)) {
            draw_data_box(false);
            draw_entry();
        }
        break;
    case ITEM_MULTIPLE_EDIT: {
        int mode = book_hooks.multiple_edit ? book_hooks.multiple_edit(d.kind) : 0;
        empty_search_text();
        book.search_active = false;
        if (mode)
            handle_mode(d, mode);
        else
            index_quiet();
        break;
    }
    case ITEM_COMMUNICATION:
        communication_menu(d);
        break;
    case ITEM_DATA_EDIT:
    case ITEM_DATA_COPY:
        if (pos < 0) break;
        {
            EntryText text = book.current;
            int length = entry_text_length(text.data());
            d.leave = open_form(d, item == ITEM_DATA_EDIT ? InputHow::CHANGE : InputHow::COPY, text.data(), length,
                                book.current_mark, pos);
        }
        break;
    case ITEM_INDIVIDUAL_DELETE:
        if (pos < 0) break;
        if (book_hooks.delete_entry)
            book_hooks.delete_entry(pos);
        else
            delete_index_entry(pos);
        book.results = ResultPage{};
        search_indicator_off();
        if (entry_count() == 0) {
            index_quiet();
        } else {
            int at = std::min(pos, entry_count() - 1);
            show_entry_page(at, book.page_top);
        }
        break;
    case ITEM_TO_SECRET:
    case ITEM_TO_OPEN: {
        if (pos < 0 || !book_hooks.transfer_entry) break;
        int at = book_hooks.transfer_entry(d.kind, pos);
        if (at == -1) {
            // Nothing moved: the entry as it was shown.
            redraw_book_screen();
            break;
        }
        // The pair open now may be the other area's, and a result page
        // names entries of the pair it was found in.
        take_up_pair(d.kind, kind_state.data_handle >= 0 && kind_state.index_handle >= 0);
        book.search_active = false;
        empty_search_text();
        drop_results();
        if (at >= 0 && at < entry_count())
            show_entry_page(at, -ENTRIES_PER_PAGE);
        else
            index_quiet();
        break;
    }
    case ITEM_CODE:
        if (request.code > 0) put_code(d, static_cast<uint8_t>(request.code));
        break;
    case ITEM_FILE_CHANGE:
        reopen_files(d);
        break;
    case ITEM_FILE_CONVERT:
        // Without a file convert to run the menu simply closes.
        if (!book_hooks.file_convert) break;
        book_hooks.file_convert(d.kind);
        index_quiet();
        break;
    default:
        break;
    }
}

void handle_mode(Driver& d, int mode) {
    if (mode == MODE_ESC) {
        if (book.view != ViewState::INDEX || book.search_active) index_quiet();
        return;
    }
    if (mode == MODE_SECRET) {
        if (!book_hooks.secret_key) return;
        bool after_clear = book.clear_pending && book.search_length == 0;
        int next = book_hooks.secret_key(d.kind, after_clear);
        if (next > 0) {
            set_running_kind(next);
            d.leave = true;
        } else {
            show_mode_key_bar(d.kind);
            index_quiet();
        }
        return;
    }
    if (mode == d.kind) {
        show_mode_key_bar(d.kind);
        index_quiet();
        return;
    }
    if ((mode >= KIND_TELEPHONE && mode <= KIND_CALENDAR) || mode == KIND_QUIT) enter_other_mode(d, mode);
}

// After the form closed.
bool run_form(Driver& d) {
    InputResult r = run_input();
    const InputForm& f = book.input;
    switch (r.end) {
    case InputEnd::STORED:
        // A form opened over search results leaves them for the whole list.
        drop_results();
        show_entry_page(r.position, f.under == ViewState::PAGE || f.under == ViewState::BROWSE ? f.under_page_top
                                                                                                : -ENTRIES_PER_PAGE);
        break;
    case InputEnd::DROPPED:
    case InputEnd::ESCAPED:
    case InputEnd::CANCELLED:
        index_quiet();
        break;
    case InputEnd::RELOADED:
        if (book.profile->has_titles) load_titles(d.kind, kind_state.data_name.data());
        index_quiet();
        break;
    case InputEnd::TO_SEARCH_TEXT:
        book.search_active = true;
        drop_results();
        show_index();
        break;
    case InputEnd::MODE:
        handle_mode(d, r.mode);
        if (!d.leave) index_quiet();
        break;
    case InputEnd::MOVE:
        // The typed text is gone; the key works on the view under the form.
        book.view = f.under;
        book.page_top = f.under_page_top;
        book.selected = f.under_selected;
        if (book.view == ViewState::RESULTS) {
            show_results();
            if (book.results.selected > 0) select_result(book.results.selected);
        } else if (book.view == ViewState::PAGE || book.view == ViewState::BROWSE) {
            show_page(book.view == ViewState::BROWSE);
        } else {
            show_index();
        }
        handle_move(d, r.move);
        break;
    case InputEnd::RESULTS:
        show_found_results();
        break;
    case InputEnd::COMMUNICATION:
        index_quiet();
        communication_menu(d);
        break;
    }
    return d.leave;
}

// Reads the next key of the view through the box editor: the search text
// when the right box shows it, else an empty text whose first typed key
// the editor hands back.
ViewKey read_view_key(Driver& d) {
    ViewKey k;
    // F9 right after CLEAR is the password change; any other key typed in
    // between (even one that leaves the text as it was) makes it the plain F9.
    if (book.clear_pending && !next_key_is_f9()) book.clear_pending = false;
    editor.editor_role = ROLE_SEARCH_TEXT;
    editor.input_view_changed = nullptr;
    if (search_box_edited()) {
        cursor_enable(1);
        editor.offset = book.search_offset;
        int r = edit_text(book.search_cursor, book.search_length, DISPLAY_WIDTH, k.key, book.search_lines.data(),
                          book.search.data());
        book.search_length = static_cast<int16_t>(r >= 0 ? r : editor.text_end);
        book.search_offset = editor.offset;
        return k;
    }
    Scratch& s = d.scratch;
    s = Scratch{};
    s.cursor = HOME_CURSOR;
    cursor_enable(0);
    editor.offset = 0;
    int r = edit_text(s.cursor, 0, DISPLAY_WIDTH, k.key, s.lines.data(), s.text.data());
    s.length = static_cast<int16_t>(r >= 0 ? r : editor.text_end);
    s.offset = editor.offset;
    // Enter or COMBINE in a quiet INDEX put "SEARCH FOR ?" up and went on
    // editing: that text is the search text now.
    k.handed_off = r == -1;
    k.began = r >= 0 && editor.search_text_flag;
    return k;
}

// The first key typed where no text was being edited.
void begin_typed(Driver& d) {
    Scratch& s = d.scratch;
    if (prog.in_flag) {
        open_new_entry(d, s.text.data(), s.length);
        return;
    }
    empty_search_text();
    std::memcpy(book.search.data(), s.text.data(), static_cast<size_t>(s.length));
    book.search_length = s.length;
    book.search_offset = s.offset;
    book.search_cursor = s.cursor;
    book.search_active = true;
    switch (book.view) {
    case ViewState::PAGE:
    case ViewState::BROWSE:
        // The list stays, at full width and without a selection.
        show_page(false);
        break;
    case ViewState::RESULTS:
        drop_results();
        show_index();
        break;
    default:
        redraw_search_box();
        break;
    }
    cursor_enable(1);
}

void handle_bar(Driver& d, int bar) {
    if (prog.in_flag) {
        switch (bar) {
        case CMD_CLEAR:
            d.leave = open_form(d, InputHow::NEW, nullptr, 0, 0, -1);
            break;
        case CMD_IN_OUT:
            toggle_in();
            break;
        case CMD_SEARCH:
            if (book.view == ViewState::RESULTS) start_search(d, SearchKind::PREFIX);
            break;
        case CMD_FUNCTION:
            function_menu(d);
            break;
        default:
            break;
        }
        return;
    }
    switch (bar) {
    case CMD_CLEAR:
        index_with_search(true);
        book.clear_pending = true;
        break;
    case CMD_IN_OUT:
        toggle_in();
        if (book.view == ViewState::INDEX && book.search_active) {
            // What was typed as a search text begins the new entry's NAME.
            EntryText text{};
            int length = book.search_length;
            std::memcpy(text.data(), book.search.data(), static_cast<size_t>(length));
            empty_search_text();
            book.search_active = false;
            d.leave = open_form(d, InputHow::NEW, text.data(), length, 0, -1);
        }
        break;
    case CMD_SEARCH:
        start_search(d, SearchKind::PREFIX);
        break;
    case CMD_RANDOM_SEARCH:
        start_search(d, SearchKind::INSIDE);
        break;
    case CMD_FUNCTION:
        function_menu(d);
        break;
    default:
        break;
    }
}

// A notice erased the right part of the screen: what it covered is given
// up, so that the text in the buffers is again what the screen shows.
void notice_closed() {
    if (!book.running) return;
    // Only the modes with a data box beside the list give up its entry; the
    // memo view is the right box itself and keeps its memo.
    bool entry_box = book.profile->has_titles && book.data_box_open &&
                     (book.view == ViewState::BROWSE || book.view == ViewState::RESULTS);
    if (prog.in_flag && entry_box) {
        drop_current();
        // The notice left the data box's title column standing.
        fill_area(26, 5, 40, 19, 0);
    }
    empty_search_text();
}

void start_mode(Driver& d) {
    d.kind = prog.current_kind;
    book = BookState{};
    book.kind = static_cast<int16_t>(d.kind);
    book.profile = &kind_profile(d.kind);
    book.running = true;
    empty_search_text();
    // Inside the secret area its own tab is the one shown.
    if (!kind_state.secret_set_active) note_tab_shown(d.kind);
    fill_area(0, 4, 79, 20, 0);
    // The key bar stays as it was, IN or OUT.
    show_mode_key_bar(d.kind);
    if (prog.in_flag) put_text(5, 21, " I N ", 2);
    search_indicator_off();
    open_files(d.kind);
    index_quiet();
}

void end_mode(Driver& d) {
    cursor_enable(0);
    close_files();
    editor.editor_role = ROLE_GENERAL;
    editor.input_view_changed = nullptr;
}

}  // namespace

void redraw_book_screen() {
    if (!book.running) return;
    switch (book.view) {
    case ViewState::INDEX:
        draw_index_screen();
        break;
    case ViewState::PAGE:
    case ViewState::BROWSE: {
        // The entry shown stays where it was scrolled to.
        int top = book.entry_top;
        show_page(book.view == ViewState::BROWSE);
        if (book.view == ViewState::BROWSE && top != book.entry_top) {
            book.entry_top = top;
            draw_entry();
        }
        break;
    }
    case ViewState::RESULTS:
        show_results();
        break;
    case ViewState::INPUT:
        draw_input_form();
        break;
    }
}

void book_titles_changed() {
    if (!book.running) return;
    if (book.profile->has_titles) load_titles(book.kind, kind_state.data_name.data());
    if (book.view == ViewState::INPUT)
        draw_input_form();
    else if (book.data_box_open && book.current_entry > 0)
        draw_entry();
}

const ModeTable address_book_mode{
    .run = address_book_driver,
    .notice_closed = notice_closed,
    .redraw_screen = redraw_book_screen,
    .titles_changed = book_titles_changed,
    .draw_card_screen = draw_index_screen,
    .editor_view = describe_view,
};

int address_book_driver(int) {
    Driver d;
    start_mode(d);
    while (!d.leave) {
        ViewKey k = read_view_key(d);
        if (k.handed_off || k.began) {
            book.clear_pending = false;
            begin_typed(d);
            if (d.leave) break;
            // After Enter or COMBINE the key that ended the editor still counts.
            if (k.handed_off) continue;
        }
        Command cmd;
        decode_command(k.key, cmd);
        bool clear = cmd.bar == CMD_CLEAR && cmd.mode == MODE_NONE;
        if (cmd.mode != MODE_NONE)
            handle_mode(d, cmd.mode);
        else if (cmd.move != MOVE_NONE)
            handle_move(d, cmd.move);
        else if (cmd.bar != CMD_NONE)
            handle_bar(d, cmd.bar);
        if (!clear) book.clear_pending = false;
    }
    end_mode(d);
    book.running = false;
    return 0;
}

}  // namespace kem
