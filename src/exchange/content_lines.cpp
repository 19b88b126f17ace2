#include "exchange/content_lines.h"

#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "platform/code_pages.h"
#include "platform/utf8.h"

namespace kem {

std::string upper_ascii(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

namespace {

constexpr size_t FIRST_ROOM = 75;

void fold_into(std::string& out, const char* line, size_t size) {
    size_t i = 0;
    size_t room = FIRST_ROOM;
    while (size - i > room) {
        size_t cut = i + room;
        while (cut > i && (static_cast<uint8_t>(line[cut]) & 0xC0) == 0x80) --cut;
        // A run of continuation bytes longer than a line is no UTF-8 at
        // all: it is cut where the room ends, so that each line moves on.
        if (cut == i) cut = i + room;
        out.append(line + i, cut - i);
        out += "\r\n ";
        i = cut;
        room = FIRST_ROOM - 1;
    }
    out.append(line + i, size - i);
    out += "\r\n";
}

}  // namespace

void put_folded_line(std::string& out, const std::string& line) { fold_into(out, line.data(), line.size()); }

void end_folded_line(std::string& out, size_t start) {
    if (out.size() - start <= FIRST_ROOM) {
        out += "\r\n";
        return;
    }
    const std::string line(out, start);
    out.resize(start);
    fold_into(out, line.data(), line.size());
}

namespace {

// Whether folded, its breaks (CR LF and a space or tab) taken out, is text.
bool unfolds_to(const std::string& folded, const std::string& text) {
    size_t j = 0;
    for (size_t i = 0; i < folded.size(); ++i) {
        if (folded[i] == '\r' && i + 2 < folded.size() && folded[i + 1] == '\n' &&
            (folded[i + 2] == ' ' || folded[i + 2] == '\t')) {
            i += 2;
            continue;
        }
        if (j >= text.size() || folded[i] != text[j]) return false;
        ++j;
    }
    return j == text.size();
}

}  // namespace

void put_line_as_read(std::string& out, const ContentLine& line) {
    if (line.folded.empty() || !unfolds_to(line.folded, line.text)) {
        put_folded_line(out, line.text);
        return;
    }
    out += line.folded;
    out += "\r\n";
}

std::string format_text(const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

const std::string* ContentLine::param(const char* name) const {
    for (const auto& [n, v] : params)
        if (n == name) return &v;
    return nullptr;
}

const ContentLine* Component::property(const char* name) const {
    for (const ContentLine& p : properties)
        if (p.name == name) return &p;
    return nullptr;
}

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "=C3=A9" back to its bytes.
std::string decode_quoted_printable(const std::string& v) {
    std::string out;
    out.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        int hi = 0, lo = 0;
        if (v[i] == '=' && i + 2 < v.size() && (hi = hex_value(v[i + 1])) >= 0 &&
            (lo = hex_value(v[i + 2])) >= 0) {
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            out.push_back(v[i]);
        }
    }
    return out;
}

// The end of the name and parameters: the first ":" outside quotes.
size_t value_colon(const std::string& l) {
    bool quoted = false;
    for (size_t i = 0; i < l.size(); ++i) {
        if (l[i] == '"') quoted = !quoted;
        else if (l[i] == ':' && !quoted) return i;
    }
    return std::string::npos;
}

// Whether the name and parameters of a line (up to colon) ask for
// quoted-printable.
bool says_quoted_printable(const std::string& l, size_t colon) {
    static const std::string qp = "QUOTED-PRINTABLE";
    if (colon == std::string::npos) colon = l.size();
    for (size_t i = 0; i + qp.size() <= colon; ++i) {
        size_t k = 0;
        while (k < qp.size() && std::toupper(static_cast<unsigned char>(l[i + k])) == qp[k]) ++k;
        if (k == qp.size()) return true;
    }
    return false;
}

// One unfolded line into its parts; false when it has no ":" or no name.
bool split_line(std::string&& l, int number, ContentLine& p) {
    const size_t colon = value_colon(l);
    if (colon == std::string::npos) return false;
    std::vector<std::string> parts(1);
    bool quoted = false;
    for (size_t i = 0; i < colon; ++i) {
        if (l[i] == '"') quoted = !quoted;
        if (l[i] == ';' && !quoted) parts.emplace_back();
        else parts.back().push_back(l[i]);
    }
    std::string name = parts[0];
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    if (size_t dot = name.rfind('.'); dot != std::string::npos) {
        p.group = name.substr(0, dot);
        name = name.substr(dot + 1);
    }
    if (name.empty()) return false;
    p.name = upper_ascii(name);
    for (size_t k = 1; k < parts.size(); ++k) {
        const size_t eq = parts[k].find('=');
        std::string pn = eq == std::string::npos ? "TYPE" : upper_ascii(parts[k].substr(0, eq));
        std::string pv = eq == std::string::npos ? parts[k] : parts[k].substr(eq + 1);
        std::string bare;
        for (char c : pv)
            if (c != '"') bare.push_back(c);
        p.params.emplace_back(std::move(pn), std::move(bare));
    }
    p.value = l.substr(colon + 1);
    p.value_at = colon + 1;
    if (says_quoted_printable(l, colon)) p.value = decode_quoted_printable(p.value);
    p.text = std::move(l);
    p.line = number;
    return true;
}

struct Logical {
    std::string text;
    std::string folded;  // its physical lines joined by CR LF, once there are two
    int line = 0;
    bool quoted_printable = false;  // its value may go on after a soft break
    bool soft_broken = false;       // it did
};

}  // namespace

void read_content_lines(const std::string& data, ContentFile& out) {
    out = ContentFile{};
    std::vector<Logical> logical;
    size_t i = data.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    int number = 0;
    while (i < data.size()) {
        // A line ends at LF, at CR LF, at CR CR LF, or at a lone CR.
        size_t end = i;
        while (end < data.size() && data[end] != '\n' && data[end] != '\r') ++end;
        const size_t stop = end;
        while (end < data.size() && data[end] == '\r') ++end;
        if (end < data.size() && data[end] == '\n') ++end;
        else if (end > stop + 1) end = stop + 1;  // CR CR not before LF: two lines
        ++number;
        const size_t n = stop - i;
        const char* l = data.data() + i;
        i = end;
        if (n == 0) continue;  // empty lines carry nothing, not even a break in a folded line
        if ((l[0] == ' ' || l[0] == '\t') && !logical.empty()) {
            Logical& last = logical.back();
            if (last.folded.empty()) last.folded = last.text;
            last.folded += "\r\n";
            last.folded.append(l, n);
            last.text.append(l + 1, n - 1);
            continue;
        }
        // vCard 2.1 breaks a quoted-printable value with "=" at the end of
        // the line instead.
        if (!logical.empty() && logical.back().quoted_printable && !logical.back().text.empty() &&
            logical.back().text.back() == '=') {
            logical.back().text.pop_back();
            logical.back().text.append(l, n);
            logical.back().soft_broken = true;
            continue;
        }
        Logical next;
        next.text.assign(l, n);
        next.line = number;
        next.quoted_printable = says_quoted_printable(next.text, value_colon(next.text));
        logical.push_back(std::move(next));
    }
    out.lines = number;

    // The components open now, outermost first.
    std::vector<Component*> open;
    std::string refolded;
    for (Logical& l : logical) {
        // The form the file gave the line is kept only where writing it
        // again would give another.
        if (l.soft_broken) {
            l.folded.clear();
        } else if (!l.folded.empty() || l.text.size() > 75) {
            if (l.folded.empty()) l.folded = l.text;
            refolded.clear();
            put_folded_line(refolded, l.text);
            if (refolded.size() == l.folded.size() + 2 && refolded.compare(0, l.folded.size(), l.folded) == 0)
                l.folded.clear();
        }
        ContentLine p;
        p.folded = std::move(l.folded);
        if (!split_line(std::move(l.text), l.line, p)) {
            out.errors.push_back({l.line, "a line without \":\""});
            continue;
        }
        if (p.name == "BEGIN") {
            Component c;
            c.name = upper_ascii(p.value);
            while (!c.name.empty() && c.name.back() == ' ') c.name.pop_back();
            c.line = p.line;
            std::vector<Component>& into = open.empty() ? out.components : open.back()->children;
            into.push_back(std::move(c));
            open.push_back(&into.back());
            continue;
        }
        if (p.name == "END") {
            std::string what = upper_ascii(p.value);
            while (!what.empty() && what.back() == ' ') what.pop_back();
            size_t k = open.size();
            while (k > 0 && open[k - 1]->name != what) --k;
            if (k == 0) {
                out.errors.push_back({p.line, "END:" + what + " without its BEGIN:" + what});
                continue;
            }
            // Components opened inside it and never ended end with it.
            open[k - 1]->end_line = p.line;
            open.resize(k - 1);
            continue;
        }
        if (open.empty()) {
            out.errors.push_back({p.line, "a line outside BEGIN ... END"});
            continue;
        }
        open.back()->properties.push_back(std::move(p));
    }
}

bool value_utf8(const ContentLine& l, const std::string& raw, std::string& utf8, std::string& note) {
    note.clear();
    const std::string* charset = l.param("CHARSET");
    std::string cs = charset ? upper_ascii(*charset) : "";
    Utf8Scan scan;
    utf8_scan(scan, reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
    const bool is_utf8 = utf8_scan_finish(scan);
    const bool says_utf8 = cs == "UTF-8" || cs == "UTF8";
    if (cs.empty() || says_utf8 || cs == "US-ASCII" || !scan.non_ascii) {
        if (is_utf8) {
            utf8 = raw;
            return true;
        }
        // UTF-8 with a stray byte or two (a phone's cut quoted-printable
        // value) stays UTF-8; each such byte comes in as "?".
        int good = 0, bad = 0;
        std::string kept;
        for (size_t i = 0; i < raw.size();) {
            char32_t u = 0;
            const size_t n = utf8_decode(reinterpret_cast<const uint8_t*>(raw.data()) + i, raw.size() - i, u);
            if (n == 0) {
                ++bad;
                kept += "?";
                ++i;
                continue;
            }
            if (n > 1) ++good;
            kept.append(raw, i, n);
            i += n;
        }
        if (says_utf8 || good >= bad) {
            utf8 = kept;
            note = "not UTF-8 throughout: " + std::to_string(bad) + (bad == 1 ? " stray byte" : " stray bytes") +
                   " came in as \"?\"";
            return true;
        }
        // Text that is not UTF-8 and says nothing: the Latin-1 of older
        // programs, read as its Windows superset.
        cs = "WINDOWS-1252";
        note = "not UTF-8: read as Windows-1252 (Latin-1)";
        if (charset_to_utf8(cs.c_str(), raw, utf8)) return true;
        return false;
    }
    if (charset_to_utf8(cs.c_str(), raw, utf8)) {
        note = "read as " + cs;
        return true;
    }
    if (is_utf8) {
        utf8 = raw;
        note = "CHARSET=" + cs + " is unknown: read as UTF-8";
        return true;
    }
    if (charset_to_utf8("WINDOWS-1252", raw, utf8)) {
        note = "CHARSET=" + cs + " is unknown: read as Windows-1252 (Latin-1)";
        return true;
    }
    return false;
}

}  // namespace kem
