#include "convert/text_source.h"

#include <cstring>

#include "convert/convert_codes.h"
#include "platform/code_pages.h"
#include "platform/dos_files.h"
#include "platform/script_latin.h"
#include "platform/utf8.h"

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
    if (s.stop_requested && !s.stopped && s.stop_requested()) s.stopped = true;
    // Stopped: the file has nothing more to give.
    if (s.stopped) return true;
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

int start(TextSource& s, int char_code) {
    Utf8Scan scan;
    if (scan_source(s, scan) != 0 || !rewind_source(s)) {
        s.read_failed = true;
        return -1;
    }
    // A letter the code page lacks comes in as its nearest plain form, so
    // that a name keeps every letter it had.
    if (scan.valid && scan.non_ascii) {
        // A name in a script without Latin letters comes in in Latin ones:
        // ICU is mapped only now, by a file that may need it.
        script_latin_allow(true);
        text_converter_open(s.converter, code_page_of_setting(char_code), import_char_targets(char_code));
        s.utf8 = true;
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
    s.out_begin = 0;
    s.out.clear();
    while (s.out.empty()) {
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
        const uint8_t* in = s.raw.data() + s.raw_begin;
        size_t n = s.raw_end - s.raw_begin;
        if (!s.utf8) {
            s.out.assign(reinterpret_cast<const char*>(in), n);
            s.raw_begin = s.raw_end;
            continue;
        }
        // A character the block's end cuts waits for its rest, unless the
        // file ends there.
        size_t whole = n;
        for (size_t back = 1; back <= 3 && back <= n; ++back) {
            const uint8_t b = in[n - back];
            if ((b & 0xC0) == 0x80) continue;
            if (utf8_length(b) > back && !s.at_end) whole = n - back;
            break;
        }
        if (whole == 0) {
            if (s.at_end) s.raw_begin = s.raw_end;
            continue;
        }
        convert_text(s.converter, in, whole, s.out, s.counts);
        s.raw_begin += whole;
    }
    return true;
}

}  // namespace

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
    text_converter_close(s.converter);
    script_latin_allow(false);
    s.counts = TextCounts{};
    s.handle = -1;
    s.memory = {};
    s.memory_at = 0;
    s.utf8 = s.read_failed = s.at_end = s.stopped = false;
    s.raw_begin = s.raw_end = s.out_begin = 0;
    s.out.clear();
}

int text_source_peek(TextSource& s) {
    if (s.out_begin == s.out.size() && (s.read_failed || !fill(s))) return s.read_failed ? SOURCE_READ_ERROR : SOURCE_END;
    return static_cast<uint8_t>(s.out[s.out_begin]);
}

int text_source_next(TextSource& s) {
    int c = text_source_peek(s);
    if (c >= 0) ++s.out_begin;
    return c;
}

}  // namespace kem
