#include "exchange/vcard_format.h"

#include <cctype>
#include <cstddef>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "exchange/exchange_text.h"
#include "screen/program_state.h"

namespace kem {

namespace {

// ----------------------------------------------------------------- writing

std::string escape_text(const std::string& s) {
    if (s.find_first_of("\\,;\n") == std::string::npos) return s;
    std::string out;
    out.reserve(s.size() + 8);
    for (char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case ',': out += "\\,"; break;
        case ';': out += "\\;"; break;
        case '\n': out += "\\n"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

std::string field_utf8(const std::vector<FieldCodes>& fields, size_t n) {
    if (n >= fields.size()) return {};
    return codes_to_utf8(fields[n].data(), static_cast<int>(fields[n].size()));
}

void put_line(std::string& out, const std::string& line) { put_folded_line(out, line); }

void put_property(std::string& out, const char* head, const std::string& text) {
    if (text.empty()) return;
    put_line(out, std::string(head) + ":" + escape_text(text));
}

// The free fields' own properties: a field that holds one e-mail address,
// web address or birthday goes out as EMAIL, URL or BDAY, so that address
// books and mail programs see it.
enum class FreeKind { NONE, EMAIL, URL, BDAY };

const char* free_kind_property(FreeKind k) {
    switch (k) {
    case FreeKind::EMAIL: return "EMAIL";
    case FreeKind::URL: return "URL";
    case FreeKind::BDAY: return "BDAY";
    default: return "";
    }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool email_form(const std::string& v) {
    const size_t at = v.find('@');
    if (at == 0 || at == std::string::npos || at + 1 >= v.size() || v.find('@', at + 1) != std::string::npos) return false;
    return v.find_first_of(" \t\n,;:<>\"") == std::string::npos;
}

bool url_form(const std::string& v) {
    const std::string l = upper_ascii(v);
    if (v.find_first_of(" \t\n") != std::string::npos) return false;
    return (l.compare(0, 7, "HTTP://") == 0 && l.size() > 7) || (l.compare(0, 8, "HTTPS://") == 0 && l.size() > 8) ||
           (l.compare(0, 4, "WWW.") == 0 && l.size() > 4);
}

// 1970-01-31, 19700131, --01-31 or --0131, a time of day behind it.
bool date_form(const std::string& v) {
    size_t i = 0;
    auto digits = [&](int n) {
        for (int k = 0; k < n; ++k, ++i)
            if (i >= v.size() || !is_digit(v[i])) return false;
        return true;
    };
    auto dash = [&] {
        if (i < v.size() && v[i] == '-') ++i;
    };
    if (v.compare(0, 2, "--") == 0) {
        i = 2;
    } else {
        if (!digits(4)) return false;
        dash();
    }
    if (!digits(2)) return false;
    dash();
    if (!digits(2)) return false;
    if (i == v.size()) return true;
    return v[i] == 'T' && v.find_first_of(" \t\n", i) == std::string::npos;
}

bool kind_form(FreeKind k, const std::string& v) {
    switch (k) {
    case FreeKind::EMAIL: return email_form(v);
    case FreeKind::URL: return url_form(v);
    case FreeKind::BDAY: return date_form(v);
    default: return false;
    }
}

// What a field title or a text's head word names.
FreeKind kind_named(const std::string& word) {
    const std::string w = upper_ascii(word);
    if (w.find("MAIL") != std::string::npos) return FreeKind::EMAIL;
    if (w == "URL" || w == "WEB" || w == "WWW" || w.find("HOMEPAGE") != std::string::npos ||
        w.find("HOME PAGE") != std::string::npos || w.find("WEBSITE") != std::string::npos)
        return FreeKind::URL;
    if (w == "BDAY" || w.find("BIRTH") != std::string::npos) return FreeKind::BDAY;
    return FreeKind::NONE;
}

// A free field's text as one of those properties: its kind, the value and
// the head word written before it ("" for a bare value).
FreeKind free_field_kind(const std::string& title, const std::string& text, std::string& value, std::string& head) {
    if (text.empty() || text.find('\n') != std::string::npos) return FreeKind::NONE;
    const size_t colon = text.find(": ");
    if (colon != std::string::npos && colon > 0 && text.find('"') == std::string::npos) {
        const FreeKind k = kind_named(text.substr(0, colon));
        if (k != FreeKind::NONE && kind_form(k, text.substr(colon + 2))) {
            head = text.substr(0, colon);
            value = text.substr(colon + 2);
            return k;
        }
    }
    head.clear();
    value = text;
    const FreeKind by_title = kind_named(title);
    if (by_title != FreeKind::NONE && kind_form(by_title, text)) return by_title;
    if (email_form(text)) return FreeKind::EMAIL;
    if (url_form(text)) return FreeKind::URL;
    return FreeKind::NONE;
}

// A parameter value with the characters that need quotes quoted.
std::string param_value(const std::string& v) {
    if (v.find_first_of(",;:") == std::string::npos) return v;
    return "\"" + v + "\"";
}

// ----------------------------------------------------------------- reading

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> type_values(const ContentLine& p) {
    std::vector<std::string> out;
    for (const auto& [name, value] : p.params)
        if (name == "TYPE")
            for (const std::string& v : split_unescaped(value, ',')) out.push_back(lower(v));
    return out;
}

bool has_type(const std::vector<std::string>& types, const char* t) {
    for (const std::string& v : types)
        if (v == t) return true;
    return false;
}

// Where an entry's fields are, by kind.
struct FieldPlaces {
    int name, number, address, box, employer, department, job, telex, fax, first_free;
};
constexpr FieldPlaces TELEPHONE_PLACES{0, 1, 2, 2, -1, -1, -1, 1, 1, 3};
constexpr FieldPlaces CARD_PLACES{1, 2, 6, 5, 0, 4, 3, 7, 8, 9};

// The order of value to the user: what goes last when the 383 bytes are
// too few.
enum Rank : int { RANK_NAME, RANK_NUMBER, RANK_EMAIL, RANK_ORGANISATION, RANK_ADDRESS, RANK_REST };

// One value of a card on its way into a field.
struct Piece {
    int field = 0;
    FieldCodes codes;
    int rank = RANK_REST;
    std::string property;
    size_t index = 0;       // the property's place in the card
    bool cuttable = false;  // a text that is still worth its first part
    int cut = 0;            // bytes cut from its end
    bool dropped = false;
    int sub = 0;  // its place among the values of its field (the voice numbers before telex and fax)
};

struct CardReader {
    const VcardCard& card;
    ImportedEntry& out;
    std::vector<Piece> pieces;
    std::vector<bool> used;
    explicit CardReader(const VcardCard& c, ImportedEntry& e) : card(c), out(e), used(c.properties.size(), false) {}

    std::string text(size_t index, const std::string& raw) {
        const ContentLine& p = card.properties[index];
        std::string utf8, note;
        if (!value_utf8(p, raw, utf8, note)) utf8.clear();
        if (!note.empty() && note.compare(0, 8, "read as ") != 0) out.left_out.push_back(p.name + " " + note);
        return utf8;
    }
    FieldCodes codes(const std::string& utf8) {
        TextIn in;
        utf8_to_codes(utf8, in);
        out.transliterated += in.transliterated;
        out.unknown += in.unknown;
        return in.codes;
    }
    void add(int field, size_t index, const std::string& utf8, int rank, bool cuttable) {
        used[index] = true;
        Piece piece;
        piece.field = field;
        piece.codes = codes(utf8);
        piece.rank = rank;
        piece.property = card.properties[index].name;
        piece.index = index;
        piece.cuttable = cuttable;
        if (!piece.codes.empty()) pieces.push_back(std::move(piece));
    }
};

// The free field a NOTE belongs to: the one whose title it begins with
// ("FREE 2: ..."), -1 when none; rest is the text without its title.
int titled_field(const std::string& note, const std::vector<std::string>& titles, std::string& rest) {
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < 6; ++i) {
            std::string title = pass == 0 && i < titles.size() ? titles[i] : "FREE " + std::to_string(i + 1);
            std::string head = title + ": ";
            if (!title.empty() && note.compare(0, head.size(), head) == 0) {
                rest = note.substr(head.size());
                return static_cast<int>(i);
            }
        }
    }
    return -1;
}

// The bytes the fields take as an entry text.
size_t text_size(const std::vector<Piece>& pieces, int fields) {
    std::vector<size_t> size(static_cast<size_t>(fields), 0);
    std::vector<bool> any(static_cast<size_t>(fields), false);
    for (const Piece& p : pieces) {
        if (p.dropped) continue;
        const auto f = static_cast<size_t>(p.field);
        if (any[f]) ++size[f];  // the line break between two values
        size[f] += p.codes.size();
        any[f] = true;
    }
    size_t last = 0, total = 0;
    for (size_t f = 0; f < size.size(); ++f)
        if (any[f]) last = f + 1;
    for (size_t f = 0; f < last; ++f) total += size[f] + (f > 0 ? 1 : 0);
    return total;
}

// Fits the pieces into the 383 bytes, the least valued first cut or left
// out; the report names each.
void fit(std::vector<Piece>& pieces, int fields, ImportedEntry& out) {
    constexpr size_t room = RECORD_SIZE - 1;
    for (size_t total = text_size(pieces, fields); total > room; total = text_size(pieces, fields)) {
        Piece* victim = nullptr;
        for (Piece& p : pieces)
            if (!p.dropped && (!victim || p.rank >= victim->rank)) victim = &p;
        if (!victim) break;
        const size_t excess = total - room;
        if (victim->rank == RANK_NAME || (victim->cuttable && victim->codes.size() > excess + 8)) {
            const size_t keep = victim->codes.size() > excess ? victim->codes.size() - excess : 0;
            victim->cut += static_cast<int>(victim->codes.size() - keep);
            victim->codes.resize(keep);
            while (!victim->codes.empty() && victim->codes.back() == LINE_BREAK) {
                victim->codes.pop_back();
                ++victim->cut;
            }
            out.cut += static_cast<int>(excess);
            if (victim->codes.empty()) victim->dropped = true;
            continue;
        }
        victim->dropped = true;
        out.cut += static_cast<int>(victim->codes.size());
    }
    // One line per property: left out when none of its values stayed,
    // else cut.
    for (size_t k = 0; k < pieces.size(); ++k) {
        const size_t index = pieces[k].index;
        bool first = true, kept = false, lost = false;
        int bytes = 0;
        for (size_t j = 0; j < pieces.size(); ++j) {
            if (pieces[j].index != index) continue;
            first = first && j >= k;
            kept = kept || !pieces[j].dropped;
            lost = lost || pieces[j].dropped || pieces[j].cut > 0;
            bytes += pieces[j].dropped ? static_cast<int>(pieces[j].codes.size()) : pieces[j].cut;
        }
        if (!first || !lost) continue;
        out.unused.push_back(index);
        if (!kept) out.left_out.push_back(pieces[k].property + " left out: no room in the 383 bytes");
        else out.left_out.push_back(pieces[k].property + " cut to fit 383 bytes (" + std::to_string(bytes) + " bytes left out)");
    }
}

// The same line several times over as one, with its count.
void merge_repeats(std::vector<std::string>& lines) {
    std::vector<std::pair<std::string, int>> counted;
    for (const std::string& l : lines) {
        bool found = false;
        for (auto& [text, n] : counted)
            if (text == l) {
                ++n;
                found = true;
            }
        if (!found) counted.emplace_back(l, 1);
    }
    lines.clear();
    for (const auto& [text, n] : counted) lines.push_back(n > 1 ? text + " (" + std::to_string(n) + " of them)" : text);
}

bool has_letter(const FieldCodes& name) {
    for (uint8_t c : name)
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80) return true;
    return false;
}

}  // namespace

std::string unescape_text(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            char c = value[++i];
            out.push_back(c == 'n' || c == 'N' ? '\n' : c);
        } else {
            out.push_back(value[i]);
        }
    }
    return out;
}

std::vector<std::string> split_unescaped(const std::string& value, char separator) {
    std::vector<std::string> parts;
    std::string cur;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            cur.push_back(value[i]);
            cur.push_back(value[++i]);
        } else if (value[i] == separator) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(value[i]);
        }
    }
    parts.push_back(cur);
    return parts;
}

void append_vcard(std::string& out, int kind, const uint8_t* text, bool marked, const ExchangeTitles& titles,
                  const std::string& uid) {
    const std::vector<FieldCodes> f = entry_fields(text);
    const bool card = kind == KIND_BUSINESS_CARD;
    const size_t name = card ? 1 : 0;
    const size_t first_free = card ? 9 : 3;
    out += "BEGIN:VCARD\r\nVERSION:4.0\r\n";
    // The same entry has the same UID in every export, so an address book
    // that syncs by UID knows it again.
    put_line(out, "UID:" + escape_text(uid));
    const std::string fn = field_utf8(f, name);
    put_line(out, "FN:" + escape_text(fn));
    put_line(out, "N:" + escape_text(fn) + ";;;;");
    if (card) {
        const std::string employer = field_utf8(f, 0), department = field_utf8(f, 4);
        if (!employer.empty() || !department.empty())
            put_line(out, "ORG:" + escape_text(employer) + (department.empty() ? "" : ";" + escape_text(department)));
        put_property(out, "TITLE", field_utf8(f, 3));
        put_property(out, "TEL;VALUE=text;TYPE=work,voice", field_utf8(f, 2));
        const std::string box = field_utf8(f, 5), address = field_utf8(f, 6);
        if (!box.empty() || !address.empty())
            put_line(out, "ADR;TYPE=work:" + escape_text(box) + ";;" + escape_text(address) + ";;;;");
        put_property(out, "TEL;VALUE=text;TYPE=work,x-telex", field_utf8(f, 7));
        put_property(out, "TEL;VALUE=text;TYPE=work,fax", field_utf8(f, 8));
    } else {
        put_property(out, "TEL;VALUE=text;TYPE=voice", field_utf8(f, 1));
        const std::string address = field_utf8(f, 2);
        if (!address.empty()) put_line(out, "ADR;TYPE=home:;;" + escape_text(address) + ";;;;");
    }
    const std::vector<std::string>& t = titles.of(kind);
    for (size_t i = 0; i < 6; ++i) {
        const std::string v = field_utf8(f, first_free + i);
        if (v.empty()) continue;
        // A title the user left empty goes out as the default one, so that
        // the note finds its field again.
        const std::string title = i < t.size() && !t[i].empty() ? t[i] : "FREE " + std::to_string(i + 1);
        std::string value, head;
        const FreeKind k = free_field_kind(title, v, value, head);
        if (k == FreeKind::NONE) {
            put_line(out, "NOTE:" + escape_text(title + ": " + v));
            continue;
        }
        std::string line = std::string(free_kind_property(k)) + ";X-KEMTOOL-FIELD=" + std::to_string(i + 1);
        if (!head.empty()) line += ";X-KEMTOOL-HEAD=" + param_value(head);
        put_line(out, line + ":" + escape_text(value));
    }
    if (marked) put_line(out, std::string("CATEGORIES:") + MARK_CATEGORY);
    out += "END:VCARD\r\n";
}

bool parse_vcard_file(const std::string& data, std::vector<VcardCard>& cards, std::vector<ExchangeError>& errors) {
    ContentFile file;
    read_content_lines(data, file);
    errors = file.errors;
    bool calendar = false;
    for (Component& c : file.components) {
        if (c.name == "VCARD") {
            if (c.end_line == 0) errors.push_back({c.line, "the card has no END:VCARD (the file is cut short?): read as far as it goes"});
            cards.push_back(std::move(c));
        } else {
            calendar = calendar || c.name == "VCALENDAR";
            errors.push_back({c.line, "BEGIN:" + c.name + " is no card: left out"});
        }
    }
    std::stable_sort(errors.begin(), errors.end(), [](const ExchangeError& a, const ExchangeError& b) { return a.line < b.line; });
    if (!cards.empty()) return true;
    errors.clear();
    errors.push_back({file.lines > 0 ? 1 : 0, calendar ? "an iCalendar file, not vCard (kemtool --import ical reads it)"
                                                        : "no BEGIN:VCARD in the file"});
    return false;
}

bool vcard_to_entry(const VcardCard& card, const ExchangeTitles& titles, ImportedEntry& out, std::string& reason) {
    out = ImportedEntry{};
    out.line = card.line;
    CardReader r(card, out);
    bool has_org = false, has_fn = false;
    for (const ContentLine& p : card.properties) {
        has_org = has_org || p.name == "ORG";
        has_fn = has_fn || (p.name == "FN" && !unescape_text(p.value).empty());
    }
    out.kind = has_org ? KIND_BUSINESS_CARD : KIND_TELEPHONE;
    const FieldPlaces& at = has_org ? CARD_PLACES : TELEPHONE_PLACES;
    const std::vector<std::string>& t = titles.of(out.kind);
    // Values for the free fields, placed once the fixed ones are known.
    struct Free {
        size_t index;
        std::string text;
        int rank;
        int field;  // -1: the first one still free
    };
    std::vector<Free> free;
    bool named = false, has_title = false;
    std::vector<size_t> roles;
    const auto& props = card.properties;
    for (size_t i = 0; i < props.size(); ++i) {
        const ContentLine& p = props[i];
        const std::string& n = p.name;
        if (n == "VERSION" || n == "PRODID" || n == "REV") {
            r.used[i] = true;
        } else if (n == "UID") {
            r.used[i] = true;
            out.uid = r.text(i, p.value);
        } else if (n == "FN") {
            if (!named) r.add(at.name, i, unescape_text(r.text(i, p.value)), RANK_NAME, false), named = true;
        } else if (n == "N") {
            if (has_fn) {
                r.used[i] = true;  // FN says the same
                out.places.emplace_back(i, at.name);
                continue;
            }
            if (named) continue;
            const std::vector<std::string> c = split_unescaped(r.text(i, p.value), ';');
            std::string full;
            for (size_t k : {size_t{3}, size_t{1}, size_t{2}, size_t{0}, size_t{4}})
                if (k < c.size() && !c[k].empty()) full += (full.empty() ? "" : " ") + unescape_text(c[k]);
            r.add(at.name, i, full, RANK_NAME, false);
            named = true;
        } else if (n == "ORG") {
            const std::vector<std::string> c = split_unescaped(r.text(i, p.value), ';');
            r.add(at.employer, i, unescape_text(c[0]), RANK_ORGANISATION, true);
            for (size_t k = 1; k < c.size(); ++k) r.add(at.department, i, unescape_text(c[k]), RANK_ORGANISATION, true);
        } else if (n == "TITLE" || n == "ROLE") {
            if (n == "ROLE") {
                roles.push_back(i);  // only when no TITLE came
                continue;
            }
            has_title = true;
            if (has_org) r.add(at.job, i, unescape_text(r.text(i, p.value)), RANK_ORGANISATION, true);
            else free.push_back({i, "TITLE: " + unescape_text(r.text(i, p.value)), RANK_ORGANISATION, -1});
            r.used[i] = true;
        } else if (n == "TEL") {
            const std::vector<std::string> types = type_values(p);
            std::string v = unescape_text(r.text(i, p.value));
            if (v.compare(0, 4, "tel:") == 0) v = v.substr(4);
            int field = at.number, sub = 0;
            if (has_type(types, "fax")) field = at.fax, sub = 2;
            else if (has_type(types, "x-telex") || has_type(types, "telex")) field = at.telex, sub = 1;
            r.add(field, i, v, RANK_NUMBER, false);
            if (!r.pieces.empty() && r.pieces.back().index == i) r.pieces.back().sub = sub;
        } else if (n == "ADR") {
            const std::vector<std::string> c = split_unescaped(r.text(i, p.value), ';');
            r.add(at.box, i, unescape_text(c[0]), RANK_ADDRESS, true);
            for (size_t k = 1; k < c.size(); ++k) r.add(at.address, i, unescape_text(c[k]), RANK_ADDRESS, true);
        } else if (n == "NOTE") {
            std::string note = unescape_text(r.text(i, p.value)), rest;
            const int k = titled_field(note, t, rest);
            free.push_back({i, k >= 0 ? rest : note, RANK_REST, k});
            r.used[i] = true;
        } else if (n == "CATEGORIES") {
            bool other = false;
            for (const std::string& c : split_unescaped(r.text(i, p.value), ',')) {
                if (upper_ascii(unescape_text(c)) == MARK_CATEGORY) out.marked = true;
                else other = true;
            }
            r.used[i] = !other;
            out.places.emplace_back(i, MARK_FIELD);
        } else if (n == "EMAIL" || n == "URL" || n == "BDAY") {
            const FreeKind kind = n == "EMAIL" ? FreeKind::EMAIL : n == "URL" ? FreeKind::URL : FreeKind::BDAY;
            std::string v = unescape_text(r.text(i, p.value));
            if (kind == FreeKind::EMAIL && upper_ascii(v.substr(0, 7)) == "MAILTO:") v = v.substr(7);
            if (v.empty()) {
                r.used[i] = true;
                continue;
            }
            // Our own export names the field and the head word; another
            // program's value goes into a field titled for it, bare, or
            // into the first free one with the property's name before it.
            int field = -1;
            std::string text = std::string(free_kind_property(kind)) + ": " + v;
            if (const std::string* f = p.param("X-KEMTOOL-FIELD")) {
                const int k = std::atoi(f->c_str());
                if (k >= 1 && k <= 6) {
                    field = k - 1;
                    const std::string* head = p.param("X-KEMTOOL-HEAD");
                    text = head ? *head + ": " + v : v;
                }
            } else {
                for (size_t k = 0; k < 6 && field < 0; ++k)
                    if (k < t.size() && kind_named(t[k]) == kind) {
                        bool taken = false;
                        for (const Free& x : free) taken = taken || x.field == static_cast<int>(k);
                        if (!taken) {
                            field = static_cast<int>(k);
                            text = v;
                        }
                    }
            }
            free.push_back({i, text, kind == FreeKind::EMAIL ? RANK_EMAIL : RANK_REST, field});
            r.used[i] = true;
        } else if (n == "NICKNAME" || n == "IMPP" || n == "ANNIVERSARY") {
            free.push_back({i, n + ": " + unescape_text(r.text(i, p.value)), RANK_REST, -1});
            r.used[i] = true;
        }
    }
    if (!has_title)
        for (size_t i : roles) {
            if (has_org) r.add(at.job, i, unescape_text(r.text(i, props[i].value)), RANK_ORGANISATION, true);
            else free.push_back({i, "TITLE: " + unescape_text(r.text(i, props[i].value)), RANK_ORGANISATION, -1});
            r.used[i] = true;
        }
    // The free fields: those named by their title first, then the rest
    // in the order of their value, each in the first field still free.
    std::vector<bool> taken(6, false);
    for (const Free& f : free)
        if (f.field >= 0 && !taken[static_cast<size_t>(f.field)]) taken[static_cast<size_t>(f.field)] = true;
    std::vector<const Free*> order;
    std::vector<bool> placed(free.size(), false);
    for (size_t k = 0; k < free.size(); ++k) {
        const Free& f = free[k];
        if (f.field >= 0) {
            // The first value for a field keeps it; a second one goes on
            // with the rest.
            bool first = true;
            for (size_t j = 0; j < k; ++j) first = first && !(placed[j] && free[j].field == f.field);
            if (first) {
                r.add(at.first_free + f.field, f.index, f.text, f.rank, true);
                placed[k] = true;
                continue;
            }
        }
        order.push_back(&f);
    }
    std::stable_sort(order.begin(), order.end(), [](const Free* a, const Free* b) { return a->rank < b->rank; });
    for (const Free* f : order) {
        int k = -1;
        for (size_t i = 0; i < 6 && k < 0; ++i)
            if (!taken[i]) k = static_cast<int>(i);
        if (k < 0) {
            out.left_out.push_back(props[f->index].name + " left out: every free field is taken");
            out.unused.push_back(f->index);
            continue;
        }
        taken[static_cast<size_t>(k)] = true;
        r.add(at.first_free + k, f->index, f->text, f->rank, true);
    }
    // A name has to say something: a blank one would stand for nobody, and
    // the next such card would count as its duplicate.
    FieldCodes name;
    for (const Piece& p : r.pieces)
        if (p.rank == RANK_NAME) name = p.codes;
    if (!named || name.empty()) {
        reason = "no name (FN or N)";
        return false;
    }
    if (!has_letter(name)) {
        reason = "its name has no letter the diary can show";
        return false;
    }
    if (out.kind == KIND_BUSINESS_CARD) {
        bool employer = false;
        for (const Piece& p : r.pieces) employer = employer || p.field == at.employer;
        if (!employer) {
            reason = "an ORG without the employer's name";
            return false;
        }
    }
    const int fields = at.first_free + 6;
    std::stable_sort(r.pieces.begin(), r.pieces.end(), [](const Piece& a, const Piece& b) { return a.sub < b.sub; });
    fit(r.pieces, fields, out);
    for (const Piece& p : r.pieces) out.places.emplace_back(p.index, p.field);
    std::vector<FieldCodes> f(static_cast<size_t>(fields));
    for (const Piece& p : r.pieces) {
        if (p.dropped) continue;
        FieldCodes& into = f[static_cast<size_t>(p.field)];
        if (!into.empty()) into.push_back(LINE_BREAK);
        into.insert(into.end(), p.codes.begin(), p.codes.end());
    }
    build_entry_text(f, out.text.data());
    // The rest of the card, by name.
    std::vector<std::string> names;
    for (size_t i = 0; i < props.size(); ++i) {
        if (r.used[i]) continue;
        out.unused.push_back(i);
        bool seen = false;
        for (const std::string& x : names) seen = seen || x == props[i].name;
        if (!seen) names.push_back(props[i].name);
    }
    if (!names.empty()) {
        std::string all;
        for (const std::string& x : names) all += (all.empty() ? "" : ", ") + x;
        out.left_out.push_back("left out (no field for them): " + all);
    }
    merge_repeats(out.left_out);
    std::sort(out.unused.begin(), out.unused.end());
    out.unused.erase(std::unique(out.unused.begin(), out.unused.end()), out.unused.end());
    return true;
}

}  // namespace kem
