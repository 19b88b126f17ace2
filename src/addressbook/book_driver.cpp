#include "addressbook/book_driver.h"

#include <algorithm>
#include <cstring>

#include "addressbook/book_screen.h"
#include "addressbook/book_search.h"
#include "addressbook/book_state.h"
#include "addressbook/book_steps.h"
#include "addressbook/book_views.h"
#include "addressbook/data_input.h"
#include "addressbook/entry_store.h"
#include "addressbook/field_titles.h"
#include "screen/editor.h"
#include "screen/keys.h"
#include "screen/messages.h"
#include "screen/mode_bar.h"
#include "screen/program_state.h"
#include "screen/screen.h"
#include "storage/record_files.h"

namespace kem {

namespace {

struct ViewKey {
    int16_t key = 0;
    bool handed_off = false;  // the editor gave the first typed key back: it is in the scratch text
    bool began = false;       // Enter or COMBINE put "SEARCH FOR ?" up over the scratch text
};

}  // namespace

// A search notice's answer (no entries, nothing found, too many terms).
void after_notice(BookDriver& d, int r) {
    if (r >= 32) {
        // The key begins a new search text.
        empty_search_text();
        uint8_t c = static_cast<uint8_t>(r);
        book.search[0] = c;
        book.search_length = 1;
        book.search_offset = 1;
        book.search_cursor = c == LINE_BREAK ? EditCursor{BOOK_BOX_LEFT, BOOK_BOX_TOP + 1, 1}
                                             : EditCursor{BOOK_BOX_LEFT + 1, BOOK_BOX_TOP, 0};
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
        book.search_cursor = BOOK_HOME_CURSOR;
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

namespace {

void start_search(BookDriver& d, SearchKind how) {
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

// After the form closed.
bool run_form(BookDriver& d) {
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

}  // namespace

// Opens the data input and runs it; what follows is shown here.
bool open_form(BookDriver& d, InputHow how, const uint8_t* text, int length, uint16_t mark, int edited_pos) {
    open_input(how, text, length, mark, edited_pos);
    return run_form(d);
}

// The IN bar's way of beginning an entry with what was just typed.  A
// search text standing in the INDEX's right box (begun at a notice) is
// carried into the NAME before it, as F2 carries it, so that nothing shown
// is lost.
void open_new_entry(BookDriver& d, const uint8_t* typed, int count) {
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

namespace {

// Reads the next key of the view through the box editor: the search text
// when the right box shows it, else an empty text whose first typed key
// the editor hands back.
ViewKey read_view_key(BookDriver& d) {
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
    s.cursor = BOOK_HOME_CURSOR;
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
void begin_typed(BookDriver& d) {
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

void handle_bar(BookDriver& d, int bar) {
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
            carry_out_function_menu(d);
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
        carry_out_function_menu(d);
        break;
    default:
        break;
    }
}

}  // namespace

int address_book_driver(int) {
    BookDriver d;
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
    end_mode();
    book.running = false;
    return 0;
}

}  // namespace kem
