/*
 * Checks a memo's text, cuts it to fit its fixed-size record and stores it, either over its old
 * record or as a new one. New records go behind the existing ones, so a memo's place among the
 * others is set by its index word alone and no record moves. store_memo runs the check before the
 * tidying, and both paths save the index last.
 */
#include "addressbook/memo_order.h"

#include <algorithm>

#include "screen/messages.h"

namespace kem {

namespace {

bool trailing_byte(uint8_t c) { return c == LINE_BREAK || c == FIELD_END; }

}  // namespace

int tidy_memo(uint8_t* text) {
    int len = entry_text_length(text);
    while (len > 0 && trailing_byte(text[len - 1])) --len;
    std::fill(text + len, text + RECORD_SIZE, uint8_t{0});
    if (len < RECORD_SIZE) text[len] = TEXT_END;
    return len;
}

bool memo_can_be_stored(const uint8_t* text) {
    if (has_combine_mark(text)) return false;
    int len = entry_text_length(text);
    while (len > 0 && trailing_byte(text[len - 1])) --len;
    // A memo that fills the whole record has no room for its end; cutting
    // it would lose what the user typed, so it is refused instead.
    if (len > MAX_TEXT_BYTES) return false;
    // Text made up only of breaks has been cut to length 0 by now, so it is refused like an empty
    // memo.
    return std::any_of(text, text + len, [](uint8_t c) { return !trailing_byte(c); });
}

int memo_insert_place(MemoSet how, int selected, bool in_results) {
    int count = kind_state.entry_count;
    if (how == MemoSet::SET) return count;
    if (selected >= 0 && selected < count) return selected;
    return in_results ? count : 0;
}

int store_memo(uint8_t* text, int edited_pos, int place, uint16_t mark, int& position) {
    if (!memo_can_be_stored(text)) return STORE_REFUSED;
    tidy_memo(text);
    mark &= mark_bit;
    int count = kind_state.entry_count;

    if (edited_pos >= 0 && edited_pos < count) {
        // Index words count records from 1, slots count from 0.
        int slot = index_record_number(index_word(edited_pos)) - 1;
        if (write_record(text, slot, RECORD_SIZE) != 0) return STORE_WRITE_FAILED;
        // Only the mark bit changes; the rest of the word still has to name the same record.
        set_index_word(edited_pos, static_cast<uint16_t>((index_word(edited_pos) & ~mark_bit) | mark));
        position = edited_pos;
        return save_index() == 0 ? STORE_OK : STORE_WRITE_FAILED;
    }

    if (count >= MAX_ENTRIES) {
        notice_box(NOTICE_DATA_FULL);
        return STORE_DATA_FULL;
    }
    place = std::clamp(place, 0, count);
    // With 5 memos and place 2, the text goes to slot 5 and word 6, plus the mark, goes in at
    // index position 2. The word follows both file writes, so if one of them fails no index word
    // names the new record.
    int slot = count;
    if (write_record(text, slot, RECORD_SIZE) != 0) return STORE_WRITE_FAILED;
    if (append_end_marker(slot + 1) != 0) return STORE_WRITE_FAILED;
    if (insert_index_word(place, static_cast<uint16_t>((slot + 1) | mark)) != 0) return STORE_WRITE_FAILED;
    position = place;
    return save_index() == 0 ? STORE_OK : STORE_WRITE_FAILED;
}

}  // namespace kem
