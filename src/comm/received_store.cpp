/*
 * Puts an arriving entry or schedule item into the pair that is open now, and builds the keys by
 * which equal ones are told. The pair of the right kind must be open first, because the code works
 * on the shared kind_state and schedule. A caller fills a set with stored_keys, then looks up each
 * arrival's key before storing it; that lookup is left to the caller.
 */
#include "comm/received_store.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "addressbook/card_groups.h"
#include "addressbook/entry_store.h"
#include "addressbook/entry_text.h"
#include "addressbook/memo_order.h"
#include "schedule/schedule_state.h"
#include "screen/messages.h"
#include "screen/program_state.h"
#include "storage/record_files.h"
#include "storage/record_texts.h"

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
    // The text ends at TEXT_END, at a zero byte or at RECORD_SIZE, so a full buffer without an end
    // mark is still bounded.
    int n = 0;
    while (n < RECORD_SIZE && item.text[static_cast<size_t>(n)] != TEXT_END && item.text[static_cast<size_t>(n)] != 0) ++n;
    item.length = static_cast<int16_t>(n);
    cut_display_lines(item.text.data(), SCHEDULE_LINE_WIDTH, item.lines.data());
    if (kind_state.entry_count >= MAX_SCHEDULE_ENTRIES) {
        notice_box(NOTICE_DATA_FULL);
        return RECEIVED_DATA_FULL;
    }
    // Set before the insert position is looked up, and it stays changed when a clash then refuses
    // the item.
    schedule.run.item.date = item.term && item.from_entered ? item.from : item.date;
    // -2 is the alarm clash. The receive run passes show_clash 0 and draws its own box, as the
    // diary is waiting for its answer.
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

namespace {

// Dates, times, alarm and term flag of an index entry, then the text: the
// line breaks and field ends a store drops at the end of a schedule text
// are dropped here too.
std::string item_key(const uint8_t* entry, const uint8_t* text) {
    std::string k(reinterpret_cast<const char*>(entry), SE_FLAGS);
    // Of the flags only the term flag enters the key, so two items that differ in another flag
    // still compare equal.
    k.push_back(static_cast<char>(entry[SE_FLAGS] & term_flag));
    // For example, "CALL" followed by a line break and a field end counts 6 and is cut back to 4.
    int n = 0;
    while (n < RECORD_SIZE && text[n] != TEXT_END && text[n] != 0) ++n;
    while (n > 0 && (text[n - 1] == LINE_BREAK || text[n - 1] == FIELD_END)) --n;
    k.append(reinterpret_cast<const char*>(text), static_cast<size_t>(n));
    return k;
}

}  // namespace

std::string entry_key(const uint8_t* text) {
    // Tidying works in place, so it is done on a copy; text must have RECORD_SIZE readable bytes.
    std::array<uint8_t, RECORD_SIZE> tidy{};
    std::memcpy(tidy.data(), text, RECORD_SIZE);
    const int n = normalize_entry(tidy.data());
    return std::string(reinterpret_cast<const char*>(tidy.data()), static_cast<size_t>(n));
}

std::string schedule_item_key(const ScheduleItem& item) {
    // The arrival goes through the index entry form, so its key is built from the same bytes as a
    // stored item's.
    const auto entry = item_entry_bytes(item, 0);
    return item_key(entry.data(), item.text.data());
}

void stored_keys(int kind, std::set<std::string>& keys) {
    keys.clear();
    static const uint8_t no_text[1] = {TEXT_END};
    for (int pos = 0; pos < kind_state.entry_count; ++pos) {
        if (kind == KIND_SCHEDULE) {
            std::array<uint8_t, SCHEDULE_ENTRY_SIZE> entry{};
            std::memcpy(entry.data(), schedule_entry(pos), SCHEDULE_ENTRY_SIZE);
            // A schedule item without a readable text still gets a key from its dates and times;
            // an address book entry without one is passed over.
            const uint8_t* r = record_text(entry_slot(entry.data()));
            keys.insert(item_key(entry.data(), r ? r : no_text));
        } else if (const uint8_t* t = record_text(index_record_number(index_word(pos)) - 1)) {
            keys.insert(entry_key(t));
        }
    }
}

}  // namespace kem
