#include "platform/code_pages.h"

#include <cerrno>
#include <iconv.h>
#include <locale.h>

#include <string>

#include "platform/utf8.h"

namespace kem {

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
    case 850: return "IBM850";
    case 860: return "IBM860";
    case 863: return "IBM863";
    case 865: return "IBM865";
    default: return "IBM437";
    }
}

namespace {

locale_t translit_locale() {
    static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return loc;
}

// The transliteration tables are the thread's locale's: the C.UTF-8
// locale is put in place while iconv opens and converts.
struct InTranslitLocale {
    locale_t before = static_cast<locale_t>(nullptr);
    explicit InTranslitLocale(bool wanted) {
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
        if (err == E2BIG) return CodePageStop::OUT_FULL;
        if (err == EINVAL) return CodePageStop::CUT_CHARACTER;
        // EILSEQ: a character even the transliteration cannot take.
        size_t skip = utf8_length(*in);
        if (skip == 0) skip = 1;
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
    if (stop != CodePageStop::ALL_IN || n != 0 || out - buf != 1) return -1;
    return buf[0];
}

}  // namespace kem
