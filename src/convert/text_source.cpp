#include "convert/text_source.h"

#include <cstring>

#include "platform/code_pages.h"
#include "platform/dos_files.h"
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
    if (scan.valid && scan.non_ascii)
        s.utf8 = code_page_converter_open(s.converter, code_page_of_setting(char_code), true);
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
        const uint8_t* in = s.raw.data() + s.raw_begin;
        size_t in_left = s.raw_end - s.raw_begin;
        uint8_t* out = s.out.data();
        size_t out_left = s.out.size();
        // What even the transliteration cannot take is dropped, as the
        // import drops a byte its table lacks.
        const CodePageStop stop = code_page_convert(s.converter, in, in_left, out, out_left);
        s.raw_begin = s.raw_end - in_left;
        s.out_end = s.out.size() - out_left;
        if (stop == CodePageStop::CUT_CHARACTER && s.at_end) {
            // A sequence the end of the file cuts off.
            s.raw_begin = s.raw_end;
        }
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
    code_page_converter_close(s.converter);
    s.handle = -1;
    s.memory = {};
    s.memory_at = 0;
    s.utf8 = s.read_failed = s.at_end = s.stopped = false;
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
