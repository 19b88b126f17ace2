#include "platform/script_latin.h"

#include <unicode/utrans.h>
#include <unicode/uvernum.h>

#include <vector>

#include "platform/shared_library.h"
#include "platform/utf8.h"

namespace kem {

namespace {

#define KEM_STR2(x) #x
#define KEM_STR(x) KEM_STR2(x)

// ICU renames its functions after its version (utrans_openU_72): the
// names come from its own headers, so they match the library they built
// against.
struct Icu {
    SharedLibrary lib;
    bool tried = false;
    bool allowed = false;
    decltype(&utrans_openU) open = nullptr;
    decltype(&utrans_transUChars) trans = nullptr;
    decltype(&utrans_close) close = nullptr;
    UTransliterator* any_latin = nullptr;
};
Icu icu;

bool load() {
    if (icu.tried) return icu.any_latin != nullptr;
    icu.tried = true;
    static const char* const names[] = {"libicui18n.so." U_ICU_VERSION_SHORT, "libicui18n.so", nullptr};
    if (!icu.lib.handle && !shared_library_open(icu.lib, names)) return false;
    icu.open = reinterpret_cast<decltype(icu.open)>(shared_library_symbol(icu.lib, KEM_STR(utrans_openU)));
    icu.trans = reinterpret_cast<decltype(icu.trans)>(shared_library_symbol(icu.lib, KEM_STR(utrans_transUChars)));
    icu.close = reinterpret_cast<decltype(icu.close)>(shared_library_symbol(icu.lib, KEM_STR(utrans_close)));
    if (!icu.open || !icu.trans || !icu.close) return false;
    static const UChar id[] = u"Any-Latin; Latin-ASCII";
    UParseError pe{};
    UErrorCode status = U_ZERO_ERROR;
    icu.any_latin = icu.open(id, -1, UTRANS_FORWARD, nullptr, 0, &pe, &status);
    if (U_FAILURE(status) || !icu.any_latin) {
        icu.any_latin = nullptr;
        icu.lib.error = "ICU has no Any-Latin transliteration";
        return false;
    }
    return true;
}

void to_utf16(const std::string& utf8, std::vector<UChar>& out) {
    const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
    size_t i = 0;
    while (i < utf8.size()) {
        char32_t u = 0;
        size_t n = utf8_decode(p + i, utf8.size() - i, u);
        if (n == 0) {
            u = 0xFFFD;
            n = 1;
        }
        i += n;
        if (u >= 0x10000) {
            out.push_back(static_cast<UChar>(0xD800 + ((u - 0x10000) >> 10)));
            out.push_back(static_cast<UChar>(0xDC00 + ((u - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<UChar>(u));
        }
    }
}

}  // namespace

void script_latin_allow(bool allowed) { icu.allowed = allowed; }

bool script_to_latin(const std::string& utf8, std::string& latin) {
    latin.clear();
    if (!icu.allowed || utf8.empty() || !load()) return false;
    std::vector<UChar> text;
    to_utf16(utf8, text);
    const int32_t length = static_cast<int32_t>(text.size());
    // The Latin form of a letter is rarely more than four letters ("Щ" as
    // "Shch"); a text that needs more room is tried again with it.
    for (int32_t room = length * 4 + 16; room > 0 && room <= length * 64 + 64; room *= 4) {
        std::vector<UChar> buf(text);
        buf.resize(static_cast<size_t>(room));
        int32_t used = length, limit = length;
        UErrorCode status = U_ZERO_ERROR;
        icu.trans(icu.any_latin, buf.data(), &used, room, 0, &limit, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) continue;
        if (U_FAILURE(status)) return false;
        for (int32_t i = 0; i < used; ++i) {
            char32_t u = buf[static_cast<size_t>(i)];
            if (u >= 0xD800 && u < 0xDC00 && i + 1 < used) {
                const char32_t low = buf[static_cast<size_t>(++i)];
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            }
            utf8_append(latin, u);
        }
        return !latin.empty();
    }
    return false;
}

const std::string& script_latin_error() { return icu.lib.error; }

void reset_script_latin() {
    if (icu.any_latin && icu.close) icu.close(icu.any_latin);
    // ICU stays mapped once it was: its own clean-up runs at exit, and a
    // library closed under it would leave that pointing nowhere.
    icu.any_latin = nullptr;
    icu.tried = false;
    icu.allowed = false;
    icu.lib.error.clear();
}

}  // namespace kem
