/*
 * Stores, changes and deletes entries of the pair that is open and turns the differing result
 * codes of the stores underneath into one set of ChangeResult values. The work runs on the shared
 * kind_state, so the right kind must be open before a call, and a position is valid from 0 to
 * entry_count - 1. A new entry gets its UID through a pending value that is set just before the
 * store and cleared right after it. The content keys let a caller compare an incoming entry with a
 * stored one and skip the write when they are equal.
 */
#include "exchange/entry_changes.h"

#include <array>
#include <cstring>

#include "addressbook/card_groups.h"
#include "addressbook/entry_store.h"
#include "addressbook/memo_order.h"
#include "comm/received_store.h"
#include "function_menu/entry_delete.h"
#include "schedule/item_entry.h"
#include "storage/entry_ids.h"
#include "storage/record_files.h"
#include "storage/record_texts.h"

namespace kem {

namespace {

int book_result(int r) {
    switch (r) {
    case STORE_OK: return CHANGE_OK;
    case STORE_REFUSED: return CHANGE_REFUSED;
    case STORE_DATA_FULL: return CHANGE_FULL;
    default: return CHANGE_FAILED;
    }
}

// The item as the schedule's store takes it: its text's length and lines.
ScheduleItem ready_item(const ScheduleItem& in) {
    ScheduleItem item = in;
    // The length ends at the first TEXT_END or 00h, or at RECORD_SIZE when the text has neither.
    // Length and lines are worked out afresh here, so what the caller left in them does not
    // matter.
    int n = 0;
    while (n < RECORD_SIZE && item.text[static_cast<size_t>(n)] != TEXT_END && item.text[static_cast<size_t>(n)] != 0) ++n;
    item.length = static_cast<int16_t>(n);
    cut_display_lines(item.text.data(), SCHEDULE_LINE_WIDTH, item.lines.data());
    return item;
}

}  // namespace

int store_book_entry(int kind, const uint8_t* text, bool marked, const std::string& uid, int& position) {
    std::array<uint8_t, RECORD_SIZE> t{};
    std::memcpy(t.data(), text, RECORD_SIZE);
    give_next_entry_uid(uid);
    const int r = store_received_entry(kind, t.data(), marked ? mark_bit : 0, position);
    // Cleared whatever the result was, so that a UID left over from a refused or failed store
    // cannot pass to the next new entry.
    give_next_entry_uid("");
    return book_result(r);
}

int change_book_entry(int kind, int pos, const uint8_t* text, bool marked, int& position) {
    if (pos < 0 || pos >= kind_state.entry_count) return CHANGE_FAILED;
    std::array<uint8_t, RECORD_SIZE> t{};
    std::memcpy(t.data(), text, RECORD_SIZE);
    const uint16_t mark = marked ? mark_bit : 0;
    // A kind without a case below keeps this value: the call ends as CHANGE_REFUSED and stores
    // nothing.
    int r = STORE_REFUSED;
    switch (kind) {
    case KIND_TELEPHONE: r = store_entry(kind, t.data(), pos, mark, position); break;
    case KIND_BUSINESS_CARD: r = store_card(t.data(), pos, mark, position); break;
    case KIND_MEMO: r = store_memo(t.data(), pos, pos, mark, position); break;
    default: break;
    }
    return book_result(r);
}

int store_schedule_entry(const ScheduleItem& in, const std::string& uid, int& position) {
    ScheduleItem item = in;
    give_next_entry_uid(uid);
    const int r = store_received_schedule_item(item, 0, position);
    give_next_entry_uid("");
    switch (r) {
    case RECEIVED_STORED: return CHANGE_OK;
    case RECEIVED_ALARM_TAKEN: return CHANGE_ALARM_TAKEN;
    case RECEIVED_DATA_FULL: return CHANGE_FULL;
    default: return CHANGE_FAILED;
    }
}

int change_schedule_entry(int pos, const ScheduleItem& in, int& position) {
    if (pos < 0 || pos >= kind_state.entry_count) return CHANGE_FAILED;
    ScheduleItem item = ready_item(in);
    // Slot and position name the entry being replaced, so the item goes back into its own record
    // rather than a new one.
    item.record = static_cast<int16_t>(entry_slot(schedule_entry(pos)));
    item.position = static_cast<int16_t>(pos);
    // A term item keeps the dates it came with.
    if (item.term) {
        item.from_entered = true;
        item.date = item.from;
    }
    // The store would ask about a clash; the caller decides instead.
    if (schedule_insert_position(item, pos) == -2) return CHANGE_ALARM_TAKEN;
    const int r = store_schedule_item(item, position);
    if (r == SCHEDULE_STORED) return CHANGE_OK;
    if (r == SCHEDULE_TEXT_REFUSED) return CHANGE_REFUSED;
    return CHANGE_FAILED;
}

int delete_entry_at(int kind, int pos) {
    if (pos < 0 || pos >= kind_state.entry_count) return CHANGE_FAILED;
    const int r = kind == KIND_SCHEDULE ? delete_schedule_item(pos) : delete_current_entry(pos);
    return r == 0 ? CHANGE_OK : CHANGE_FAILED;
}

std::string book_content_key(const uint8_t* text, bool marked) {
    // The last byte is the mark, so two entries with the same text but different marks have
    // different keys.
    return entry_key(text) + std::string(1, marked ? '\x01' : '\0');
}

std::string schedule_content_key(const ScheduleItem& item) {
    return schedule_item_key(item) + std::string(1, item.mark ? '\x01' : '\0');
}

std::string stored_content_key(int kind, int pos) {
    // An empty key stands for "no such entry". It can never equal a real key, which has at least
    // its mark byte.
    if (pos < 0 || pos >= kind_state.entry_count) return {};
    if (kind == KIND_SCHEDULE) {
        ScheduleItem item;
        read_schedule_item(pos, item);
        item.date = entry_date(schedule_entry(pos));
        return schedule_content_key(item);
    }
    const uint8_t* t = record_text(index_record_number(index_word(pos)) - 1);
    if (!t) return {};
    return book_content_key(t, (index_word(pos) & mark_bit) != 0);
}

}  // namespace kem
