// Telephone, business card and memo entries on paper: the letter separator
// before each new first letter, one line for each display line of the
// entry with its field title in front, the mark, and the blank lines
// between entries.
#include <cstring>

#include "addressbook/entry_text.h"
#include "addressbook/field_titles.h"
#include "print/print_output.h"
#include "print/print_runs.h"
#include "screen/program_state.h"
#include "screen/run_escape.h"
#include "storage/record_files.h"

namespace kem {

namespace {

constexpr int TEXT_INDENT = 10;
constexpr int TITLE_WIDTH = 15;
constexpr const char* SEPARATOR = "----------     ----------";
constexpr int SEPARATOR_LETTER = 12;

int print_separator(uint8_t first, bool titles) {
    PrintLine line;
    line.add(SEPARATOR);
    line.text[SEPARATOR_LETTER] = static_cast<char>(print_char(first));
    if (print_line(titles ? 19 : TEXT_INDENT, line) != 0) return -1;
    return print_newlines(1);
}

// The title of a field, converted and padded to its column width.
void add_title(PrintLine& line, int field) {
    const char* title = field_title(field);
    const int n = static_cast<int>(strnlen(title, TITLE_WIDTH));
    const int start = line.length;
    line.add_converted(reinterpret_cast<const uint8_t*>(title), n);
    line.pad_to(start + TITLE_WIDTH);
}

// One entry's lines; an empty field prints no line (and its title is
// passed over).
int print_entry_lines(const EntryText& text, bool marked, bool titles) {
    DisplayLines lines;
    split_display_lines(text.data(), lines);
    int offset = 0;
    int field = 0;
    bool field_begins = true;
    bool first_printed = true;
    for (int l = 0; l < lines.count; ++l) {
        const int len = lines.length[static_cast<size_t>(l)];
        const uint8_t* at = text.data() + offset;
        offset += len;
        const uint8_t last = at[len - 1];
        const bool empty_field = len == 1 && last == FIELD_END;
        if (!empty_field) {
            PrintLine line;
            line.pad_to(TEXT_INDENT);
            if (titles) {
                if (field_begins)
                    add_title(line, field);
                else
                    line.pad_to(TEXT_INDENT + TITLE_WIDTH);
                line.add("  :  ");
            }
            // The mark goes on the first line that is printed, so that an
            // entry never loses it to an empty first field.
            line.add(first_printed && marked ? '>' : ' ');
            first_printed = false;
            line.add_converted(at, len);
            if (print_text(line.text.data()) != 0) return -1;
            if (escape_pressed()) return -1;
        }
        field_begins = last == FIELD_END;
        if (field_begins) ++field;
    }
    return 0;
}

int print_entry(int pos, bool titles) {
    EntryText text{};
    std::memcpy(text.data(), entry_at_position(pos), RECORD_SIZE);
    const bool marked = (index_word(pos) & mark_bit) != 0;
    const bool memo = kind_state.kind == KIND_MEMO;
    if (!memo && text[0] != print_state.print_first_char) {
        if (print_separator(text[0], titles) != 0) return -1;
        print_state.print_first_char = text[0];
    }
    if (print_entry_lines(text, marked, titles && !memo) != 0) return -1;
    return memo ? 0 : print_newlines(4);
}

}  // namespace

int print_entries(const SelectionList* selection, bool titles) {
    if (wait_printer() != 0) return -1;
    print_state.print_first_char = 0;
    if (print_newlines(2) != 0) return -1;
    const int n = selection ? selection->count : kind_state.entry_count;
    for (int i = 0; i < n; ++i) {
        const int pos = selection ? selection->positions[static_cast<size_t>(i)] - 1 : i;
        if (pos < 0 || pos >= kind_state.entry_count) continue;
        if (print_entry(pos, titles) != 0) return -1;
    }
    return 0;
}

}  // namespace kem
