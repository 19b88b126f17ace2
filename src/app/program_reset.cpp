/*
 * Takes the process back to its start values between runs, calling the subsystems' own resets and
 * assigning default objects over the shared hook tables and DOS state. The message hooks and mode
 * tables come back empty; run_kemtool fills them again before it enters the mode loop.
 */
#include "app/program_reset.h"

#include "addressbook/book_state.h"
#include "addressbook/card_groups.h"
#include "addressbook/card_list.h"
#include "app/command_line.h"
#include "app/mode_loop.h"
#include "app/startup.h"
#include "calendar/calendar_state.h"
#include "comm/comm_menu.h"
#include "link/hardware_params.h"
#include "link/link.h"
#include "link/serial_driver.h"
#include "exchange/exchange_runs.h"
#include "exchange/exchange_text.h"
#include "exchange/reminders.h"
#include "function_menu/function_menu.h"
#include "platform/dir_lock.h"
#include "platform/dir_watch.h"
#include "platform/dos_files.h"
#include "platform/keyboard.h"
#include "platform/system.h"
#include "platform/video.h"
#include "print/print_output.h"
#include "schedule/calendar_data.h"
#include "schedule/day_marks.h"
#include "schedule/schedule_state.h"
#include "screen/editor.h"
#include "screen/messages.h"
#include "screen/program_state.h"
#include "screen/screen.h"
#include "secret/secret_state.h"
#include "storage/pair_snapshot.h"
#include "storage/record_files.h"

namespace kem {

void reset_all_state() {
    reset_program_state();
    reset_screen();
    reset_editor_state();
    // Clears the done flag: left set, it would make the next run's shutdown_machine return at
    // once, with the terminal still started and the directory still locked.
    reset_startup_state();
    reset_kind_state();
    unlock_data_dir();
    reset_card_groups();
    reset_card_list();
    storage_hooks = StorageHooks{};
    clear_bios_keys();
    dos = DosState{};
    message_hooks = MessageHooks{};
    reset_function_menu_state();
    mode_loop_state = ModeLoopState{};
    reset_book_state();
    // The line gets its own settings back before the driver forgets it.
    reset_serial_driver();
    reset_link_state();
    reset_hardware_params();
    reset_comm_state();
    reset_print_state();
    book_hooks = BookHooks{};
    reset_schedule_state();
    schedule_hooks = ScheduleHooks{};
    reset_calendar_data();
    reset_calendar_state();
    calendar_hooks = CalendarHooks{};
    reset_other_area_index();
    reset_secret_state();
    reset_command_line_state();
    exchange_notices = ExchangeNotices{};
    reset_exchange_text();
    reset_reminder_state();
    dir_watch_hooks = DirWatchHooks{};
    pair_snapshot_hooks = PairSnapshotHooks{};
    // sys is reset field by field; backend and shutdown_hook keep their values here.
    sys.shutting_down = false;
    sys.pending_signal = 0;
    sys.window_changed = 0;
    sys.tick_hook = nullptr;
    sys.last_tick = 0;
    sys.pump_hook = nullptr;
    sys.before_input = nullptr;
    // -1 stands for no descriptor, since 0 is a valid one.
    sys.extra_wait_fd = -1;
}

}  // namespace kem
