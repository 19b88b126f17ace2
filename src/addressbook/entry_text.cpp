#include "addressbook/entry_text.h"

#include <cstddef>

#include "storage/char_codes.h"

namespace kem {

namespace {

constexpr int WEIGHT_END = COLLATE_END;
constexpr int DISK_FIELD_END = 0x8E;
constexpr int DISK_LINE_BREAK = 0x8F;
constexpr int DISK_TEXT_END = 0xFF;
constexpr int DISK_CODE_OF_15 = 0xF7;

bool in_record(int pos) { return pos >= 0 && pos < RECORD_SIZE; }

bool ends_text(uint8_t c) { return c == TEXT_END || c == 0; }  // or the slot's end

// Collating weights are diary codes with three adjustments: the field end
// and the text end end the comparison, a line break sorts after every
// character, and the code that stands in for internal 15h sorts as 15h.
int weight_of(uint8_t internal) {
    int d = memory_to_disk(internal);
    if (d == DISK_CODE_OF_15) return 0x15;
    if (d == DISK_FIELD_END || d == DISK_TEXT_END) return WEIGHT_END;
    if (d == DISK_LINE_BREAK) return 0x100;
    return d;
}

int weight(uint8_t internal) { return collating_weights[internal]; }

}  // namespace

// Every comparison and scan looks weights up byte by byte, so they are
// worked out once.  (The code table is constant data, ready before this.)
const std::array<int16_t, 256> collating_weights = [] {
    std::array<int16_t, 256> w{};
    for (int c = 0; c < 256; ++c) w[static_cast<std::size_t>(c)] = static_cast<int16_t>(weight_of(static_cast<uint8_t>(c)));
    return w;
}();

int compare_fields(const uint8_t* a, int a_start, const uint8_t* b, int b_start) {
    bool a_absent = a_start < 0;
    for (int i = 0;; ++i) {
        int pa = a_start + i;
        int pb = b_start + i;
        // A text that runs to the end of its slot without TEXT_END compares
        // equal from there on.
        if (!a_absent && pa >= RECORD_SIZE) return 0;
        int wa = a_absent ? WEIGHT_END : weight(a[pa]);
        int wb = b_start >= 0 && in_record(pb) ? weight(b[pb]) : WEIGHT_END;
        if (wa == WEIGHT_END || wb == WEIGHT_END) return wa - wb;
        if (wa != wb) return wa - wb;
        if (wa == 0) return 0;
    }
}

int compare_entries(const uint8_t* a, int start, const uint8_t* b) { return compare_fields(a, start, b, 0); }

int compare_prefix(const uint8_t* a, int start, const uint8_t* pattern, int n) {
    if (n <= 0) return 0;
    for (int i = 0; i < RECORD_SIZE; ++i) {
        int pa = start + i;
        // The slot's end ends the text: a pattern never matches beyond it.
        int wa = in_record(pa) ? weight(a[pa]) : WEIGHT_END;
        int wb = weight(pattern[i]);
        if (wa == WEIGHT_END || wb == WEIGHT_END) return wa - wb;
        if (wa != wb) return wa - wb;
        if (wa == 0) return 0;
        if (--n == 0) return 0;
    }
    return 0;
}

int split_display_lines(const uint8_t* text, DisplayLines& lines, int width) {
    lines.count = static_cast<int16_t>(cut_display_lines(text, width, lines.length.data()));
    return lines.count;
}

int display_line_offset(const DisplayLines& lines, int n) {
    int offset = 0;
    for (int i = 0; i < n && i < lines.count; ++i) offset += lines.length[static_cast<std::size_t>(i)];
    return offset;
}

int entry_text_length(const uint8_t* text) {
    int n = 0;
    while (n < RECORD_SIZE && !ends_text(text[n])) ++n;
    return n;
}

int normalize_entry(uint8_t* text) {
    int len = entry_text_length(text);
    EntryText out{};
    int o = 0;
    int field_begin = 0;
    for (int i = 0; i < len; ++i) {
        uint8_t c = text[i];
        if (c == FIELD_END) {
            while (o > field_begin && out[static_cast<std::size_t>(o - 1)] == LINE_BREAK) --o;
            out[static_cast<std::size_t>(o++)] = FIELD_END;
            field_begin = o;
        } else {
            out[static_cast<std::size_t>(o++)] = c;
        }
    }
    while (o > field_begin && out[static_cast<std::size_t>(o - 1)] == LINE_BREAK) --o;
    // Every field already lost its trailing line breaks, so dropping the
    // trailing empty fields leaves a field that ends in a character.
    while (o > 0 && out[static_cast<std::size_t>(o - 1)] == FIELD_END) --o;
    for (int i = 0; i < RECORD_SIZE; ++i) text[i] = i < o ? out[static_cast<std::size_t>(i)] : 0;
    if (o < RECORD_SIZE) text[o] = TEXT_END;
    return o;
}

bool has_combine_mark(const uint8_t* text) {
    int len = entry_text_length(text);
    for (int i = 0; i < len; ++i)
        if (text[i] == COMBINE_MARK) return true;
    return false;
}

int field_offset(const uint8_t* text, int n) {
    if (n < 0) return -1;
    int len = entry_text_length(text);
    int field = 0;
    for (int i = 0; field < n; ++i) {
        if (i >= len) return -1;
        if (text[i] == FIELD_END) {
            ++field;
            if (field == n) return i + 1;
        }
    }
    return 0;
}

bool field_has_text(const uint8_t* text, int n) {
    int b = field_offset(text, n);
    if (b < 0) return false;
    for (int i = b; i < RECORD_SIZE && !ends_text(text[i]) && text[i] != FIELD_END; ++i)
        if (text[i] != LINE_BREAK) return true;
    return false;
}

SortRule sort_rule_of_kind(int kind) {
    return kind == KIND_BUSINESS_CARD ? SortRule::FIRST_THEN_SECOND : SortRule::FIRST_FIELD;
}

int compare_by_rule(const uint8_t* a, const uint8_t* b, SortRule rule) {
    int r = compare_entries(a, 0, b);
    if (r == 0 && rule == SortRule::FIRST_THEN_SECOND) r = compare_fields(a, field_offset(a, 1), b, field_offset(b, 1));
    return r;
}

int find_insert_position(const uint8_t* text, int count, EntryAt entry_at, void* context, SortRule rule) {
    if (count <= 0) return 0;
    if (compare_by_rule(entry_at(0, context), text, rule) > 0) return 0;
    int low = 0;
    int high = count;
    while ((high - low) / 2 != 0) {
        int mid = low + (high - low) / 2;
        if (compare_by_rule(entry_at(mid, context), text, rule) > 0)
            high = mid;
        else
            low = mid;
    }
    return high;
}

}  // namespace kem
