/*
 * Paints the address book screens straight from the shared book state, with the kind's profile
 * choosing titles, counts and row layout. The boxes overlap, so order matters: the list box wipes
 * its whole area and has to come before the data box that covers its right part, and rows come
 * after the list box. Rows ask row_limited for their width, so book.data_box_open must be set
 * before they are drawn. List rows read the index, while result rows read the texts held in
 * book.results.
 */
#include "addressbook/book_screen.h"

#include <cstdio>
#include <cstring>

#include "addressbook/card_groups.h"
#include "addressbook/entry_store.h"
#include "addressbook/field_titles.h"
#include "addressbook/memo_view.h"
#include "screen/screen.h"

namespace kem {

namespace {

constexpr int LIST_LEFT = 5;
constexpr int LIST_RIGHT = 37;
// The data box has its left edge at column 25, so a shortened row ends one column before it.
constexpr int LIMITED_RIGHT = 24;
constexpr int TEXT_WIDTH = 32;
constexpr int TITLE_RIGHT = 40;

bool is_end(uint8_t c) { return c == TEXT_END || c == 0; }

// Length of the line of a field: up to its first line break, field end or
// the end of the text.  broken is set when a line break cut it.
int first_line_length(const uint8_t* text, int offset, bool& broken) {
    broken = false;
    if (offset < 0) return 0;
    int n = 0;
    // The RECORD_SIZE bound ends the scan even when the text has no end byte.
    while (offset + n < RECORD_SIZE) {
        uint8_t c = text[offset + n];
        if (is_end(c) || c == FIELD_END) break;
        if (c == LINE_BREAK) {
            broken = true;
            break;
        }
        ++n;
    }
    return n;
}

void put_bytes(int col, int row, const uint8_t* bytes, int count, int style) {
    for (int i = 0; i < count; ++i) put_char(col + i, row, bytes[i], style);
}

}  // namespace

// The data box begins at row 4, so a list row above it keeps its full width. A kind that shows its
// entry in the right box leaves the list uncovered and is not cut at all.
bool row_limited(int row) { return book.data_box_open && !book.profile->entry_in_right_box && row >= 4; }

void draw_list_box() {
    fill_area(4, 2, 38, 20, 0);
    draw_frame(4, 2, 38, 20);
    clear_cells(4, 2, 38, 2);
    put_text(book.profile->title_col, 2, book.profile->title, 2);
}

void draw_right_box(bool search_title, bool search_shown) {
    // Columns 39-40 lie between the two boxes; a data box drawn before
    // had its title column there.
    fill_area(39, 4, 75, 20, 0);
    draw_frame(41, 4, 75, 20);
    clear_cells(41, 4, 75, 4);
    put_text(45, 4, search_title ? "SEARCH FOR ?" : "D  A  T  A  ", 2);
    if (search_shown) {
        cut_display_lines(book.search.data(), TEXT_WIDTH, book.search_lines.data());
        int first = book.search_cursor.line - (book.search_cursor.row - 5);
        if (first < 0) first = 0;
        draw_edit_lines(EditBox{43, 5, TEXT_WIDTH, DATA_LINES}, first, book.search_lines.data(), book.search.data());
    }
}

void draw_data_box(bool input) {
    if (book.profile->entry_in_right_box) {
        // The right box itself shows the entry and is the form.
        draw_right_box(false, false);
        if (input) put_text(45, 4, "DATA INPUT  ", 2);
        return;
    }
    fill_area(25, 4, 75, 20, 0);
    draw_frame(25, 4, 75, 20);
    clear_cells(25, 4, 75, 4);
    if (input)
        put_text(32, 4, "D A T A   I N P U T", 2);
    else
        put_text(33, 4, "D  A  T  A  ", 2);
    if (book.profile->has_titles) draw_line(1, 41, 5, 15);
    // Here the box's left edge meets the bottom border of the list box; the next join does the
    // same for the divider between titles and text.
    put_char(25, 20, BOX_JOIN, 1);
    if (book.profile->has_titles) put_char(41, 20, BOX_JOIN, 1);
}

void show_counts() {
    int entries = kind_state.entry_count;
    int marked = 0;
    for (int i = 0; i < entries; ++i)
        if (index_word(i) & mark_bit) ++marked;
    const KindProfile& p = *book.profile;
    int groups = 0;
    // count_groups is called only when the profile has a GROUPS line, so the other kinds skip that
    // work.
    for (int i = 0; i < p.count_lines; ++i)
        if (p.counts[i].value == CountValue::GROUPS) groups = count_groups();
    for (int i = 0; i < p.count_lines; ++i) {
        const CountLine& c = p.counts[i];
        int value = c.value == CountValue::GROUPS ? groups : c.value == CountValue::MARKED ? marked : entries;
        char number[12];
        std::snprintf(number, sizeof number, "%5d", value);
        put_text(c.col, c.row, c.label, 1);
        put_text(26, c.row, number, 1);
    }
}

void draw_index_screen() {
    // Cleared first, so that rows drawn later are no longer shortened for a data box that is gone.
    book.data_box_open = false;
    draw_list_box();
    show_counts();
    draw_right_box(book.search_active, book.search_active);
}

void draw_text_row(int screen_row, const uint8_t* text, uint16_t mark, RowRule rule, int field, int second,
                   bool limited, bool highlighted) {
    int right = limited ? LIMITED_RIGHT : LIST_RIGHT;
    int style = highlighted ? 2 : 1;
    if (highlighted)
        clear_cells(LIST_LEFT, screen_row, right, screen_row);
    else
        fill_area(LIST_LEFT, screen_row, right, screen_row, 0);
    // The row has been blanked by now, so a null text serves to erase whatever stood there.
    if (!text) return;
    if (mark & mark_bit) put_char(LIST_LEFT, screen_row, MARK_SYMBOL, style);
    // The first column is kept for the mark, which leaves 32 columns for text on a full row and 19
    // on a shortened one.
    int width = right - (LIST_LEFT + 1) + 1;
    if (rule == RowRule::FIRST_LINE) {
        std::array<uint8_t, DISPLAY_WIDTH> line{};
        int n = memo_first_line(text, line.data());
        put_bytes(LIST_LEFT + 1, screen_row, line.data(), n < width ? n : width, style);
        return;
    }
    int offset = field_offset(text, field);
    bool broken = false;
    int name_len = first_line_length(text, offset, broken);
    if (name_len > TEXT_WIDTH) name_len = TEXT_WIDTH;
    int shown = name_len < width ? name_len : width;
    if (offset >= 0) put_bytes(LIST_LEFT + 1, screen_row, text + offset, shown, style);
    // A first field that continues after a line break gets no second field beside it.
    if (rule != RowRule::FIELD_AND_SECOND || broken) return;
    int second_offset = field_offset(text, second);
    bool second_broken = false;
    int number_len = first_line_length(text, second_offset, second_broken);
    // Measured against the full 32 columns even on a shortened row, so opening the data box cuts
    // the second field but doesn't change whether it qualifies. With a name of 20, a second field
    // of 11 is drawn and one of 12 is left out, which keeps at least one blank between them.
    if (number_len == 0 || name_len + number_len >= TEXT_WIDTH) return;
    int first_col = LIST_RIGHT - number_len + 1;
    for (int i = 0; i < number_len; ++i) {
        int col = first_col + i;
        // On a shortened row the second field keeps its full-width position: 11 characters would
        // start at column 27 and so vanish entirely.
        if (col > right) break;
        put_char(col, screen_row, text[second_offset + i], style);
    }
}

void draw_list_row(int row, int pos, bool highlighted) {
    int screen_row = LIST_TOP_ROW + row - 1;
    const KindProfile& p = *book.profile;
    if (pos < 0 || pos >= kind_state.entry_count) {
        draw_text_row(screen_row, nullptr, 0, p.list_rule, 0, 0, row_limited(screen_row), false);
        return;
    }
    uint16_t word = index_word(pos);
    draw_text_row(screen_row, entry_at_position(pos), word, p.list_rule, p.list_field, 1, row_limited(screen_row),
                  highlighted);
}

void draw_list_page() {
    for (int r = 1; r <= ENTRIES_PER_PAGE; ++r) {
        int pos = book.page_top + r - 1;
        // book.selected is a 1-based entry number and pos a 0-based index position; 0 therefore
        // matches no row.
        draw_list_row(r, pos, book.selected == pos + 1);
    }
}

void draw_result_rows() {
    const KindProfile& p = *book.profile;
    for (int r = 1; r <= ENTRIES_PER_PAGE; ++r) {
        int screen_row = LIST_TOP_ROW + r - 1;
        if (r > book.results.count) {
            draw_text_row(screen_row, nullptr, 0, p.result_rule, 0, 0, row_limited(screen_row), false);
            continue;
        }
        const ResultRow& row = book.results.rows[static_cast<size_t>(r - 1)];
        // Here the selection is a row of the result page, not an entry number as in the list.
        draw_text_row(screen_row, row.text.data(), row.mark, p.result_rule, p.result_field, p.result_second,
                      row_limited(screen_row), book.results.selected == r);
    }
}

// The fill also wipes the divider at column 41, so it is drawn again for kinds with titles.
void clear_entry_area() { fill_area(26, 5, 74, 19, 0); if (book.profile->has_titles) draw_line(1, 41, 5, 15); }

int draw_entry() {
    if (book.profile->views && book.profile->views->draw_entry) {
        book.profile->views->draw_entry();
        // With a kind's own view the result only tells whether there is a current entry, not how
        // many fields were begun.
        return book.current_entry > 0 ? 1 : 0;
    }
    clear_entry_area();
    const uint8_t* text = book.current.data();
    const DisplayLines& lines = book.current_lines;
    int begun = 0;
    int offset = display_line_offset(lines, book.entry_top);
    for (int r = 0; r < DATA_LINES; ++r) {
        int line = book.entry_top + r;
        if (line >= lines.count) break;
        int len = lines.length[static_cast<size_t>(line)];
        int row = 5 + r;
        bool begins = line == 0 || text[offset - 1] == FIELD_END;
        if (begins) {
            ++begun;
            if (book.profile->has_titles) {
                int field = 0;
                // Counted from the start of the text, because begun misses fields scrolled off
                // above entry_top.
                for (int i = 0; i < offset; ++i)
                    if (text[i] == FIELD_END) ++field;
                const char* title = field_title(field);
                int tl = static_cast<int>(std::strlen(title));
                fill_area(26, row, 40, row, 0);
                put_text(TITLE_RIGHT - tl + 1, row, title, 1);
            }
        }
        int shown = len;
        if (shown > 0) {
            // A line's length includes its closing byte, which is not drawn but must still be
            // counted when offset moves on.
            uint8_t last = text[offset + shown - 1];
            if (last == FIELD_END || last == LINE_BREAK || last == TEXT_END) --shown;
        }
        put_bytes(43, row, text + offset, shown, 1);
        offset += len;
    }
    // The mark belongs to the entry's first line, so it disappears once that line is scrolled
    // away.
    if ((book.current_mark & mark_bit) && book.entry_top == 0) put_char(42, 5, MARK_SYMBOL, 1);
    return begun;
}

}  // namespace kem
