/*
 * Replaces the text of one field on a whole group of business cards, from the choice of field to
 * the rewritten index. build_value_groups copies the chosen field of the cards into a ValueGroups
 * once, and the value list, the editor and apply_value_change then work on those copies by index
 * position. The editor gives back one new text, which is written card by card before index words
 * move. Positions and copies describe the index as it was when built, so one ValueGroups serves
 * one change, and edit_values ends after applying it. The cursor's place in the text is shared
 * through the global editor.offset.
 */
#include "function_menu/multiple_edit.h"

#include <algorithm>
#include <cstring>

#include "addressbook/card_groups.h"
#include "addressbook/entry_text.h"
#include "function_menu/function_menu.h"
#include "screen/editor.h"
#include "screen/keys.h"
#include "screen/mode_bar.h"
#include "screen/program_state.h"
#include "screen/screen.h"
#include "storage/record_files.h"

namespace kem {

namespace {

// A field copy is read by the collating comparison up to 384 bytes on;
// the tail of the copy buffer keeps that inside it.
constexpr size_t COPY_PAD = RECORD_SIZE + 1;

// Record numbers in the index count from 1 and slots from 0, so a record number of 0 gives slot
// -1, which copy_record turns into an all-zero record.
int slot_of(int pos) { return index_record_number(index_word(pos)) - 1; }

// Takes a private copy, zeroed first: a negative slot or a null record_ptr leaves zeros instead of
// the previous card's text, since callers reuse the same buffer from card to card.
void copy_record(int slot, EntryText& out) {
    out.fill(0);
    if (slot < 0) return;
    if (const uint8_t* p = record_ptr(slot)) std::memcpy(out.data(), p, RECORD_SIZE);
}

}  // namespace

// The pointer leads into vg.fields and holds only until that vector changes. A position out of
// range and a card without the field both give null with len 0.
const uint8_t* card_field(const ValueGroups& vg, int pos, int& len) {
    len = 0;
    if (pos < 0 || pos >= static_cast<int>(vg.field_at.size()) || vg.field_at[static_cast<size_t>(pos)] < 0)
        return nullptr;
    len = vg.field_len[static_cast<size_t>(pos)];
    return vg.fields.data() + vg.field_at[static_cast<size_t>(pos)];
}

// Works in three steps: copy each card's field, sort the positions by field text so that equal
// texts form runs, then number the runs by their first card. The per-position arrays start at -1
// or 0, so a card skipped on the way already reads as having no field and no group.
int build_value_groups(int field, ValueGroups& vg) {
    vg = ValueGroups{};
    vg.field = field;
    const int n = kind_state.entry_count;
    vg.field_at.assign(static_cast<size_t>(n), -1);
    vg.field_len.assign(static_cast<size_t>(n), 0);
    vg.text_len.assign(static_cast<size_t>(n), 0);
    vg.group_of.assign(static_cast<size_t>(n), -1);
    // Read the cards in slot order, so the record cache loads each block
    // once however the index orders them.
    std::vector<std::pair<int, int>> by_slot;
    by_slot.reserve(static_cast<size_t>(n));
    for (int pos = 0; pos < n; ++pos) by_slot.emplace_back(slot_of(pos), pos);
    std::sort(by_slot.begin(), by_slot.end());
    // The 24 bytes per card are only a starting size. The vector may grow past it because field_at
    // stores offsets, not pointers, and offsets survive a reallocation.
    vg.fields.reserve(static_cast<size_t>(n) * 24 + COPY_PAD);
    EntryText rec{};
    for (const auto& [slot, pos] : by_slot) {
        copy_record(slot, rec);
        size_t p = static_cast<size_t>(pos);
        vg.text_len[p] = static_cast<int16_t>(entry_text_length(rec.data()));
        int off = field_offset(rec.data(), field);
        // Leaving here keeps field_at and group_of at -1, while text_len is already set for the
        // card.
        if (off < 0 || off >= RECORD_SIZE) continue;
        int len = field_length(rec.data(), off);
        if (len <= 0) continue;
        vg.field_at[p] = static_cast<int32_t>(vg.fields.size());
        vg.field_len[p] = static_cast<int16_t>(len);
        vg.fields.insert(vg.fields.end(), rec.begin() + off, rec.begin() + off + len);
        // The field's own end byte, so that comparing the copy is comparing the card.
        vg.fields.push_back(off + len < RECORD_SIZE ? rec[static_cast<size_t>(off + len)] : 0);
    }
    vg.fields.insert(vg.fields.end(), COPY_PAD, 0);

    // Equal fields become neighbours by sorting; the stable sort keeps
    // each run in index order, so its first member is the group's first card.
    std::vector<int> order;
    order.reserve(static_cast<size_t>(n));
    for (int pos = 0; pos < n; ++pos)
        if (vg.field_at[static_cast<size_t>(pos)] >= 0) order.push_back(pos);
    // Taken only after the last insertion into fields; an earlier pointer could be left dangling
    // when the vector grows.
    const uint8_t* base = vg.fields.data();
    auto at = [&](int pos) { return base + vg.field_at[static_cast<size_t>(pos)]; };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare_fields(at(a), 0, at(b), 0) < 0; });
    // Each pass takes one run of equal texts, [i, j). With text A on cards 3 and 5 and text B on
    // card 0, order is 3, 5, 0, giving a group with first 3 and count 2, then one with first 0 and
    // count 1.
    for (size_t i = 0; i < order.size();) {
        size_t j = i + 1;
        while (j < order.size() && compare_fields(at(order[i]), 0, at(order[j]), 0) == 0) ++j;
        ValueGroup g;
        g.first = order[i];
        g.rep = order[i];
        g.count = static_cast<int>(j - i);
        g.rep_length = vg.text_len[static_cast<size_t>(order[i])];
        for (size_t k = i; k < j; ++k) {
            size_t p = static_cast<size_t>(order[k]);
            // The strict comparison lets the earliest card win among equally long ones, so rep
            // stays equal to first unless a later card is really longer.
            if (vg.text_len[p] > g.rep_length) {
                g.rep = order[k];
                g.rep_length = vg.text_len[p];
            }
            g.max_rest = std::max(g.max_rest, vg.text_len[p] - vg.field_len[p]);
        }
        vg.groups.push_back(g);
        i = j;
    }
    std::sort(vg.groups.begin(), vg.groups.end(),
              [](const ValueGroup& a, const ValueGroup& b) { return a.first < b.first; });
    // Group numbers are known only after the sort by first card, so the runs are walked a second
    // time. In the example of cards 0, 3 and 5, B becomes group 0 and A group 1, and group_of is
    // set to 0 for card 0 and to 1 for cards 3 and 5.
    for (size_t i = 0; i < order.size();) {
        size_t j = i + 1;
        while (j < order.size() && compare_fields(at(order[i]), 0, at(order[j]), 0) == 0) ++j;
        // The run's group is the one whose first card is the run's first member.
        auto it = std::lower_bound(vg.groups.begin(), vg.groups.end(), order[i],
                                   [](const ValueGroup& g, int pos) { return g.first < pos; });
        int gi = static_cast<int>(it - vg.groups.begin());
        for (size_t k = i; k < j; ++k) vg.group_of[static_cast<size_t>(order[k])] = gi;
        i = j;
    }
    return static_cast<int>(vg.groups.size());
}

// The extra 1 is for the closing FIELD_END, which the editor counts but max_rest already includes
// for the card. With max_rest 100 the limit is 285: 284 characters and the end byte, and 284 + 100
// just fills the 384 bytes. An unknown group gives 1, room for the end byte alone.
int value_edit_limit(const ValueGroups& vg, int group) {
    if (group < 0 || group >= static_cast<int>(vg.groups.size())) return 1;
    // The longest remainder of any member must still fit beside the new value.
    return std::clamp(1 + RECORD_SIZE - vg.groups[static_cast<size_t>(group)].max_rest, 1, RECORD_SIZE);
}

namespace {

// Where the changed EMPLOYER cards go, and the group heads after it.
void place_changed_employers(ValueGroups& vg, const std::vector<int>& changed, const uint8_t* value,
                             int found, int found_end) {
    const int n = kind_state.entry_count;
    // The changed cards are in index order, so the first of them equals found only when the new
    // name compares equal to the group's own old one; the cards then already stand where they
    // belong.
    if (changed.empty() || changed.front() == found) return;
    const uint8_t* base = vg.fields.data();
    // A card with no EMPLOYER is compared as an empty field.
    static const uint8_t no_text[2] = {FIELD_END, 0};
    std::vector<bool> is_changed(static_cast<size_t>(n), false);
    for (int pos : changed) is_changed[static_cast<size_t>(pos)] = true;
    // Old positions in their new order.
    std::vector<int> rest;
    rest.reserve(static_cast<size_t>(n));
    for (int pos = 0; pos < n; ++pos)
        if (!is_changed[static_cast<size_t>(pos)]) rest.push_back(pos);
    auto employer = [&](int old_pos) -> const uint8_t* {
        if (is_changed[static_cast<size_t>(old_pos)]) return value;
        int32_t at = vg.field_at[static_cast<size_t>(old_pos)];
        return at >= 0 ? base + at : no_text;
    };
    std::vector<int> order;
    order.reserve(static_cast<size_t>(n));
    if (found >= 0) {
        // Into the group of that name, behind its cards, then sorted within
        // by what follows the EMPLOYER.
        int end = static_cast<int>(std::lower_bound(rest.begin(), rest.end(), found_end) - rest.begin());
        // rest holds ascending old positions, so both ends of the found run can be searched in it.
        // With 6 cards, changed 1 and 4 and a found run of 2 to 3, rest is 0, 2, 3, 5, start is 1,
        // end is 3, and order becomes 0, 2, 3, 1, 4, 5; its places 1 to 4 are then sorted.
        int start = static_cast<int>(std::lower_bound(rest.begin(), rest.end(), found) - rest.begin());
        order.assign(rest.begin(), rest.begin() + end);
        order.insert(order.end(), changed.begin(), changed.end());
        order.insert(order.end(), rest.begin() + end, rest.end());
        int merged_end = end + static_cast<int>(changed.size());
        std::vector<EntryText> texts(static_cast<size_t>(merged_end - start));
        // slot_of still takes old positions here, because no index word has been moved yet.
        for (int i = start; i < merged_end; ++i) copy_record(slot_of(order[static_cast<size_t>(i)]), texts[static_cast<size_t>(i - start)]);
        std::vector<int> idx(texts.size());
        for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<int>(i);
        // Being stable, the sort leaves cards that compare equal in the order they were joined:
        // those already in the group before the changed ones.
        std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) {
            const uint8_t* ta = texts[static_cast<size_t>(a)].data();
            const uint8_t* tb = texts[static_cast<size_t>(b)].data();
            return compare_fields(ta, field_offset(ta, 1), tb, field_offset(tb, 1)) < 0;
        });
        std::vector<int> sorted(idx.size());
        for (size_t i = 0; i < idx.size(); ++i) sorted[i] = order[static_cast<size_t>(start) + static_cast<size_t>(idx[i])];
        std::copy(sorted.begin(), sorted.end(), order.begin() + start);
    } else {
        // Before the first card whose EMPLOYER sorts after the new name.
        size_t at = 0;
        while (at < rest.size() && compare_fields(employer(rest[at]), 0, value, 0) <= 0) ++at;
        // With A, C and D left and B as the new name, at is 1 and the changed cards go between A
        // and C, keeping their order among themselves.
        order.assign(rest.begin(), rest.begin() + static_cast<long>(at));
        order.insert(order.end(), changed.begin(), changed.end());
        order.insert(order.end(), rest.begin() + static_cast<long>(at), rest.end());
    }
    // All words are read into a second array before the first is set; moving them in place would
    // overwrite words still to be read for later positions.
    std::vector<uint16_t> words(static_cast<size_t>(n));
    for (int pos = 0; pos < n; ++pos) words[static_cast<size_t>(pos)] = index_word(order[static_cast<size_t>(pos)]);
    for (int pos = 0; pos < n; ++pos) set_index_word(pos, words[static_cast<size_t>(pos)]);
    // Only a card with a new neighbour before it, or whose own or whose
    // neighbour's EMPLOYER changed, can have become or stopped being a head.
    for (int pos = 0; pos < n; ++pos) {
        int card = order[static_cast<size_t>(pos)];
        int before = pos > 0 ? order[static_cast<size_t>(pos - 1)] : -1;
        // Position 0 is tested first, so the -1 in before is never used as a subscript. The heads
        // are set only now because the new order must stand in the index first.
        if (pos == 0 || before != card - 1 || is_changed[static_cast<size_t>(card)] || is_changed[static_cast<size_t>(before)])
            fix_group_head(pos);
    }
}

}  // namespace

// vg is left as it was, with the old texts and positions, so it has to be built again before a
// further change. The length must be 1 to 383, which leaves room for an end byte in a 384-byte
// buffer.
int apply_value_change(ValueGroups& vg, int group, const uint8_t* value, int length) {
    if (group < 0 || group >= static_cast<int>(vg.groups.size()) || length <= 0 || length >= RECORD_SIZE) return -1;
    const int n = kind_state.entry_count;
    std::vector<int> members;
    for (int pos = 0; pos < n; ++pos)
        if (vg.group_of[static_cast<size_t>(pos)] == group) members.push_back(pos);
    // Every card must take the new value whole, or none is touched.
    for (int pos : members)
        if (vg.text_len[static_cast<size_t>(pos)] - vg.field_len[static_cast<size_t>(pos)] + length > RECORD_SIZE) return -1;
    // The value closed and padded like the copies in vg.fields, since the comparison may read well
    // past its end.
    std::vector<uint8_t> key(value, value + length);
    key.push_back(FIELD_END);
    key.insert(key.end(), COPY_PAD, 0);

    // Only field 0 of the business cards decides the order of the list; a change to another field
    // leaves the positions alone.
    const bool employer = vg.field == 0 && kind_state.kind == KIND_BUSINESS_CARD;
    int found = -1, found_end = -1;
    if (employer) {
        const uint8_t* base = vg.fields.data();
        for (int pos = 0; pos < n && found < 0; ++pos) {
            int32_t at = vg.field_at[static_cast<size_t>(pos)];
            if (at >= 0 && compare_fields(base + at, 0, key.data(), 0) == 0) found = pos;
        }
        // The run of neighbouring cards that already have the new name, as [found, found_end). A
        // card without the field ends it.
        if (found >= 0) {
            found_end = found + 1;
            while (found_end < n) {
                int32_t at = vg.field_at[static_cast<size_t>(found_end)];
                if (at < 0 || compare_fields(base + at, 0, key.data(), 0) != 0) break;
                ++found_end;
            }
        }
    }

    std::vector<int> changed;
    EntryText rec{}, out{};
    // Cards are written in index order and the loop stops at the first failure, so changed is
    // always a leading part of members.
    for (int pos : members) {
        int slot = slot_of(pos);
        copy_record(slot, rec);
        int off = field_offset(rec.data(), vg.field);
        int flen = off >= 0 ? field_length(rec.data(), off) : 0;
        int tlen = entry_text_length(rec.data());
        if (off < 0 || off + flen > tlen) break;
        out.fill(0);
        int o = 0;
        std::memcpy(out.data(), rec.data(), static_cast<size_t>(off));
        o = off;
        std::memcpy(out.data() + o, value, static_cast<size_t>(length));
        o += length;
        // The tail starts with the old field's own end byte, so value brings none. For a field of
        // 5 bytes at offset 0 in a text of 40, the tail is 35 bytes, and an 8-byte value gives a
        // text of 43 with TEXT_END at offset 43.
        int tail = tlen - (off + flen);
        if (o + tail > RECORD_SIZE) break;
        std::memcpy(out.data() + o, rec.data() + off + flen, static_cast<size_t>(tail));
        o += tail;
        // A text of exactly 384 bytes fills the record and goes without TEXT_END.
        if (o < RECORD_SIZE) out[static_cast<size_t>(o)] = TEXT_END;
        if (write_record(out.data(), slot, RECORD_SIZE) != 0) break;
        changed.push_back(pos);
    }
    // Also runs after a write that failed, so that the cards already changed are not left under
    // their old name's place.
    if (employer) place_changed_employers(vg, changed, key.data(), found, found_end);
    if (changed.empty()) return -1;
    return save_index() == 0 ? static_cast<int>(changed.size()) : -1;
}

// ------------------------------------------------------------ the screen

namespace {

// Same order as MULTIPLE_EDIT_FIELDS: the chosen row is used as the subscript there, so the two
// must be changed together.
const char* const field_choice_titles[5] = {"EMPLOYER", "TEL NUMBER", "ADDRESS", "TELEX NUMBER", "FAX NUMBER"};

void show_processing() {
    fill_area(42, 5, 74, 19, 0);
    draw_frame(47, 9, 69, 13);
    put_text(51, 11, "NOW PROCESSING !", 1);
}

void draw_choice(int i, bool current) {
    int row = 6 + 2 * i;
    fill_area(42, row, 74, row, current ? 112 : 0);
    put_text(43, row, field_choice_titles[i], current ? 2 : 1);
}

// The selected group stays within first to first + 16, because load_editor uses selected - first
// as the row in source.
struct ValueList {
    int first = 0;     // group on the top row
    int selected = 0;  // selected group
    std::array<int, VALUE_PAGE_ROWS> source{};  // card whose field each row shows
};

// Clears the row first, so a row past the last group ends up blank. Only the first line of the
// value is shown, cut at 32 characters to stay inside column 37.
void draw_value_row(const ValueGroups& vg, const ValueList& list, int row, bool selected) {
    int screen_row = 3 + row;
    fill_area(5, screen_row, 37, screen_row, selected ? 112 : 0);
    int group = list.first + row;
    if (group >= static_cast<int>(vg.groups.size())) return;
    int len = 0;
    const uint8_t* f = card_field(vg, list.source[static_cast<size_t>(row)], len);
    for (int i = 0; f && i < len && i < 32; ++i) {
        if (f[i] == LINE_BREAK || f[i] == FIELD_END) break;
        put_char(6 + i, screen_row, f[i], selected ? 2 : 1);
    }
}

// Refills source for the whole page, so rows redrawn singly later show the same card's text. The
// opening page takes each group's first card, while pages drawn after a move take the
// representative.
void draw_value_page(const ValueGroups& vg, ValueList& list, bool from_first_cards) {
    fill_area(5, 3, 37, 19, 0);
    for (int r = 0; r < VALUE_PAGE_ROWS; ++r) {
        int g = list.first + r;
        if (g < static_cast<int>(vg.groups.size()))
            list.source[static_cast<size_t>(r)] =
                from_first_cards ? vg.groups[static_cast<size_t>(g)].first : vg.groups[static_cast<size_t>(g)].rep;
        draw_value_row(vg, list, r, g == list.selected);
    }
}

// text has one byte more than a record so that a 384-byte field still gets its FIELD_END. end
// counts the bytes in use with that FIELD_END, and limit is the most end may reach.
struct ValueEditor {
    std::array<uint8_t, RECORD_SIZE + 1> text{};
    std::array<uint8_t, LINE_TABLE_SIZE> table{};
    int end = 0;
    int limit = 1;
    EditCursor cursor{};
};

void draw_editor(ValueEditor& e) {
    fill_area(43, 5, 74, 19, 0);
    cut_display_lines(e.text.data(), 32, e.table.data());
    int line = 0, at = 0;
    int lines = line_count(e.table.data());
    while (line + 1 < lines && at + e.table[static_cast<size_t>(line)] <= editor.offset) at += e.table[static_cast<size_t>(line++)];
    int top = line > 14 ? line - 14 : 0;
    e.cursor.row = static_cast<int16_t>(5 + line - top);
    e.cursor.line = static_cast<int16_t>(line);
    e.cursor.col = static_cast<int16_t>(43 + editor.offset - at);
    draw_edit_lines(edit_plain_box(), top, e.table.data(), e.text.data());
}

// Loads the field of the card the list row shows, so the editor starts from the very text on the
// screen. Whatever was typed before is overwritten.
void load_editor(const ValueGroups& vg, const ValueList& list, ValueEditor& e) {
    e.text.fill(0);
    int len = 0;
    const uint8_t* f = card_field(vg, list.source[static_cast<size_t>(list.selected - list.first)], len);
    if (f) std::memcpy(e.text.data(), f, static_cast<size_t>(len));
    e.text[static_cast<size_t>(len)] = FIELD_END;
    // A damaged card may fill its whole record with the field: its
    // FIELD_END takes the spare byte and no TEXT_END fits behind it.
    if (static_cast<size_t>(len + 1) < e.text.size()) e.text[static_cast<size_t>(len + 1)] = TEXT_END;
    e.end = len + 1;
    e.limit = value_edit_limit(vg, list.selected);
    // Must come before draw_editor, which works out the cursor from this offset.
    editor.offset = 0;
    draw_editor(e);
}

// A character from CODE goes in as a typed one would.
void put_code(ValueEditor& e, uint8_t code) {
    int off = editor.offset;
    uint8_t b = e.text[static_cast<size_t>(off)];
    // On an end mark or line break the code is inserted, as overwriting would lose the mark; on an
    // ordinary character it replaces it. Only the insertion lengthens the text, so only it is held
    // to the limit.
    if (b == FIELD_END || b == LINE_BREAK || b == TEXT_END || b == 0) {
        if (e.end >= e.limit) return;
        // Moves the rest up by one within the first 384 bytes; the spare byte behind them is not
        // touched.
        std::memmove(e.text.data() + off + 1, e.text.data() + off, static_cast<size_t>(RECORD_SIZE - off - 1));
        ++e.end;
    }
    e.text[static_cast<size_t>(off)] = code;
    if (off < e.limit - 1) editor.offset = static_cast<int16_t>(off + 1);
}

// Leading line breaks are passed over, so a value of nothing but line breaks counts as empty and
// edit_values does not apply it.
bool value_holds_text(const ValueEditor& e) {
    for (int i = 0; i < RECORD_SIZE; ++i) {
        uint8_t b = e.text[static_cast<size_t>(i)];
        if (b == FIELD_END || b == TEXT_END || b == 0) return false;
        if (b != LINE_BREAK) return true;
    }
    return false;
}

// Shift+PgUp/PgDn/Up/Down on the value list.  Returns true when the
// selection moved.
bool move_list(const ValueGroups& vg, ValueList& list, int move) {
    const int count = static_cast<int>(vg.groups.size());
    // The row before the move; the entry cases below change selected first and still need the old
    // row for redrawing.
    int row = list.selected - list.first;
    switch (move) {
    case MOVE_NEXT_PAGE:
        if (list.first + VALUE_PAGE_ROWS >= count) return false;
        list.first += VALUE_PAGE_ROWS;
        list.selected = list.first;
        draw_value_page(vg, list, false);
        return true;
    case MOVE_PREV_PAGE:
        if (list.first <= 0) return false;
        // Single steps can leave first at a number that is no multiple of 17, for example 5, and a
        // page back from there stops at 0.
        list.first = std::max(0, list.first - VALUE_PAGE_ROWS);
        list.selected = list.first;
        draw_value_page(vg, list, false);
        return true;
    case MOVE_NEXT_ENTRY:
        if (list.selected + 1 >= count) return false;
        ++list.selected;
        // On the bottom row the window slides by one group and the whole page is redrawn;
        // elsewhere only the old and the new row change. The top row does the same in the other
        // direction.
        if (row == VALUE_PAGE_ROWS - 1) {
            ++list.first;
            draw_value_page(vg, list, false);
        } else {
            draw_value_row(vg, list, row, false);
            draw_value_row(vg, list, row + 1, true);
        }
        return true;
    case MOVE_PREV_ENTRY:
        if (list.selected == 0) return false;
        --list.selected;
        if (row == 0) {
            --list.first;
            draw_value_page(vg, list, false);
        } else {
            draw_value_row(vg, list, row, false);
            draw_value_row(vg, list, row - 1, true);
        }
        return true;
    default:
        return false;
    }
}

// Result 0 means a field was confirmed and choice holds its row; 2 or a mode number ends the
// operation. The choice stops at rows 0 and 4 without wrapping.
int choose_field(int& choice) {
    Command cmd;
    while (true) {
        int16_t key = wait_command(cmd);
        mode_bar_key(key);
        if (cmd.mode == MODE_ESC || cmd.bar == CMD_FUNCTION) return 2;
        // SECRET is taken at any time, but modes 1 to 5 and QUIT only while the mode selection bar
        // is up.
        if (cmd.mode == MODE_SECRET || (prog.key_bar_state == BAR_MODE_SELECT && ((cmd.mode >= 1 && cmd.mode <= 5) || cmd.mode == MODE_QUIT)))
            return cmd.mode;
        if (cmd.bar == CMD_SET) return 0;
        int next = choice;
        if (cmd.move == MOVE_DOWN && choice < 4) next = choice + 1;
        if (cmd.move == MOVE_UP && choice > 0) next = choice - 1;
        if (next != choice) {
            draw_choice(choice, false);
            choice = next;
            draw_choice(choice, true);
        }
    }
}

int edit_values(ValueGroups& vg) {
    ValueList list;
    draw_value_page(vg, list, true);
    ValueEditor e;
    load_editor(vg, list, e);
    cursor_enable(1);
    Command cmd;
    while (true) {
        // The value is shown as typed (not masked as the password is) and
        // its cursor turns to a block by the rule of this operation.
        int16_t role = editor.editor_role;
        // The role lives in the shared editor state, so it is set just for this call and put back
        // right after it, before any command is acted on.
        editor.editor_role = ROLE_VALUE_TEXT;
        int16_t key = 0;
        int end = edit_text_plain(e.cursor, e.end, key, e.table.data(), e.text.data(), e.limit);
        editor.editor_role = role;
        // A negative result leaves the length as it was.
        if (end >= 0) e.end = end;
        decode_command(key, cmd);
        if (cmd.mode == MODE_ESC) return 2;
        if (cmd.mode != MODE_NONE) return cmd.mode;
        if (cmd.bar == CMD_FUNCTION) {
            int code = code_menu();
            // A code of 0 puts nothing in. The editor is redrawn either way and the cursor
            // switched on again after the menu.
            if (code != 0) put_code(e, static_cast<uint8_t>(code));
            draw_editor(e);
            cursor_enable(1);
        } else if (cmd.bar == CMD_SET) {
            if (value_holds_text(e)) {
                show_processing();
                EntryText value{};
                // Normalizing works on a copy, and the length it returns, not e.end, is what goes
                // to apply_value_change.
                std::memcpy(value.data(), e.text.data(), RECORD_SIZE);
                int len = normalize_entry(value.data());
                apply_value_change(vg, list.selected, value.data(), len);
                return 2;
            }
            draw_editor(e);
        } else if (cmd.move == MOVE_PREV_PAGE || cmd.move == MOVE_NEXT_PAGE || cmd.move == MOVE_PREV_ENTRY ||
                   cmd.move == MOVE_NEXT_ENTRY) {
            // The editor is loaded again even when the list could not move, so typing not
            // confirmed with SET is dropped by these keys at the ends of the list too.
            move_list(vg, list, cmd.move);
            load_editor(vg, list, e);
        }
    }
}

}  // namespace

// With no cards it returns 2 without drawing. The field choice and the value editing share the
// right-hand panel, rows 5 to 19, which is cleared between the stages.
int multiple_item_edit() {
    int result = 2;
    if (kind_state.entry_count > 0) {
        if (function_menu_hooks.draw_card_screen) function_menu_hooks.draw_card_screen();
        fill_area(42, 4, 74, 4, 112);
        put_text(45, 4, "MULTIPLE DATA ITEM EDIT", 2);
        fill_area(42, 5, 74, 19, 0);
        for (int i = 0; i < 5; ++i) draw_choice(i, i == 0);
        int choice = 0;
        int r = choose_field(choice);
        if (r != 0) {
            result = r;
        } else {
            show_processing();
            ValueGroups vg;
            if (build_value_groups(MULTIPLE_EDIT_FIELDS[static_cast<size_t>(choice)], vg) == 0) {
                fill_area(42, 5, 74, 19, 0);
                draw_frame(42, 8, 74, 10);
                put_text(43, 9, "    DATA ITEM NOT FOUND !!     ", 1);
                put_text(48, 19, "PLEASE PRESS [ESC] KEY.", 1);
                Command cmd;
                // Keys other than Esc are ignored here, mode requests included, so result keeps
                // its 2.
                do {
                    wait_command(cmd);
                } while (cmd.mode != MODE_ESC);
            } else {
                fill_area(42, 5, 74, 19, 0);
                result = edit_values(vg);
            }
        }
    }
    // Reached on every path, which is why edit_values can return with the cursor still on.
    cursor_enable(0);
    return result;
}

}  // namespace kem
