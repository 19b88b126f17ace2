#include "comm/receive_run.h"

#include <array>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "addressbook/entry_store.h"
#include "addressbook/entry_text.h"
#include "calendar/calendar_view.h"
#include "comm/item_blocks.h"
#include "comm/received_store.h"
#include "comm/run_kinds.h"
#include "comm/transfer_state.h"
#include "link/link.h"
#include "link/link_records.h"
#include "link/serial_driver.h"
#include "schedule/calendar_data.h"
#include "schedule/schedule_state.h"
#include "screen/messages.h"
#include "screen/program_state.h"
#include "screen/screen.h"
#include "storage/record_files.h"
#include "storage/undo_snapshots.h"

namespace kem {

int store_received_month(int year, int month, uint32_t day_bits) {
    int index = -1;
    if (find_calendar_month(year - YEAR_BASE, month, index) == 0) {
        if (month_day_bits(index) != 0) return MONTH_KEPT;
    } else {
        if (day_bits == 0) return MONTH_STORED;
        index = calendar_month_entry(year - YEAR_BASE, month);
        if (index < 0) return MONTH_NO_ROOM;
    }
    set_month_day_bits(index, day_bits);
    return commit_calendar_data() == 0 ? MONTH_STORED : MONTH_WRITE_FAILED;
}

namespace {

// How the handling of one received item ends.
enum class ItemEnd { ACKNOWLEDGE, STOP_RUN };

// Items equal to one already stored are acknowledged and left out: the
// diary sending the same data twice must not double the directory.  The
// keys are those of the open kind's pair (none for the calendar, whose
// months are compared where they are stored).
struct Duplicates {
    std::set<std::string> keys;
    int skipped = 0;
};

// The last item stored, to know it again when the diary sends it once
// more: its "#" was lost, the diary waited in vain, woke the line up again
// and started over with the same item.  An item that comes right after a
// wake-up and equals the last one stored is that repeat.
struct LastStored {
    bool repeat_possible = false;
    std::vector<uint8_t> signature;
    uint16_t wakeups = 0;  // serial.wakeups_answered when it was acknowledged
};

// The kind, the mark and the records of the item in rx_block.
std::vector<uint8_t> item_signature() {
    const ReceivedBlock& rb = link_state.received;
    std::vector<uint8_t> sig{static_cast<uint8_t>(rb.kind), static_cast<uint8_t>(rb.marked)};
    BlockRecord r;
    for (int at = rb.item_data; read_block_record(serial.rx_block.data(), serial.rx_block_size, at, r) &&
                                r.type == REC_DATA;
         at += r.chars)
        sig.insert(sig.end(), serial.rx_block.begin() + r.at, serial.rx_block.begin() + r.at + r.chars);
    return sig;
}

void draw_receive_screen(int kind) {
    draw_run_title(kind);
    draw_frame(41, 4, 75, 20);
    clear_cells(41, 4, 75, 4);
    put_text(45, 4, "R E C E I V E", 2);
    draw_frame(12, 8, 29, 12);
    put_text(15, 10, " RECEIVE OK !", 1);
    put_text(9, 19, "PRESS [ESC] KEY TO CANCEL", 1);
}

void clear_received_area() { fill_area(42, 5, 74, 19, 0); }

// The stored entry's lines in the right box, as the data box shows them.
void show_received_entry(const uint8_t* text, bool marked) {
    clear_received_area();
    DisplayLines lines;
    split_display_lines(text, lines);
    int offset = 0;
    for (int l = 0; l < lines.count && l < 15; ++l) {
        int len = lines.length[static_cast<size_t>(l)];
        int shown = len;
        if (shown > 0 && (text[offset + shown - 1] == FIELD_END || text[offset + shown - 1] == LINE_BREAK)) --shown;
        for (int i = 0; i < shown; ++i) put_char(43 + i, 5 + l, text[offset + i], 1);
        offset += len;
    }
    if (marked) put_char(42, 5, 16, 1);
}

void show_received_item(const ScheduleItem& item, const Date& date) {
    clear_received_area();
    char line[40];
    std::snprintf(line, sizeof line, "%4d - %2d - %2d (%s)", date.year, date.month, date.day,
                  weekday_names[weekday_of(date)]);
    put_text(54, 5, line, 1);
    if (item.start.present()) {
        std::snprintf(line, sizeof line, "%02d:%02d", item.start.hour, item.start.minute);
        put_text(43, 6, line, 1);
    }
    std::array<uint8_t, LINE_TABLE_SIZE> table{};
    int first = cut_display_lines(item.text.data(), SCHEDULE_LINE_WIDTH, table.data()) > 0 ? table[0] : 0;
    if (first > 0 && item.text[static_cast<size_t>(first - 1)] == LINE_BREAK) --first;
    for (int i = 0; i < first; ++i) put_char(49 + i, 6, item.text[static_cast<size_t>(i)], 1);
}

void show_received_month(int year, int month) {
    clear_received_area();
    std::array<uint8_t, 32> highlight{};
    const std::array<uint8_t, 32> marks{};
    int index = -1;
    const uint32_t bits = find_calendar_month(year - YEAR_BASE, month, index) == 0 ? month_day_bits(index) : 0;
    for (int d = 1; d <= 31; ++d) highlight[static_cast<size_t>(d - 1)] = (bits & (0x80000000u >> (d - 1))) ? 1 : 0;
    draw_month_block(6, year, month, highlight, marks);
}

// The alarm clash, told without waiting: the diary waits for its "#".
void show_alarm_clash() {
    clear_received_area();
    draw_frame(45, 8, 72, 13);
    put_text(47, 10, "THAT TIME ALREADY       ", 1);
    put_text(47, 11, "SET FOR SCHEDULE ALARM !", 1);
}

ItemEnd store_entry_item(int kind, const uint8_t* block, int size, int start, Duplicates& dup, bool& stored) {
    ReceivedText t;
    parse_text_item(block, size, start, t);
    std::string key = entry_key(t.text.data());
    if (dup.keys.count(key)) {
        ++dup.skipped;
        return ItemEnd::ACKNOWLEDGE;
    }
    if (kind_state.entry_count >= MAX_ENTRIES) {
        link_send_stop();
        notice_box(NOTICE_DATA_FULL);
        return ItemEnd::STOP_RUN;
    }
    int position = -1;
    const uint16_t mark = link_state.received.marked ? mark_bit : 0;
    int r = store_received_entry(kind, t.text.data(), mark, position);
    if (r == STORE_OK) {
        stored = true;
        dup.keys.insert(std::move(key));
        show_received_entry(entry_at_position(position), mark != 0);
        return ItemEnd::ACKNOWLEDGE;
    }
    // A text the kind does not keep (a card without EMPLOYER or NAME, the
    // search's combine mark) is refused alone; the run goes on.
    if (r == STORE_REFUSED) return ItemEnd::ACKNOWLEDGE;
    link_send_stop();
    return ItemEnd::STOP_RUN;
}

ItemEnd store_schedule_entry(const uint8_t* block, int size, int start, Duplicates& dup, bool& stored) {
    ScheduleItem item;
    item.date = schedule.run.item.date;
    bool cut = false;
    int p = parse_schedule_item(block, size, start, item, cut);
    if (p == PARSE_BAD_RECORD) {
        show_link_message(MSG_RECEIVE_ERROR);
        link_send_stop();
        return ItemEnd::STOP_RUN;
    }
    if (p == PARSE_REFUSED) return ItemEnd::ACKNOWLEDGE;
    std::string key = schedule_item_key(item);
    if (dup.keys.count(key)) {
        ++dup.skipped;
        return ItemEnd::ACKNOWLEDGE;
    }
    if (kind_state.entry_count >= MAX_SCHEDULE_ENTRIES) {
        link_send_stop();
        fill_area(42, 5, 74, 19, 0);
        notice_box(NOTICE_DATA_FULL);
        return ItemEnd::STOP_RUN;
    }
    item.mark = link_state.received.marked;
    const Date date = item.term ? item.from : item.date;
    ScheduleItem shown = item;
    int position = -1;
    int r = store_received_schedule_item(item, 0, position);
    if (r == RECEIVED_STORED) {
        stored = true;
        dup.keys.insert(std::move(key));
        show_received_item(shown, date);
        return ItemEnd::ACKNOWLEDGE;
    }
    if (r == RECEIVED_ALARM_TAKEN) {
        show_alarm_clash();
        return ItemEnd::ACKNOWLEDGE;
    }
    link_send_stop();
    return ItemEnd::STOP_RUN;
}

ItemEnd store_month_item(const uint8_t* block, int size, int start, Duplicates& dup, bool& stored) {
    int year = 0, month = 0;
    uint32_t bits = 0;
    if (parse_calendar_item(block, size, start, year, month, bits) != PARSE_OK) return ItemEnd::ACKNOWLEDGE;
    int index = -1;
    // A month that holds these very highlights already is a duplicate;
    // one with other highlights keeps them (not a duplicate, not counted).
    if (bits != 0 && find_calendar_month(year - YEAR_BASE, month, index) == 0 && month_day_bits(index) == bits)
        ++dup.skipped;
    int r = store_received_month(year, month, bits);
    if (r == MONTH_STORED || r == MONTH_KEPT) {
        stored = r == MONTH_STORED;
        show_received_month(year, month);
        return ItemEnd::ACKNOWLEDGE;
    }
    link_send_stop();
    if (r == MONTH_NO_ROOM) notice_box(NOTICE_DATA_FULL);
    return ItemEnd::STOP_RUN;
}

ItemEnd store_item(Duplicates& dup, bool& stored) {
    const ReceivedBlock& rb = link_state.received;
    const uint8_t* block = serial.rx_block.data();
    const int size = serial.rx_block_size;
    switch (rb.kind) {
    case KIND_TELEPHONE:
    case KIND_BUSINESS_CARD:
    case KIND_MEMO: return store_entry_item(rb.kind, block, size, rb.item_data, dup, stored);
    case KIND_SCHEDULE: return store_schedule_entry(block, size, rb.item_data, dup, stored);
    case KIND_CALENDAR: return store_month_item(block, size, rb.item_data, dup, stored);
    default: return ItemEnd::ACKNOWLEDGE;
    }
}

// The end of the run tells how many items it left out as duplicates,
// when it left any out.
void tell_skipped(const Duplicates& dup) {
    if (dup.skipped == 0) return;
    // The run is over: its cancel line goes.
    fill_area(5, 19, 37, 19, 0);
    char count[28];
    std::snprintf(count, sizeof count, "     SKIPPED : %-12d", dup.skipped);
    notice_lines(" DATA ITEMS ALREADY STORED ", count);
}

// The end of a run that did not reach the end of transmission.
int end_early(int kind, const Duplicates& dup) {
    close_run_kind(kind, true);
    receive_request_done();
    serial_close();
    wait_key_after_escape();
    tell_skipped(dup);
    return -1;
}

// The kind's files opened for the items that follow, its tab and screen
// shown, the keys of what it holds taken.  False when the disk has no room
// for them: the run ends, and a diary already sending is told "!" so that
// it stops too.
bool take_up_kind(int kind, bool connected, Duplicates& dup) {
    transfer.last_kind = static_cast<int16_t>(kind);
    show_run_kind(kind);
    draw_receive_screen(kind);
    dup.keys.clear();
    if (open_run_kind(kind, true) == 0 || !kind_state.space_short) {
        if (kind != KIND_CALENDAR) stored_keys(kind, dup.keys);
        return true;
    }
    close_run_kind(kind, true);
    receive_request_done();
    if (connected) {
        link_send_stop();
        serial_close();
    }
    notice_box(NOTICE_DISK_FULL);
    return false;
}

}  // namespace

int receive_run() {
    // The run can be taken back with kemtool --undo: the files it may
    // change are copied before it opens or stores anything.  Without the
    // copy it does not start (nothing was changed).
    if (take_undo_snapshot("receive run") != UNDO_OK) {
        notice_box(NOTICE_DISK_FULL);
        return -1;
    }
    begin_link_run();
    link_state.all_kinds_run = false;
    transfer.skip_data = true;
    int kind = prog.current_kind;
    if (kind < KIND_TELEPHONE || kind > KIND_CALENDAR) kind = KIND_TELEPHONE;
    Duplicates dup;
    if (!take_up_kind(kind, false, dup)) return -1;
    // A device that cannot be had fails the wait as a silent line does.
    open_comm_port();
    if (link_await_peer() != 0) return end_early(kind, dup);

    LastStored last;
    while (true) {
        int r = link_receive_block();
        if (r == LINK_REPEAT) {
            // A spoiled record: the diary starts over from its wake-up.
            // When no wake-up came between the last "#" and the spoiled
            // record, the diary had taken the "#" and was sending the next
            // item: what comes now is new, whatever it looks like.
            if (serial.wakeups_answered == last.wakeups) last.repeat_possible = false;
            serial_close();
            open_comm_port();
            if (link_await_peer() != 0) return end_early(kind, dup);
            transfer.skip_data = true;
            continue;
        }
        if (r == LINK_REFUSED) {
            transfer.skip_data = true;
            continue;
        }
        if (r == BLOCK_END_OF_TRANSMISSION) {
            close_run_kind(kind, true);
            receive_request_done();
            serial_close();
            tell_skipped(dup);
            return 0;
        }
        if (r == LINK_STOPPED) return end_early(kind, dup);
        if (r == BLOCK_HEADER) {
            transfer.skip_data = false;
            const int next = link_state.received.kind;
            if (next != kind) {
                close_run_kind(kind, true);
                kind = next;
                if (!take_up_kind(kind, true, dup)) return -1;
            }
        }
        if (r != BLOCK_DATA && r != BLOCK_HEADER) continue;

        ItemEnd end = ItemEnd::ACKNOWLEDGE;
        const ReceivedBlock& rb = link_state.received;
        if (!transfer.skip_data && rb.accepting && rb.item_end) {
            std::vector<uint8_t> sig = item_signature();
            const bool repeat = last.repeat_possible && serial.wakeups_answered != last.wakeups && sig == last.signature;
            bool stored = false;
            if (!repeat) end = store_item(dup, stored);
            if (!repeat) {
                last.repeat_possible = stored;
                if (stored) last.signature = std::move(sig);
            }
        }
        if (end == ItemEnd::STOP_RUN) return end_early(kind, dup);
        if (serial.link_status == LINK_STOPPED) {
            show_link_message(MSG_STOP);
            return end_early(kind, dup);
        }
        if (serial.link_status == LINK_ABORTED || serial.link_status == LINK_REPEAT) {
            show_link_message(MSG_RECEIVE_ERROR);
            return end_early(kind, dup);
        }
        serial_send_ack();
        last.wakeups = serial.wakeups_answered;
    }
}

}  // namespace kem
