#include "convert/text_source.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <locale.h>

#include <string>

#include "convert/convert_codes.h"
#include "platform/code_pages.h"
#include "platform/dos_files.h"

namespace kem {

namespace {

constexpr uint8_t BOM[3] = {0xEF, 0xBB, 0xBF};

// Up to n raw bytes of the file or the memory; false after a read error.
bool read_raw(TextSource& s, uint8_t* dst, size_t n, size_t& got) {
    got = 0;
    if (s.handle < 0) {
        size_t left = s.memory.size() - s.memory_at;
        got = n < left ? n : left;
        if (got) std::memcpy(dst, s.memory.data() + s.memory_at, got);
        s.memory_at += got;
        return true;
    }
    unsigned done = 0;
    if (dos_read(s.handle, dst, static_cast<unsigned>(n), done) != DOS_OK) return false;
    got = done;
    return true;
}

bool rewind_source(TextSource& s) {
    if (s.handle < 0) {
        s.memory_at = 0;
        return true;
    }
    long pos = 0;
    return dos_seek(s.handle, 0, SEEK_FROM_START, pos) == DOS_OK;
}

// Reads the whole source once to tell whether it is UTF-8 with letters
// beyond ASCII; the bytes are not kept.
int scan_source(TextSource& s, Utf8Scan& scan) {
    size_t got = 0;
    do {
        if (!read_raw(s, s.raw.data(), s.raw.size(), got)) return -1;
        utf8_scan(scan, s.raw.data(), got);
    } while (got > 0 && scan.valid);
    utf8_scan_finish(scan);
    return 0;
}

// Bytes a UTF-8 sequence starting with lead has (1 for a byte that starts
// none, so a broken one is passed over byte by byte).
size_t sequence_length(uint8_t lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    return 1;
}

// The transliteration tables are the locale's: the C.UTF-8 locale, which
// every Debian system has, gives the same plain forms whatever locale the
// user runs in (the C locale itself has none).
locale_t translit_locale() {
    static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return loc;
}

struct InTranslitLocale {
    locale_t before = static_cast<locale_t>(nullptr);
    InTranslitLocale() {
        if (translit_locale()) before = uselocale(translit_locale());
    }
    ~InTranslitLocale() {
        if (before) uselocale(before);
    }
    InTranslitLocale(const InTranslitLocale&) = delete;
    InTranslitLocale& operator=(const InTranslitLocale&) = delete;
};

int start(TextSource& s, int char_code) {
    Utf8Scan scan;
    if (scan_source(s, scan) != 0 || !rewind_source(s)) {
        s.read_failed = true;
        return -1;
    }
    if (scan.valid && scan.non_ascii) {
        // A letter the code page lacks comes in as its nearest plain form
        // (Ë as E, Ł as L, € as EUR), one with none as "?", so that a name
        // keeps every letter it had.
        const std::string to = std::string(code_page_iconv_name(code_page_of_setting(char_code))) + "//TRANSLIT";
        InTranslitLocale in_locale;
        iconv_t cd = iconv_open(to.c_str(), "UTF-8");
        if (cd != reinterpret_cast<iconv_t>(-1)) {
            s.iconv_handle = cd;
            s.utf8 = true;
        }
    }
    // The byte-order mark some editors put in front is no text.
    size_t got = 0;
    if (!read_raw(s, s.raw.data(), sizeof BOM, got)) {
        s.read_failed = true;
        return -1;
    }
    s.raw_begin = 0;
    s.raw_end = got;
    if (got == sizeof BOM && std::memcmp(s.raw.data(), BOM, sizeof BOM) == 0) s.raw_end = 0;
    return 0;
}

// Refills out from raw (and raw from the file).  False when nothing more
// comes.
bool fill(TextSource& s) {
    s.out_begin = s.out_end = 0;
    while (s.out_end == 0) {
        if (s.raw_begin == s.raw_end || (s.utf8 && !s.at_end && s.raw_end - s.raw_begin < 4)) {
            // Keep a cut sequence at the front and read behind it.
            size_t keep = s.raw_end - s.raw_begin;
            std::memmove(s.raw.data(), s.raw.data() + s.raw_begin, keep);
            s.raw_begin = 0;
            s.raw_end = keep;
            if (!s.at_end) {
                size_t got = 0;
                if (!read_raw(s, s.raw.data() + keep, s.raw.size() - keep, got)) {
                    s.read_failed = true;
                    return false;
                }
                if (got == 0) s.at_end = true;
                s.raw_end += got;
            }
            if (s.raw_end == 0) return false;
        }
        if (!s.utf8) {
            size_t n = s.raw_end - s.raw_begin;
            std::memcpy(s.out.data(), s.raw.data() + s.raw_begin, n);
            s.raw_begin = s.raw_end;
            s.out_end = n;
            continue;
        }
        auto cd = static_cast<iconv_t>(s.iconv_handle);
        char* in = reinterpret_cast<char*>(s.raw.data() + s.raw_begin);
        size_t in_left = s.raw_end - s.raw_begin;
        char* out = reinterpret_cast<char*>(s.out.data());
        size_t out_left = s.out.size();
        size_t r = 0;
        {
            InTranslitLocale in_locale;
            r = iconv(cd, &in, &in_left, &out, &out_left);
        }
        int err = r == static_cast<size_t>(-1) ? errno : 0;
        s.raw_begin = s.raw_end - in_left;
        s.out_end = s.out.size() - out_left;
        if (err == EILSEQ) {
            // What even the transliteration cannot take is dropped, as the
            // import drops a byte its table lacks.
            size_t skip = sequence_length(s.raw[s.raw_begin]);
            s.raw_begin += skip < in_left ? skip : in_left;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        } else if (err == EINVAL && s.at_end) {
            // A sequence the end of the file cuts off.
            s.raw_begin = s.raw_end;
        }
    }
    return true;
}

}  // namespace

void utf8_scan(Utf8Scan& s, const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n && s.valid; ++i) {
        const uint8_t b = bytes[i];
        if (s.pending > 0) {
            if ((b & 0xC0) != 0x80) {
                s.valid = false;
                break;
            }
            s.value = (s.value << 6) | (b & 0x3Fu);
            if (--s.pending == 0) {
                const bool overlong = (s.length == 3 && s.value < 0x800) || (s.length == 4 && s.value < 0x10000);
                if (overlong || s.value > 0x10FFFF || (s.value >= 0xD800 && s.value <= 0xDFFF)) s.valid = false;
            }
            continue;
        }
        if (b < 0x80) continue;
        s.non_ascii = true;
        if (b >= 0xC2 && b <= 0xDF) {
            s.pending = 1, s.length = 2, s.value = b & 0x1Fu;
        } else if (b >= 0xE0 && b <= 0xEF) {
            s.pending = 2, s.length = 3, s.value = b & 0x0Fu;
        } else if (b >= 0xF0 && b <= 0xF4) {
            s.pending = 3, s.length = 4, s.value = b & 0x07u;
        } else {
            s.valid = false;
        }
    }
}

bool utf8_scan_finish(Utf8Scan& s) {
    if (s.pending != 0) s.valid = false;
    return s.valid;
}

int text_source_open_file(TextSource& s, int handle, int char_code) {
    text_source_close(s);
    s.handle = handle;
    return start(s, char_code);
}

void text_source_open_memory(TextSource& s, std::span<const uint8_t> bytes, int char_code) {
    text_source_close(s);
    s.memory = bytes;
    start(s, char_code);
}

void text_source_close(TextSource& s) {
    if (s.iconv_handle) iconv_close(static_cast<iconv_t>(s.iconv_handle));
    s.iconv_handle = nullptr;
    s.handle = -1;
    s.memory = {};
    s.memory_at = 0;
    s.utf8 = s.read_failed = s.at_end = false;
    s.raw_begin = s.raw_end = s.out_begin = s.out_end = 0;
}

int text_source_peek(TextSource& s) {
    if (s.out_begin == s.out_end && (s.read_failed || !fill(s))) return s.read_failed ? SOURCE_READ_ERROR : SOURCE_END;
    return s.out[s.out_begin];
}

int text_source_next(TextSource& s) {
    int c = text_source_peek(s);
    if (c >= 0) ++s.out_begin;
    return c;
}

}  // namespace kem
