// The FUNCTION menu of the address book modes: the menu of the function
// menu's layer asks and confirms, and the item chosen is carried out here
// on the running view.
#include <algorithm>
#include <cstring>

#include "addressbook/book_driver.h"
#include "addressbook/book_screen.h"
#include "addressbook/book_state.h"
#include "addressbook/book_steps.h"
#include "addressbook/book_views.h"
#include "addressbook/entry_store.h"
#include "addressbook/field_titles.h"
#include "screen/menu_items.h"
#include "screen/program_state.h"
#include "storage/record_files.h"

namespace kem {

// The communication menu: a transmit of the kind runs inside it; an
// all-data transmit or a receive is handed to the mode loop, which runs it
// once this driver has closed its files.
void communication_menu(BookDriver& d) {
    int r = book_hooks.communication_menu ? book_hooks.communication_menu(d.kind) : 0;
    if (request_transfer(r)) d.leave = true;
}

namespace {

void delete_unmarked_entries_of_kind() {
    if (book_hooks.delete_unmarked)
        book_hooks.delete_unmarked();
    else if (book.kind == KIND_BUSINESS_CARD)
        keep_marked_entries_flagged();
    else
        keep_marked_entries();
}

// A character chosen with CODE goes where a typed one would: with the IN
// bar into a new entry, else into the search text at its cursor (before a
// separator it is inserted, anything else it replaces).
void put_code(BookDriver& d, uint8_t c) {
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
        int row = std::clamp(book.search_cursor.row + line - book.search_cursor.line, BOOK_BOX_TOP,
                             BOOK_BOX_TOP + DATA_LINES - 1);
        int col = BOOK_BOX_LEFT + book.search_offset - line_start(book.search_lines.data(), line);
        book.search_cursor =
            EditCursor{static_cast<int16_t>(col), static_cast<int16_t>(row), static_cast<int16_t>(line)};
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

}  // namespace

void carry_out_function_menu(BookDriver& d) {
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
        if (kind_state.entry_count == 0) {
            index_quiet();
        } else {
            int at = std::min(pos, kind_state.entry_count - 1);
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
        if (at >= 0 && at < kind_state.entry_count)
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

}  // namespace kem
