#include "exchange/vdir_items.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>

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
    for (const ContentLine& p : c.properties) put_line_as_read(out, p);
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

// ------------------------------------------------- the file written back
//
// The file written over a folder's item starts as the one the entry makes
// alone.  Then, property by property (or by the group of properties that
// one field of the diary is read from), what the old file held is put
// back: verbatim where the diary reads it as exactly what the entry holds
// now, so that what the diary could not show of it (an address with a
// letter the diary lacks, a name in another script, a time zone, a text
// cut to fit) stays; with its parameters and structure where the field
// changed; and whatever the diary has no field for, as it was.  Each
// change is taken only while the file still reads back as the entry.

// One change of the file built: properties (and components) of the card,
// the calendar or the calendar's main component taken out, others put in
// where the first of them stood (when none was taken out, at the end, or
// at the head for what stood before the old file's main component: its
// time zones).
struct Edit {
    bool main = false;  // the calendar's main component, else the card or the calendar
    bool lead = false;
    std::vector<size_t> drop_properties, drop_children;  // by their place in the file built, in order
    std::vector<ContentLine> properties;
    std::vector<Component> children;
};

// A change in its forms, best first: the first that keeps the file
// reading as the entry is taken.
using Choice = std::vector<Edit>;

Component* edit_target(std::vector<Component>& cs, bool main, bool calendar) {
    Component* top = calendar ? calendar_of(cs) : cs.empty() ? nullptr : &cs.front();
    return top && main ? main_of(*top) : top;
}

template <typename T>
std::vector<T> rebuilt(const std::vector<T>& from, const std::vector<const Edit*>& edits, std::vector<size_t> Edit::*drop,
                       std::vector<T> Edit::*put) {
    std::vector<bool> dropped(from.size(), false);
    for (const Edit* e : edits)
        for (size_t i : e->*drop)
            if (i < from.size()) dropped[i] = true;
    std::vector<T> out;
    for (const Edit* e : edits)
        if ((e->*drop).empty() && e->lead) out.insert(out.end(), (e->*put).begin(), (e->*put).end());
    for (size_t i = 0; i < from.size(); ++i) {
        for (const Edit* e : edits)
            if (!(e->*drop).empty() && (e->*drop).front() == i) out.insert(out.end(), (e->*put).begin(), (e->*put).end());
        if (!dropped[i]) out.push_back(from[i]);
    }
    for (const Edit* e : edits)
        if ((e->*drop).empty() && !e->lead) out.insert(out.end(), (e->*put).begin(), (e->*put).end());
    return out;
}

std::vector<Component> with_edits(std::vector<Component> cs, const std::vector<const Edit*>& edits, bool calendar) {
    // The main component first: it stands among the calendar's children.
    for (bool main : {true, false}) {
        std::vector<const Edit*> mine;
        for (const Edit* e : edits)
            if (e->main == main) mine.push_back(e);
        Component* t = mine.empty() ? nullptr : edit_target(cs, main, calendar);
        if (!t) continue;
        t->properties = rebuilt(t->properties, mine, &Edit::drop_properties, &Edit::properties);
        t->children = rebuilt(t->children, mine, &Edit::drop_children, &Edit::children);
    }
    return cs;
}

// The properties of one component of the file written in the order of
// the old file's: each at the place of the old one it keeps (the same
// line) or replaces (the first left of its name), one that is new right
// after the one it followed.  So the file changes only in the lines that
// did change.
void old_order(std::vector<ContentLine>& lines, const std::vector<ContentLine>& old) {
    constexpr size_t NONE = static_cast<size_t>(-1);
    std::vector<size_t> at(lines.size(), NONE);
    std::vector<bool> taken(old.size(), false);
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < lines.size(); ++i)
            for (size_t j = 0; at[i] == NONE && j < old.size(); ++j)
                if (!taken[j] && (pass == 0 ? old[j].text == lines[i].text
                                            : old[j].name == lines[i].name && old[j].group == lines[i].group)) {
                    at[i] = j;
                    taken[j] = true;
                }
    // A key of (the old place, how far after it): a line that is new comes
    // after the line before it.
    std::vector<std::pair<size_t, size_t>> key(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        key[i] = at[i] != NONE ? std::make_pair(at[i] + 1, size_t{0})
                 : i > 0       ? std::make_pair(key[i - 1].first, key[i - 1].second + 1)
                               : std::make_pair(size_t{0}, size_t{0});
    std::vector<size_t> order(lines.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key[a] < key[b]; });
    std::vector<ContentLine> out;
    out.reserve(lines.size());
    for (size_t i : order) out.push_back(std::move(lines[i]));
    lines = std::move(out);
}

void in_old_order(std::vector<Component>& cs, const std::vector<Component>& old, bool calendar) {
    auto top = [&](auto& v) -> decltype(&v.front()) {
        for (auto& c : v)
            if (calendar ? c.name == "VCALENDAR" : c.name == "VCARD") return &c;
        return nullptr;
    };
    auto main = [](auto* cal) -> decltype(&cal->children.front()) {
        for (auto& c : cal->children)
            if (is_main(c)) return &c;
        return nullptr;
    };
    Component* t = top(cs);
    const Component* o = top(old);
    if (!t || !o) return;
    old_order(t->properties, o->properties);
    if (!calendar) return;
    Component* m = main(t);
    const Component* om = main(o);
    if (m && om) old_order(m->properties, om->properties);
}

// Tries beyond which two changes are no longer tried together.
constexpr int PAIR_TRIES = 256;

// The file built with as many of the choices as keep it reading as want:
// all of them at once (the usual case), else one at a time until none
// more can be added, then two at a time of which one is a field's (an
// item's times and the head of its text that the times make go
// together).  The choices before groups_from are the properties the diary
// has no field for.
template <typename Read>
std::string best_file(const std::vector<Component>& base, bool calendar, const std::vector<Choice>& choices,
                      size_t groups_from, const std::string& want, Read read, const std::vector<Component>& old) {
    const size_t n = choices.size();
    auto file = [&](const std::vector<int>& way) {
        std::vector<const Edit*> edits;
        for (size_t i = 0; i < n; ++i)
            if (way[i] >= 0) edits.push_back(&choices[i][static_cast<size_t>(way[i])]);
        return with_edits(base, edits, calendar);
    };
    auto reads = [&](const std::vector<int>& way) { return read(file(way)) == want; };
    // The properties in the old file's order, while it reads the same so.
    auto finished = [&](std::vector<Component> cs) {
        std::vector<Component> ordered = cs;
        in_old_order(ordered, old, calendar);
        return emit_all(read(ordered) == want ? ordered : cs);
    };
    if (n == 0) return finished(base);
    std::vector<int> way(n, 0);
    if (reads(way)) return finished(file(way));
    way.assign(n, -1);
    int tries = 0;
    for (bool more = true; more;) {
        more = false;
        for (size_t i = 0; i < n; ++i)
            for (size_t v = 0; way[i] < 0 && v < choices[i].size(); ++v) {
                way[i] = static_cast<int>(v);
                if (reads(way)) more = true;
                else way[i] = -1;
            }
        for (size_t i = groups_from; i < n && !more && tries < PAIR_TRIES; ++i)
            for (size_t j = 0; j < n && !more && tries < PAIR_TRIES; ++j) {
                if (j == i || way[i] >= 0 || way[j] >= 0 || (j >= groups_from && j < i)) continue;
                for (size_t vi = 0; vi < choices[i].size() && !more; ++vi)
                    for (size_t vj = 0; vj < choices[j].size() && !more && tries++ < PAIR_TRIES; ++vj) {
                        way[i] = static_cast<int>(vi);
                        way[j] = static_cast<int>(vj);
                        if (reads(way)) more = true;
                        else way[i] = way[j] = -1;
                    }
            }
    }
    return finished(file(way));
}

// The parameters of a line as written (";TYPE=cell" without its ";"),
// quotes kept, and a parameter's name (a bare vCard 2.1 one is a TYPE).
std::vector<std::string> param_texts(const ContentLine& l) {
    std::vector<std::string> parts(1);
    const size_t end = l.value_at > 0 ? l.value_at - 1 : l.text.size();
    bool quoted = false;
    for (size_t i = 0; i < end && i < l.text.size(); ++i) {
        if (l.text[i] == '"') quoted = !quoted;
        if (l.text[i] == ';' && !quoted) parts.emplace_back();
        else parts.back().push_back(l.text[i]);
    }
    parts.erase(parts.begin());
    return parts;
}

std::string param_name(const std::string& p) {
    const size_t eq = p.find('=');
    return eq == std::string::npos ? "TYPE" : upper_ascii(p.substr(0, eq));
}

std::string line_head(const ContentLine& l) {
    const size_t end = l.value_at > 0 ? l.value_at - 1 : l.text.size();
    return l.text.substr(0, std::min(l.text.find(';'), end));
}

ContentLine make_line(const std::string& name, const std::string& text) {
    ContentLine l;
    l.name = name;
    l.text = text;
    bool quoted = false;
    for (size_t i = 0; i < text.size() && !l.value_at; ++i) {
        if (text[i] == '"') quoted = !quoted;
        if (text[i] == ':' && !quoted) l.value_at = i + 1;
    }
    if (l.value_at) l.value = text.substr(l.value_at);
    return l;
}

// The old line with a new value (value as written, escaped): its group,
// name and parameters kept but those in dropped (which the new value makes
// wrong: its value type, encoding, character set), then the parameters of
// the new line that the old one does not name.
ContentLine revalued(const ContentLine& old, const ContentLine& now, const std::string& value,
                     std::initializer_list<const char*> dropped) {
    std::string text = line_head(old);
    std::set<std::string> named;
    for (const std::string& p : param_texts(old)) {
        const std::string n = param_name(p);
        if (std::any_of(dropped.begin(), dropped.end(), [&](const char* d) { return n == d; })) continue;
        named.insert(n);
        text += ";" + p;
    }
    for (const std::string& p : param_texts(now))
        if (!named.count(param_name(p))) text += ";" + p;
    return make_line(old.name, text + ":" + value);
}

std::string written_value(const ContentLine& l) { return l.value_at <= l.text.size() ? l.text.substr(l.value_at) : ""; }

std::string escape_value(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\' || c == ',' || c == ';') out.push_back('\\');
        if (c == '\n') out += "\\n";
        else out.push_back(c);
    }
    return out;
}

// The lines of a value's parts (the diary holds a structured value's
// parts as the lines of its field).
std::vector<std::string> value_lines(const std::string& value) {
    std::vector<std::string> lines;
    for (const std::string& part : split_unescaped(value, ';')) {
        const std::string t = unescape_text(part);
        if (t.empty()) continue;
        size_t at = 0;
        for (size_t nl = t.find('\n'); nl != std::string::npos; at = nl + 1, nl = t.find('\n', at))
            lines.push_back(t.substr(at, nl - at));
        lines.push_back(t.substr(at));
    }
    return lines;
}

// A structured value changed in the diary: its new lines (an address's,
// an organisation's) or words (a name's, which the diary holds as the
// given names before the family name) back into the parts of the old one
// that held something, when there are as many; "" when not.
std::string structured_value(const ContentLine& old, const ContentLine& now) {
    std::vector<std::string> parts = split_unescaped(old.value, ';');
    std::vector<size_t> filled;
    for (size_t i = 0; i < parts.size(); ++i)
        if (!unescape_text(parts[i]).empty()) filled.push_back(i);
    std::vector<std::string> lines;
    if (old.name == "N") {
        // The order the name is read in: prefix, given, additional, family, suffix.
        std::vector<size_t> order;
        for (size_t k : {3, 1, 2, 0, 4})
            if (std::find(filled.begin(), filled.end(), k) != filled.end()) order.push_back(k);
        if (order.size() != filled.size()) return {};
        filled = order;
        const std::vector<std::string> now_parts = split_unescaped(now.value, ';');
        const std::string name = unescape_text(now_parts.front());
        for (size_t at = 0, end; at <= name.size(); at = end + 1) {
            end = std::min(name.find(' ', at), name.size());
            if (end > at) lines.push_back(name.substr(at, end - at));
        }
    } else {
        lines = value_lines(now.value);
    }
    if (filled.size() != lines.size() || filled.size() < 2) return {};
    for (size_t k = 0; k < filled.size(); ++k) parts[filled[k]] = escape_value(lines[k]);
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? ";" : "") + parts[i];
    return out;
}

// The old CATEGORIES lines with the mark set (in the first) or cleared,
// the other categories kept.
std::vector<ContentLine> marked_categories(const std::vector<const ContentLine*>& old, bool marked) {
    std::vector<ContentLine> out;
    for (size_t k = 0; k < old.size(); ++k) {
        const ContentLine& l = *old[k];
        std::vector<std::string> kept;
        bool had = false;
        for (const std::string& c : split_unescaped(l.value, ',')) {
            if (upper_ascii(unescape_text(c)) == MARK_CATEGORY) had = true;
            else if (!c.empty()) kept.push_back(c);
        }
        const bool add = marked && k == 0;
        if (add) kept.push_back(MARK_CATEGORY);
        if (!had && !add) {
            out.push_back(l);
            continue;
        }
        if (kept.empty()) continue;
        std::string v;
        for (const std::string& c : kept) v += (v.empty() ? "" : ",") + c;
        // The value is written as it was read: no longer quoted-printable.
        out.push_back(revalued(l, make_line(l.name, l.name + ":"), v, {"ENCODING"}));
    }
    return out;
}

std::vector<const ContentLine*> lines_at(const Component& c, const std::vector<size_t>& at) {
    std::vector<const ContentLine*> out;
    for (size_t i : at)
        if (i < c.properties.size()) out.push_back(&c.properties[i]);
    return out;
}

// ------------------------------------------------------------- the cards

// The properties of the old card and of the new one that one field or
// more are read from, joined where a property spans fields (ORG: the
// employer and the department).
struct FieldGroup {
    std::set<int> fields;
    std::vector<size_t> old_props, new_props;  // in the order of the fields' values
};

std::vector<FieldGroup> field_groups(const ImportedEntry& old, const ImportedEntry& now) {
    std::map<int, int> parent;
    std::function<int(int)> root = [&](int f) {
        auto it = parent.emplace(f, f).first;
        return it->second == f ? f : it->second = root(it->second);
    };
    auto join = [&](const std::vector<std::pair<size_t, int>>& places) {
        std::map<size_t, int> first;
        for (const auto& [prop, field] : places) {
            auto [it, fresh] = first.emplace(prop, field);
            if (!fresh) parent[root(field)] = root(it->second);
            else root(field);
        }
    };
    join(old.places);
    join(now.places);
    std::map<int, FieldGroup> by_root;
    auto add = [&](const std::vector<std::pair<size_t, int>>& places, std::vector<size_t> FieldGroup::*props) {
        for (const auto& [prop, field] : places) {
            FieldGroup& g = by_root[root(field)];
            g.fields.insert(field);
            std::vector<size_t>& v = g.*props;
            if (std::find(v.begin(), v.end(), prop) == v.end()) v.push_back(prop);
        }
    };
    add(old.places, &FieldGroup::old_props);
    add(now.places, &FieldGroup::new_props);
    std::vector<FieldGroup> out;
    for (auto& [r, g] : by_root) out.push_back(std::move(g));
    return out;
}

std::vector<FieldCodes> tidy_fields(const std::array<uint8_t, RECORD_SIZE>& text) {
    std::array<uint8_t, RECORD_SIZE> t = text;
    normalize_entry(t.data());
    return entry_fields(t.data());
}

// The forms a group of the card takes in the file written back.
Choice card_group_choice(const FieldGroup& g, const Component& old, const Component& now, bool same, bool marked) {
    Choice ways;
    std::vector<size_t> old_sorted = g.old_props;
    std::sort(old_sorted.begin(), old_sorted.end());
    std::vector<size_t> new_sorted = g.new_props;
    std::sort(new_sorted.begin(), new_sorted.end());
    auto count = [](const Component& c, const std::vector<size_t>& at, const std::string& name) {
        return std::count_if(at.begin(), at.end(), [&](size_t i) { return c.properties[i].name == name; });
    };
    if (same) {
        if (g.old_props.empty()) return ways;
        // The old properties in place of the new ones, a new one of a name
        // the old card lacked kept beside them (an FN beside an old N) ...
        Edit fill;
        for (size_t i : new_sorted)
            if (count(old, old_sorted, now.properties[i].name) > 0) fill.drop_properties.push_back(i);
        for (size_t i : old_sorted) fill.properties.push_back(old.properties[i]);
        // ... or alone.
        Edit strict = fill;
        strict.drop_properties = new_sorted;
        ways.push_back(fill);
        if (strict.drop_properties != fill.drop_properties) ways.push_back(strict);
        return ways;
    }
    if (g.fields == std::set<int>{MARK_FIELD}) {
        if (g.old_props.empty()) return ways;
        Edit e;
        e.drop_properties = new_sorted;
        e.properties = marked_categories(lines_at(old, old_sorted), marked);
        ways.push_back(e);
        return ways;
    }
    static constexpr std::initializer_list<const char*> VALUE_PARAMS = {"VALUE", "ENCODING", "CHARSET", "LABEL",
                                                                        "X-KEMTOOL-FIELD", "X-KEMTOOL-HEAD"};
    // Several numbers in one field (a mobile and a home number), the field
    // as many lines: each number keeps its line's parameters.
    if (g.new_props.size() == 1 && now.properties[g.new_props[0]].name == "TEL" && g.old_props.size() > 1 &&
        count(old, g.old_props, "TEL") == static_cast<long>(g.old_props.size())) {
        const ContentLine& n = now.properties[g.new_props[0]];
        const std::vector<std::string> lines = value_lines(n.value);
        if (lines.size() == g.old_props.size()) {
            Edit e;
            e.drop_properties = new_sorted;
            for (size_t k = 0; k < lines.size(); ++k) {
                // A number that stayed stays as it was written.
                const ContentLine& o = old.properties[g.old_props[k]];
                std::string was = unescape_text(o.value);
                if (was.compare(0, 4, "tel:") == 0) was = was.substr(4);
                e.properties.push_back(was == lines[k] ? o : revalued(o, n, escape_value(lines[k]), VALUE_PARAMS));
            }
            ways.push_back(e);
        }
    }
    // A property of the one name on both sides: the new value, with the
    // old parameters (TYPE=cell) and, for an address or organisation, its
    // parts where they were.
    Edit structured, plain;
    bool any_structure = false;
    for (size_t i : new_sorted) {
        const ContentLine& n = now.properties[i];
        if (count(old, g.old_props, n.name) != 1 || count(now, g.new_props, n.name) != 1) continue;
        const ContentLine* o = nullptr;
        for (size_t j : g.old_props)
            if (old.properties[j].name == n.name) o = &old.properties[j];
        const std::string parts = n.name == "ADR" || n.name == "ORG" || n.name == "N" ? structured_value(*o, n) : "";
        plain.drop_properties.push_back(i);
        plain.properties.push_back(revalued(*o, n, written_value(n), VALUE_PARAMS));
        structured.drop_properties.push_back(i);
        // A part that reads as it did stays as it was written.
        structured.properties.push_back(parts.empty()          ? plain.properties.back()
                                        : parts == o->value ? *o
                                                            : revalued(*o, n, parts, VALUE_PARAMS));
        any_structure = any_structure || !parts.empty();
    }
    if (any_structure) ways.push_back(structured);
    if (!plain.drop_properties.empty()) ways.push_back(plain);
    return ways;
}

// ---------------------------------------------------------- the calendar

// The groups of a calendar item's main component, by the names of the
// properties one part of the entry is read from.
struct ItemGroup {
    std::vector<std::string> names;
    bool alarms = false;  // its VALARM components
    bool same = false;    // the old item reads as the entry in this part
    bool fill = false;    // a new property of a name the old lacks may stay
};

std::string text_bytes(const uint8_t* t) {
    size_t n = 0;
    while (n < RECORD_SIZE && t[n] != TEXT_END && t[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(t), n);
}

std::array<uint8_t, SCHEDULE_ENTRY_SIZE> when_bytes(ScheduleItem it) {
    it.alarm_set = false;
    it.alarm = ClockTime{};
    it.mark = false;
    return item_entry_bytes(it, 0);
}

int alarm_of(const ScheduleItem& it) { return it.term || !it.alarm_set ? -1 : it.alarm.minutes(); }

std::vector<ItemGroup> item_groups(const ItemContent& old, const ItemContent& now) {
    const std::vector<std::string> when = {"DTSTART", "DTEND", "DURATION", "X-KEMTOOL-END", "X-KEMTOOL-KIND"};
    const std::vector<std::string> text = {"SUMMARY", "DESCRIPTION", "LOCATION"};
    switch (now.kind) {
    case KIND_SCHEDULE:
        return {{when, false, when_bytes(old.item) == when_bytes(now.item), false},
                {{}, true, alarm_of(old.item) == alarm_of(now.item), false},
                {text, false, text_bytes(old.item.text.data()) == text_bytes(now.item.text.data()), false},
                {{"CATEGORIES"}, false, old.item.mark == now.item.mark, false}};
    case KIND_MEMO:
        return {{text, false, text_bytes(old.text.data()) == text_bytes(now.text.data()), false},
                {{"CATEGORIES"}, false, old.marked == now.marked, false}};
    case KIND_HIGHLIGHT:
        return {{{"DTSTART", "DTEND", "DURATION"}, false, old.days == now.days, false},
                {{"SUMMARY", "DESCRIPTION", "CATEGORIES", "TRANSP"}, false, true, true}};
    default: return {};
    }
}

bool in_names(const std::vector<std::string>& names, const std::string& n) {
    return std::find(names.begin(), names.end(), n) != names.end();
}

// "22:00-06:00 ": the times a timed event over several days puts at the
// head of its text as a term item; its length, 0 when there is none.
size_t times_head(const uint8_t* t) {
    static const char form[] = "00:00-00:00 ";
    for (size_t i = 0; i + 1 < sizeof form; ++i) {
        const bool digit = form[i] == '0';
        if (digit ? !(t[i] >= '0' && t[i] <= '9') : t[i] != static_cast<uint8_t>(form[i])) return 0;
    }
    return sizeof form - 1;
}

bool build_item_file(const ItemContent& c, ContentFile& wf, std::string& why);

// The forms a group of the item takes in the file written back.
Choice item_group_choice(const ItemGroup& g, const Component& omain, const Component& wmain, const ItemContent& old,
                         const ItemContent& c) {
    Choice ways;
    std::vector<size_t> old_at, new_at, old_kids, new_kids;
    for (size_t i = 0; i < omain.properties.size(); ++i)
        if (in_names(g.names, omain.properties[i].name)) old_at.push_back(i);
    for (size_t i = 0; i < wmain.properties.size(); ++i)
        if (in_names(g.names, wmain.properties[i].name)) new_at.push_back(i);
    for (size_t i = 0; g.alarms && i < omain.children.size(); ++i)
        if (omain.children[i].name == "VALARM") old_kids.push_back(i);
    for (size_t i = 0; g.alarms && i < wmain.children.size(); ++i)
        if (wmain.children[i].name == "VALARM") new_kids.push_back(i);
    Edit e;
    e.main = true;
    e.drop_properties = new_at;
    e.drop_children = new_kids;
    if (g.same) {
        if (old_at.empty() && old_kids.empty()) return ways;
        for (size_t i : old_at) e.properties.push_back(omain.properties[i]);
        for (size_t i : old_kids) e.children.push_back(omain.children[i]);
        if (g.fill) {
            Edit fill = e;
            fill.drop_properties.clear();
            for (size_t i : new_at) {
                const std::string& n = wmain.properties[i].name;
                if (std::any_of(old_at.begin(), old_at.end(), [&](size_t j) { return omain.properties[j].name == n; }))
                    fill.drop_properties.push_back(i);
            }
            ways.push_back(fill);
        }
        ways.push_back(e);
        return ways;
    }
    if (in_names(g.names, "CATEGORIES")) {
        if (old_at.empty()) return ways;
        e.properties = marked_categories(lines_at(omain, old_at), c.kind == KIND_SCHEDULE ? c.item.mark : c.marked);
        ways.push_back(e);
    } else if (g.alarms) {
        // The alarm moved: the old alarms stay, the one the diary reads (its
        // sound, its text) at the new time.
        const ContentLine* trigger = new_kids.size() == 1 ? wmain.children[new_kids[0]].property("TRIGGER") : nullptr;
        if (!trigger) return ways;
        bool moved = false;
        for (size_t i : old_kids) {
            Component a = omain.children[i];
            for (ContentLine& p : a.properties)
                if (p.name == "TRIGGER" && !moved) p = *trigger, moved = true;
            e.children.push_back(a);
        }
        if (moved) ways.push_back(e);
    } else if (in_names(g.names, "DTSTART")) {
        // The times changed: a time zone of the old item stays where the new
        // local time reads the same in it.
        bool any = false;
        for (size_t i : new_at) {
            const ContentLine& n = wmain.properties[i];
            const ContentLine* o = omain.property(n.name.c_str());
            const bool floating = n.value.find('T') != std::string::npos && n.value.back() != 'Z' && !n.param("VALUE");
            if (o && o->param("TZID") && floating) {
                e.properties.push_back(revalued(*o, n, n.value, {"VALUE"}));
                any = true;
            } else {
                e.properties.push_back(n);
            }
        }
        if (any) ways.push_back(e);
    } else if (c.kind == KIND_SCHEDULE && old.item.term && c.item.term) {
        // The text of a term item whose times head it changed: written
        // without the head, which the old times put back.
        const size_t head = times_head(old.item.text.data());
        if (!head || text_bytes(old.item.text.data()).compare(0, head, text_bytes(c.item.text.data()), 0, head) != 0)
            return ways;
        ItemContent bare = c;
        std::fill(bare.item.text.begin(), bare.item.text.end(), 0);
        std::copy(c.item.text.begin() + static_cast<long>(head), c.item.text.end(), bare.item.text.begin());
        ContentFile bf;
        std::string why;
        if (!build_item_file(bare, bf, why)) return ways;
        Component* bcal = calendar_of(bf.components);
        Component* bmain = bcal ? main_of(*bcal) : nullptr;
        if (!bmain) return ways;
        for (const ContentLine& p : bmain->properties)
            if (in_names(g.names, p.name)) e.properties.push_back(p);
        ways.push_back(e);
    }
    return ways;
}

// The file an entry makes alone, read into its components.
bool build_item_file(const ItemContent& c, ContentFile& wf, std::string& why) {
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
    read_content_lines(w, wf);
    Component* wcal = calendar_of(wf.components);
    Component* wmain = wcal ? main_of(*wcal) : nullptr;
    // Days one after the other go out as one event over them.
    if (wmain && c.kind == KIND_HIGHLIGHT && c.days.size() > 1) {
        for (ContentLine& p : wmain->properties)
            if (p.name == "DTEND") p.text = "DTEND;VALUE=DATE:" + yyyymmdd(next_day(c.days.back()));
    }
    return true;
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
    const Component& oc = cards.front();
    ImportedEntry old, now;
    std::string why;
    if (!vcard_to_entry(oc, titles, old, why)) return true;
    ContentFile wf;
    read_content_lines(w, wf);
    if (wf.components.size() != 1 || !vcard_to_entry(wf.components.front(), titles, now, why)) return true;
    // A vCard 3.0 stays one (as CardDAV servers and phones keep them): the
    // properties it keeps are written in its forms (a photo's ENCODING=b),
    // which a 4.0 reader need not know, and what kemtool writes is 3.0 too.
    const ContentLine* version = oc.property("VERSION");
    if (version && version->value == "3.0")
        for (ContentLine& l : wf.components.front().properties)
            if (l.name == "VERSION") l = *version;
    const Component& nc = wf.components.front();
    auto read = [&](const std::vector<Component>& cs) {
        ItemContent back;
        std::string ignored;
        return read_vcard_item(emit_all(cs), titles, back, ignored) ? content_key(back) : std::string();
    };
    const std::string want = read(wf.components);
    if (want.empty()) return true;
    std::vector<FieldGroup> groups;
    if (old.kind == now.kind) groups = field_groups(old, now);
    std::set<size_t> grouped;
    for (const FieldGroup& g : groups) grouped.insert(g.old_props.begin(), g.old_props.end());
    // What the diary has no field for (or nothing to read from, as an
    // empty NOTE), then the fields.  A card of the other kind (a business
    // card's file that lost its ORG) keeps only what the entry does not
    // hold.
    std::vector<size_t> others = old.unused;
    if (old.kind == now.kind) {
        others.clear();
        for (size_t i = 0; i < oc.properties.size(); ++i)
            if (!grouped.count(i)) others.push_back(i);
    }
    std::vector<Choice> choices;
    for (size_t i : others) {
        if (i >= oc.properties.size() || restated(oc.properties[i].name)) continue;
        Edit e;
        e.properties.push_back(oc.properties[i]);
        choices.push_back({e});
    }
    const size_t groups_from = choices.size();
    const std::vector<FieldCodes> was = tidy_fields(old.text), is = tidy_fields(now.text);
    for (const FieldGroup& g : groups) {
        bool same = true;
        for (int f : g.fields) {
            const auto at = static_cast<size_t>(f);
            const FieldCodes none;
            same = same && (f == MARK_FIELD ? old.marked == now.marked
                                            : (at < was.size() ? was[at] : none) == (at < is.size() ? is[at] : none));
        }
        Choice ways = card_group_choice(g, oc, nc, same, now.marked);
        if (!ways.empty()) choices.push_back(std::move(ways));
    }
    out = best_file(wf.components, false, choices, groups_from, want, read, {oc});
    return true;
}

bool ical_item_text(const ItemContent& c, const std::string& original, std::string& out, std::string& why) {
    ContentFile wf;
    if (!build_item_file(c, wf, why)) return false;
    out = emit_all(wf.components);
    Component* wcal = calendar_of(wf.components);
    Component* wmain = wcal ? main_of(*wcal) : nullptr;
    if (!wmain) return true;
    ContentFile of;
    if (!original.empty()) read_content_lines(original, of);
    if (!calendar_of(of.components) && !of.components.empty()) {
        // Bare components (which the reader takes too) as the calendar
        // they stand for.
        Component cal;
        cal.name = "VCALENDAR";
        cal.children = std::move(of.components);
        of.components = {std::move(cal)};
    }
    Component* ocal = calendar_of(of.components);
    Component* omain = ocal ? main_of(*ocal) : nullptr;
    if (!omain) return true;
    // A to-do that the diary keeps as a memo stays a to-do.
    if (omain->name == "VTODO" && wmain->name == "VJOURNAL") wmain->name = "VTODO";
    // An item that said when it last changed says it again: now.
    const ContentLine* stamp = wmain->property("DTSTAMP");
    if (omain->property("LAST-MODIFIED") && stamp)
        wmain->properties.push_back(make_line("LAST-MODIFIED", "LAST-MODIFIED:" + stamp->value));
    auto read = [](const std::vector<Component>& cs) {
        ItemContent back;
        std::string ignored;
        return read_ical_item(emit_all(cs), back, ignored) ? content_key(back) : std::string();
    };
    const std::string want = read(wf.components);
    if (want.empty()) return true;
    ItemContent old, now;
    std::string ignored;
    std::vector<ItemGroup> groups;
    if (read_ical_item(original, old, ignored) && read_ical_item(emit_all(wf.components), now, ignored) &&
        old.kind == now.kind)
        groups = item_groups(old, now);
    auto grouped = [&](const std::string& name) {
        for (const ItemGroup& g : groups)
            if (in_names(g.names, name) || (g.alarms && name == "VALARM")) return true;
        return false;
    };
    // What the diary has no field for, then the parts of the item.
    std::vector<Choice> choices;
    auto extra = [&](bool main, const ContentLine* l, const Component* k, bool lead = false) {
        Edit e;
        e.main = main;
        e.lead = lead;
        if (l) e.properties.push_back(*l);
        else e.children.push_back(*k);
        choices.push_back({e});
    };
    for (const ContentLine& l : omain->properties)
        if (!restated(l.name) && !grouped(l.name) && !has_property(*wmain, l.name)) extra(true, &l, nullptr);
    for (const Component& k : omain->children)
        if (!grouped(k.name) && !has_child(*wmain, k.name)) extra(true, nullptr, &k);
    for (const ContentLine& l : ocal->properties)
        if (!restated(l.name) && !has_property(*wcal, l.name)) extra(false, &l, nullptr);
    for (const Component& k : ocal->children)
        if (&k != omain) extra(false, nullptr, &k, &k < omain);
    const size_t groups_from = choices.size();
    for (const ItemGroup& g : groups) {
        Choice ways = item_group_choice(g, *omain, *wmain, old, c);
        if (!ways.empty()) choices.push_back(std::move(ways));
    }
    out = best_file(wf.components, true, choices, groups_from, want, read, of.components);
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
