/*
 * Turns UTF-8 into the codes a receiver takes, and text of a named character set into UTF-8, both
 * with iconv. convert_text splits its input into characters and asks look_up for each new one,
 * keeping the answers in the converter's known map. Characters look_up cannot place are gathered
 * into runs for put_script_run, which tries a Latin form and falls back to question marks.
 * text_converter_open must come first, as it sorts the glyphs and opens the three iconv handles
 * the lookups use.
 */
#include "platform/code_pages.h"

#include <cerrno>
#include <iconv.h>
#include <locale.h>

#include <algorithm>
#include <string>

#include "platform/script_latin.h"
#include "platform/utf8.h"

namespace kem {

// Setting 1 has no case of its own: it gets 437 by the default, like values out of range.
int code_page_of_setting(int char_code) {
    switch (char_code) {
    case 2: return 850;
    case 3: return 860;
    case 4: return 863;
    case 5: return 865;
    default: return 437;
    }
}

const char* code_page_iconv_name(int code_page) {
    switch (code_page) {
    case ASCII_PAGE: return "ASCII";
    case 850: return "IBM850";
    case 860: return "IBM860";
    case 863: return "IBM863";
    case 865: return "IBM865";
    default: return "IBM437";
    }
}

namespace {

locale_t translit_locale() {
    // Made once and kept for the life of the program. If it cannot be made it stays null, and
    // InTranslitLocale then leaves the thread's locale alone.
    static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return loc;
}

// The transliteration tables are the thread's locale's: the C.UTF-8
// locale is put in place while iconv opens and converts.
struct InTranslitLocale {
    locale_t before = static_cast<locale_t>(nullptr);
    explicit InTranslitLocale(bool wanted) {
        // uselocale returns the locale it replaces. before stays null when nothing was switched,
        // and the destructor then restores nothing.
        if (wanted && translit_locale()) before = uselocale(translit_locale());
    }
    ~InTranslitLocale() {
        if (before) uselocale(before);
    }
    InTranslitLocale(const InTranslitLocale&) = delete;
    InTranslitLocale& operator=(const InTranslitLocale&) = delete;
};

}  // namespace

bool code_page_converter_open(CodePageConverter& c, int code_page, bool transliterate) {
    // Closing first frees an earlier handle and leaves null in its place, so a failed open cannot
    // leave the old conversion in use.
    code_page_converter_close(c);
    c.code_page = code_page;
    c.transliterate = transliterate;
    std::string to = code_page_iconv_name(code_page);
    if (transliterate) to += "//TRANSLIT";
    InTranslitLocale in_locale(transliterate);
    iconv_t cd = iconv_open(to.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    c.iconv_handle = cd;
    return true;
}

void code_page_converter_close(CodePageConverter& c) {
    if (c.iconv_handle) iconv_close(static_cast<iconv_t>(c.iconv_handle));
    c.iconv_handle = nullptr;
}

CodePageStop code_page_convert(CodePageConverter& c, const uint8_t*& in, size_t& in_left, uint8_t*& out,
                               size_t& out_left) {
    // Nothing is consumed or written here although the answer is ALL_IN, so callers must also look
    // at what is left or what came out.
    if (!c.iconv_handle) return CodePageStop::ALL_IN;
    auto cd = static_cast<iconv_t>(c.iconv_handle);
    InTranslitLocale in_locale(c.transliterate);
    while (in_left > 0) {
        // iconv takes the input as char** but does not write to it.
        char* from = reinterpret_cast<char*>(const_cast<uint8_t*>(in));
        char* to = reinterpret_cast<char*>(out);
        const size_t r = iconv(cd, &from, &in_left, &to, &out_left);
        const int err = r == static_cast<size_t>(-1) ? errno : 0;
        in = reinterpret_cast<const uint8_t*>(from);
        out = reinterpret_cast<uint8_t*>(to);
        if (err == 0) break;
        // iconv has moved both pointers past what it did convert, so the caller can go on from
        // there with a fresh buffer.
        if (err == E2BIG) return CodePageStop::OUT_FULL;
        if (err == EINVAL) return CodePageStop::CUT_CHARACTER;
        // EILSEQ: a character even the transliteration cannot take.
        size_t skip = utf8_length(*in);
        // At least one byte is passed over, or the loop would meet the same byte for ever.
        if (skip == 0) skip = 1;
        // The length may reach past the end of the input; without this cap in_left would wrap
        // round to a huge number.
        if (skip > in_left) skip = in_left;
        in += skip;
        in_left -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return CodePageStop::ALL_IN;
}

int code_page_char(CodePageConverter& c, const uint8_t* bytes, size_t n) {
    uint8_t buf[8];
    uint8_t* out = buf;
    size_t out_left = sizeof buf;
    const CodePageStop stop = code_page_convert(c, bytes, n, out, out_left);
    // Back to the initial state whatever happened.
    if (c.iconv_handle) iconv(static_cast<iconv_t>(c.iconv_handle), nullptr, nullptr, nullptr, nullptr);
    // code_page_convert counts n down, so here it is the number of bytes left. A character the
    // page lacks is skipped and writes nothing, and two characters write two bytes: both give -1.
    if (stop != CodePageStop::ALL_IN || n != 0 || out - buf != 1) return -1;
    return buf[0];
}

// Byte 0 maps to 0, which take_bytes reads as refused, so a NUL does not pass as itself.
CharTargets identity_char_targets() {
    CharTargets t;
    for (int b = 0; b < 256; ++b) t.of_byte[static_cast<size_t>(b)] = static_cast<uint8_t>(b);
    t.of_byte[0] = 0;
    return t;
}

void text_converter_open(TextConverter& c, int code_page, const CharTargets& targets) {
    text_converter_close(c);
    c.code_page = code_page;
    c.targets = targets;
    // look_up searches the glyphs by halves and needs them in order; the caller's own list is not
    // touched.
    std::sort(c.targets.glyphs.begin(), c.targets.glyphs.end());
    code_page_converter_open(c.exact, code_page, false);
    code_page_converter_open(c.plain, code_page, true);
    code_page_converter_open(c.ascii, ASCII_PAGE, true);
}

void text_converter_close(TextConverter& c) {
    code_page_converter_close(c.exact);
    code_page_converter_close(c.plain);
    code_page_converter_close(c.ascii);
    // The remembered results depend on the code page and the targets, so they must not outlive
    // either.
    c.known.clear();
    c.code_page = 0;
}

namespace {

// The receiver's codes of code page bytes: false when it takes one of them
// not.
bool take_bytes(const TextConverter& c, const uint8_t* bytes, size_t n, std::string& codes) {
    codes.clear();
    for (size_t i = 0; i < n; ++i) {
        const uint8_t t = c.targets.of_byte[bytes[i]];
        if (t == 0) return false;
        codes.push_back(static_cast<char>(t));
    }
    return n > 0;
}

// Steps 1 and 2 for one character.
TextConverter::Known look_up(TextConverter& c, char32_t u, const uint8_t* utf8, size_t n) {
    TextConverter::Known k;
    // Paired with 0, the lowest code, u sorts before any glyph entry for the same character, so
    // the search lands on the first of them.
    auto g = std::lower_bound(c.targets.glyphs.begin(), c.targets.glyphs.end(), std::make_pair(u, uint8_t{0}));
    if (g != c.targets.glyphs.end() && g->first == u) {
        k.codes.assign(1, static_cast<char>(g->second));
        return k;
    }
    if (u < 0x80) {
        const uint8_t b = static_cast<uint8_t>(u);
        if (take_bytes(c, &b, 1, k.codes)) return k;
    } else {
        const int b = code_page_char(c.exact, utf8, n);
        const uint8_t byte = static_cast<uint8_t>(b);
        // The test for b >= 0 must come first: -1 has become byte 255 in the cast.
        if (b >= 0 && take_bytes(c, &byte, 1, k.codes)) return k;
    }
    // iconv's plain forms, in the code page and then in ASCII (the code
    // page may have the character itself, which the receiver takes not);
    // a "?" from it means it has none.
    for (CodePageConverter* plain : {&c.plain, &c.ascii}) {
        // A plain form longer than 16 bytes stops with OUT_FULL and is refused below, never cut
        // short.
        uint8_t buf[16];
        uint8_t* out = buf;
        size_t out_left = sizeof buf;
        const uint8_t* in = utf8;
        size_t in_left = n;
        const CodePageStop stop = code_page_convert(*plain, in, in_left, out, out_left);
        if (plain->iconv_handle) iconv(static_cast<iconv_t>(plain->iconv_handle), nullptr, nullptr, nullptr, nullptr);
        const size_t got = static_cast<size_t>(out - buf);
        const bool none = got == 0 || (got == 1 && buf[0] == '?');
        // Each byte of the form must be one the receiver takes: for EUR, a receiver without a code
        // for U refuses it, and the next converter is tried.
        if (stop == CodePageStop::ALL_IN && !none && take_bytes(c, buf, got, k.codes)) {
            k.transliterated = true;
            return k;
        }
    }
    // A refused form may have left its first codes here.
    k.codes.clear();
    k.script = true;
    return k;
}

void put_unknown(const TextConverter& c, size_t count, std::string& out, TextCounts& counts) {
    // The mark is the receiver's own code for "?", or the plain ASCII character where its table
    // has none.
    const char q = static_cast<char>(c.targets.of_byte['?'] ? c.targets.of_byte['?'] : '?');
    out.append(count, q);
    counts.unknown += static_cast<int>(count);
}

// Step 3 for a run of characters steps 1 and 2 could not take, else step 4.
void put_script_run(TextConverter& c, const std::string& run, size_t count, std::string& out, TextCounts& counts) {
    if (count == 0) return;
    std::string latin;
    if (!script_to_latin(run, latin)) {
        put_unknown(c, count, out, counts);
        return;
    }
    // Collected apart from out, so that a run with nothing usable in its Latin form adds only its
    // question marks.
    std::string codes;
    bool any = false;
    for (size_t i = 0; i < latin.size();) {
        char32_t u = 0;
        size_t n = utf8_decode(reinterpret_cast<const uint8_t*>(latin.data()) + i, latin.size() - i, u);
        if (n == 0) n = 1;
        const uint8_t* p = reinterpret_cast<const uint8_t*>(latin.data()) + i;
        i += n;
        TextConverter::Known k = look_up(c, u, p, n);
        // There is no further step for a Latin form's own character, so it becomes a mark at once.
        // That mark is not added to counts.unknown.
        if (k.script) {
            codes.push_back(static_cast<char>(c.targets.of_byte['?'] ? c.targets.of_byte['?'] : '?'));
            continue;
        }
        any = true;
        codes += k.codes;
    }
    if (!any) {
        put_unknown(c, count, out, counts);
        return;
    }
    out += codes;
    // The whole run counts by its source characters: "Борис" adds 5, however long its Latin form
    // is.
    counts.transliterated += static_cast<int>(count);
}

}  // namespace

void convert_text(TextConverter& c, const uint8_t* utf8, size_t n, std::string& out, TextCounts& counts) {
    std::string run;  // characters for step 3, as UTF-8
    size_t run_count = 0;
    size_t i = 0;
    while (i < n) {
        char32_t u = 0;
        const size_t len = utf8_decode(utf8 + i, n - i, u);
        if (len == 0) {
            // The waiting run goes out before anything that follows it, or the text would change
            // its order.
            put_script_run(c, run, run_count, out, counts);
            run.clear();
            run_count = 0;
            put_unknown(c, 1, out, counts);
            // Only one byte is passed over, so decoding can pick up again at the very next one.
            ++i;
            continue;
        }
        auto it = c.known.find(u);
        // Each distinct character is looked up once per open converter; repeats use the stored
        // result.
        if (it == c.known.end()) it = c.known.emplace(u, look_up(c, u, utf8 + i, len)).first;
        const TextConverter::Known& k = it->second;
        if (k.script) {
            run.append(reinterpret_cast<const char*>(utf8 + i), len);
            ++run_count;
        } else {
            put_script_run(c, run, run_count, out, counts);
            run.clear();
            run_count = 0;
            out += k.codes;
            // Counted once per source character: € as EUR appends three codes and adds 1.
            if (k.transliterated) ++counts.transliterated;
        }
        i += len;
    }
    // A text may end inside a run, which would otherwise be lost.
    put_script_run(c, run, run_count, out, counts);
}

// in and out must be different strings, since out is emptied before in is read.
bool charset_to_utf8(const char* charset, const std::string& in, std::string& out) {
    out.clear();
    iconv_t cd = iconv_open("UTF-8", charset);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // Four bytes of room for each input byte, plus four. If that were too little, iconv would fail
    // and the text be refused like one not in the set.
    out.resize(in.size() * 4 + 4);
    char* from = const_cast<char*>(in.data());
    size_t from_left = in.size();
    char* to = out.data();
    size_t to_left = out.size();
    const size_t r = iconv(cd, &from, &from_left, &to, &to_left);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) {
        out.clear();
        return false;
    }
    // Cuts off the unused room: one ISO-8859-1 byte for é gets 8 bytes, uses 2 and leaves 6, so
    // the size becomes 2.
    out.resize(out.size() - to_left);
    return true;
}

}  // namespace kem
