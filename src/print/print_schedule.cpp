// Schedule items on paper: the date in front (or blanks where the date
// above still holds), the mark, the times or a term item's TO date, the
// alarm on the second line and the text from column 30; a period day by
// day with every term item once.
#include <cstdio>
#include <cstring>
#include <vector>

#include "print/print_output.h"
#include "print/print_runs.h"
#include "schedule/schedule_items.h"
#include "screen/editor.h"
#include "screen/run_escape.h"
#include "storage/record_files.h"

namespace kem {

namespace {

constexpr int DATE_WIDTH = 17;
constexpr int TEXT_COLUMN = 30;

// "1994- 5- 1 (SUN)"
void add_date(PrintLine& line, const Date& d) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%4d-%2d-%2d (%s)", d.year % 10000, d.month % 100, d.day % 100,
                  weekday_names[weekday_of(d)]);
    line.add(buf);
}

void add_time(PrintLine& line, const ClockTime& t) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%2d:%02d", t.hour % 100, t.minute % 100);
    line.add(buf);
}

struct ItemToPrint {
    std::array<uint8_t, SCHEDULE_ENTRY_SIZE> entry{};
    std::array<uint8_t, RECORD_SIZE + 1> text{};
    std::array<uint8_t, LINE_TABLE_SIZE> lines{};
    int line_count = 0;
};

void read_item(int pos, ItemToPrint& it) {
    std::memcpy(it.entry.data(), schedule_entry(pos), SCHEDULE_ENTRY_SIZE);
    it.text.fill(0);
    it.text[0] = TEXT_END;
    if (const uint8_t* r = record_ptr(entry_slot(it.entry.data()))) std::memcpy(it.text.data(), r, RECORD_SIZE);
    it.line_count = cut_display_lines(it.text.data(), SCHEDULE_LINE_WIDTH, it.lines.data());
}

// The item's lines, the date in columns 0-16 when show_date.
int print_item_lines(const ItemToPrint& it, bool show_date) {
    const uint8_t* e = it.entry.data();
    const bool term = entry_is_term(e);
    const bool marked = entry_is_marked(e);
    const ClockTime start = entry_start(e);
    const ClockTime alarm = term ? ClockTime{} : entry_alarm(e);
    int count = term ? it.line_count + 1 : it.line_count;
    // Line 1 holds the date, the mark and the times even without a text,
    // and the alarm needs a second line.
    if (count == 0) count = 1;
    if (alarm.present() && count == 1) count = 2;
    int text_offset = 0;
    for (int i = 0; i < count; ++i) {
        PrintLine line;
        if (i == 0) {
            if (show_date) add_date(line, entry_date(e));
            line.pad_to(DATE_WIDTH);
            if (term) {
                line.add("~ ");
                add_date(line, entry_to_date(e));
            } else {
                line.add(marked ? '>' : ' ');
                if (start.present()) {
                    add_time(line, start);
                    const ClockTime end = entry_end(e);
                    if (end.present()) {
                        line.add('-');
                        add_time(line, end);
                    }
                }
                line.pad_to(TEXT_COLUMN);
            }
        } else if (i == 1 && alarm.present()) {
            line.pad_to(18);
            line.add("ALARM ");
            add_time(line, alarm);
            line.add(' ');
        } else if (i == 1 && term && marked) {
            line.pad_to(DATE_WIDTH);
            line.add('>');
            line.pad_to(TEXT_COLUMN);
        } else {
            line.pad_to(TEXT_COLUMN);
        }
        const int text_line = term ? i - 1 : i;
        if (text_line >= 0 && text_line < it.line_count) {
            const int len = it.lines[static_cast<size_t>(text_line)];
            line.add_converted(it.text.data() + text_offset, len);
            text_offset += len;
        }
        if (print_text(line.text.data()) != 0) return -1;
    }
    return 0;
}

Date min_date(const Date& a, const Date& b) { return date_key(a) <= date_key(b) ? a : b; }
Date max_date(const Date& a, const Date& b) { return date_key(a) >= date_key(b) ? a : b; }

}  // namespace

int print_schedule_item(int pos, bool first_of_run) {
    if (wait_printer() != 0) return -1;
    if (first_of_run && print_newlines(2) != 0) return -1;
    if (pos < 0 || pos >= kind_state.entry_count) return 0;
    ItemToPrint it;
    read_item(pos, it);
    if (print_item_lines(it, true) != 0) return -1;
    return print_newlines(1);
}

int print_schedule_period(const Period& period) {
    if (wait_printer() != 0) return -1;
    const int n = kind_state.entry_count;
    if (n <= 0) return 0;
    const Date from = max_date(period.from, entry_date(schedule_entry(0)));
    const Date to = min_date(period.to, entry_date(schedule_entry(n - 1)));
    if (date_key(from) > date_key(to)) return 0;
    if (print_newlines(2) != 0) return -1;
    std::vector<bool> term_printed(static_cast<size_t>(n), false);
    ItemToPrint it;
    Date day = from;
    // Each day looks at the entries dated up to it that no earlier day
    // took; on the first day that takes in the term items begun before it.
    int begin = 0;
    while (date_key(day) <= date_key(to)) {
        int end = begin;
        while (end < n && date_key(entry_date(schedule_entry(end))) <= date_key(day)) ++end;
        bool first_of_day = true;
        bool after_term = false;
        Date term_from{};
        for (int pass = 0; pass < 2; ++pass) {
            for (int pos = begin; pos < end; ++pos) {
                const uint8_t* e = schedule_entry(pos);
                const bool term = entry_is_term(e);
                if (pass == 0) {
                    if (!term || term_printed[static_cast<size_t>(pos)]) continue;
                    if (date_key(entry_to_date(e)) < date_key(day)) continue;
                    term_printed[static_cast<size_t>(pos)] = true;
                } else if (term || !(entry_date(e) == day)) {
                    continue;
                }
                read_item(pos, it);
                const Date item_date = entry_date(it.entry.data());
                const bool show = first_of_day || (after_term && !(item_date == term_from));
                if (print_item_lines(it, show) != 0 || print_newlines(1) != 0) return -1;
                first_of_day = false;
                after_term = term;
                if (term) term_from = item_date;
            }
        }
        if (escape_pressed()) return -1;
        // Days without an item print nothing: on to the next item's date.
        if (end >= n) break;
        day = max_date(next_day(day), entry_date(schedule_entry(end)));
        begin = end;
    }
    return 0;
}

}  // namespace kem
