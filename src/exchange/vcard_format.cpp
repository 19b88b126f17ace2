#include "exchange/vcard_format.h"

#include <cctype>
#include <cstddef>
#include <cstdio>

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

// A content line folded after 75 octets, never inside a UTF-8 sequence.
void put_line(std::string& out, const std::string& line) {
    size_t i = 0;
    size_t room = 75;
    while (line.size() - i > room) {
        size_t cut = i + room;
        while (cut > i && (static_cast<uint8_t>(line[cut]) & 0xC0) == 0x80) --cut;
        out.append(line, i, cut - i);
        out += "\r\n ";
        i = cut;
        room = 74;
    }
    out.append(line, i, std::string::npos);
    out += "\r\n";
}

void put_property(std::string& out, const char* head, const std::string& text) {
    if (text.empty()) return;
    put_line(out, std::string(head) + ":" + escape_text(text));
}

// ----------------------------------------------------------------- reading

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Whether a content line's parameters say ENCODING=QUOTED-PRINTABLE.
bool quoted_printable(const std::string& line) {
    const size_t colon = line.find(':');
    return upper(line.substr(0, colon)).find("QUOTED-PRINTABLE") != std::string::npos;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "=C3=A9" back to its bytes.
std::string decode_quoted_printable(const std::string& v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        int hi = 0, lo = 0;
        if (v[i] == '=' && i + 2 < v.size() && (hi = hex_value(v[i + 1])) >= 0 && (lo = hex_value(v[i + 2])) >= 0) {
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            out.push_back(v[i]);
        }
    }
    return out;
}

// One unfolded content line into its parts; false when it has no ":".
bool split_content_line(const std::string& l, VcardProperty& p) {
    size_t colon = std::string::npos;
    bool quoted = false;
    for (size_t i = 0; i < l.size(); ++i) {
        if (l[i] == '"') quoted = !quoted;
        if (l[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon == std::string::npos) return false;
    p.value = l.substr(colon + 1);
    std::vector<std::string> parts;
    std::string cur;
    quoted = false;
    for (size_t i = 0; i < colon; ++i) {
        if (l[i] == '"') quoted = !quoted;
        if (l[i] == ';' && !quoted) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(l[i]);
        }
    }
    parts.push_back(cur);
    std::string name = upper(parts[0]);
    if (size_t dot = name.rfind('.'); dot != std::string::npos) name = name.substr(dot + 1);
    if (name.empty()) return false;
    p.name = name;
    if (quoted_printable(l)) p.value = decode_quoted_printable(p.value);
    for (size_t k = 1; k < parts.size(); ++k) {
        size_t eq = parts[k].find('=');
        std::string pn = eq == std::string::npos ? "TYPE" : upper(parts[k].substr(0, eq));
        std::string pv = eq == std::string::npos ? parts[k] : parts[k].substr(eq + 1);
        std::string bare;
        for (char c : pv)
            if (c != '"') bare.push_back(c);
        p.params.emplace_back(pn, bare);
    }
    return true;
}

std::vector<std::string> type_values(const VcardProperty& p) {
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

struct CardReader {
    bool bad_text = false;
    int replaced = 0;
    FieldCodes codes(const std::string& utf8) {
        TextIn in;
        if (!utf8_to_codes(utf8, in)) bad_text = true;
        replaced += in.replaced;
        return in.codes;
    }
};

// a, then LINE_BREAK and b when both hold something.
void join_into(FieldCodes& a, const FieldCodes& b) {
    if (b.empty()) return;
    if (!a.empty()) a.push_back(LINE_BREAK);
    a.insert(a.end(), b.begin(), b.end());
}

// The message field a NOTE belongs to: the one whose title it begins
// with ("FREE 2: ..."), else the first one still empty.  -1 when none is
// left; rest is the text without its title.
int note_field(const std::string& note, const std::vector<std::string>& titles,
               const std::vector<FieldCodes>& free, std::string& rest) {
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < 6; ++i) {
            std::string title = pass == 0 && i < titles.size() ? titles[i] : "FREE " + std::to_string(i + 1);
            std::string head = title + ": ";
            if (!title.empty() && note.compare(0, head.size(), head) == 0 && free[i].empty()) {
                rest = note.substr(head.size());
                return static_cast<int>(i);
            }
        }
    }
    for (size_t i = 0; i < 6; ++i)
        if (free[i].empty()) {
            rest = note;
            return static_cast<int>(i);
        }
    return -1;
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

uint64_t entry_text_hash(const uint8_t* text) {
    uint64_t hash = 14695981039346656037ull;
    for (int i = 0; i < RECORD_SIZE && text[i] != TEXT_END && text[i] != 0; ++i) hash = (hash ^ text[i]) * 1099511628211ull;
    return hash;
}

void append_vcard(std::string& out, int kind, const uint8_t* text, bool marked, const ExchangeTitles& titles,
                  int occurrence) {
    const std::vector<FieldCodes> f = entry_fields(text);
    const bool card = kind == KIND_BUSINESS_CARD;
    const size_t name = card ? 1 : 0;
    const size_t first_free = card ? 9 : 3;
    out += "BEGIN:VCARD\r\nVERSION:4.0\r\n";
    // The same entry gets the same UID in every export, so an address book
    // that syncs by UID knows it again.
    char uid[80];
    std::snprintf(uid, sizeof uid, "UID:%s-%016llx-%d@kemtool", card ? "card" : "tel",
                  static_cast<unsigned long long>(entry_text_hash(text)), occurrence);
    put_line(out, uid);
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
        // A title the user left empty goes out as the default one, so that
        // the note finds its field again.
        const std::string title = i < t.size() && !t[i].empty() ? t[i] : "FREE " + std::to_string(i + 1);
        if (!v.empty()) put_line(out, "NOTE:" + escape_text(title + ": " + v));
    }
    if (marked) put_line(out, std::string("CATEGORIES:") + MARK_CATEGORY);
    out += "END:VCARD\r\n";
}

bool parse_vcard_file(const std::string& data, std::vector<VcardCard>& cards, std::vector<ExchangeError>& errors) {
    // Physical lines, then logical ones: a line that begins with a blank
    // continues the one before it.
    struct Logical {
        std::string text;
        int line;
    };
    std::vector<Logical> lines;
    int number = 0;
    size_t i = 0;
    if (data.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
    while (i < data.size()) {
        size_t end = data.find('\n', i);
        std::string l = data.substr(i, end == std::string::npos ? std::string::npos : end - i);
        i = end == std::string::npos ? data.size() : end + 1;
        ++number;
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (!l.empty() && (l[0] == ' ' || l[0] == '\t') && !lines.empty()) {
            lines.back().text += l.substr(1);
            continue;
        }
        // Older cards (vCard 2.1) break quoted-printable values with a
        // "=" at the end of the line instead.
        if (!lines.empty() && quoted_printable(lines.back().text) && !lines.back().text.empty() &&
            lines.back().text.back() == '=') {
            lines.back().text.pop_back();
            lines.back().text += l;
            continue;
        }
        if (l.empty()) continue;
        lines.push_back({l, number});
    }
    VcardCard* open = nullptr;
    for (const Logical& l : lines) {
        VcardProperty p;
        p.line = l.line;
        if (!split_content_line(l.text, p)) {
            errors.push_back({l.line, "a line without \":\""});
            continue;
        }
        const std::string v = upper(p.value);
        if (p.name == "BEGIN" && v == "VCARD") {
            if (open) errors.push_back({l.line, "BEGIN:VCARD inside a card that has not ended"});
            cards.push_back({l.line, {}});
            open = &cards.back();
        } else if (p.name == "END" && v == "VCARD") {
            if (!open) errors.push_back({l.line, "END:VCARD without its BEGIN:VCARD"});
            open = nullptr;
        } else if (!open) {
            errors.push_back({l.line, "a line outside BEGIN:VCARD ... END:VCARD"});
        } else {
            open->properties.push_back(std::move(p));
        }
    }
    if (open) errors.push_back({open->line, "the card has no END:VCARD"});
    if (cards.empty() && errors.empty()) errors.push_back({number > 0 ? 1 : 0, "no BEGIN:VCARD in the file"});
    return errors.empty();
}

bool vcard_to_entry(const VcardCard& card, const ExchangeTitles& titles, ImportedEntry& out, std::string& reason) {
    CardReader r;
    out = ImportedEntry{};
    out.line = card.line;
    FieldCodes name, employer, department, job, role, box, address, number, telex, fax;
    std::vector<std::string> notes;
    std::vector<std::pair<std::string, std::string>> extras;
    bool has_org = false;
    for (const VcardProperty& p : card.properties) {
        if (p.name == "FN") {
            if (name.empty()) name = r.codes(unescape_text(p.value));
        } else if (p.name == "N") {
            // Only when no FN names the card (vCard 4.0 requires one).
            bool fn = false;
            for (const VcardProperty& q : card.properties) fn = fn || q.name == "FN";
            if (!fn && name.empty()) {
                std::vector<std::string> c = split_unescaped(p.value, ';');
                std::string full;
                for (size_t k : {size_t{3}, size_t{1}, size_t{2}, size_t{0}, size_t{4}})
                    if (k < c.size() && !c[k].empty()) full += (full.empty() ? "" : " ") + unescape_text(c[k]);
                name = r.codes(full);
            }
        } else if (p.name == "ORG") {
            has_org = true;
            std::vector<std::string> c = split_unescaped(p.value, ';');
            join_into(employer, r.codes(unescape_text(c[0])));
            for (size_t k = 1; k < c.size(); ++k) join_into(department, r.codes(unescape_text(c[k])));
        } else if (p.name == "TITLE") {
            join_into(job, r.codes(unescape_text(p.value)));
        } else if (p.name == "ROLE") {
            join_into(role, r.codes(unescape_text(p.value)));
        } else if (p.name == "TEL") {
            std::vector<std::string> types = type_values(p);
            std::string v = unescape_text(p.value);
            if (v.compare(0, 4, "tel:") == 0) v = v.substr(4);
            FieldCodes c = r.codes(v);
            if (has_type(types, "fax")) join_into(fax, c);
            else if (has_type(types, "x-telex") || has_type(types, "telex")) join_into(telex, c);
            else join_into(number, c);
        } else if (p.name == "ADR") {
            std::vector<std::string> c = split_unescaped(p.value, ';');
            join_into(box, r.codes(unescape_text(c[0])));
            for (size_t k = 1; k < c.size(); ++k) join_into(address, r.codes(unescape_text(c[k])));
        } else if (p.name == "NOTE") {
            notes.push_back(unescape_text(p.value));
        } else if (p.name == "CATEGORIES") {
            for (const std::string& c : split_unescaped(p.value, ','))
                if (upper(unescape_text(c)) == MARK_CATEGORY) out.marked = true;
        } else if (p.name == "EMAIL" || p.name == "URL" || p.name == "BDAY" || p.name == "NICKNAME" ||
                   p.name == "IMPP" || p.name == "ANNIVERSARY") {
            extras.emplace_back(p.name, unescape_text(p.value));
        }
    }
    if (job.empty()) job = role;
    out.kind = has_org ? KIND_BUSINESS_CARD : KIND_TELEPHONE;
    std::vector<FieldCodes> free(6);
    const std::vector<std::string>& t = titles.of(out.kind);
    for (const std::string& n : notes) {
        std::string rest;
        int k = note_field(n, t, free, rest);
        if (k < 0) {
            out.left_out.push_back("NOTE");
            continue;
        }
        free[static_cast<size_t>(k)] = r.codes(rest);
    }
    for (const auto& [prop, value] : extras) {
        int k = -1;
        for (size_t i = 0; i < 6 && k < 0; ++i)
            if (free[i].empty()) k = static_cast<int>(i);
        if (k < 0) {
            out.left_out.push_back(prop);
            continue;
        }
        free[static_cast<size_t>(k)] = r.codes(prop + ": " + value);
    }
    std::vector<FieldCodes> fields;
    if (out.kind == KIND_BUSINESS_CARD) {
        fields = {employer, name, number, job, department, box, address, telex, fax};
    } else {
        // The telephone directory has one number field and one address:
        // the other numbers and the post office box go into them.
        join_into(number, telex);
        join_into(number, fax);
        FieldCodes whole = box;
        join_into(whole, address);
        fields = {name, number, whole};
    }
    fields.insert(fields.end(), free.begin(), free.end());
    out.replaced = r.replaced;
    if (r.bad_text) {
        reason = "a value that is not UTF-8";
        return false;
    }
    out.cut = build_entry_text(fields, out.text.data());
    bool has_name = false;
    for (uint8_t c : name) has_name = has_name || c != LINE_BREAK;
    if (!has_name) {
        reason = "no name (FN or N)";
        return false;
    }
    if (out.kind == KIND_BUSINESS_CARD) {
        bool has_employer = false;
        for (uint8_t c : employer) has_employer = has_employer || c != LINE_BREAK;
        if (!has_employer) {
            reason = "an ORG without the employer's name";
            return false;
        }
    }
    return true;
}

}  // namespace kem
