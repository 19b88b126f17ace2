// How the address book modes begin, end and hand over to another mode, and
// the table through which they join the mode loop.
#include "addressbook/book_driver.h"
#include "addressbook/book_screen.h"
#include "addressbook/book_state.h"
#include "addressbook/book_steps.h"
#include "addressbook/book_views.h"
#include "addressbook/field_titles.h"
#include "screen/editor.h"
#include "screen/keys.h"
#include "screen/mode_bar.h"
#include "screen/program_state.h"
#include "screen/screen.h"
#include "storage/record_files.h"

namespace kem {

// ----------------------------------------------------------- the files

// What the mode keeps of the pair it has open: the titles of its data file
// and the kind's own state over its index.
void take_up_pair(int kind, bool loaded) {
    if (book.profile->has_titles)
        load_titles(kind, kind_state.data_name.data());
    else
        set_default_titles(kind);
    if (loaded && book.profile->views && book.profile->views->files_loaded) book.profile->views->files_loaded();
}

namespace {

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

}  // namespace

void reopen_files(BookDriver& d) {
    close_files();
    open_files(d.kind);
    index_quiet();
}

// ------------------------------------------------ beginning and ending

void start_mode(BookDriver& d) {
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

void end_mode() {
    cursor_enable(0);
    close_files();
    editor.editor_role = ROLE_GENERAL;
    editor.input_view_changed = nullptr;
}

// ------------------------------------------------------ another mode

namespace {

void enter_other_mode(BookDriver& d, int mode) {
    // Inside the secret area its tab stays the one shown.
    enter_chosen_mode(mode, kind_state.secret_set_active ? KIND_SECRET : mode);
    d.leave = true;
}

}  // namespace

void handle_mode(BookDriver& d, int mode) {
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

// ---------------------------------------------------- the mode loop's table

namespace {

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

}  // namespace

const ModeTable address_book_mode{
    .run = address_book_driver,
    .notice_closed = notice_closed,
    .redraw_screen = redraw_book_screen,
    .titles_changed = book_titles_changed,
    .draw_card_screen = draw_index_screen,
    .editor_view = describe_book_view,
};

}  // namespace kem
