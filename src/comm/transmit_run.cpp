// The TRANSMIT choices as the running mode carries them out: what is
// picked on which screen, and what is sent after it.
#include "comm/comm_menu.h"
#include "comm/selection_screens.h"
#include "comm/transmit_runs.h"
#include "link/link.h"
#include "link/serial_driver.h"
#include "schedule/calendar_data.h"
#include "schedule/schedule_state.h"
#include "screen/program_state.h"
#include "storage/record_files.h"

namespace kem {

namespace {

// A sending that went through whole is closed with the end of transmission.
int end_after(int sent) {
    if (sent == 0) return link_send_end();
    return sent == SENT_NOTHING ? 0 : -1;
}

int address_book_choice(int choice) {
    if (choice == 1) {
        int r = 0;
        if (select_items(PURPOSE_TRANSMIT) == ANSWER_YES) {
            open_comm_port();
            r = end_after(send_selected_items(transfer.selection));
        }
        transfer.selection = SelectionList{};
        return r;
    }
    if (confirm_line(CONFIRM_MODE_TRANSMIT) != ANSWER_YES) return 0;
    open_comm_port();
    return end_after(send_all_items(true));
}

// Picking one item (or month) after another, each sent on a connection of
// its own; Esc after a pick that was sent tells the diary it is over.
template <typename Pick, typename Send>
int pick_and_send(Pick&& pick, Send&& send) {
    bool sent = false;
    while (pick() == ANSWER_YES) {
        open_comm_port();
        int r = send();
        sent = r == 0;
        if (r == -1) return -1;
    }
    if (sent) {
        link_send_stop();
        show_link_message(MSG_STOP);
    }
    return 0;
}

int schedule_choice(int choice) {
    if (choice == 1) {
        return pick_and_send([] { return pick_schedule_item(PURPOSE_TRANSMIT); },
                             [] { return send_schedule_item(schedule.run.current); });
    }
    if (kind_state.entry_count <= 0) return 0;
    if (enter_period(KIND_SCHEDULE, PURPOSE_TRANSMIT) != 0) return 0;
    if (!schedule_period_has_items(transfer.period)) return 0;
    open_comm_port();
    return end_after(send_schedule_period(true, transfer.period));
}

int calendar_choice(int choice) {
    if (choice == 1) {
        int year = 0, month = 0;
        return pick_and_send([&] { return pick_month(PURPOSE_TRANSMIT, year, month); },
                             [&] { return send_calendar_month(year, month); });
    }
    if (calendar_data.month_count <= 0) return 0;
    if (enter_period(KIND_CALENDAR, PURPOSE_TRANSMIT) != 0) return 0;
    if (!calendar_period_has_months(transfer.period)) return 0;
    open_comm_port();
    return end_after(send_calendar_period(true, transfer.period));
}

}  // namespace

int transmit_run(int choice) {
    begin_link_run();
    link_state.all_kinds_run = false;
    const int kind = prog.current_kind;
    if (choice == 3) {
        if (confirm_line(CONFIRM_ALL_TRANSMIT) == ANSWER_YES) return 1;
        redraw_mode();
        return 0;
    }
    int r = 0;
    if (kind == KIND_SCHEDULE)
        r = schedule_choice(choice);
    else if (kind == KIND_CALENDAR)
        r = calendar_choice(choice);
    else
        r = address_book_choice(choice);
    // After Esc the STOP message stays up until a key: that key is its
    // answer, and the mode's screen comes back only then.
    wait_key_after_escape();
    redraw_mode();
    serial_close();
    return r;
}

}  // namespace kem
