// MULTIPLE DATA ITEM EDIT: one field of the business cards is chosen, the
// cards are grouped by the text of that field, and the text of one group is
// replaced on every card that holds it.  Changing the EMPLOYER moves the
// changed cards to their new place in the list, or merges them into the
// employer group that already has the new name.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace kem {

// The fields offered, in the order of the choice.
constexpr std::array<int, 5> MULTIPLE_EDIT_FIELDS = {0, 2, 6, 7, 8};
constexpr int VALUE_PAGE_ROWS = 17;

struct ValueGroup {
    int first = 0;     // index position of the group's first card
    int rep = 0;       // its representative: the first card with the longest record text
    int count = 0;     // cards in the group
    int rep_length = 0;  // record text length of the representative
    // The most bytes any member keeps outside the chosen field; the new
    // value may take what is left of the 384 bytes.
    int max_rest = 0;
};

// The groups of one field over the open business card pair, with a copy of
// every card's field so that grouping, paging and applying need no second
// pass over the records.
struct ValueGroups {
    int field = 0;
    std::vector<uint8_t> fields;      // every card's field, each closed by its own end byte
    std::vector<int32_t> field_at;    // per index position: offset in fields, -1 no field text
    std::vector<int16_t> field_len;   // per index position: bytes of the field
    std::vector<int16_t> text_len;    // per index position: record text length
    std::vector<int32_t> group_of;    // per index position: its group, -1 none
    std::vector<ValueGroup> groups;   // in the index order of their first cards
};

// Groups the cards of the open pair by field (0-14).  Returns the number of
// groups (0: no card holds the field).
int build_value_groups(int field, ValueGroups& vg);
// The field bytes of the card at pos (length in len; null for none).
const uint8_t* card_field(const ValueGroups& vg, int pos, int& len);
// Buffer bytes the edited value may use, its closing FIELD_END included.
int value_edit_limit(const ValueGroups& vg, int group);

// Puts value (length bytes, no separator bytes but LINE_BREAK) in place of
// the field on every card of the group, writing each card back; for the
// EMPLOYER the changed cards then move, or merge with the group of the new
// name, and the group heads are set again.  A write that fails stops the
// run: the cards written before it keep the new value and are placed as
// such, the others keep the old one.  Returns the number of cards changed,
// or -1 when nothing could be changed.
int apply_value_change(ValueGroups& vg, int group, const uint8_t* value, int length);

// The whole operation on the screen.  Result 2 (ended: Esc, F6, nothing
// found, or a change applied) or the mode request that ended it (6 SECRET,
// 1-5 or 8 from the mode selection bar).  The drawn cursor is off after it.
int multiple_item_edit();

}  // namespace kem
