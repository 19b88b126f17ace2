#include "app/mode_loop.h"

#include <utility>

#include "addressbook/book_driver.h"
#include "addressbook/card_groups.h"
#include "addressbook/entry_store.h"
#include "calendar/calendar_mode.h"
#include "comm/comm_menu.h"
#include "comm/receive_run.h"
#include "comm/transmit_runs.h"
#include "convert/file_convert.h"
#include "function_menu/function_menu.h"
#include "link/serial_driver.h"
#include "platform/system.h"
#include "print/print_menu.h"
#include "schedule/schedule_driver.h"
#include "schedule/schedule_items.h"
#include "screen/keys.h"
#include "screen/messages.h"
#include "screen/mode_bar.h"
#include "screen/program_state.h"
#include "screen/screen.h"
#include "secret/secret_hooks.h"
#include "storage/record_files.h"
#include "storage/undo_snapshots.h"

namespace kem {

ModeLoopState mode_loop_state;

namespace {

bool is_mode_choice(int m) { return (m >= 1 && m <= 5) || m == MODE_QUIT; }

// Takes the mode picked on the mode selection bar: tabs, current kind and
// the normal bar for it.
void enter_mode(int kind) { enter_chosen_mode(kind, kind); }

// Where the record files put a record they take back: each kind its own
// order.
int recovered_record_position(int kind, const uint8_t* record, const uint8_t* entry) {
    if (kind == KIND_SCHEDULE) return schedule_recovery_position(record, entry);
    return book_recovery_position(kind, record);
}

// A loaded index entry the kind itself finds sound (the schedule checks
// its dates and times; the other kinds' words hold only the number).
bool sound_index_entry(int kind, const uint8_t* entry) { return kind != KIND_SCHEDULE || schedule_entry_sound(entry); }

// Trades the entries of a mode's table with the hooks of the layers below
// the modes: once to put the table in, once more to put back what the
// hooks held before.
void trade_with_hooks(ModeTable& t) {
    std::swap(t.notice_closed, message_hooks.notice_closed);
    std::swap(t.notice_left, message_hooks.redraw_mode);
    std::swap(t.notice_reaches_row_20, message_hooks.notice_reaches_row_20);
    std::swap(t.redraw_screen, function_menu_hooks.redraw_mode_screen);
    std::swap(t.titles_changed, function_menu_hooks.titles_changed);
    std::swap(t.draw_card_screen, function_menu_hooks.draw_card_screen);
    std::swap(t.editor_view, editor_hooks.describe_view);
}

// The mode's driver with its table in the hooks.
void run_mode(const ModeTable& mode, int resume) {
    ModeTable hooks = mode;
    trade_with_hooks(hooks);
    mode.run(resume);
    trade_with_hooks(hooks);
}

}  // namespace

int placeholder_driver(int) {
    note_tab_shown(prog.current_kind);
    // The screen of the mode before must not stand under this mode's tab.
    fill_area(0, 4, 79, 20, 0);
    // Results of the mode before are over, and this mode has only its normal bar.
    if (prog.search_flag) toggle_search();
    put_text(5, 21, "     ", 1);
    Command cmd;
    while (true) {
        int16_t key = wait_command(cmd);
        mode_bar_key(key);
        if (prog.key_bar_state == BAR_MODE_SELECT && is_mode_choice(cmd.mode)) {
            enter_mode(cmd.mode);
            return 0;
        }
    }
}

void register_mode_drivers() {
    mode_loop_state.modes[KIND_TELEPHONE] = &address_book_mode;
    mode_loop_state.modes[KIND_BUSINESS_CARD] = &address_book_mode;
    mode_loop_state.modes[KIND_MEMO] = &address_book_mode;
    mode_loop_state.modes[KIND_SCHEDULE] = &schedule_mode;
    mode_loop_state.modes[KIND_CALENDAR] = &calendar_mode;
    init_card_groups();
    register_secret_hooks();
    storage_hooks.recovery_position = recovered_record_position;
    storage_hooks.entry_sound = sound_index_entry;
    register_schedule_storage_hooks();
    // Whatever an operation changed is on disk before the next key is read.
    sys.before_input = commit_open_pair;
    // The serial line goes back to its own settings after every run and
    // on every way out of the program.
    mode_loop_state.restore_serial_vectors = restore_serial_vectors;
    // The transfers; a test that stands in for them has set its own.
    // A receive run that stored nothing keeps no undo snapshot: an undo
    // then goes back to a run that changed something.
    if (!mode_loop_state.receive_run) mode_loop_state.receive_run = [] {
        receive_run();
        drop_unchanged_undo_snapshot();
    };
    if (!mode_loop_state.transmit_all_run) mode_loop_state.transmit_all_run = [] { transmit_all_run(); };
    register_comm_hooks();
    register_print_hooks();
    register_convert_hooks();
}

int mode_loop() {
    note_tab_shown(0);
    Command cmd;
    do {
        wait_command(cmd);
    } while (!is_mode_choice(cmd.mode));
    enter_mode(cmd.mode);
    while (prog.current_kind != KIND_QUIT) {
        if (!(prog.current_kind == KIND_CALENDAR && prog.receive_request)) kind_state.space_short = 0;
        int kind = prog.current_kind;
        int resume = 0;
        if (kind == KIND_CALENDAR) {
            resume = prog.calendar_resume;
            prog.calendar_resume = 0;
        }
        if (kind >= 1 && kind <= 6) {
            const ModeTable* mode = mode_loop_state.modes[kind];
            if (mode)
                run_mode(*mode, resume);
            else
                placeholder_driver(resume);
        }
        if (prog.receive_request == 1) {
            if (mode_loop_state.receive_run) mode_loop_state.receive_run();
            receive_request_done();
            if (mode_loop_state.restore_serial_vectors) mode_loop_state.restore_serial_vectors();
        }
        if (prog.transmit_all_request == 1) {
            int remembered = prog.current_kind;
            if (mode_loop_state.transmit_all_run) mode_loop_state.transmit_all_run();
            transmit_all_request_done();
            if (mode_loop_state.restore_serial_vectors) mode_loop_state.restore_serial_vectors();
            if (prog.current_kind == KIND_CALENDAR) {
                enter_chosen_mode(remembered, remembered);
                if (remembered == KIND_CALENDAR) prog.calendar_resume = 1;
            }
        }
    }
    return 0;
}

}  // namespace kem
