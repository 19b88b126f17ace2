#include "addressbook/card_groups.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "addressbook/entry_store.h"
#include "addressbook/page_steps.h"
#include "storage/char_codes.h"
#include "storage/slot_scan.h"

namespace kem {

namespace {

// Between the two hooks of a changed card: the index position it left.
struct CardGroupState {
    int leaving_pos = -1;
};
CardGroupState card_group_state;

KindState& ks = kind_state;

bool is_card_kind(int kind) { return kind == KIND_BUSINESS_CARD; }

// entry_at_position gives a pointer into the record cache, which the next
// read may reuse, so one side of every comparison is copied first.
bool employer_differs_from_previous(int pos) {
    EntryText previous{};
    std::memcpy(previous.data(), entry_at_position(pos - 1), RECORD_SIZE);
    return compare_entries(entry_at_position(pos), 0, previous.data()) != 0;
}

void set_head_bit(int pos, bool head) {
    uint16_t word = index_word(pos);
    uint16_t want = head ? static_cast<uint16_t>(word | group_head_bit) : static_cast<uint16_t>(word & ~group_head_bit);
    if (want != word) set_index_word(pos, want);
}

// The bits are recomputed from the texts at the few places whose card or
// whose predecessor changed.  On an index that kept the rule this gives
// exactly what the step-by-step bit updates give; on one that did not it
// puts right what the store touches.
void new_card_placed(int kind, int pos, int) {
    if (!is_card_kind(kind)) return;
    fix_group_head(pos);
    fix_group_head(pos + 1);
}

void changed_card_leaving(int kind, int old_pos) {
    if (!is_card_kind(kind)) return;
    card_group_state.leaving_pos = old_pos;
}

void changed_card_placed(int kind, int new_pos) {
    if (!is_card_kind(kind)) return;
    int old_pos = card_group_state.leaving_pos;
    card_group_state.leaving_pos = -1;
    set_head_bit(new_pos, false);
    // The card that followed the moved one now follows its old predecessor.
    if (old_pos >= 0) fix_group_head(new_pos <= old_pos ? old_pos + 1 : old_pos);
    fix_group_head(new_pos);
    fix_group_head(new_pos + 1);
}

void store_row(GroupPageRow& row, int pos) {
    row.position = pos;
    row.mark = static_cast<uint16_t>(index_word(pos) & mark_bit);
    std::memcpy(row.text.data(), entry_at_position(pos), RECORD_SIZE);
}

}  // namespace

void init_card_groups() {
    entry_store_hooks.new_entry_placed = new_card_placed;
    entry_store_hooks.changed_entry_leaving = changed_card_leaving;
    entry_store_hooks.changed_entry_placed = changed_card_placed;
    reset_card_groups();
}

void reset_card_groups() { card_group_state = CardGroupState{}; }

bool card_can_be_stored(const uint8_t* text) { return field_has_text(text, 0) && field_has_text(text, 1); }

int store_card(uint8_t* text, int edited_pos, uint16_t mark, int& position) {
    if (!card_can_be_stored(text)) return STORE_REFUSED;
    // A store without the hooks would leave the bits wrong for good, so the
    // card path does not rely on start-up having registered them.
    if (entry_store_hooks.new_entry_placed != new_card_placed) init_card_groups();
    return store_entry(KIND_BUSINESS_CARD, text, edited_pos, mark, position);
}

bool is_group_head(int pos) {
    if (pos < 0 || pos >= ks.entry_count) return false;
    return pos == 0 || (index_word(pos) & group_head_bit) != 0;
}

int fix_group_head(int pos) {
    if (pos < 0 || pos >= ks.entry_count) return 0;
    uint16_t before = index_word(pos);
    set_head_bit(pos, pos == 0 || employer_differs_from_previous(pos));
    return index_word(pos) != before ? 1 : 0;
}

namespace {

// The bytes of a card's EMPLOYER that compare_entries can look at, in
// memory form: up to and including the first byte that ends the comparison
// (a field or text end, or a code without a diary code), at most the whole
// record.  Only these bytes are turned from the disk code (the rest of the
// record is not needed): the block load converts every byte before the
// first FFh and leaves that FFh, which ends the text, as it is.
int employer_key(const uint8_t* disk, uint8_t* key) {
    int i = 0;
    while (i < RECORD_SIZE) {
        uint8_t m = disk[i] == TEXT_END ? TEXT_END : disk_to_memory(disk[i]);
        key[i++] = m;
        if (collating_weight(m) <= 0) break;
    }
    return i;
}

// The EMPLOYER of every card, read in slot order, so that neighbours in the
// list can be compared without a record read each.  The keys lie one after
// the other in bytes, with a record's worth of zeros behind the last one:
// compare_entries may be given a pointer to any key, since it never reads a
// key past the byte that ends it.
struct EmployerKeys {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> start;   // of the card at each index position
    std::vector<uint16_t> length;
    bool differs(int a, int b) const {
        const uint8_t* ka = bytes.data() + start[static_cast<size_t>(a)];
        const uint8_t* kb = bytes.data() + start[static_cast<size_t>(b)];
        size_t la = length[static_cast<size_t>(a)];
        if (la == length[static_cast<size_t>(b)] && std::memcmp(ka, kb, la) == 0) return false;
        return compare_entries(ka, 0, kb) != 0;
    }
};

void read_employer_keys(EmployerKeys& keys) {
    int n = ks.entry_count;
    keys.bytes.clear();
    keys.bytes.reserve(static_cast<size_t>(n) * 32 + RECORD_SIZE);
    keys.start.assign(static_cast<size_t>(n), 0);
    keys.length.assign(static_cast<size_t>(n), 0);
    SlotScan scan;
    start_slot_scan(scan, 0, n - 1);
    EntryText key;
    for (int pos; (pos = next_in_slot_order(scan)) >= 0;) {
        const uint8_t* disk = scanned_disk_record(scan);
        int length = employer_key(disk ? disk : scan.empty.data(), key.data());
        keys.start[static_cast<size_t>(pos)] = static_cast<uint32_t>(keys.bytes.size());
        keys.length[static_cast<size_t>(pos)] = static_cast<uint16_t>(length);
        keys.bytes.insert(keys.bytes.end(), key.begin(), key.begin() + length);
    }
    keys.bytes.resize(keys.bytes.size() + RECORD_SIZE, 0);
}

}  // namespace

int repair_group_heads() {
    int changed = 0;
    int n = ks.entry_count;
    if (n <= 0) return 0;
    EmployerKeys keys;
    read_employer_keys(keys);
    // A pair kept for comparison (damaged or holed) must not count the
    // repair as a change of its own, so the snapshot gets the same bits.
    size_t snapshot_words = ks.loaded_index.size() / INDEX_WORD_SIZE;
    for (int pos = 0; pos < n; ++pos) {
        bool head = pos == 0 || keys.differs(pos, pos - 1);
        uint16_t word = index_word(pos);
        set_head_bit(pos, head);
        if (index_word(pos) == word) continue;
        ++changed;
        if (static_cast<size_t>(pos) < snapshot_words) {
            uint8_t* p = ks.loaded_index.data() + static_cast<size_t>(pos) * INDEX_WORD_SIZE;
            uint16_t old = static_cast<uint16_t>(p[0] | (p[1] << 8));
            if (index_record_number(old) == index_record_number(word)) {
                uint16_t fixed = head ? static_cast<uint16_t>(old | group_head_bit)
                                      : static_cast<uint16_t>(old & ~group_head_bit);
                p[0] = static_cast<uint8_t>(fixed & 0xFF);
                p[1] = static_cast<uint8_t>(fixed >> 8);
            }
        }
    }
    return changed;
}

int count_groups() {
    int groups = 0;
    for (int pos = 0; pos < ks.entry_count; ++pos)
        if (is_group_head(pos)) ++groups;
    return groups;
}

CardGroup card_group(int pos) {
    CardGroup g;
    if (pos < 0 || pos >= ks.entry_count) return g;
    int start = pos;
    while (!is_group_head(start)) --start;  // card 0 always is one
    int end = pos + 1;
    while (end < ks.entry_count && !is_group_head(end)) ++end;
    g.start = start;
    g.size = end - start;
    g.offset = pos - start;
    return g;
}

int next_card_in_group(int pos) {
    if (pos < 0 || pos + 1 >= ks.entry_count || is_group_head(pos + 1)) return -1;
    return pos + 1;
}

int previous_card_in_group(int pos) {
    if (pos <= 0 || pos >= ks.entry_count || is_group_head(pos)) return -1;
    return pos - 1;
}

int collect_group_heads(int direction, int& position, int wanted, GroupPageRow* rows) {
    if (wanted <= 0) return 0;
    int n = ks.entry_count;
    int found = 0;
    if (direction == GROUPS_FORWARD) {
        for (int pos = std::max(position, 0); pos < n; ++pos) {
            if (!is_group_head(pos)) continue;
            store_row(rows[found++], pos);
            if (found == wanted) {
                position = pos + 1;
                return found;
            }
        }
    } else {
        for (int pos = std::min(position, n - 1); pos >= 0; --pos) {
            if (!is_group_head(pos)) continue;
            store_row(rows[found++], pos);
            if (found == wanted) {
                position = pos - 1;
                return found;
            }
        }
    }
    position = 0;
    return found;
}

int first_group_page(GroupPage& page) {
    page = GroupPage{};
    int pos = 0;
    page.count = collect_group_heads(GROUPS_FORWARD, pos, GROUP_PAGE_ROWS, page.rows.data());
    page.forward = pos;
    page.backward = 0;
    return page.count;
}

int last_group_page(GroupPage& page) {
    page = GroupPage{};
    int pos = ks.entry_count - 1;
    page.count = collect_group_heads(GROUPS_BACKWARD, pos, GROUP_PAGE_ROWS, page.rows.data());
    std::reverse(page.rows.begin(), page.rows.begin() + page.count);
    page.backward = pos;
    page.forward = 0;
    return page.count;
}

int group_page_from(int pos, GroupPage& page) {
    page = GroupPage{};
    CardGroup g = card_group(pos);
    if (g.start < 0) return 0;
    int next = g.start;
    page.count = collect_group_heads(GROUPS_FORWARD, next, GROUP_PAGE_ROWS, page.rows.data());
    page.forward = next;
    page.backward = g.start - 1;
    page.selected = page.count > 0 ? 1 : 0;
    return page.count;
}

int group_page_holding(int pos, GroupPage& page) {
    CardGroup g = card_group(pos);
    if (g.start < 0) {
        first_group_page(page);
        return 0;
    }
    // Paged forward from the first employer, the list falls into pages of
    // 17 heads each, so the page that holds the group is known from the
    // heads before it, found in the index words alone.  Only that page's
    // rows are read, and the page is the one paging would give.
    int heads_before = 0;
    int page_start = 0;      // the first head of the page being passed
    int before_start = -1;   // the head before it: the last row of the page before
    int last_head = -1;
    for (int p = 0; p < g.start; ++p) {
        if (!is_group_head(p)) continue;
        if (heads_before % GROUP_PAGE_ROWS == 0) {
            page_start = p;
            before_start = last_head;
        }
        last_head = p;
        ++heads_before;
    }
    if (heads_before % GROUP_PAGE_ROWS == 0) {
        page_start = g.start;
        before_start = last_head;
    }
    const int first_head = heads_before / GROUP_PAGE_ROWS * GROUP_PAGE_ROWS;
    if (first_head == 0) {
        first_group_page(page);
    } else {
        page = GroupPage{};
        int next = page_start;
        page.count = collect_group_heads(GROUPS_FORWARD, next, GROUP_PAGE_ROWS, page.rows.data());
        page.forward = next;
        page.backward = before_start;
    }
    page.selected = heads_before - first_head + 1;
    return page.selected;
}

namespace {

// The group heads as the page steps collect rows: backward, the start of
// the list reached is -1, as it is for a search.
int collect_heads(int direction, int& position, int wanted, GroupPageRow* rows) {
    const int n = collect_group_heads(direction, position, wanted, rows);
    if (direction == GROUPS_BACKWARD && n < wanted) position = -1;
    return n;
}

int group_step(GroupPage& page, int move) { return step_page(page, move, collect_heads) == STEP_NONE ? 0 : 1; }

}  // namespace

int next_group_page(GroupPage& page) { return group_step(page, MOVE_NEXT_PAGE); }

int previous_group_page(GroupPage& page) { return group_step(page, MOVE_PREV_PAGE); }

int step_group_down(GroupPage& page) { return group_step(page, MOVE_NEXT_ENTRY); }

int step_group_up(GroupPage& page) { return group_step(page, MOVE_PREV_ENTRY); }

}  // namespace kem
