#include "exchange/vdir_items.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "addressbook/entry_text.h"
#include "exchange/content_lines.h"
#include "exchange/entry_changes.h"
#include "platform/clock.h"
#include "schedule/dates.h"
#include "schedule/item_entry.h"
#include "storage/entry_ids.h"
#include "storage/record_texts.h"

namespace kem {

namespace {

constexpr uint64_t FNV_START = 14695981039346656037ull;

void emit(const Component& c, std::string& out) {
    out += "BEGIN:" + c.name + "\r\n";
    for (const ContentLine& p : c.properties) put_folded_line(out, p.text);
    for (const Component& k : c.children) emit(k, out);
    out += "END:" + c.name + "\r\n";
}

std::string emit_all(const std::vector<Component>& cs) {
    std::string out;
    for (const Component& c : cs) emit(c, out);
    return out;
}

bool has_property(const Component& c, const std::string& name) {
    for (const ContentLine& p : c.properties)
        if (p.name == name) return true;
    return false;
}

bool has_child(const Component& c, const std::string& name) {
    for (const Component& k : c.children)
        if (k.name == name) return true;
    return false;
}

bool is_main(const Component& c) { return c.name == "VEVENT" || c.name == "VJOURNAL" || c.name == "VTODO"; }

Component* main_of(Component& cal) {
    for (Component& c : cal.children)
        if (is_main(c)) return &c;
    return nullptr;
}

Component* calendar_of(std::vector<Component>& cs) {
    for (Component& c : cs)
        if (c.name == "VCALENDAR") return &c;
    return nullptr;
}

// Properties a new file states afresh: what it is, who wrote it, when.
bool restated(const std::string& name) {
    return name == "VERSION" || name == "UID" || name == "PRODID" || name == "REV" || name == "DTSTAMP" ||
           name == "LAST-MODIFIED";
}

std::string yyyymmdd(const Date& d) {
    char b[16];
    std::snprintf(b, sizeof b, "%04d%02d%02d", d.year, d.month, d.day);
    return b;
}

// One candidate addition to the file written: a property, a component
// inside the main one, or one beside it in the calendar.
struct Extra {
    enum Where { CARD, MAIN_PROPERTY, MAIN_CHILD, CALENDAR_PROPERTY, CALENDAR_CHILD } where;
    const ContentLine* line = nullptr;
    const Component* component = nullptr;
};

void add_extra(std::vector<Component>& cs, const Extra& x) {
    Component* top = x.where == Extra::CARD ? &cs.front() : calendar_of(cs);
    if (!top) return;
    Component* m = x.where == Extra::MAIN_PROPERTY || x.where == Extra::MAIN_CHILD ? main_of(*top) : top;
    if (!m) return;
    if (x.line) m->properties.push_back(*x.line);
    else m->children.push_back(*x.component);
}

// The extras of original that keep written reading back as want: each
// one tried alone, then all together (none when together they do not).
template <typename Read>
std::vector<Extra> keepable(const std::vector<Component>& written, const std::vector<Extra>& extras, const std::string& want,
                            Read read) {
    std::vector<Extra> kept;
    for (const Extra& x : extras) {
        std::vector<Component> w = written;
        add_extra(w, x);
        if (read(w) == want) kept.push_back(x);
    }
    if (kept.empty()) return kept;
    std::vector<Component> w = written;
    for (const Extra& x : kept) add_extra(w, x);
    if (read(w) != want) kept.clear();
    return kept;
}

std::string written_file(std::vector<Component> written, const std::vector<Extra>& kept) {
    for (const Extra& x : kept) add_extra(written, x);
    return emit_all(written);
}

}  // namespace

std::string content_key(const ItemContent& c) {
    std::string k(1, static_cast<char>('0' + c.kind));
    switch (c.kind) {
    case KIND_SCHEDULE: return k + schedule_content_key(c.item);
    case KIND_HIGHLIGHT:
        for (const Date& d : c.days) k += yyyymmdd(d);
        return k;
    default: return k + book_content_key(c.text.data(), c.marked);
    }
}

uint64_t content_hash(const ItemContent& c) {
    const std::string k = content_key(c);
    uint64_t h = FNV_START;
    for (unsigned char b : k) h = (h ^ b) * 1099511628211ull;
    return h;
}

ItemContent stored_item(int kind, int pos) {
    ItemContent c;
    c.kind = kind;
    if (pos < 0 || pos >= kind_state.entry_count) return c;
    c.uid = entry_uid(pos);
    if (kind == KIND_SCHEDULE) {
        read_schedule_item(pos, c.item);
        c.item.date = entry_date(schedule_entry(pos));
    } else if (const uint8_t* t = record_text(index_record_number(index_word(pos)) - 1)) {
        std::memcpy(c.text.data(), t, RECORD_SIZE);
        c.marked = (index_word(pos) & mark_bit) != 0;
    }
    return c;
}

std::string item_uid(const std::string& text) {
    ContentFile f;
    read_content_lines(text, f);
    for (Component& c : f.components) {
        if (c.name == "VCARD") {
            const ContentLine* u = c.property("UID");
            return u ? unescape_text(u->value) : std::string();
        }
        if (c.name != "VCALENDAR") continue;
        for (const Component& k : c.children) {
            if (!is_main(k)) continue;
            const ContentLine* u = k.property("UID");
            return u ? unescape_text(u->value) : std::string();
        }
    }
    return {};
}

bool read_vcard_item(const std::string& text, const ExchangeTitles& titles, ItemContent& out, std::string& why) {
    out = ItemContent{};
    std::vector<VcardCard> cards;
    std::vector<ExchangeError> errors;
    if (!parse_vcard_file(text, cards, errors)) {
        why = errors.empty() ? "no card" : errors.front().text;
        return false;
    }
    if (cards.size() != 1) {
        why = "more than one card in one item";
        return false;
    }
    ImportedEntry e;
    if (!vcard_to_entry(cards.front(), titles, e, why)) return false;
    out.kind = e.kind;
    out.uid = e.uid;
    out.text = e.text;
    normalize_entry(out.text.data());
    out.marked = e.marked;
    out.notes = e.left_out;
    return true;
}

bool read_ical_item(const std::string& text, ItemContent& out, std::string& why) {
    out = ItemContent{};
    CalendarIn in;
    std::vector<ExchangeError> errors;
    if (!parse_calendar_text(text, in, errors)) {
        why = errors.empty() ? "no calendar" : errors.front().text;
        return false;
    }
    if (!in.items.empty()) {
        out.kind = KIND_SCHEDULE;
        out.item = in.items.front().item;
        out.uid = in.items.front().uid;
        out.notes = in.items.front().notes;
    } else if (!in.memos.empty()) {
        out.kind = KIND_MEMO;
        out.text = in.memos.front().text;
        normalize_entry(out.text.data());
        out.marked = in.memos.front().marked;
        out.uid = in.memos.front().uid;
        out.notes = in.memos.front().left_out;
    } else if (!in.months.empty()) {
        out.kind = KIND_HIGHLIGHT;
        for (const ImportedMonth& m : in.months)
            for (int d = 1; d <= 31; ++d)
                if (m.day_bits & (0x80000000u >> (d - 1))) out.days.push_back(Date{m.year, m.month, d});
        std::sort(out.days.begin(), out.days.end(),
                  [](const Date& a, const Date& b) { return date_key(a) < date_key(b); });
        out.uid = item_uid(text);
    } else {
        why = !in.refused.empty() ? in.refused.front().text
              : in.cancelled    ? "a cancelled event"
                                : "no event, memo or highlighted day";
        return false;
    }
    if (out.uid.empty()) out.uid = item_uid(text);
    return true;
}

bool vcard_item_text(const ItemContent& c, const std::string& original, const ExchangeTitles& titles, std::string& out) {
    std::string w;
    append_vcard(w, c.kind, c.text.data(), c.marked, titles, c.uid);
    out = w;
    std::vector<VcardCard> cards;
    std::vector<ExchangeError> errors;
    if (original.empty() || !parse_vcard_file(original, cards, errors) || cards.size() != 1) return true;
    ImportedEntry old;
    std::string why;
    if (!vcard_to_entry(cards.front(), titles, old, why)) return true;
    ContentFile wf;
    read_content_lines(w, wf);
    if (wf.components.size() != 1) return true;
    std::vector<Extra> extras;
    for (size_t i : old.unused) {
        if (i >= cards.front().properties.size()) continue;
        const ContentLine& l = cards.front().properties[i];
        if (!restated(l.name)) extras.push_back({Extra::CARD, &l, nullptr});
    }
    auto read = [&](const std::vector<Component>& cs) {
        ItemContent back;
        std::string ignored;
        return read_vcard_item(emit_all(cs), titles, back, ignored) ? content_key(back) : std::string();
    };
    const std::string want = read(wf.components);
    if (want.empty()) return true;
    out = written_file(wf.components, keepable(wf.components, extras, want, read));
    return true;
}

bool ical_item_text(const ItemContent& c, const std::string& original, std::string& out, std::string& why) {
    CalendarOut co;
    if (c.kind == KIND_SCHEDULE) {
        CalendarItemOut it;
        it.entry = item_entry_bytes(c.item, 0);
        int n = 0;
        while (n < RECORD_SIZE && c.item.text[static_cast<size_t>(n)] != TEXT_END && c.item.text[static_cast<size_t>(n)] != 0) ++n;
        std::memcpy(it.text.data(), c.item.text.data(), static_cast<size_t>(n));
        if (n < RECORD_SIZE) it.text[static_cast<size_t>(n)] = TEXT_END;
        it.uid = c.uid;
        co.items.push_back(it);
    } else if (c.kind == KIND_MEMO) {
        co.memos.push_back({c.text, c.marked, c.uid});
    } else if (c.kind == KIND_HIGHLIGHT && !c.days.empty()) {
        const Date& d = c.days.front();
        CalendarMonthOut m{d.year, d.month, 0x80000000u >> (d.day - 1), {}};
        m.day_uids.assign(31, std::string());
        m.day_uids[static_cast<size_t>(d.day - 1)] = c.uid;
        co.months.push_back(m);
    } else {
        why = "nothing to write";
        return false;
    }
    DosDate date;
    DosTime time;
    get_dos_date(date);
    get_dos_time(time);
    std::string w;
    if (!build_calendar_text(co, date, time, w, why)) return false;
    ContentFile wf;
    read_content_lines(w, wf);
    Component* wcal = calendar_of(wf.components);
    Component* wmain = wcal ? main_of(*wcal) : nullptr;
    if (!wmain) {
        out = w;
        return true;
    }
    // Days one after the other go out as one event over them.
    if (c.kind == KIND_HIGHLIGHT && c.days.size() > 1) {
        for (ContentLine& p : wmain->properties)
            if (p.name == "DTEND") p.text = "DTEND;VALUE=DATE:" + yyyymmdd(next_day(c.days.back()));
    }
    ContentFile of;
    if (!original.empty()) read_content_lines(original, of);
    Component* ocal = calendar_of(of.components);
    Component* omain = ocal ? main_of(*ocal) : nullptr;
    std::vector<Extra> extras;
    if (omain) {
        // A to-do that the diary keeps as a memo stays a to-do.
        if (omain->name == "VTODO" && wmain->name == "VJOURNAL") wmain->name = "VTODO";
        for (const ContentLine& l : omain->properties)
            if (!restated(l.name) && !has_property(*wmain, l.name)) extras.push_back({Extra::MAIN_PROPERTY, &l, nullptr});
        for (const Component& k : omain->children)
            if (!has_child(*wmain, k.name)) extras.push_back({Extra::MAIN_CHILD, nullptr, &k});
        for (const ContentLine& l : ocal->properties)
            if (!restated(l.name) && !has_property(*wcal, l.name)) extras.push_back({Extra::CALENDAR_PROPERTY, &l, nullptr});
        for (const Component& k : ocal->children)
            if (&k != omain) extras.push_back({Extra::CALENDAR_CHILD, nullptr, &k});
    }
    auto read = [](const std::vector<Component>& cs) {
        ItemContent back;
        std::string ignored;
        return read_ical_item(emit_all(cs), back, ignored) ? content_key(back) : std::string();
    };
    const std::string want = read(wf.components);
    if (want.empty()) {
        out = w;
        return true;
    }
    out = written_file(wf.components, extras.empty() ? extras : keepable(wf.components, extras, want, read));
    return true;
}

std::string with_uid(const std::string& text, const std::string& uid) {
    ContentFile f;
    read_content_lines(text, f);
    bool done = false;
    for (Component& c : f.components) {
        std::vector<Component*> targets;
        if (c.name == "VCARD") targets.push_back(&c);
        for (Component& k : c.children)
            if (is_main(k)) targets.push_back(&k);
        for (Component* t : targets) {
            bool found = false;
            for (ContentLine& p : t->properties) {
                if (p.name != "UID") continue;
                p.text = "UID:" + uid;
                found = true;
            }
            if (!found) {
                ContentLine l;
                l.name = "UID";
                l.text = "UID:" + uid;
                t->properties.insert(t->properties.begin(), l);
            }
            done = true;
        }
        if (done) break;
    }
    return emit_all(f.components);
}

}  // namespace kem
