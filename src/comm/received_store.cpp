/*
 * Adds an entry that arrived from elsewhere to the open pair. Address book text goes straight to
 * the store routine of its kind, while a schedule item first gets its length and display lines
 * worked out, then is checked for room and for an alarm clash before it is inserted.
 */
#include "comm/received_store.h"

#include <cstddef>

#include "addressbook/card_groups.h"
#include "addressbook/entry_store.h"
#include "addressbook/memo_order.h"
#include "schedule/schedule_state.h"
#include "screen/messages.h"
#include "screen/program_state.h"

namespace kem {

int store_received_entry(int kind, uint8_t* text, uint16_t mark, int& position) {
    switch (kind) {
    case KIND_TELEPHONE: return store_entry(kind, text, -1, mark, position);
    case KIND_BUSINESS_CARD: return store_card(text, -1, mark, position);
    case KIND_MEMO: return store_memo(text, -1, kind_state.entry_count, mark, position);
    default: return STORE_REFUSED;
    }
}

int store_received_schedule_item(ScheduleItem& item, int show_clash, int& position) {
    item.record = -1;
    item.position = -1;
    // The text ends at the first TEXT_END or 0, or at RECORD_SIZE when neither occurs: "AB"
    // followed by TEXT_END gives length 2.
    int n = 0;
    while (n < RECORD_SIZE && item.text[static_cast<size_t>(n)] != TEXT_END && item.text[static_cast<size_t>(n)] != 0) ++n;
    item.length = static_cast<int16_t>(n);
    cut_display_lines(item.text.data(), SCHEDULE_LINE_WIDTH, item.lines.data());
    if (kind_state.entry_count >= MAX_SCHEDULE_ENTRIES) {
        notice_box(NOTICE_DATA_FULL);
        return RECEIVED_DATA_FULL;
    }
    schedule.run.item.date = item.term && item.from_entered ? item.from : item.date;
    // -2 stands for an alarm clash, tested ahead of the store so that show_clash decides whether
    // the notice appears.
    if (schedule_insert_position(item, -1) == -2) {
        if (show_clash) alarm_notice();
        return RECEIVED_ALARM_TAKEN;
    }
    int r = store_schedule_item(item, position);
    if (r == SCHEDULE_STORED) {
        schedule.run.current = position;
        return RECEIVED_STORED;
    }
    if (r == SCHEDULE_DATA_FULL) return RECEIVED_DATA_FULL;
    return r == SCHEDULE_ALARM_TAKEN ? RECEIVED_ALARM_TAKEN : RECEIVED_FAILED;
}

}  // namespace kem
