/*
 * Sends diary items by loading them one at a time into the shared transfer.item and handing the
 * link a builder that encodes that item into serial.tx_source. A sender first runs begin_kind for
 * the box, the optional connection and the header, then sends its items and stops at the first
 * nonzero result. The senders leave the closing end of transmission to their caller. The run over
 * all kinds connects once, sets link_state.all_kinds_run and then calls the senders with connect
 * false.
 */
#include "comm/transmit_runs.h"

#include <cstring>

#include "addressbook/entry_text.h"
#include "comm/item_blocks.h"
#include "comm/run_kinds.h"
#include "link/link.h"
#include "link/serial_driver.h"
#include "schedule/calendar_data.h"
#include "schedule/schedule_items.h"
#include "screen/program_state.h"
#include "screen/screen.h"
#include "storage/record_files.h"

namespace kem {

namespace {

// Esc between two items: the message, and "!" to the diary.
bool escaped_between_items() {
    if (poll_escape() == 0) return false;
    show_link_message(MSG_STOP);
    link_send_stop();
    return true;
}

void take_entry(int pos) {
    OutgoingItem& it = transfer.item;
    it.kind = kind_state.kind;
    std::memcpy(it.text.data(), entry_at_position(pos), RECORD_SIZE);
    it.marked = (index_word(pos) & mark_bit) != 0;
}

// The text is first set to an empty one, because entry_slot may lead to no record; without that
// the item would go out with the text of the item before it.
void take_schedule_item(int pos) {
    OutgoingItem& it = transfer.item;
    it.kind = KIND_SCHEDULE;
    const uint8_t* e = schedule_entry(pos);
    std::memcpy(it.entry.data(), e, SCHEDULE_ENTRY_SIZE);
    it.marked = entry_is_marked(e);
    it.text.fill(0);
    it.text[0] = TEXT_END;
    if (const uint8_t* r = record_ptr(entry_slot(e))) std::memcpy(it.text.data(), r, RECORD_SIZE);
}

void take_month(int year, int month) {
    OutgoingItem& it = transfer.item;
    it.kind = KIND_CALENDAR;
    it.year = year;
    it.month = month;
    int index = -1;
    // A month not found in the calendar data gets day_bits 0, so nothing is left over from an
    // earlier month. The lookup takes the year counted from YEAR_BASE, while the item keeps the
    // full year.
    it.day_bits = find_calendar_month(year - YEAR_BASE, month, index) == 0 ? month_day_bits(index) : 0;
    it.marked = false;
}

// The box, the connection when asked for, the kind's header.
int begin_kind(bool connect) {
    // In a run over all kinds the caller has already drawn the screen, so the box is left out.
    if (!link_state.all_kinds_run) show_transmit_box();
    if (connect && link_connect(1) != 0) return -1;
    return link_send_header();
}

int send_item() { return link_send_item(build_item_block); }

// The period narrowed to the dates of the first and last items.
bool narrow_to_items(Period& p) {
    // Relies on the entries being in date order, so that positions 0 and n - 1 hold the earliest
    // and latest dates. With items from 10 March to 20 May, a period of 1 to 30 June becomes 1
    // June to 20 May, and the reversed range gives false. p may be changed even then.
    const int n = kind_state.entry_count;
    if (n <= 0) return false;
    const Date first = entry_date(schedule_entry(0));
    const Date last = entry_date(schedule_entry(n - 1));
    if (date_key(p.from) < date_key(first)) p.from = first;
    if (date_key(p.to) > date_key(last)) p.to = last;
    return date_key(p.from) <= date_key(p.to);
}

uint32_t month_bits(int year, int month) {
    int index = -1;
    return find_calendar_month(year - YEAR_BASE, month, index) == 0 ? month_day_bits(index) : 0;
}

// Every month from the period's FROM month to its TO month.
template <typename F>
void for_each_month(const Period& p, F&& f) {
    int y = p.from.year, m = p.from.month;
    // Both ends are included, and a period that runs backwards calls f for no month. From 11/1999
    // to 2/2000, months 11 and 12 pass on the smaller year alone, and 1 and 2 on the month test. f
    // returns false to stop the walk early.
    while (y < p.to.year || (y == p.to.year && m <= p.to.month)) {
        if (!f(y, m)) return;
        next_month(y, m);
    }
}

}  // namespace

// Works from transfer.item alone, so the item must stay unchanged until its sending is over; a
// repeat then carries the same content.
void build_item_block() {
    const OutgoingItem& it = transfer.item;
    uint8_t* out = serial.tx_source.data();
    switch (it.kind) {
    case KIND_SCHEDULE: build_schedule_block(out, it.entry.data(), it.text.data()); break;
    case KIND_CALENDAR: build_month_block(out, it.year, it.month, it.day_bits); break;
    default: build_entry_block(out, it.text.data(), it.marked); break;
    }
}

int send_selected_items(const SelectionList& list) {
    if (list.count <= 0) return SENT_NOTHING;
    int r = begin_kind(true);
    if (r != 0) return r;
    for (int i = 0; i < list.count; ++i) {
        // The list holds positions counted from 1; a 0 or a position beyond the last entry is
        // skipped.
        const int pos = list.positions[static_cast<size_t>(i)] - 1;
        if (pos < 0 || pos >= kind_state.entry_count) continue;
        take_entry(pos);
        r = send_item();
        if (r != 0) return r;
    }
    return 0;
}

int send_all_items(bool connect) {
    if (kind_state.entry_count <= 0) return SENT_NOTHING;
    int r = begin_kind(connect);
    if (r != 0) return r;
    for (int pos = 0; pos < kind_state.entry_count; ++pos) {
        take_entry(pos);
        r = send_item();
        if (r != 0) return r;
    }
    return 0;
}

int send_schedule_item(int pos) {
    if (pos < 0 || pos >= kind_state.entry_count) return SENT_NOTHING;
    int r = begin_kind(true);
    if (r != 0) return r;
    take_schedule_item(pos);
    return send_item();
}

bool schedule_period_has_items(const Period& period) {
    Period p = period;
    if (!narrow_to_items(p)) return false;
    for (int pos = 0; pos < kind_state.entry_count; ++pos) {
        const int in = schedule_entry_in_range(p.from, p.to, pos);
        // A negative answer ends the search, as no later entry is expected to fall in the range; 0
        // only passes over this entry.
        if (in < 0) break;
        if (in > 0) return true;
    }
    return false;
}

int send_schedule_period(bool connect, const Period& period) {
    Period p = period;
    if (!schedule_period_has_items(p)) return SENT_NOTHING;
    // The check above narrowed its own copy, so p is narrowed again here. The result needs no
    // test, since that check has already succeeded.
    narrow_to_items(p);
    int r = begin_kind(connect);
    if (r != 0) return r;
    bool first = true;
    for (int pos = 0; pos < kind_state.entry_count; ++pos) {
        const int in = schedule_entry_in_range(p.from, p.to, pos);
        if (in < 0) break;
        if (in == 0) continue;
        // Esc is polled only between items, so the first one follows the header directly.
        if (!first && escaped_between_items()) return -1;
        first = false;
        take_schedule_item(pos);
        r = send_item();
        if (r != 0) return r;
    }
    return 0;
}

int send_calendar_month(int year, int month) {
    int r = begin_kind(true);
    if (r != 0) return r;
    // There is no check for highlights here: a month without any is still sent, with day_bits 0.
    take_month(year, month);
    return send_item();
}

bool calendar_period_has_months(const Period& period) {
    bool found = false;
    for_each_month(period, [&](int y, int m) {
        found = month_bits(y, m) != 0;
        return !found;
    });
    return found;
}

int send_calendar_period(bool connect, const Period& period) {
    if (!calendar_period_has_months(period)) return SENT_NOTHING;
    int r = begin_kind(connect);
    if (r != 0) return r;
    bool first = true;
    // The walk itself returns nothing, so the lambda leaves its outcome in r and returns false to
    // stop at the first nonzero one.
    for_each_month(period, [&](int y, int m) {
        if (month_bits(y, m) == 0) {
            // A month without highlights still gives Esc its turn.
            if (escaped_between_items()) r = -1;
            return r == 0;
        }
        if (!first && escaped_between_items()) {
            r = -1;
            return false;
        }
        first = false;
        take_month(y, m);
        r = send_item();
        return r == 0;
    });
    return r;
}

int transmit_all_run() {
    fill_area(0, 4, 79, 20, 0);
    clear_cells(41, 4, 75, 4);
    put_text(47, 4, "ALL DATA TRANSMIT  ", 2);
    draw_frame(11, 8, 31, 12);
    put_text(14, 10, "T R A N S M I T", 1);
    put_text(9, 19, "PRESS [ESC] KEY TO CANCEL", 1);
    begin_link_run();
    link_state.all_kinds_run = false;
    // A device that cannot be had fails the wake-up as a line without DSR.
    open_comm_port();
    if (link_connect(1) != 0) {
        transmit_all_request_done();
        wait_key_after_escape();
        return -1;
    }
    link_state.all_kinds_run = true;
    const Period all = whole_range();
    bool completed = false;
    int kind = KIND_TELEPHONE;
    for (; kind <= KIND_CALENDAR; ++kind) {
        show_run_kind(kind);
        put_text(47, 4, "ALL DATA TRANSMIT  ", 2);
        draw_frame(11, 8, 31, 12);
        put_text(14, 10, "T R A N S M I T", 1);
        put_text(9, 19, "PRESS [ESC] KEY TO CANCEL", 1);
        int r = 0;
        // A kind that cannot be opened or has no data leaves r at 0, and the run goes on to the
        // next kind.
        if (open_run_kind(kind, false) == 0 && run_kind_has_data(kind)) {
            if (kind == KIND_SCHEDULE)
                r = send_schedule_period(false, all);
            else if (kind == KIND_CALENDAR)
                r = send_calendar_period(false, all);
            else
                r = send_all_items(false);
        }
        close_run_kind(kind, false);
        // Only -1 ends the run. A refused kind (0x82) or SENT_NOTHING lets the next kind have its
        // turn.
        if (r == -1) break;
        if (kind == KIND_CALENDAR) completed = true;
    }
    // The end of transmission is sent only if the loop got past the calendar, the last kind,
    // without a -1; otherwise the run reports -1.
    int result = completed ? link_send_end() : -1;
    link_state.all_kinds_run = false;
    transmit_all_request_done();
    serial_close();
    wait_key_after_escape();
    return result;
}

}  // namespace kem
