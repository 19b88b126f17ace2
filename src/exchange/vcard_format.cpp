/*
 * Writes entries as vCards and reads vCards back into entries. VcardWriter splits an entry's text
 * into fields and appends one property after another, going through two buffers it uses again and
 * again. parse_vcard_file gathers a file's cards; vcard_to_entry turns each value of a card into a
 * Piece with a target field and a rank, cuts or drops pieces until the text fits, and joins the
 * rest into the entry text. Both directions rely on the same field numbers, note titles and
 * X-KEMTOOL parameters, so a change to one needs its counterpart in the other.
 */
#include "exchange/vcard_format.h"

#include <array>
#include <cctype>
#include <cstddef>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "exchange/exchange_text.h"
#include "screen/program_state.h"

namespace kem {

using namespace std::string_view_literals;

namespace {

// ----------------------------------------------------------------- writing

// The bytes that take a backslash in a text value.
constexpr std::array<bool, 256> ESCAPED = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : {'\\', ',', ';', '\n'}) t[c] = true;
    return t;
}();
bool needs_escape(char c) { return ESCAPED[static_cast<unsigned char>(c)]; }

// Appends s with those bytes escaped, written straight into room taken
// for the worst case (every byte escaped) and then cut to what was used.
void append_escaped(std::string& out, std::string_view s) {
    // s must not point into out, since the resize may move out's bytes. For "a,b" six bytes are
    // taken and four used.
    const size_t at = out.size();
    out.resize(at + 2 * s.size());
    char* w = out.data() + at;
    for (const char c : s) {
        if (!needs_escape(c)) {
            *w++ = c;
            continue;
        }
        *w++ = '\\';
        *w++ = c == '\n' ? 'n' : c;
    }
    // Cuts away the room not used; without it zero bytes would stay behind the value.
    out.resize(static_cast<size_t>(w - out.data()));
}

// The UTF-8 of every internal code, as append_code_utf8 makes it, so a
// field converts without a call per letter.
struct CodeUtf8 {
    std::array<std::array<char, 4>, 256> bytes{};
    std::array<uint8_t, 256> size{};
    CodeUtf8() {
        std::string one;
        for (int c = 0; c < 256; ++c) {
            one.clear();
            append_code_utf8(one, static_cast<uint8_t>(c));
            // Capped at four, the room each code has in bytes, so the copy below cannot run over
            // its row.
            size[static_cast<size_t>(c)] = static_cast<uint8_t>(std::min<size_t>(one.size(), 4));
            std::copy_n(one.begin(), size[static_cast<size_t>(c)], bytes[static_cast<size_t>(c)].begin());
        }
    }
};

const CodeUtf8& code_utf8() {
    // Built on the first call and shared by all writers afterwards.
    static const CodeUtf8 table;
    return table;
}

// The codes that are the same byte in UTF-8; utf8() copies runs of them in one go.
bool printable_ascii(uint8_t c) { return c >= 0x20 && c < 0x7F; }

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

// Exactly one @ with something on both sides, and no blank or separator: "a@b" passes, "@b", "a@"
// and "a@b@c" do not.
bool email_form(std::string_view v) {
    const size_t at = v.find('@');
    if (at == 0 || at == std::string_view::npos || at + 1 >= v.size() || v.find('@', at + 1) != std::string_view::npos)
        return false;
    return v.find_first_of(" \t\n,;:<>\"") == std::string_view::npos;
}

// Whether v begins with head (upper case) in any case, longer than it.
bool head_in_any_case(std::string_view v, std::string_view head) {
    if (v.size() <= head.size()) return false;
    for (size_t i = 0; i < head.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(v[i])) != head[i]) return false;
    return true;
}

bool url_form(std::string_view v) {
    if (v.find_first_of(" \t\n") != std::string_view::npos) return false;
    return head_in_any_case(v, "HTTP://") || head_in_any_case(v, "HTTPS://") || head_in_any_case(v, "WWW.");
}

// 1970-01-31, 19700131, --01-31 or --0131, a time of day behind it.
bool date_form(std::string_view v) {
    // The place reached so far, shared by the two helpers: digits moves it over n digits or fails,
    // dash steps over a dash if there is one.
    size_t i = 0;
    auto digits = [&](int n) {
        for (int k = 0; k < n; ++k, ++i)
            if (i >= v.size() || !is_digit(v[i])) return false;
        return true;
    };
    auto dash = [&] {
        if (i < v.size() && v[i] == '-') ++i;
    };
    if (v.substr(0, 2) == "--") {
        i = 2;
    } else {
        if (!digits(4)) return false;
        dash();
    }
    // For 1970-01-31 the year and its dash bring i to 5, the month and its dash to 8, the day to
    // 10, which is the end.
    if (!digits(2)) return false;
    dash();
    if (!digits(2)) return false;
    if (i == v.size()) return true;
    // Behind the day only a T with a time may follow, without blanks.
    return v[i] == 'T' && v.find_first_of(" \t\n", i) == std::string_view::npos;
}

bool kind_form(FreeKind k, std::string_view v) {
    switch (k) {
    case FreeKind::EMAIL: return email_form(v);
    case FreeKind::URL: return url_form(v);
    case FreeKind::BDAY: return date_form(v);
    default: return false;
    }
}

// What a field title or a text's head word names.
FreeKind kind_named(std::string_view word) {
    const std::string w = upper_ascii(std::string(word));
    // MAIL counts anywhere in the word, so "E-Mail" and "Private mail" both name an address, and
    // being tried first it wins for "Webmail".
    if (w.find("MAIL") != std::string::npos) return FreeKind::EMAIL;
    // The short words must be the whole title: "WEB" counts, "WEBER" does not.
    if (w == "URL" || w == "WEB" || w == "WWW" || w.find("HOMEPAGE") != std::string::npos ||
        w.find("HOME PAGE") != std::string::npos || w.find("WEBSITE") != std::string::npos)
        return FreeKind::URL;
    if (w == "BDAY" || w.find("BIRTH") != std::string::npos) return FreeKind::BDAY;
    return FreeKind::NONE;
}

// A free field's text as one of those properties: its kind, the value and
// the head word written before it ("" for a bare value); by_title is what
// the field's title names.
FreeKind free_field_kind(FreeKind by_title, std::string_view text, std::string_view& value, std::string_view& head) {
    // A text of several lines is no single address or date and stays a note.
    if (text.empty() || text.find('\n') != std::string_view::npos) return FreeKind::NONE;
    const size_t colon = text.find(": ");
    // "Private mail: a@b" gives the head "Private mail" and the value "a@b". A text with a double
    // quote is passed over here, because the head is written as a parameter value, where such a
    // quote would end it early.
    if (colon != std::string_view::npos && colon > 0 && text.find('"') == std::string_view::npos) {
        const FreeKind k = kind_named(text.substr(0, colon));
        // The head must name a kind and the value must have its form; "Mail: ask Eva" fails the
        // second test and ends as a note.
        if (k != FreeKind::NONE && kind_form(k, text.substr(colon + 2))) {
            head = text.substr(0, colon);
            value = text.substr(colon + 2);
            return k;
        }
    }
    head = {};
    value = text;
    // The title's kind is tried first. A bare date becomes a BDAY only this way, as a date alone
    // may mean anything, while addresses are known by their form.
    if (by_title != FreeKind::NONE && kind_form(by_title, text)) return by_title;
    if (email_form(text)) return FreeKind::EMAIL;
    if (url_form(text)) return FreeKind::URL;
    return FreeKind::NONE;
}

// ----------------------------------------------------------------- reading

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// TYPE=work,fax and TYPE=work;TYPE=fax give the same list; lower case lets has_type compare
// plainly.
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
    // -1 marks a field the kind does not have; such a place must not reach CardReader::add, as
    // text_size and the final joining use the field as an index.
    int name, number, address, box, employer, department, job, telex, fax, first_free;
};
// A telephone entry keeps box and address together in field 2, and voice, telex and fax numbers in
// field 1, one below the other.
constexpr FieldPlaces TELEPHONE_PLACES{0, 1, 2, 2, -1, -1, -1, 1, 1, 3};
// These places must agree with the numbers VcardWriter::append reads from: employer 0, name 1,
// number 2, job 3, department 4, box 5, address 6, telex 7, fax 8, free fields from 9.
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

// Collects the pieces of one card and notes which properties were dealt with. It holds references,
// so the card and the entry must outlive it.
struct CardReader {
    const VcardCard& card;
    ImportedEntry& out;
    std::vector<Piece> pieces;
    std::vector<bool> used;
    explicit CardReader(const VcardCard& c, ImportedEntry& e) : card(c), out(e), used(c.properties.size(), false) {}

    std::string text(size_t index, const std::string& raw) {
        const ContentLine& p = card.properties[index];
        std::string utf8, note;
        // A value that cannot be converted counts as empty; the note tells the user why.
        if (!value_utf8(p, raw, utf8, note)) utf8.clear();
        // A note that begins with "read as " tells of no loss and stays out of the report.
        if (!note.empty() && note.compare(0, 8, "read as ") != 0) out.left_out.push_back(p.name + " " + note);
        return utf8;
    }
    FieldCodes codes(const std::string& utf8) {
        TextIn in;
        utf8_to_codes(utf8, in);
        // The counts add up over all values of the card.
        out.transliterated += in.transliterated;
        out.unknown += in.unknown;
        return in.codes;
    }
    void add(int field, size_t index, const std::string& utf8, int rank, bool cuttable) {
        // Set even when the value turns out empty, so that an empty property is not reported as
        // left out.
        used[index] = true;
        Piece piece;
        piece.field = field;
        piece.codes = codes(utf8);
        piece.rank = rank;
        piece.property = card.properties[index].name;
        piece.index = index;
        piece.cuttable = cuttable;
        // An empty value makes no piece, so a caller cannot take for granted that the last piece
        // is the one it just asked for.
        if (!piece.codes.empty()) pieces.push_back(std::move(piece));
    }
};

// The free field a NOTE belongs to: the one whose title it begins with
// ("FREE 2: ..."), -1 when none; rest is the text without its title.
int titled_field(const std::string& note, const std::vector<std::string>& titles, std::string& rest) {
    // The user's own titles are tried first, then the default ones, so a note exported before a
    // title was changed to another still finds its field. "FREE 2: call Eva" gives 1 and the rest
    // "call Eva".
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < 6; ++i) {
            std::string title = pass == 0 && i < titles.size() ? titles[i] : "FREE " + std::to_string(i + 1);
            std::string head = title + ": ";
            // An empty title is passed over, or any note beginning with ": " would match it.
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
    // Example: 5 codes in field 0, none in field 1 and 4 in field 2 make 5 + 1 + 0 + 1 + 4 = 11.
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
    // Empty fields behind the last filled one take no bytes; those before it still cost their
    // separator.
    for (size_t f = 0; f < size.size(); ++f)
        if (any[f]) last = f + 1;
    for (size_t f = 0; f < last; ++f) total += size[f] + (f > 0 ? 1 : 0);
    return total;
}

// Fits the pieces into the 383 bytes, the least valued first cut or left
// out; the report names each.
void fit(std::vector<Piece>& pieces, int fields, ImportedEntry& out) {
    constexpr size_t room = RECORD_SIZE - 1;
    // Measured again each round, since dropping a piece can free line breaks and separators
    // besides its own codes.
    for (size_t total = text_size(pieces, fields); total > room; total = text_size(pieces, fields)) {
        Piece* victim = nullptr;
        // The highest rank goes first, and >= picks the last among equals, so earlier values of
        // the same worth stay longer.
        for (Piece& p : pieces)
            if (!p.dropped && (!victim || p.rank >= victim->rank)) victim = &p;
        if (!victim) break;
        const size_t excess = total - room;
        // The name is shortened rather than dropped. Another text is cut only if more than 8 codes
        // would remain: with 10 bytes too many, a note of 30 keeps 20, while one of 15 is dropped
        // whole.
        if (victim->rank == RANK_NAME || (victim->cuttable && victim->codes.size() > excess + 8)) {
            const size_t keep = victim->codes.size() > excess ? victim->codes.size() - excess : 0;
            victim->cut += static_cast<int>(victim->codes.size() - keep);
            victim->codes.resize(keep);
            // A shortened text must not end in a line break, which would show as an empty line.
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
            // The pieces of one property, such as the parts of an ADR, are found by their shared
            // index.
            if (pieces[j].index != index) continue;
            first = first && j >= k;
            kept = kept || !pieces[j].dropped;
            lost = lost || pieces[j].dropped || pieces[j].cut > 0;
            bytes += pieces[j].dropped ? static_cast<int>(pieces[j].codes.size()) : pieces[j].cut;
        }
        // Only the property's first piece reports, so that several lost parts make one line.
        if (!first || !lost) continue;
        // A property that was merely cut is listed as unused too, since the entry does not hold
        // all of it.
        out.unused.push_back(index);
        if (!kept) out.left_out.push_back(pieces[k].property + " left out: no room in the 383 bytes");
        else out.left_out.push_back(pieces[k].property + " cut to fit 383 bytes (" + std::to_string(bytes) + " bytes left out)");
    }
}

// The same line several times over as one, with its count.
void merge_repeats(std::vector<std::string>& lines) {
    // A list, not a map, so the lines keep the order in which they first came.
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
    // Digits count as well, and so do all codes from 0x80 up; a name such as "---" does not pass.
    for (uint8_t c : name)
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80) return true;
    return false;
}

}  // namespace

std::string unescape_text(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        // \n and \N give a line break, another escaped character stands for itself, and a lone
        // backslash at the very end is kept.
        if (value[i] == '\\' && i + 1 < value.size()) {
            char c = value[++i];
            out.push_back(c == 'n' || c == 'N' ? '\n' : c);
        } else {
            out.push_back(value[i]);
        }
    }
    return out;
}

// The backslashes stay in the parts, so split first and unescape each part afterwards: "a\,b,c"
// split at the comma gives "a\,b" and "c". The other way round, escaped separators would split
// too.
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
    // Added even when empty, so there is always at least one part and callers may read the first
    // without a check.
    parts.push_back(cur);
    return parts;
}

// The six free fields' titles of each kind as they go out, and what each
// names, worked out once for a whole export.
struct VcardWriter::Titles {
    std::array<std::string, FREE_FIELDS> title;
    std::array<FreeKind, FREE_FIELDS> kind{};
};

// The first set of titles is for telephone entries, the second for business cards; append picks by
// the same order.
VcardWriter::VcardWriter(const ExchangeTitles& titles) : titles_(new Titles[2]) {
    for (int k = 0; k < 2; ++k) {
        const std::vector<std::string>& t = titles.of(k == 0 ? KIND_TELEPHONE : KIND_BUSINESS_CARD);
        for (size_t i = 0; i < FREE_FIELDS; ++i) {
            // A title the user left empty goes out as the default one, so
            // that the note finds its field again.
            titles_[k].title[i] = i < t.size() && !t[i].empty() ? t[i] : "FREE " + std::to_string(i + 1);
            titles_[k].kind[i] = kind_named(titles_[k].title[i]);
        }
    }
}

VcardWriter::~VcardWriter() = default;

// The fields point into text and copy nothing, so text must stay alive and unchanged until append
// is done.
void VcardWriter::split(const uint8_t* text) {
    fields_ = 0;
    int from = 0;
    int i = 0;
    for (; i < RECORD_SIZE && text[i] != TEXT_END && text[i] != 0; ++i) {
        if (text[i] != FIELD_END) continue;
        // Fields beyond MAX_FIELDS are passed over, not joined to the last one.
        if (fields_ < MAX_FIELDS) field_[fields_++] = {text + from, i - from};
        from = i + 1;
    }
    // A text with nothing in it gives no field.
    if (i > 0 && fields_ < MAX_FIELDS) field_[fields_++] = {text + from, i - from};
}

// Returns the buffer it was given, so the result holds only until that buffer is used again; two
// fields needed together take a_ and b_. A field the text does not have gives an empty string.
const std::string& VcardWriter::utf8(size_t n, std::string& into) const {
    into.clear();
    if (n >= fields_) return into;
    const CodeUtf8& table = code_utf8();
    const uint8_t* p = field_[n].codes;
    const int size = field_[n].size;
    for (int i = 0; i < size;) {
        if (printable_ascii(p[i])) {
            // A run of plain letters is appended in one piece; other codes go through the table
            // one by one.
            int end = i + 1;
            while (end < size && printable_ascii(p[end])) ++end;
            into.append(reinterpret_cast<const char*>(p + i), static_cast<size_t>(end - i));
            i = end;
            continue;
        }
        into.append(table.bytes[p[i]].data(), table.size[p[i]]);
        ++i;
    }
    return into;
}

void VcardWriter::property(std::string& out, std::string_view head, const std::string& text) {
    // An empty field writes no property at all.
    if (text.empty()) return;
    const size_t start = out.size();
    // The head goes out as it stands, parameters included; only the value is escaped.
    out += head;
    out.push_back(':');
    append_escaped(out, text);
    end_folded_line(out, start);
}

void VcardWriter::append(std::string& out, int kind, const uint8_t* text, bool marked, const std::string& uid) {
    split(text);
    const bool card = kind == KIND_BUSINESS_CARD;
    // In a business card the employer comes first, so the name is field 1.
    const size_t name = card ? 1 : 0;
    const size_t first_free = card ? 9 : 3;
    out += "BEGIN:VCARD\r\nVERSION:4.0\r\n"sv;
    // The same entry has the same UID in every export, so an address book
    // that syncs by UID knows it again.
    size_t start = out.size();
    out += "UID:"sv;
    append_escaped(out, uid);
    end_folded_line(out, start);
    // fn lives in a_, so both FN and N must be written before a_ takes another field.
    const std::string& fn = utf8(name, a_);
    start = out.size();
    out += "FN:"sv;
    append_escaped(out, fn);
    end_folded_line(out, start);
    start = out.size();
    out += "N:"sv;
    // The whole name goes into N's first component and the other four stay empty, as the entry
    // does not say which part is the family name. The reader takes FN, so the name comes back
    // unchanged.
    append_escaped(out, fn);
    out += ";;;;"sv;
    end_folded_line(out, start);
    if (card) {
        const std::string &employer = utf8(0, a_), &department = utf8(4, b_);
        if (!employer.empty() || !department.empty()) {
            start = out.size();
            out += "ORG:"sv;
            // Written even when empty, so that the department stays in second place.
            append_escaped(out, employer);
            if (!department.empty()) {
                out.push_back(';');
                append_escaped(out, department);
            }
            end_folded_line(out, start);
        }
        property(out, "TITLE", utf8(3, a_));
        property(out, "TEL;VALUE=text;TYPE=work,voice", utf8(2, a_));
        const std::string &box = utf8(5, a_), &address = utf8(6, b_);
        if (!box.empty() || !address.empty()) {
            start = out.size();
            // ADR has seven components: the box is the first and the whole address the third, so
            // two semicolons stand between them and four follow.
            out += "ADR;TYPE=work:"sv;
            append_escaped(out, box);
            out += ";;"sv;
            append_escaped(out, address);
            out += ";;;;"sv;
            end_folded_line(out, start);
        }
        property(out, "TEL;VALUE=text;TYPE=work,x-telex", utf8(7, a_));
        property(out, "TEL;VALUE=text;TYPE=work,fax", utf8(8, a_));
    } else {
        property(out, "TEL;VALUE=text;TYPE=voice", utf8(1, a_));
        const std::string& address = utf8(2, a_);
        if (!address.empty()) {
            start = out.size();
            // A telephone entry has no box of its own, so the first component stays empty.
            out += "ADR;TYPE=home:;;"sv;
            append_escaped(out, address);
            out += ";;;;"sv;
            end_folded_line(out, start);
        }
    }
    const Titles& t = titles_[card ? 1 : 0];
    for (size_t i = 0; i < FREE_FIELDS; ++i) {
        const std::string& v = utf8(first_free + i, a_);
        // An empty field is skipped without shifting the others, since each property carries its
        // title or number.
        if (v.empty()) continue;
        std::string_view value, head;
        const FreeKind k = free_field_kind(t.kind[i], v, value, head);
        start = out.size();
        // The title in front lets titled_field put the note back into its field: "NOTE:FREE 2:
        // call Eva".
        if (k == FreeKind::NONE) {
            out += "NOTE:"sv;
            append_escaped(out, t.title[i]);
            out += ": "sv;
            append_escaped(out, v);
            end_folded_line(out, start);
            continue;
        }
        out += free_kind_property(k);
        out += ";X-KEMTOOL-FIELD="sv;
        // One digit from 1, where the field array counts from 0; the reader subtracts the 1 again.
        out.push_back(static_cast<char>('1' + i));
        // The head word goes along, so that reading can rebuild "Private mail: a@b" from the bare
        // address.
        if (!head.empty()) {
            out += ";X-KEMTOOL-HEAD="sv;
            // A parameter value with the characters that need quotes quoted.
            const bool quoted = head.find_first_of(",;:") != std::string_view::npos;
            if (quoted) out.push_back('"');
            // Needs no escaping: free_field_kind lets no head through that holds a double quote or
            // a line break.
            out += head;
            if (quoted) out.push_back('"');
        }
        out.push_back(':');
        append_escaped(out, value);
        end_folded_line(out, start);
    }
    if (marked) {
        start = out.size();
        out += "CATEGORIES:"sv;
        out += MARK_CATEGORY;
        end_folded_line(out, start);
    }
    out += "END:VCARD\r\n"sv;
}

void append_vcard(std::string& out, int kind, const uint8_t* text, bool marked, const ExchangeTitles& titles,
                  const std::string& uid) {
    // Works the titles out for each call; for many entries keep one VcardWriter.
    VcardWriter(titles).append(out, kind, text, marked, uid);
}

bool parse_vcard_file(const std::string& data, std::vector<VcardCard>& cards, std::vector<ExchangeError>& errors) {
    ContentFile file;
    read_content_lines(data, file);
    // Replaces whatever errors held. cards is only added to and should come in empty, because the
    // result is judged by whether it holds anything.
    errors = file.errors;
    bool calendar = false;
    for (Component& c : file.components) {
        if (c.name == "VCARD") {
            // A cut-off card is still taken, with an error beside it. The error must come before
            // the move below, after which c is not to be read.
            if (c.end_line == 0) errors.push_back({c.line, "the card has no END:VCARD (the file is cut short?): read as far as it goes"});
            cards.push_back(std::move(c));
        } else {
            calendar = calendar || c.name == "VCALENDAR";
            errors.push_back({c.line, "BEGIN:" + c.name + " is no card: left out"});
        }
    }
    // The errors of the line reader stand before those added here; sorting mixes them by line, and
    // stable keeps the order within a line.
    std::stable_sort(errors.begin(), errors.end(), [](const ExchangeError& a, const ExchangeError& b) { return a.line < b.line; });
    if (!cards.empty()) return true;
    errors.clear();
    errors.push_back({file.lines > 0 ? 1 : 0, calendar ? "an iCalendar file, not vCard (kemtool --import ical reads it)"
                                                        : "no BEGIN:VCARD in the file"});
    return false;
}

// Works in passes: settle the kind, turn properties into pieces or waiting free values, place the
// free values, check the name, fit, then join. On false reason is set and out is only partly
// filled, so it must not be used as an entry.
bool vcard_to_entry(const VcardCard& card, const ExchangeTitles& titles, ImportedEntry& out, std::string& reason) {
    out = ImportedEntry{};
    out.line = card.line;
    CardReader r(card, out);
    bool has_org = false, has_fn = false;
    // Looked for beforehand, since ORG decides the kind and FN whether N is needed, wherever they
    // stand in the card.
    for (const ContentLine& p : card.properties) {
        has_org = has_org || p.name == "ORG";
        // An empty FN does not count, so that N can still give the name.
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
            // Nothing of these is kept; marking them used keeps them out of the report.
            r.used[i] = true;
        } else if (n == "UID") {
            r.used[i] = true;
            out.uid = r.text(i, p.value);
        } else if (n == "FN") {
            // The first FN gives the name; a second one stays unused and is named at the end.
            if (!named) r.add(at.name, i, unescape_text(r.text(i, p.value)), RANK_NAME, false), named = true;
        } else if (n == "N") {
            if (has_fn) {
                r.used[i] = true;  // FN says the same
                // N makes no piece here, yet its place is noted, so it counts as held by the name
                // field.
                out.places.emplace_back(i, at.name);
                continue;
            }
            if (named) continue;
            // Split while still escaped, so that a semicolon inside a name part does not divide
            // it.
            const std::vector<std::string> c = split_unescaped(r.text(i, p.value), ';');
            std::string full;
            // N stores family, given, further names, prefix, suffix; read in this order
            // "Lind;Eva;;Dr.;" becomes "Dr. Eva Lind", empty parts adding no blank.
            for (size_t k : {size_t{3}, size_t{1}, size_t{2}, size_t{0}, size_t{4}})
                if (k < c.size() && !c[k].empty()) full += (full.empty() ? "" : " ") + unescape_text(c[k]);
            r.add(at.name, i, full, RANK_NAME, false);
            named = true;
        } else if (n == "ORG") {
            const std::vector<std::string> c = split_unescaped(r.text(i, p.value), ';');
            r.add(at.employer, i, unescape_text(c[0]), RANK_ORGANISATION, true);
            // Further units all go to the department, one per line: "ORG:Firm;Sales;North" gives
            // the employer Firm and the department Sales over North.
            for (size_t k = 1; k < c.size(); ++k) r.add(at.department, i, unescape_text(c[k]), RANK_ORGANISATION, true);
        } else if (n == "TITLE" || n == "ROLE") {
            if (n == "ROLE") {
                // A TITLE may still follow further down, so roles wait until the whole card is
                // read.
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
            // A number given as a URI loses its scheme: "tel:123" becomes "123".
            if (v.compare(0, 4, "tel:") == 0) v = v.substr(4);
            int field = at.number, sub = 0;
            // Fax is tested first, so a number marked as both goes to the fax field. sub later
            // puts voice before telex before fax where all three share a field.
            if (has_type(types, "fax")) field = at.fax, sub = 2;
            else if (has_type(types, "x-telex") || has_type(types, "telex")) field = at.telex, sub = 1;
            r.add(field, i, v, RANK_NUMBER, false);
            // add makes no piece for an empty number; the check keeps sub from landing on another
            // property's piece.
            if (!r.pieces.empty() && r.pieces.back().index == i) r.pieces.back().sub = sub;
        } else if (n == "ADR") {
            const std::vector<std::string> c = split_unescaped(r.text(i, p.value), ';');
            r.add(at.box, i, unescape_text(c[0]), RANK_ADDRESS, true);
            // Each part becomes a piece of its own, so they stand on separate lines and the last
            // ones can go first when room runs out.
            for (size_t k = 1; k < c.size(); ++k) r.add(at.address, i, unescape_text(c[k]), RANK_ADDRESS, true);
        } else if (n == "NOTE") {
            std::string note = unescape_text(r.text(i, p.value)), rest;
            const int k = titled_field(note, t, rest);
            // With its field known the note loses its title; otherwise it waits whole for a field
            // still free.
            free.push_back({i, k >= 0 ? rest : note, RANK_REST, k});
            r.used[i] = true;
        } else if (n == "CATEGORIES") {
            bool other = false;
            for (const std::string& c : split_unescaped(r.text(i, p.value), ',')) {
                if (upper_ascii(unescape_text(c)) == MARK_CATEGORY) out.marked = true;
                else other = true;
            }
            // Used only if the mark is all it holds; any other category leaves the property to be
            // reported.
            r.used[i] = !other;
            out.places.emplace_back(i, MARK_FIELD);
        } else if (n == "EMAIL" || n == "URL" || n == "BDAY") {
            const FreeKind kind = n == "EMAIL" ? FreeKind::EMAIL : n == "URL" ? FreeKind::URL : FreeKind::BDAY;
            std::string v = unescape_text(r.text(i, p.value));
            if (kind == FreeKind::EMAIL && upper_ascii(v.substr(0, 7)) == "MAILTO:") v = v.substr(7);
            // Nothing to place, and nothing lost either.
            if (v.empty()) {
                r.used[i] = true;
                continue;
            }
            // Our own export names the field and the head word; another
            // program's value goes into a field titled for it, bare, or
            // into the first free one with the property's name before it.
            int field = -1;
            // The text for a value that finds no field of its own: "EMAIL: a@b".
            std::string text = std::string(free_kind_property(kind)) + ": " + v;
            if (const std::string* f = p.param("X-KEMTOOL-FIELD")) {
                // atoi gives 0 for something that is no number; outside 1 to 6 the value is
                // treated as one without a field.
                const int k = std::atoi(f->c_str());
                if (k >= 1 && k <= 6) {
                    field = k - 1;
                    const std::string* head = p.param("X-KEMTOOL-HEAD");
                    // Undoes the split made on writing: head "Private mail" and value "a@b" are
                    // one text again.
                    text = head ? *head + ": " + v : v;
                }
            } else {
                for (size_t k = 0; k < 6 && field < 0; ++k)
                    if (k < t.size() && kind_named(t[k]) == kind) {
                        bool taken = false;
                        // Only values read so far count here, so a second address goes to the next
                        // field titled for its kind, if there is one.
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
            // These have no field of their own; the name in front tells the user what the value
            // is.
            free.push_back({i, n + ": " + unescape_text(r.text(i, p.value)), RANK_REST, -1});
            r.used[i] = true;
        }
    }
    // With a TITLE present the roles stay unused and are reported.
    if (!has_title)
        for (size_t i : roles) {
            if (has_org) r.add(at.job, i, unescape_text(r.text(i, props[i].value)), RANK_ORGANISATION, true);
            else free.push_back({i, "TITLE: " + unescape_text(r.text(i, props[i].value)), RANK_ORGANISATION, -1});
            r.used[i] = true;
        }
    // The free fields: those named by their title first, then the rest
    // in the order of their value, each in the first field still free.
    std::vector<bool> taken(6, false);
    // All fields claimed by name are taken before any other value is placed, or an unnamed one
    // could sit in a field that belongs to a titled note.
    for (const Free& f : free)
        if (f.field >= 0 && !taken[static_cast<size_t>(f.field)]) taken[static_cast<size_t>(f.field)] = true;
    // Points into free, which must not grow from here on.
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
    // An e-mail address gets a free field before a job title, and that before notes; equals keep
    // the card's order.
    std::stable_sort(order.begin(), order.end(), [](const Free* a, const Free* b) { return a->rank < b->rank; });
    for (const Free* f : order) {
        int k = -1;
        for (size_t i = 0; i < 6 && k < 0; ++i)
            if (!taken[i]) k = static_cast<int>(i);
        if (k < 0) {
            // Reported here because the property was marked used when it was read, so the closing
            // pass over used would miss it.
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
    // The name is looked up among the pieces, since add drops a name that yields no codes.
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
        // An empty employer made no piece, so a piece in that field means there is a name.
        for (const Piece& p : r.pieces) employer = employer || p.field == at.employer;
        if (!employer) {
            reason = "an ORG without the employer's name";
            return false;
        }
    }
    // 3 + 6 = 9 fields for a telephone entry, 9 + 6 = 15 for a card.
    const int fields = at.first_free + 6;
    // Must come before fit, which drops the last piece among equals: this way fax and telex
    // numbers go before the voice numbers.
    std::stable_sort(r.pieces.begin(), r.pieces.end(), [](const Piece& a, const Piece& b) { return a.sub < b.sub; });
    fit(r.pieces, fields, out);
    // Dropped pieces are noted as well; unused tells which properties lost something.
    for (const Piece& p : r.pieces) out.places.emplace_back(p.index, p.field);
    std::vector<FieldCodes> f(static_cast<size_t>(fields));
    for (const Piece& p : r.pieces) {
        if (p.dropped) continue;
        FieldCodes& into = f[static_cast<size_t>(p.field)];
        // The same single line break that text_size counts; the two must agree, or the text could
        // outgrow the room fit made.
        if (!into.empty()) into.push_back(LINE_BREAK);
        into.insert(into.end(), p.codes.begin(), p.codes.end());
    }
    build_entry_text(f, out.text.data());
    // The rest of the card, by name.
    std::vector<std::string> names;
    for (size_t i = 0; i < props.size(); ++i) {
        if (r.used[i]) continue;
        // Every property is listed by its index, while its name appears only once in the line for
        // the user.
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
    // The indexes come from several steps; sorting puts them in card order, and unique needs equal
    // ones side by side.
    std::sort(out.unused.begin(), out.unused.end());
    out.unused.erase(std::unique(out.unused.begin(), out.unused.end()), out.unused.end());
    return true;
}

}  // namespace kem
