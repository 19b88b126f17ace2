/*
 * Turns schedule items, memos and highlighted days into one iCalendar text with libical, and reads
 * such a text back. For writing, build_calendar_text sets up a Builder, whose component method
 * gives each entry its UID and stamp and hangs it on the calendar, and the add_ functions fill in
 * the rest. For reading, parse_calendar_text walks libical's component tree, sends events and
 * journals to the take_ functions, and gathers damaged lines as errors and unusable entries as
 * refusals. A second, plain list of the file's lines runs alongside the tree, only to give
 * messages their line numbers. What iCalendar cannot say goes into two X- properties that both
 * halves share.
 */
#include "exchange/ical_format.h"

#include <libical/ical.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>

#include "exchange/entry_fields.h"
#include "exchange/exchange_text.h"
#include "schedule/dates.h"

namespace kem {

namespace {

// These carry what the dates alone would lose: a term of a single day, and an end time without a
// start time. x_value compares in upper case, so the names must be upper case here.
constexpr const char* KIND_PROPERTY = "X-KEMTOOL-KIND";
constexpr const char* END_PROPERTY = "X-KEMTOOL-END";

// ----------------------------------------------------------------- writing

icaltimetype date_of(int year, int month, int day) {
    // The null date has is_date set, so the value is written as a date without a time.
    icaltimetype t = icaltime_null_date();
    t.year = year;
    t.month = month;
    t.day = day;
    return t;
}

// The time is given in minutes from midnight: 570 becomes 09:30.
icaltimetype time_of(const Date& d, int minutes) {
    icaltimetype t = icaltime_null_time();
    t.year = d.year;
    t.month = d.month;
    t.day = d.day;
    t.hour = minutes / 60;
    t.minute = minutes % 60;
    t.is_date = 0;
    t.zone = nullptr;  // floating: the diary keeps local times
    return t;
}

// The first line of a text and, when it has more, the whole text.
void split_text(const uint8_t* text, std::string& summary, std::string& whole) {
    whole = codes_to_utf8(text, RECORD_SIZE);
    size_t nl = whole.find('\n');
    summary = whole.substr(0, nl);
    if (nl == std::string::npos) whole.clear();
}

// "Call" over "Bob" becomes SUMMARY "Call" and DESCRIPTION with both lines; component_text sees
// that the second begins with the first and takes it alone, so the first line is not doubled on
// import. A text of one line gets no DESCRIPTION.
void add_texts(icalcomponent* c, const uint8_t* text) {
    std::string summary, whole;
    split_text(text, summary, whole);
    icalcomponent_add_property(c, icalproperty_new_summary(summary.c_str()));
    if (!whole.empty()) icalcomponent_add_property(c, icalproperty_new_description(whole.c_str()));
}

void add_x(icalcomponent* c, const char* name, const char* value) {
    icalproperty* p = icalproperty_new_x(value);
    icalproperty_set_x_name(p, name);
    icalcomponent_add_property(c, p);
}

// FNV-1a over a text up to its end mark, or over fixed bytes.
uint64_t hash_bytes(uint64_t h, const uint8_t* bytes, size_t n, bool text) {
    for (size_t i = 0; i < n; ++i) {
        // What lies in the buffer behind the end mark must not change the hash, or equal texts
        // would get different UIDs.
        if (text && (bytes[i] == TEXT_END || bytes[i] == 0)) break;
        h = (h ^ bytes[i]) * 1099511628211ull;
    }
    return h;
}
// A change to this or to the multiplier gives the exported entries new UIDs, and a calendar that
// syncs by UID would take them for new ones.
constexpr uint64_t HASH_START = 14695981039346656037ull;

// Holds the state of one export: the root calendar, the DTSTAMP shared by its components, and how
// often each hash has come up. The root is freed by build_calendar_text, not here.
struct Builder {
    icalcomponent* cal = nullptr;
    icaltimetype stamp{};
    std::map<uint64_t, int> seen;
    // The UID comes from what the component holds, so that the same item
    // gets the same UID in every export and a calendar that syncs by UID
    // knows it again; equal items are told apart by their count.
    icalcomponent* component(icalcomponent_kind kind, const char* what, uint64_t hash) {
        icalcomponent* c = icalcomponent_new(kind);
        char uid[96];
        // A new key starts at 0, so the first item with a hash gets 1 and an equal one after it
        // gets 2. The number therefore depends on the order of the items.
        const int n = ++seen[hash];
        std::snprintf(uid, sizeof uid, "%s-%016llx-%d@kemtool", what, static_cast<unsigned long long>(hash), n);
        icalcomponent_add_property(c, icalproperty_new_uid(uid));
        icalcomponent_add_property(c, icalproperty_new_dtstamp(stamp));
        // From here the calendar owns the component; the pointer returned is only for adding
        // properties, and freeing the calendar frees it too.
        icalcomponent_add_component(cal, c);
        return c;
    }
};

void add_item(Builder& b, const CalendarItemOut& it) {
    const uint8_t* e = it.entry.data();
    // The second call goes on from the first one's result, so the UID depends on the entry's bytes
    // as well as on its text.
    const uint64_t h = hash_bytes(hash_bytes(HASH_START, e, it.entry.size(), false), it.text.data(), it.text.size(), true);
    icalcomponent* ev = b.component(ICAL_VEVENT_COMPONENT, "item", h);
    const Date d = entry_date(e);
    if (entry_is_term(e)) {
        const Date to = entry_to_date(e);
        icalcomponent_add_property(ev, icalproperty_new_dtstart(date_of(d.year, d.month, d.day)));
        icaltimetype end = date_of(to.year, to.month, to.day);
        // DTEND is the first day no longer covered: a term from 3 to 5 May is written with DTEND 6
        // May. take_event takes the day off again.
        icaltime_adjust(&end, 1, 0, 0, 0);
        icalcomponent_add_property(ev, icalproperty_new_dtend(end));
        // A term of one day has the same DTSTART and DTEND as an item without a start time; this
        // property tells them apart on import.
        add_x(ev, KIND_PROPERTY, "TERM");
    } else {
        const ClockTime start = entry_start(e), end = entry_end(e), alarm = entry_alarm(e);
        if (start.present()) {
            icalcomponent_add_property(ev, icalproperty_new_dtstart(time_of(d, start.minutes())));
            if (end.present()) {
                icaltimetype t = time_of(d, end.minutes());
                // An end earlier than the start lies after midnight: 23:00 to 01:00 ends on the
                // next day.
                if (end.minutes() < start.minutes()) icaltime_adjust(&t, 1, 0, 0, 0);
                icalcomponent_add_property(ev, icalproperty_new_dtend(t));
            }
        } else {
            // Without a start time the item is written as an all-day event, since DTSTART would
            // otherwise need a time the diary does not have.
            icalcomponent_add_property(ev, icalproperty_new_dtstart(date_of(d.year, d.month, d.day)));
            icaltimetype next = date_of(d.year, d.month, d.day);
            icaltime_adjust(&next, 1, 0, 0, 0);
            icalcomponent_add_property(ev, icalproperty_new_dtend(next));
            // An all-day event has no place for a clock time, so the end goes into the private
            // property as four digits, 17:30 as "1730".
            if (end.present()) {
                char hhmm[16];
                std::snprintf(hhmm, sizeof hhmm, "%02d%02d", end.hour, end.minute);
                add_x(ev, END_PROPERTY, hhmm);
            }
        }
        if (alarm.present()) {
            icalcomponent* a = icalcomponent_new(ICAL_VALARM_COMPONENT);
            icalcomponent_add_property(a, icalproperty_new_action(ICAL_ACTION_DISPLAY));
            icaltriggertype trig;
            // With the absolute time null the trigger counts as a duration, measured from DTSTART.
            trig.time = icaltime_null_time();
            const int from = start.present() ? start.minutes() : 0;
            // In seconds, negative before the start: an alarm at 08:45 for a start at 09:00 gives
            // (525 - 540) * 60 = -900. Without a start it counts from midnight, which is where the
            // all-day DTSTART lies.
            trig.duration = icaldurationtype_from_int((alarm.minutes() - from) * 60);
            icalcomponent_add_property(a, icalproperty_new_trigger(trig));
            std::string summary, whole;
            split_text(it.text.data(), summary, whole);
            // A display alarm must have a DESCRIPTION, so an empty first line gets a fixed word.
            icalcomponent_add_property(a, icalproperty_new_description(summary.empty() ? "Alarm" : summary.c_str()));
            icalcomponent_add_component(ev, a);
        }
    }
    add_texts(ev, it.text.data());
    if (entry_is_marked(e)) icalcomponent_add_property(ev, icalproperty_new_categories(MARK_CATEGORY));
}

void add_memo(Builder& b, const CalendarMemoOut& m) {
    // Only the text goes into the hash, so marking a memo or taking its mark away leaves the UID
    // as it was. No DTSTART is written.
    icalcomponent* j = b.component(ICAL_VJOURNAL_COMPONENT, "memo", hash_bytes(HASH_START, m.text.data(), m.text.size(), true));
    add_texts(j, m.text.data());
    if (m.marked) icalcomponent_add_property(j, icalproperty_new_categories(MARK_CATEGORY));
}

void add_month(Builder& b, const CalendarMonthOut& m) {
    for (int day = 1; day <= 31; ++day) {
        // Day 1 is the top bit and day 31 is 00000002h; the lowest bit is not used. take_highlight
        // sets the bits the same way.
        if (!(m.day_bits & (0x80000000u >> (day - 1)))) continue;
        // The date itself is hashed, as fixed bytes and not as text, because one of them can be 0:
        // the year 2048 is 08h 00h, and a text hash would stop there and give all its days the
        // same value.
        const uint8_t day_of[4] = {static_cast<uint8_t>(m.year >> 8), static_cast<uint8_t>(m.year), static_cast<uint8_t>(m.month),
                                   static_cast<uint8_t>(day)};
        icalcomponent* ev = b.component(ICAL_VEVENT_COMPONENT, "highlight", hash_bytes(HASH_START, day_of, 4, false));
        icalcomponent_add_property(ev, icalproperty_new_dtstart(date_of(m.year, m.month, day)));
        icaltimetype next = date_of(m.year, m.month, day);
        icaltime_adjust(&next, 1, 0, 0, 0);
        icalcomponent_add_property(ev, icalproperty_new_dtend(next));
        icalcomponent_add_property(ev, icalproperty_new_summary("Highlighted day"));
        icalcomponent_add_property(ev, icalproperty_new_categories(HIGHLIGHT_CATEGORY));
        // Transparent, so that other calendars do not show the whole day as busy.
        icalcomponent_add_property(ev, icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
    }
}

// ----------------------------------------------------------------- reading

std::string upper(std::string s) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes above 7Fh can be in a plain char.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Looks through all CATEGORIES properties and the comma-separated parts of each. Only the file's
// side is put in upper case, so name must already be.
bool in_category(icalcomponent* c, const char* name) {
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_CATEGORIES_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_CATEGORIES_PROPERTY)) {
        const char* v = icalproperty_get_categories(p);
        if (!v) continue;
        for (const std::string& part : split_unescaped(v, ','))
            if (upper(part) == name) return true;
    }
    return false;
}

// The first property of that name wins. The result points into the component and is valid only
// until the tree is freed.
const char* x_value(icalcomponent* c, const char* name) {
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_X_PROPERTY))
        if (const char* n = icalproperty_get_x_name(p); n && upper(n) == name) return icalproperty_get_x(p);
    return nullptr;
}

// A time with a zone (UTC or a TZID the file defines) as the local wall
// time of this machine: the diary knows no zones.
icaltimetype local_time(icaltimetype t) {
    // Dates and floating times are local already and pass unchanged. Otherwise 08:00 UTC becomes
    // 10:00 on a machine two hours ahead, and the day can change as well.
    if (t.is_date || !t.zone) return t;
    const time_t secs = icaltime_as_timet_with_zone(t, t.zone);
    std::tm tm{};
    if (!localtime_r(&secs, &tm)) return t;
    icaltimetype l = icaltime_null_time();
    l.year = tm.tm_year + 1900;
    l.month = tm.tm_mon + 1;
    l.day = tm.tm_mday;
    l.hour = tm.tm_hour;
    l.minute = tm.tm_min;
    l.second = tm.tm_sec;
    return l;
}

Date date_part(const icaltimetype& t) { return Date{t.year, t.month, t.day}; }

// The text of a component: DESCRIPTION when it begins with the SUMMARY
// (as this program writes them), else both, one line after the other.
std::string component_text(icalcomponent* c) {
    const char* s = icalcomponent_get_summary(c);
    const char* d = icalcomponent_get_description(c);
    std::string summary = s ? s : "", description = d ? d : "";
    if (description.empty()) return summary;
    // A SUMMARY "Meeting" with a DESCRIPTION "Bring the plan" gives two lines; when either is
    // missing, the other stands alone.
    if (summary.empty() || description.compare(0, summary.size(), summary) == 0) return description;
    return summary + "\n" + description;
}

// text into the item's buffer: trailing line breaks go, at most 383 bytes.
bool take_text(const std::string& utf8, std::array<uint8_t, SCHEDULE_TEXT_BUFFER>& buf, int& cut, int& replaced) {
    TextIn in;
    if (!utf8_to_codes(utf8, in)) return false;
    replaced = in.replaced;
    while (!in.codes.empty() && in.codes.back() == LINE_BREAK) in.codes.pop_back();
    // One byte less than the record, so that the end mark still fits behind a text of full length.
    constexpr size_t room = RECORD_SIZE - 1;
    cut = 0;
    if (in.codes.size() > room) {
        // Counts the bytes dropped for length: 400 codes against room for 383 give 17. Line breaks
        // that the cut leaves at the end are removed as well but not counted.
        cut = static_cast<int>(in.codes.size() - room);
        in.codes.resize(room);
        while (!in.codes.empty() && in.codes.back() == LINE_BREAK) in.codes.pop_back();
    }
    // Clears the whole buffer first, so nothing of an earlier text stays behind the end mark.
    buf.fill(0);
    std::memcpy(buf.data(), in.codes.data(), in.codes.size());
    buf[in.codes.size()] = TEXT_END;
    return true;
}

bool in_years(const Date& d) { return d.year >= FIRST_YEAR && d.year <= LAST_YEAR && valid_date(d); }

// The highlighted days of an event in the highlight category.
void take_highlight(icalcomponent* c, int line, CalendarIn& out) {
    // Walks the event day by day from its start to its last day and sets a bit in the
    // ImportedMonth of each day, so one event can touch several months and several events can
    // share one. Without DTEND only the start day is marked.
    icaltimetype s = local_time(icalcomponent_get_dtstart(c));
    icaltimetype e = local_time(icalcomponent_get_dtend(c));
    if (icaltime_is_null_time(s)) {
        out.refused.push_back({line, "a highlighted day without DTSTART"});
        return;
    }
    icaltimetype day = date_of(s.year, s.month, s.day);
    icaltimetype last = day;
    if (!icaltime_is_null_time(e)) {
        last = date_of(e.year, e.month, e.day);
        // An all-day end is the day after; a timed one ends on its own day.
        if (e.is_date || (e.hour == 0 && e.minute == 0 && e.second == 0)) icaltime_adjust(&last, -1, 0, 0, 0);
        // An end on or before the start, such as a DTEND equal to DTSTART, still marks the start
        // day.
        if (icaltime_compare(last, day) < 0) last = day;
    }
    // The years 1901 to 2099 have 72,684 days, so the guard does not shorten a span that lies
    // inside them; it only bounds the loop.
    for (int guard = 0; icaltime_compare(day, last) <= 0 && guard < 73000; ++guard) {
        const Date d = date_part(day);
        if (!in_years(d)) {
            // The days before this one are already in out.months and stay there.
            out.refused.push_back({line, "a highlighted day outside 1901-2099"});
            return;
        }
        ImportedMonth* m = nullptr;
        for (ImportedMonth& x : out.months)
            if (x.year == d.year && x.month == d.month) m = &x;
        if (!m) {
            out.months.push_back({d.year, d.month, 0, line});
            // Taken after the push_back, which may move the elements. The month keeps the line of
            // the event that first touched it.
            m = &out.months.back();
        }
        // Setting a bit twice changes nothing, so overlapping events do no harm. Day 3 gives
        // 20000000h.
        m->day_bits |= 0x80000000u >> (d.day - 1);
        icaltime_adjust(&day, 1, 0, 0, 0);
    }
}

// Reverses add_item: an all-day event becomes a term or an item without a start time, a timed one
// an item with a start. Each early return comes before the push at the end, so a refused event
// leaves no half-filled item in out.items.
void take_event(icalcomponent* c, int line, CalendarIn& out) {
    if (in_category(c, HIGHLIGHT_CATEGORY)) {
        take_highlight(c, line, out);
        return;
    }
    ImportedItem it;
    it.line = line;
    // The rule is only noted, not expanded: the item gets the date of DTSTART alone.
    it.repeats = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY) != nullptr;
    ScheduleItem& item = it.item;
    icaltimetype s = local_time(icalcomponent_get_dtstart(c));
    icaltimetype e = local_time(icalcomponent_get_dtend(c));
    if (icaltime_is_null_time(s)) {
        out.refused.push_back({line, "an event without DTSTART"});
        return;
    }
    item.date = date_part(s);
    if (!in_years(item.date)) {
        out.refused.push_back({line, "a date outside 1901-2099"});
        return;
    }
    const char* kind = x_value(c, KIND_PROPERTY);
    if (s.is_date) {
        // The last day covered. DTSTART 3 May with DTEND 6 May gives 5 May, later than the start
        // and so a term; DTEND 4 May gives 3 May, a plain item unless the private property says
        // TERM.
        icaltimetype last = date_of(s.year, s.month, s.day);
        if (!icaltime_is_null_time(e)) {
            last = date_of(e.year, e.month, e.day);
            icaltime_adjust(&last, -1, 0, 0, 0);
        }
        const bool term = (kind && upper(kind) == "TERM") || icaltime_compare(last, s) > 0;
        if (term) {
            // A term whose DTEND is not after its DTSTART would end before it begins; it is taken
            // as one day.
            if (icaltime_compare(last, s) < 0) last = date_of(s.year, s.month, s.day);
            item.term = true;
            item.from = item.date;
            item.from_entered = true;
            item.to = date_part(last);
            // The FROM date was checked above as the item's date, so only TO is left to check.
            if (!in_years(item.to)) {
                out.refused.push_back({line, "a TO date outside 1901-2099"});
                return;
            }
        } else if (const char* x = x_value(c, END_PROPERTY); x && std::strlen(x) == 4) {
            // The first two characters are the hour and the rest the minute: "1730" gives 17 and
            // 30. Values past 23 or 59 leave the item without an end.
            const int hh = std::atoi(std::string(x, 2).c_str()), mm = std::atoi(x + 2);
            if (hh < 24 && mm < 60) item.end = ClockTime{static_cast<int16_t>(hh), static_cast<int16_t>(mm)};
        }
    } else {
        item.start = ClockTime{static_cast<int16_t>(s.hour), static_cast<int16_t>(s.minute)};
        // Compared with their dates, so 23:00 to 01:00 on the next day passes and keeps the end
        // 01:00. The end's date is not kept, and an end that is not later than the start is
        // dropped.
        if (!icaltime_is_null_time(e) && icaltime_compare(e, s) > 0)
            item.end = ClockTime{static_cast<int16_t>(e.hour), static_cast<int16_t>(e.minute)};
    }
    // add_item writes no alarm for a term, and none is read for one. Otherwise the first alarm and
    // its first trigger count and further ones are passed over.
    if (!item.term) {
        if (icalcomponent* a = icalcomponent_get_first_component(c, ICAL_VALARM_COMPONENT)) {
            if (icalproperty* p = icalcomponent_get_first_property(a, ICAL_TRIGGER_PROPERTY)) {
                icaltriggertype trig = icalproperty_get_trigger(p);
                int at = -1;
                // An absolute trigger is usable only on the item's own date, because the alarm is
                // kept as a clock time without a date.
                if (!icaltime_is_null_time(trig.time)) {
                    icaltimetype t = local_time(trig.time);
                    if (date_part(t) == item.date) at = t.hour * 60 + t.minute;
                } else {
                    // A relative trigger counts from the start, or from midnight for an item
                    // without one, as add_item writes it. RELATED=END moves the base to the end
                    // time if there is one.
                    int base = item.start.present() ? item.start.minutes() : 0;
                    icalparameter* rel = icalproperty_get_first_parameter(p, ICAL_RELATED_PARAMETER);
                    if (rel && icalparameter_get_related(rel) == ICAL_RELATED_END && item.end.present())
                        base = item.end.minutes();
                    // In minutes from midnight: a start at 09:00 with a trigger of -900 seconds
                    // gives 540 - 15 = 525, that is 08:45. A result below 0 or from 1440 up falls
                    // on another day.
                    at = base + icaldurationtype_as_int(trig.duration) / 60;
                    if (at >= 24 * 60) at = -1;
                }
                if (at >= 0) {
                    item.alarm = ClockTime{static_cast<int16_t>(at / 60), static_cast<int16_t>(at % 60)};
                    item.alarm_set = true;
                } else {
                    // This entry is only a notice: the function goes on and the item is still
                    // stored, without the alarm.
                    out.refused.push_back({line, "its alarm is not on the item's date: taken without it"});
                }
            }
        }
    }
    item.mark = in_category(c, MARK_CATEGORY);
    if (!take_text(component_text(c), item.text, it.cut, it.replaced)) {
        out.refused.push_back({line, "a text that is not UTF-8"});
        return;
    }
    out.items.push_back(it);
}

// A journal entry becomes a memo, with the same text rule as an event. Its dates are not read.
void take_journal(icalcomponent* c, int line, CalendarIn& out) {
    ImportedEntry m;
    m.kind = KIND_MEMO;
    m.line = line;
    TextIn in;
    if (!utf8_to_codes(component_text(c), in)) {
        out.refused.push_back({line, "a text that is not UTF-8"});
        return;
    }
    m.replaced = in.replaced;
    bool any = false;
    // A text of line breaks alone counts as empty; a single space is enough to make it a memo.
    for (uint8_t b : in.codes) any = any || b != LINE_BREAK;
    if (!any) {
        out.refused.push_back({line, "a journal entry without text"});
        return;
    }
    m.cut = build_entry_text({in.codes}, m.text.data());
    m.marked = in_category(c, MARK_CATEGORY);
    out.memos.push_back(m);
}

// The file's lines, upper case, without their line ends.
std::vector<std::string> file_lines(const std::string& data) {
    // Empty and folded lines keep their own places, so that index n is line n + 1 of the file.
    std::vector<std::string> lines;
    size_t i = 0;
    while (i < data.size()) {
        size_t end = data.find('\n', i);
        std::string l = data.substr(i, end == std::string::npos ? std::string::npos : end - i);
        i = end == std::string::npos ? data.size() : end + 1;
        l = upper(l);
        while (!l.empty() && (l.back() == '\r' || l.back() == ' ')) l.pop_back();
        lines.push_back(l);
    }
    return lines;
}

// The lines (1-based) where the file's components begin, in their order.
std::vector<int> component_lines(const std::vector<std::string>& lines) {
    std::vector<int> starts;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& l = lines[n];
        // The walk in parse_calendar_text takes one start per direct child of a calendar, so kinds
        // it does not store, such as VTIMEZONE, must be listed too, or later messages would name
        // wrong lines. VALARM is left out because it lies inside an event.
        if (l == "BEGIN:VEVENT" || l == "BEGIN:VTODO" || l == "BEGIN:VJOURNAL" || l == "BEGIN:VFREEBUSY" ||
            l == "BEGIN:VTIMEZONE")
            starts.push_back(static_cast<int>(n + 1));
    }
    return starts;
}

// libical names the property it could not read ("... in DTSTART
// property ..."): the line of the component that holds it, else the
// component's first line.
int error_line(const std::vector<std::string>& lines, int from, const std::string& error) {
    const std::string text = upper(error);
    const size_t in = text.find(" IN ");
    const size_t prop = text.find(" PROPERTY", in == std::string::npos ? 0 : in);
    // Without a usable name, or with the start unknown (0), from goes back unchanged.
    if (from < 1 || in == std::string::npos || prop == std::string::npos || prop <= in + 4) return from;
    const std::string name = text.substr(in + 4, prop - in - 4);
    // from counts from 1, so as an index it is already the line after BEGIN.
    for (size_t n = static_cast<size_t>(from); n < lines.size(); ++n) {
        const std::string& l = lines[n];
        // An alarm lies inside its event, so its end does not end the search.
        if (l.compare(0, 4, "END:") == 0 && l != "END:VALARM") break;  // the component ends
        // The character after the name must be a colon or semicolon, so that a longer name with
        // the same beginning does not match: DTSTART finds "DTSTART;TZID=..." as well as
        // "DTSTART:...".
        if (l.compare(0, name.size(), name) == 0 && l.size() > name.size() && (l[name.size()] == ':' || l[name.size()] == ';'))
            return static_cast<int>(n + 1);
    }
    return from;
}

void collect_errors(icalcomponent* c, int line, const std::vector<std::string>& lines,
                    std::vector<ExchangeError>& errors) {
    // libical does not fail on a line it cannot read but leaves an error property in the
    // component; these are turned into messages here.
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_XLICERROR_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_XLICERROR_PROPERTY)) {
        const char* t = icalproperty_get_xlicerror(p);
        const std::string text = t ? t : "a damaged line";
        errors.push_back({error_line(lines, line, text), text});
    }
}

}  // namespace

// Returns false with text untouched when libical gives no calendar or no output. The calendar is
// freed on every path after it was made.
bool build_calendar_text(const CalendarOut& in, const DosDate& date, const DosTime& time, std::string& text) {
    Builder b;
    b.cal = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
    if (!b.cal) return false;
    icalcomponent_add_property(b.cal, icalproperty_new_version("2.0"));
    icalcomponent_add_property(b.cal, icalproperty_new_prodid("-//kemtool//pocket diary data//EN"));
    // DTSTAMP is UTC: the local moment of the export converted.
    std::tm tm{};
    tm.tm_year = date.year - 1900;
    tm.tm_mon = date.month - 1;
    tm.tm_mday = date.day;
    tm.tm_hour = time.hour;
    tm.tm_min = time.minute;
    tm.tm_sec = time.second;
    // Lets mktime find out whether daylight saving time applies at that moment.
    tm.tm_isdst = -1;
    const time_t secs = std::mktime(&tm);
    b.stamp = icaltime_from_timet_with_zone(secs, 0, icaltimezone_get_utc_timezone());
    for (const CalendarItemOut& it : in.items) add_item(b, it);
    for (const CalendarMemoOut& m : in.memos) add_memo(b, m);
    for (const CalendarMonthOut& m : in.months) add_month(b, m);
    // The _r form hands over a buffer that the caller must free, hence the copy into text first.
    char* s = icalcomponent_as_ical_string_r(b.cal);
    const bool ok = s != nullptr;
    if (s) {
        text = s;
        icalmemory_free_buffer(s);
    }
    icalcomponent_free(b.cal);
    return ok;
}

// Returns true only when errors is empty, so the caller must pass it in empty. Refusals do not
// count as errors, and out can already hold entries when the result is false, so the caller must
// go by the result.
bool parse_calendar_text(const std::string& data, CalendarIn& out, std::vector<ExchangeError>& errors) {
    const std::vector<std::string> text = file_lines(data);
    icalcomponent* root = icalparser_parse_string(data.c_str());
    if (!root) {
        bool begins = false;
        for (const std::string& l : text) begins = begins || l == "BEGIN:VCALENDAR";
        errors.push_back({1, begins ? "the calendar is cut short (no END:VCALENDAR) or damaged"
                                    : "not an iCalendar file (no BEGIN:VCALENDAR)"});
        return false;
    }
    const std::vector<int> lines = component_lines(text);
    // Declared outside the walk so that the count runs on from one calendar to the next when a
    // file holds several.
    size_t next = 0;
    auto walk = [&](icalcomponent* cal) {
        collect_errors(cal, 1, text, errors);
        for (icalcomponent* c = icalcomponent_get_first_component(cal, ICAL_ANY_COMPONENT); c;
             c = icalcomponent_get_next_component(cal, ICAL_ANY_COMPONENT)) {
            const int line = next < lines.size() ? lines[next] : 0;
            // Advanced for every child, stored or not, to stay in step with component_lines. When
            // the list runs out, the line is 0.
            ++next;
            collect_errors(c, line, text, errors);
            // Errors inside nested components such as alarms are searched from the line of the
            // event around them.
            for (icalcomponent* a = icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT); a;
                 a = icalcomponent_get_next_component(c, ICAL_ANY_COMPONENT))
                collect_errors(a, line, text, errors);
            switch (icalcomponent_isa(c)) {
            case ICAL_VEVENT_COMPONENT: take_event(c, line, out); break;
            case ICAL_VJOURNAL_COMPONENT: take_journal(c, line, out); break;
            case ICAL_VTODO_COMPONENT: out.refused.push_back({line, "a to-do (VTODO): the diary keeps none"}); break;
            default: break;
            }
        }
    };
    // A single calendar is the root itself; several in one file come under an XROOT component, and
    // each is walked in turn.
    if (icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT) {
        walk(root);
    } else if (icalcomponent_isa(root) == ICAL_XROOT_COMPONENT) {
        for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT); c;
             c = icalcomponent_get_next_component(root, ICAL_VCALENDAR_COMPONENT))
            walk(c);
    } else {
        errors.push_back({1, "not an iCalendar file (no BEGIN:VCALENDAR)"});
    }
    // Only now, since the walk uses strings that belong to the tree.
    icalcomponent_free(root);
    return errors.empty();
}

}  // namespace kem
