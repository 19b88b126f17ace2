#include "addressbook/entry_store.h"

#include "screen/messages.h"
#include "storage/record_texts.h"

namespace kem {

EntryStoreHooks entry_store_hooks;

namespace {

const EntryText empty_record{};

// The binary search for a sorted place reads the kept texts, not the
// record cache, which would load a block for nearly every step.
const uint8_t* entry_at_kind(int pos, void*) {
    if (pos < 0 || pos >= kind_state.entry_count) return empty_record.data();
    const int slot = index_record_number(index_word(pos)) - 1;
    const uint8_t* record = slot >= 0 ? record_text(slot) : nullptr;
    return record ? record : empty_record.data();
}

}  // namespace

int append_end_marker(int slot) {
    EntryText marker;
    marker.fill(0xFF);
    if (kind_state.secret_set_active) marker[RECORD_SIZE - 1] = kind_state.area_key;
    return write_record(marker.data(), slot, RECORD_SIZE);
}

const uint8_t* entry_at_position(int pos) {
    if (pos < 0 || pos >= kind_state.entry_count) return empty_record.data();
    int slot = index_record_number(index_word(pos)) - 1;
    const uint8_t* record = slot >= 0 ? record_ptr(slot) : nullptr;
    return record ? record : empty_record.data();
}

int find_insert_position(const uint8_t* text, SortRule rule) {
    return find_insert_position(text, kind_state.entry_count, entry_at_kind, nullptr, rule);
}

int book_recovery_position(int kind, const uint8_t* record) {
    if (kind == KIND_MEMO) return kind_state.entry_count;
    if (kind != KIND_TELEPHONE && kind != KIND_BUSINESS_CARD) return -1;
    return find_insert_position(record, sort_rule_of_kind(kind));
}

int store_entry(int kind, uint8_t* text, int edited_pos, uint16_t mark, int& position) {
    if (has_combine_mark(text)) return STORE_REFUSED;
    normalize_entry(text);
    SortRule rule = sort_rule_of_kind(kind);
    mark &= mark_bit;

    if (edited_pos < 0 || edited_pos >= kind_state.entry_count) {
        int count = kind_state.entry_count;
        if (count >= MAX_ENTRIES) {
            notice_box(NOTICE_DATA_FULL);
            return STORE_DATA_FULL;
        }
        // The place is found before the append so that the search does not
        // read the slot being written.
        int place = find_insert_position(text, rule);
        int slot = count;
        if (write_record(text, slot, RECORD_SIZE) != 0) return STORE_WRITE_FAILED;
        if (append_end_marker(slot + 1) != 0) return STORE_WRITE_FAILED;
        if (insert_index_word(place, static_cast<uint16_t>((slot + 1) | mark)) != 0) return STORE_WRITE_FAILED;
        if (entry_store_hooks.new_entry_placed) entry_store_hooks.new_entry_placed(kind, place, count);
        position = place;
        return save_index() == 0 ? STORE_OK : STORE_WRITE_FAILED;
    }

    uint16_t word = index_word(edited_pos);
    int slot = index_record_number(word) - 1;
    // The search runs before the record is rewritten: with its old text the
    // entry still stands in order at its old place, so the binary search
    // sees a sorted index (with the new text there it may not be, and could
    // leave the entry where it was), and an unchanged key moves it behind
    // its equals.
    int place = find_insert_position(text, rule);
    if (write_record(text, slot, RECORD_SIZE) != 0) return STORE_WRITE_FAILED;
    if (entry_store_hooks.changed_entry_leaving) entry_store_hooks.changed_entry_leaving(kind, edited_pos);
    word = static_cast<uint16_t>((index_word(edited_pos) & ~mark_bit) | mark);
    remove_index_entry(edited_pos);
    int new_pos = place > edited_pos ? place - 1 : place;
    insert_index_word(new_pos, word);
    if (entry_store_hooks.changed_entry_placed) entry_store_hooks.changed_entry_placed(kind, new_pos);
    position = new_pos;
    return save_index() == 0 ? STORE_OK : STORE_WRITE_FAILED;
}

}  // namespace kem
