#include "exchange/ical_format.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <map>

#include "exchange/entry_fields.h"
#include "exchange/exchange_text.h"
#include "exchange/ical_library.h"
#include "schedule/dates.h"

namespace kem {

namespace {

// These carry what the dates alone would lose: a term of a single day, and an end time without a
// start time. x_value compares in upper case, so the names must be upper case here.
constexpr const char* KIND_PROPERTY = "X-KEMTOOL-KIND";
constexpr const char* END_PROPERTY = "X-KEMTOOL-END";

// The library while a text is built or read.
const IcalLibrary* ical = nullptr;

// ----------------------------------------------------------------- writing

icaltimetype date_of(int year, int month, int day) {
    icaltimetype t = ical->icaltime_null_date();
    t.year = year;
    t.month = month;
    t.day = day;
    return t;
}

icaltimetype time_of(const Date& d, int minutes) {
    icaltimetype t = ical->icaltime_null_time();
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

void add_texts(icalcomponent* c, const uint8_t* text) {
    std::string summary, whole;
    split_text(text, summary, whole);
    ical->icalcomponent_add_property(c, ical->icalproperty_new_summary(summary.c_str()));
    if (!whole.empty()) ical->icalcomponent_add_property(c, ical->icalproperty_new_description(whole.c_str()));
}

void add_x(icalcomponent* c, const char* name, const char* value) {
    icalproperty* p = ical->icalproperty_new_x(value);
    ical->icalproperty_set_x_name(p, name);
    ical->icalcomponent_add_property(c, p);
}

struct Builder {
    icalcomponent* cal = nullptr;
    icaltimetype stamp{};
    // The entry's own UID, so that a calendar that syncs by UID knows it
    // again in every export.
    icalcomponent* component(icalcomponent_kind kind, const std::string& uid) {
        icalcomponent* c = ical->icalcomponent_new(kind);
        ical->icalcomponent_add_property(c, ical->icalproperty_new_uid(uid.c_str()));
        ical->icalcomponent_add_property(c, ical->icalproperty_new_dtstamp(stamp));
        ical->icalcomponent_add_component(cal, c);
        return c;
    }
};

void add_item(Builder& b, const CalendarItemOut& it) {
    const uint8_t* e = it.entry.data();
    icalcomponent* ev = b.component(ICAL_VEVENT_COMPONENT, it.uid);
    const Date d = entry_date(e);
    if (entry_is_term(e)) {
        const Date to = entry_to_date(e);
        ical->icalcomponent_add_property(ev, ical->icalproperty_new_dtstart(date_of(d.year, d.month, d.day)));
        icaltimetype end = date_of(to.year, to.month, to.day);
        ical->icaltime_adjust(&end, 1, 0, 0, 0);
        ical->icalcomponent_add_property(ev, ical->icalproperty_new_dtend(end));
        add_x(ev, KIND_PROPERTY, "TERM");
    } else {
        const ClockTime start = entry_start(e), end = entry_end(e), alarm = entry_alarm(e);
        if (start.present()) {
            ical->icalcomponent_add_property(ev, ical->icalproperty_new_dtstart(time_of(d, start.minutes())));
            if (end.present()) {
                icaltimetype t = time_of(d, end.minutes());
                if (end.minutes() < start.minutes()) ical->icaltime_adjust(&t, 1, 0, 0, 0);
                ical->icalcomponent_add_property(ev, ical->icalproperty_new_dtend(t));
            }
        } else {
            ical->icalcomponent_add_property(ev, ical->icalproperty_new_dtstart(date_of(d.year, d.month, d.day)));
            icaltimetype next = date_of(d.year, d.month, d.day);
            ical->icaltime_adjust(&next, 1, 0, 0, 0);
            ical->icalcomponent_add_property(ev, ical->icalproperty_new_dtend(next));
            if (end.present()) {
                char hhmm[16];
                std::snprintf(hhmm, sizeof hhmm, "%02d%02d", end.hour, end.minute);
                add_x(ev, END_PROPERTY, hhmm);
            }
        }
        if (alarm.present()) {
            icalcomponent* a = ical->icalcomponent_new(ICAL_VALARM_COMPONENT);
            ical->icalcomponent_add_property(a, ical->icalproperty_new_action(ICAL_ACTION_DISPLAY));
            icaltriggertype trig;
            trig.time = ical->icaltime_null_time();
            const int from = start.present() ? start.minutes() : 0;
            trig.duration = ical->icaldurationtype_from_int((alarm.minutes() - from) * 60);
            ical->icalcomponent_add_property(a, ical->icalproperty_new_trigger(trig));
            std::string summary, whole;
            split_text(it.text.data(), summary, whole);
            ical->icalcomponent_add_property(a, ical->icalproperty_new_description(summary.empty() ? "Alarm" : summary.c_str()));
            ical->icalcomponent_add_component(ev, a);
        }
    }
    add_texts(ev, it.text.data());
    if (entry_is_marked(e)) ical->icalcomponent_add_property(ev, ical->icalproperty_new_categories(MARK_CATEGORY));
}

void add_memo(Builder& b, const CalendarMemoOut& m) {
    icalcomponent* j = b.component(ICAL_VJOURNAL_COMPONENT, m.uid);
    add_texts(j, m.text.data());
    if (m.marked) ical->icalcomponent_add_property(j, ical->icalproperty_new_categories(MARK_CATEGORY));
}

void add_month(Builder& b, const CalendarMonthOut& m) {
    for (int day = 1; day <= 31; ++day) {
        if (!(m.day_bits & (0x80000000u >> (day - 1)))) continue;
        const size_t d = static_cast<size_t>(day - 1);
        const std::string uid = d < m.day_uids.size() && !m.day_uids[d].empty() ? m.day_uids[d] : highlight_uid(m.year, m.month, day);
        icalcomponent* ev = b.component(ICAL_VEVENT_COMPONENT, uid);
        ical->icalcomponent_add_property(ev, ical->icalproperty_new_dtstart(date_of(m.year, m.month, day)));
        icaltimetype next = date_of(m.year, m.month, day);
        ical->icaltime_adjust(&next, 1, 0, 0, 0);
        ical->icalcomponent_add_property(ev, ical->icalproperty_new_dtend(next));
        ical->icalcomponent_add_property(ev, ical->icalproperty_new_summary("Highlighted day"));
        ical->icalcomponent_add_property(ev, ical->icalproperty_new_categories(HIGHLIGHT_CATEGORY));
        ical->icalcomponent_add_property(ev, ical->icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
    }
}

// ----------------------------------------------------------------- reading

bool in_category(icalcomponent* c, const char* name) {
    for (icalproperty* p = ical->icalcomponent_get_first_property(c, ICAL_CATEGORIES_PROPERTY); p;
         p = ical->icalcomponent_get_next_property(c, ICAL_CATEGORIES_PROPERTY)) {
        const char* v = ical->icalproperty_get_categories(p);
        if (!v) continue;
        for (const std::string& part : split_unescaped(v, ','))
            if (upper_ascii(part) == name) return true;
    }
    return false;
}

const char* x_value(icalcomponent* c, const char* name) {
    for (icalproperty* p = ical->icalcomponent_get_first_property(c, ICAL_X_PROPERTY); p;
         p = ical->icalcomponent_get_next_property(c, ICAL_X_PROPERTY))
        if (const char* n = ical->icalproperty_get_x_name(p); n && upper_ascii(n) == name) return ical->icalproperty_get_x(p);
    return nullptr;
}

// A time with a zone (UTC or a TZID the file defines) as the local wall
// time of this machine: the diary knows no zones.
icaltimetype local_time(icaltimetype t) {
    if (t.is_date || !t.zone) return t;
    const time_t secs = ical->icaltime_as_timet_with_zone(t, t.zone);
    std::tm tm{};
    if (!localtime_r(&secs, &tm)) return t;
    icaltimetype l = ical->icaltime_null_time();
    l.year = tm.tm_year + 1900;
    l.month = tm.tm_mon + 1;
    l.day = tm.tm_mday;
    l.hour = tm.tm_hour;
    l.minute = tm.tm_min;
    l.second = tm.tm_sec;
    return l;
}

Date date_part(const icaltimetype& t) { return Date{t.year, t.month, t.day}; }

std::string or_empty(const char* s) { return s ? s : ""; }

// The text of a component: DESCRIPTION when it begins with the SUMMARY
// (as this program writes them), else both, one line after the other; a
// LOCATION comes as a line of its own after the SUMMARY, head a line that
// goes first (an event's times, a to-do's due date).
std::string component_text(icalcomponent* c, const std::string& head = "", const std::string& after_summary = "") {
    const std::string summary = or_empty(ical->icalcomponent_get_summary(c));
    const std::string description = or_empty(ical->icalcomponent_get_description(c));
    const std::string location = or_empty(ical->icalcomponent_get_location(c));
    std::string text = head;
    auto line = [&text](const std::string& l) {
        if (l.empty()) return;
        if (!text.empty() && text.back() != ' ') text += "\n";
        text += l;
    };
    if (!description.empty() && (summary.empty() || description.compare(0, summary.size(), summary) == 0) &&
        location.empty() && after_summary.empty()) {
        line(description);
        return text;
    }
    line(summary);
    line(after_summary);
    line(location);
    if (description != summary) line(description);
    return text;
}

// A text into a record's buffer: trailing line breaks go, at most 383
// bytes.
void take_text(const std::string& utf8, std::array<uint8_t, SCHEDULE_TEXT_BUFFER>& buf, int& cut, int& transliterated,
               int& unknown) {
    TextIn in;
    if (!utf8_to_codes(utf8, in)) {
        // Values were made UTF-8 as they were read.
        in.codes.clear();
    }
    transliterated = in.transliterated;
    unknown = in.unknown;
    while (!in.codes.empty() && in.codes.back() == LINE_BREAK) in.codes.pop_back();
    constexpr size_t room = RECORD_SIZE - 1;
    cut = 0;
    if (in.codes.size() > room) {
        cut = static_cast<int>(in.codes.size() - room);
        in.codes.resize(room);
        while (!in.codes.empty() && in.codes.back() == LINE_BREAK) in.codes.pop_back();
    }
    buf.fill(0);
    if (!in.codes.empty()) std::memcpy(buf.data(), in.codes.data(), in.codes.size());
    buf[in.codes.size()] = TEXT_END;
}

bool in_years(const Date& d) { return d.year >= FIRST_YEAR && d.year <= LAST_YEAR && valid_date(d); }

std::string hhmm(int minutes) {
    char b[24];
    std::snprintf(b, sizeof b, "%02d:%02d", minutes / 60, minutes % 60);
    return b;
}

std::string iso_date(const Date& d) {
    char b[16];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", d.year, d.month, d.day);
    return b;
}

int days_between(const Date& a, const Date& b) {
    icaltimetype x = date_of(a.year, a.month, a.day), y = date_of(b.year, b.month, b.day);
    const time_t tx = ical->icaltime_as_timet_with_zone(x, nullptr), ty = ical->icaltime_as_timet_with_zone(y, nullptr);
    return static_cast<int>((ty - tx) / 86400);
}

// The highlighted days of an event in the highlight category.
void take_highlight(icalcomponent* c, int line, CalendarIn& out) {
    icaltimetype s = local_time(ical->icalcomponent_get_dtstart(c));
    icaltimetype e = local_time(ical->icalcomponent_get_dtend(c));
    if (ical->icaltime_is_null_time(s)) {
        out.refused.push_back({line, "a highlighted day without DTSTART"});
        return;
    }
    icaltimetype day = date_of(s.year, s.month, s.day);
    icaltimetype last = day;
    if (!ical->icaltime_is_null_time(e)) {
        last = date_of(e.year, e.month, e.day);
        // An all-day end is the day after; a timed one ends on its own day.
        if (e.is_date || (e.hour == 0 && e.minute == 0 && e.second == 0)) ical->icaltime_adjust(&last, -1, 0, 0, 0);
        if (ical->icaltime_compare(last, day) < 0) last = day;
    }
    for (int guard = 0; ical->icaltime_compare(day, last) <= 0 && guard < 73000; ++guard) {
        const Date d = date_part(day);
        if (!in_years(d)) {
            out.refused.push_back({line, "a highlighted day outside 1901-2099"});
            return;
        }
        ImportedMonth* m = nullptr;
        for (ImportedMonth& x : out.months)
            if (x.year == d.year && x.month == d.month) m = &x;
        if (!m) {
            out.months.push_back({d.year, d.month, 0, line});
            m = &out.months.back();
        }
        m->day_bits |= 0x80000000u >> (d.day - 1);
        ical->icaltime_adjust(&day, 1, 0, 0, 0);
    }
}

// The dates a repetition adds after the first one, up to the diary's last
// year; -1 when it has no end.
int later_dates(icalcomponent* c, icaltimetype start) {
    int dates = 0;
    bool any = false;
    for (icalproperty* p = ical->icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY); p;
         p = ical->icalcomponent_get_next_property(c, ICAL_RRULE_PROPERTY)) {
        any = true;
        const icalrecurrencetype rule = ical->icalproperty_get_rrule(p);
        if (rule.count == 0 && ical->icaltime_is_null_time(rule.until)) return -1;
        icalrecur_iterator* it = ical->icalrecur_iterator_new(rule, start);
        if (!it) continue;
        int n = 0;
        for (icaltimetype t = ical->icalrecur_iterator_next(it); !ical->icaltime_is_null_time(t) && n < 100000;
             t = ical->icalrecur_iterator_next(it)) {
            if (t.year > LAST_YEAR) break;
            if (ical->icaltime_compare(t, start) != 0) ++n;
        }
        ical->icalrecur_iterator_free(it);
        dates += n;
    }
    for (icalproperty* p = ical->icalcomponent_get_first_property(c, ICAL_RDATE_PROPERTY); p;
         p = ical->icalcomponent_get_next_property(c, ICAL_RDATE_PROPERTY)) {
        any = true;
        ++dates;
    }
    if (!any) return 0;
    for (icalproperty* p = ical->icalcomponent_get_first_property(c, ICAL_EXDATE_PROPERTY); p;
         p = ical->icalcomponent_get_next_property(c, ICAL_EXDATE_PROPERTY))
        if (dates > 0) --dates;
    return dates;
}

// The alarm of a normal item: its time on the item's date, -1 when it has
// none, -2 when it rings on another date.
int alarm_minutes(icalcomponent* c, const ScheduleItem& item) {
    for (icalcomponent* a = ical->icalcomponent_get_first_component(c, ICAL_VALARM_COMPONENT); a;
         a = ical->icalcomponent_get_next_component(c, ICAL_VALARM_COMPONENT)) {
        icalproperty* p = ical->icalcomponent_get_first_property(a, ICAL_TRIGGER_PROPERTY);
        if (!p) continue;
        const icaltriggertype trig = ical->icalproperty_get_trigger(p);
        if (!ical->icaltime_is_null_time(trig.time)) {
            const icaltimetype t = local_time(trig.time);
            return date_part(t) == item.date ? t.hour * 60 + t.minute : -2;
        }
        int base = item.start.present() ? item.start.minutes() : 0;
        icalparameter* rel = ical->icalproperty_get_first_parameter(p, ICAL_RELATED_PARAMETER);
        if (rel && ical->icalparameter_get_related(rel) == ICAL_RELATED_END && item.end.present()) base = item.end.minutes();
        const int at = base + ical->icaldurationtype_as_int(trig.duration) / 60;
        return at >= 0 && at < 24 * 60 ? at : -2;
    }
    return -1;
}

bool has_alarm(icalcomponent* c) { return ical->icalcomponent_get_first_component(c, ICAL_VALARM_COMPONENT) != nullptr; }

void take_event(icalcomponent* c, int line, CalendarIn& out) {
    if (in_category(c, HIGHLIGHT_CATEGORY)) {
        take_highlight(c, line, out);
        return;
    }
    if (ical->icalcomponent_get_status(c) == ICAL_STATUS_CANCELLED) {
        ++out.cancelled;
        out.notes.push_back({line, "a cancelled event: left out"});
        return;
    }
    ImportedItem it;
    it.line = line;
    ScheduleItem& item = it.item;
    const icaltimetype start = ical->icalcomponent_get_dtstart(c);
    icaltimetype s = local_time(start);
    icaltimetype e = local_time(ical->icalcomponent_get_dtend(c));
    if (ical->icaltime_is_null_time(s)) {
        out.refused.push_back({line, "an event without a date (no DTSTART)"});
        return;
    }
    item.date = date_part(s);
    if (!in_years(item.date)) {
        out.refused.push_back({line, "a date outside 1901-2099"});
        return;
    }
    std::string head;
    const char* kind = x_value(c, KIND_PROPERTY);
    if (s.is_date) {
        icaltimetype last = date_of(s.year, s.month, s.day);
        if (!ical->icaltime_is_null_time(e)) {
            last = date_of(e.year, e.month, e.day);
            ical->icaltime_adjust(&last, -1, 0, 0, 0);
        }
        const bool term = (kind && upper_ascii(kind) == "TERM") || ical->icaltime_compare(last, s) > 0;
        if (term) {
            if (ical->icaltime_compare(last, s) < 0) last = date_of(s.year, s.month, s.day);
            item.term = true;
            item.from = item.date;
            item.from_entered = true;
            item.to = date_part(last);
        } else if (const char* x = x_value(c, END_PROPERTY); x && std::strlen(x) == 4) {
            const int hh = std::atoi(std::string(x, 2).c_str()), mm = std::atoi(x + 2);
            if (hh < 24 && mm < 60) item.end = ClockTime{static_cast<int16_t>(hh), static_cast<int16_t>(mm)};
        }
    } else {
        const int from = s.hour * 60 + s.minute;
        item.start = ClockTime{static_cast<int16_t>(s.hour), static_cast<int16_t>(s.minute)};
        if (!ical->icaltime_is_null_time(e) && ical->icaltime_compare(e, s) > 0) {
            const Date end_day = date_part(e);
            const int to = e.hour * 60 + e.minute;
            const int days = days_between(item.date, end_day);
            // The diary's own form of an end after midnight: an end time
            // before the start lies on the next day.
            const bool same_item = days == 0 || (days == 1 && (to < from || to == 0));
            if (same_item) {
                item.end = ClockTime{static_cast<int16_t>(e.hour), static_cast<int16_t>(e.minute)};
            } else {
                item.term = true;
                item.from = item.date;
                item.from_entered = true;
                item.to = end_day;
                // An end at midnight is the end of the day before.
                if (to == 0) {
                    icaltimetype before = date_of(end_day.year, end_day.month, end_day.day);
                    ical->icaltime_adjust(&before, -1, 0, 0, 0);
                    item.to = date_part(before);
                }
                item.start = ClockTime{};
                head = hhmm(from) + "-" + hhmm(to == 0 ? 24 * 60 : to) + " ";
                it.notes.push_back("runs from " + iso_date(item.date) + " " + hhmm(from) + " to " + iso_date(end_day) + " " +
                                   hhmm(to) + ": kept as a term item with its times at the head of its text");
            }
        }
    }
    if (item.term && !in_years(item.to)) {
        out.refused.push_back({line, "an end date outside 1901-2099"});
        return;
    }
    if (item.term) {
        if (has_alarm(c)) it.notes.push_back("its alarm is left out: a term item has none");
    } else {
        const int at = alarm_minutes(c, item);
        if (at >= 0) {
            item.alarm = ClockTime{static_cast<int16_t>(at / 60), static_cast<int16_t>(at % 60)};
            item.alarm_set = true;
        } else if (at == -2) {
            it.notes.push_back("its alarm is not on the item's date: taken without it");
        }
    }
    const int later = later_dates(c, start);
    if (later < 0) it.notes.push_back("a repeating event without end: only its first date was taken");
    else if (later > 0)
        it.notes.push_back("a repeating event: only its first date was taken (" + std::to_string(later) +
                           (later == 1 ? " later date left out)" : " later dates left out)"));
    item.mark = in_category(c, MARK_CATEGORY);
    it.uid = or_empty(ical->icalcomponent_get_uid(c));
    take_text(component_text(c, head), item.text, it.cut, it.transliterated, it.unknown);
    out.items.push_back(std::move(it));
}

void take_memo(icalcomponent* c, int line, const std::string& text, CalendarIn& out, const char* what) {
    ImportedEntry m;
    m.kind = KIND_MEMO;
    m.line = line;
    TextIn in;
    utf8_to_codes(text, in);
    m.transliterated = in.transliterated;
    m.unknown = in.unknown;
    bool any = false;
    for (uint8_t b : in.codes) any = any || (b != LINE_BREAK && b != ' ');
    if (!any) {
        out.refused.push_back({line, std::string(what) + " without text"});
        return;
    }
    m.cut = build_entry_text({in.codes}, m.text.data());
    m.marked = in_category(c, MARK_CATEGORY);
    m.uid = or_empty(ical->icalcomponent_get_uid(c));
    out.memos.push_back(std::move(m));
}

void take_todo(icalcomponent* c, int line, CalendarIn& out) {
    std::string due;
    const icaltimetype d = local_time(ical->icalcomponent_get_due(c));
    if (!ical->icaltime_is_null_time(d)) {
        due = "Due " + iso_date(date_part(d));
        if (!d.is_date) due += " " + hhmm(d.hour * 60 + d.minute);
    }
    const icalproperty_status status = ical->icalcomponent_get_status(c);
    if (status == ICAL_STATUS_COMPLETED) due += due.empty() ? "Done" : ", done";
    if (status == ICAL_STATUS_CANCELLED) {
        ++out.cancelled;
        out.notes.push_back({line, "a cancelled to-do: left out"});
        return;
    }
    const size_t before = out.memos.size();
    take_memo(c, line, component_text(c, "", due), out, "a to-do");
    if (out.memos.size() > before) out.memos.back().left_out.push_back("a to-do: kept as a memo");
}

// ------------------------------------------------ components for libical

// A value libical cannot read as its type loses nothing the diary keeps
// when written the way most programs do: a duration without its "T"
// (P300S for PT300S).
std::string mended_value(const ContentLine& p) {
    if (p.name != "TRIGGER" && p.name != "DURATION") return p.value;
    std::string v = p.value;
    const size_t at = v.find('P');
    if (at != std::string::npos && v.find('T') == std::string::npos && v.find_first_of("HMS") != std::string::npos) {
        size_t digits = at + 1;
        // Days stay before the T.
        const size_t d = v.find('D', at);
        if (d != std::string::npos) digits = d + 1;
        v.insert(digits, "T");
    }
    return v;
}

// The first words of libical's message, as this program says things:
// "Can't parse as DURATION value in TRIGGER property. Removing entire
// property: -P300S" becomes "Can't parse as DURATION value".
std::string short_message(const std::string& m) {
    size_t end = m.find(" in ");
    const size_t dot = m.find('.');
    if (end == std::string::npos || (dot != std::string::npos && dot < end)) end = dot;
    std::string s = m.substr(0, end);
    while (!s.empty() && (s.back() == ' ' || s.back() == ':')) s.pop_back();
    return s;
}

icalcomponent* parse_lines(const std::vector<std::string>& lines) {
    icalparser* parser = ical->icalparser_new();
    icalcomponent* c = nullptr;
    for (const std::string& l : lines) {
        std::vector<char> buf(l.begin(), l.end());
        buf.push_back('\0');
        icalcomponent* got = ical->icalparser_add_line(parser, buf.data());
        if (got) {
            if (c) ical->icalcomponent_free(c);
            c = got;
        }
    }
    ical->icalparser_free(parser);
    return c;
}

// One property as libical reads it, in as many as it makes of it (a
// CATEGORIES of several values is one property for each); none when it is
// left out (empty, libical's own notes, or unreadable: reported).
std::vector<icalproperty*> read_property(const ContentLine& p, const std::string& component, CalendarIn& out) {
    if (p.name.compare(0, 6, "X-LIC-") == 0) return {};
    if (p.value.find_first_not_of(" \t") == std::string::npos) return {};  // an empty value is no value
    std::string value = mended_value(p);
    std::string utf8, note;
    if (!value_utf8(p, value, utf8, note)) utf8 = value;
    if (!note.empty()) out.notes.push_back({p.line, p.name + " " + note});
    std::string line = p.text.substr(0, p.value_at) + utf8;
    icalcomponent* c = parse_lines({"BEGIN:" + component, line, "END:" + component});
    if (!c) {
        out.notes.push_back({p.line, "property left out: " + p.name + " (not readable)"});
        return {};
    }
    icalproperty* err = ical->icalcomponent_get_first_property(c, ICAL_XLICERROR_PROPERTY);
    if (err) {
        const std::string m = or_empty(ical->icalproperty_get_xlicerror(err));
        out.notes.push_back({p.line, "property left out: " + p.name + " (" + short_message(m) + ")"});
        ical->icalcomponent_free(c);
        return {};
    }
    std::vector<icalproperty*> props;
    while (icalproperty* prop = ical->icalcomponent_get_first_property(c, ICAL_ANY_PROPERTY)) {
        ical->icalcomponent_remove_property(c, prop);
        props.push_back(prop);
    }
    ical->icalcomponent_free(c);
    return props;
}

// A component of the file as libical's, property by property and with
// its inner components.
icalcomponent* build_component(const Component& src, CalendarIn& out) {
    icalcomponent* c = parse_lines({"BEGIN:" + src.name, "END:" + src.name});
    if (!c) return nullptr;
    // A property libical cannot read is left out.
    for (const ContentLine& p : src.properties)
        for (icalproperty* prop : read_property(p, src.name, out)) ical->icalcomponent_add_property(c, prop);
    for (const Component& inner : src.children)
        if (icalcomponent* i = build_component(inner, out)) ical->icalcomponent_add_component(c, i);
    return c;
}

bool is_item_component(const std::string& name) {
    return name == "VEVENT" || name == "VTODO" || name == "VJOURNAL";
}

void take_component(const Component& src, icalcomponent* cal, CalendarIn& out) {
    if (src.end_line == 0)
        out.notes.push_back({src.line, "BEGIN:" + src.name + " has no END:" + src.name + " (the file is cut short?): read as far as it goes"});
    icalcomponent* c = build_component(src, out);
    if (!c) {
        out.refused.push_back({src.line, "a component libical cannot read"});
        return;
    }
    ical->icalcomponent_add_component(cal, c);
    if (src.name == "VEVENT") take_event(c, src.line, out);
    else if (src.name == "VJOURNAL") take_memo(c, src.line, component_text(c), out, "a journal entry");
    else take_todo(c, src.line, out);
    ical->icalcomponent_remove_component(cal, c);
    ical->icalcomponent_free(c);
}

// The components of one calendar (or of the bare ones at the top of the
// file), each read inside a calendar that holds the file's time zones.
void take_calendar(const std::vector<Component>& components, CalendarIn& out) {
    icalcomponent* cal = parse_lines({"BEGIN:VCALENDAR", "END:VCALENDAR"});
    if (!cal) return;
    for (const Component& c : components)
        if (c.name == "VTIMEZONE")
            if (icalcomponent* z = build_component(c, out)) ical->icalcomponent_add_component(cal, z);
    for (const Component& c : components)
        if (is_item_component(c.name)) take_component(c, cal, out);
    ical->icalcomponent_free(cal);
}

}  // namespace

std::string highlight_uid(int year, int month, int day) {
    char uid[48];
    std::snprintf(uid, sizeof uid, "highlight-%04d%02d%02d@kemtool", year, month, day);
    return uid;
}

bool build_calendar_text(const CalendarOut& in, const DosDate& date, const DosTime& time, std::string& text,
                         std::string& error) {
    ical = ical_library(error);
    if (!ical) return false;
    Builder b;
    b.cal = ical->icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
    if (!b.cal) {
        error = "the calendar could not be built";
        return false;
    }
    ical->icalcomponent_add_property(b.cal, ical->icalproperty_new_version("2.0"));
    ical->icalcomponent_add_property(b.cal, ical->icalproperty_new_prodid("-//kemtool//pocket diary data//EN"));
    // DTSTAMP is UTC: the local moment of the export converted.
    std::tm tm{};
    tm.tm_year = date.year - 1900;
    tm.tm_mon = date.month - 1;
    tm.tm_mday = date.day;
    tm.tm_hour = time.hour;
    tm.tm_min = time.minute;
    tm.tm_sec = time.second;
    tm.tm_isdst = -1;
    const time_t secs = std::mktime(&tm);
    b.stamp = ical->icaltime_from_timet_with_zone(secs, 0, ical->icaltimezone_get_utc_timezone());
    for (const CalendarItemOut& it : in.items) add_item(b, it);
    for (const CalendarMemoOut& m : in.memos) add_memo(b, m);
    for (const CalendarMonthOut& m : in.months) add_month(b, m);
    char* s = ical->icalcomponent_as_ical_string_r(b.cal);
    const bool ok = s != nullptr;
    if (s) {
        text = s;
        ical->icalmemory_free_buffer(s);
    } else {
        error = "the calendar could not be built";
    }
    ical->icalcomponent_free(b.cal);
    return ok;
}

bool parse_calendar_text(const std::string& data, CalendarIn& out, std::vector<ExchangeError>& errors) {
    std::string error;
    ical = ical_library(error);
    if (!ical) {
        errors.push_back({0, error});
        return false;
    }
    read_content_lines(data, out.file);
    for (const ExchangeError& e : out.file.errors) out.notes.push_back(e);
    std::vector<Component> bare;
    bool calendar = false, vcard = false;
    for (const Component& c : out.file.components) {
        if (c.name == "VCALENDAR") {
            calendar = true;
            const ContentLine* v = c.property("VERSION");
            if (v && v->value.compare(0, 3, "1.0") == 0) {
                errors.push_back({v->line, "vCalendar 1.0 is not iCalendar; export the calendar again as iCalendar "
                                           "(version 2.0, .ics) and import that"});
                continue;
            }
            if (c.end_line == 0)
                out.notes.push_back({c.line, "BEGIN:VCALENDAR has no END:VCALENDAR (the file is cut short?): read as far as it goes"});
            take_calendar(c.children, out);
        } else if (is_item_component(c.name) || c.name == "VTIMEZONE") {
            bare.push_back(c);
        } else if (c.name == "VCARD") {
            vcard = true;
        }
    }
    if (!bare.empty()) {
        calendar = true;
        take_calendar(bare, out);
    }
    if (!calendar && errors.empty())
        errors.push_back({1, vcard ? "a vCard file, not iCalendar (kemtool --import vcard reads it)"
                                   : "not an iCalendar file (no BEGIN:VCALENDAR)"});
    std::stable_sort(out.notes.begin(), out.notes.end(),
                     [](const ExchangeError& a, const ExchangeError& b) { return a.line < b.line; });
    return errors.empty() || !out.items.empty() || !out.memos.empty() || !out.months.empty() || !out.refused.empty();
}

}  // namespace kem
