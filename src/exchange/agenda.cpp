/*
 * Reads the schedule of the active set, normal or secret, into a list of items and lays such a
 * list out as text, day by day. read_agenda_items works from a single snapshot of the data and
 * index files; agenda_text needs only the list it is given and reads no file. The conversions
 * between dates and local milliseconds rest on one day count from 1970, which the headings use
 * too.
 */
#include "exchange/agenda.h"

#include <cstdio>
#include <cstring>

#include "exchange/exchange_text.h"
#include "screen/program_state.h"
#include "storage/pair_snapshot.h"
#include "storage/record_files.h"

namespace kem {

namespace {

constexpr int64_t DAY_MS = 86400000;

// Days from 1 January 1970 (the proleptic Gregorian calendar's count).
int64_t days_from_civil(int y, int m, int d) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1 January 1970 the era is 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468
    // gives 0.
    return era * 146097 + doe - 719468;
}

const char* const DAY_NAMES[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

std::string date_text(const Date& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

// Works on day counts, so 1 January is "Tomorrow" on 31 December. Past days get their weekday's
// name.
std::string heading(const Date& d, const Date& today) {
    const int64_t diff = days_from_civil(d.year, d.month, d.day) - days_from_civil(today.year, today.month, today.day);
    const char* name = diff == 0 ? "Today" : diff == 1 ? "Tomorrow" : DAY_NAMES[weekday_of(d)];
    return std::string(name) + ", " + date_text(d);
}

// An end without a start reads "..:..-10:30"; with neither time the result is empty.
std::string times_text(const AgendaItem& it) {
    if (it.start.present() && it.end.present()) return clock_text(it.start) + "-" + clock_text(it.end);
    if (it.start.present()) return clock_text(it.start);
    if (it.end.present()) return "..:..-" + clock_text(it.end);
    return "";
}

// A space goes in only after something already on the line, so an item without times does not
// begin with one.
std::string item_line(const std::string& lead, const AgendaItem& it) {
    std::string line = lead;
    const std::string text = one_line(it.text);
    if (!text.empty()) line += (line.empty() ? "" : " ") + text;
    if (it.alarm.present()) line += (line.empty() ? "" : " ") + std::string("\u23F0 ") + clock_text(it.alarm);
    return line;
}

}  // namespace

std::string clock_text(const ClockTime& t) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", t.hour, t.minute);
    return buf;
}

int64_t local_ms_of(const Date& d, int hour, int minute) {
    return days_from_civil(d.year, d.month, d.day) * DAY_MS + (static_cast<int64_t>(hour) * 60 + minute) * 60000;
}

Date date_of_local_ms(int64_t ms) {
    // Rounds down also before 1970: -1 ms gives day -1, which is 31 December 1969.
    int64_t z = (ms >= 0 ? ms : ms - DAY_MS + 1) / DAY_MS + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, so day 306 gives mp 10, which becomes 1 January; the year is
    // raised again below.
    const int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int year = static_cast<int>(yoe + era * 400 + (month <= 2));
    return Date{year, month, day};
}

// Cuts trailing spaces and drops empty lines: "Milk  ", "" and "Bread" become "Milk / Bread".
std::string one_line(const std::string& text) {
    std::string out;
    size_t i = 0;
    while (i <= text.size()) {
        size_t nl = text.find('\n', i);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(i, nl - i);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (!line.empty()) out += (out.empty() ? "" : " / ") + line;
        i = nl + 1;
    }
    return out;
}

int read_agenda_items(std::vector<AgendaItem>& items, std::string& why) {
    // Emptied first, so a failed read leaves no items from an earlier call.
    items.clear();
    const bool secret = kind_state.secret_set_active != 0;
    const char* data = secret ? prog.secret_names[FILE_SCH].data() : prog.file_names[FILE_SCH].data();
    const char* index = secret ? prog.secret_names[FILE_SMK].data() : prog.file_names[FILE_SMK].data();
    PairSnapshot pair;
    const int r = read_pair_snapshot(KIND_SCHEDULE, data, index, secret, kind_state.area_key, pair);
    if (r != SNAPSHOT_READ) {
        why = std::string(r == SNAPSHOT_UNSETTLED ? "kept changing while it was read: " : "cannot be read: ") + data;
        return -1;
    }
    // An entry and its record share the position, so skipping an unsound entry does not shift the
    // texts of those after it.
    for (int pos = 0; pos < pair.count; ++pos) {
        const uint8_t* e = pair.entries.data() + static_cast<size_t>(pos) * SCHEDULE_ENTRY_SIZE;
        if (!schedule_entry_sound(e)) continue;
        AgendaItem it;
        it.date = entry_date(e);
        it.term = entry_is_term(e);
        it.to = it.term ? entry_to_date(e) : it.date;
        // A term covers whole days and is given no times or alarm.
        if (!it.term) {
            it.start = entry_start(e);
            it.end = entry_end(e);
            it.alarm = entry_alarm(e);
        }
        it.text = codes_to_utf8(pair.records.data() + static_cast<size_t>(pos) * RECORD_SIZE, RECORD_SIZE);
        items.push_back(it);
    }
    return 0;
}

std::string agenda_text(const std::vector<AgendaItem>& items, const Date& from, int days, const Date& today) {
    std::string out;
    Date d = from;
    // The end is included: days 0 covers from alone, and 6 covers a week. Days without items get
    // no heading.
    for (int n = 0; n <= days; ++n) {
        const int32_t key = date_key(d);
        std::vector<std::string> lines;
        for (const AgendaItem& it : items) {
            if (!it.term || date_key(it.date) > key || date_key(it.to) < key) continue;
            const bool first = date_key(it.date) == key, last = date_key(it.to) == key;
            // A term that starts and ends on this day gets the same sign as a day in its middle.
            lines.push_back(item_line(first && !last ? "\u21A6" : last && !first ? "\u21E5" : "\u2194", it));
        }
        for (const AgendaItem& it : items)
            if (!it.term && date_key(it.date) == key) lines.push_back(item_line(times_text(it), it));
        if (!lines.empty()) {
            out += heading(d, today) + "\n";
            for (const std::string& l : lines) out += l + "\n";
        }
        // Stops on the last day of LAST_YEAR, before next_day would step beyond it.
        if (d.year == LAST_YEAR && d.month == 12 && d.day == 31) break;
        d = next_day(d);
    }
    return out;
}

}  // namespace kem
