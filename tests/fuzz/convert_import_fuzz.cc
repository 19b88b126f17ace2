// Feeds random text files to the import reader in every format, kind,
// title choice and character code, with random format 3 lengths: besides
// the sanitizers it checks that each entry is a sound text (TEXT_END
// within the record, zeros behind it, no separator doubled at its end, no
// byte the import conversion cannot give), that memo titles hold at most
// 15 characters and a colon, and that the entry written out again fits
// the export's line buffer and ends with CR LF.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "convert/convert_lines.h"
#include "convert/text_source.h"
#include "screen/text_bytes.h"
#include "storage/record_files.h"

using namespace kem;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void check_entry(const uint8_t* e, int kind) {
    int end = -1;
    for (int i = 0; i < RECORD_SIZE; ++i)
        if (e[i] == TEXT_END) {
            end = i;
            break;
        }
    check(end >= 0 && end <= ENTRY_LIMIT);
    for (int i = end + 1; i < RECORD_SIZE; ++i) check(e[i] == 0);
    if (end > 0) check(e[end - 1] != FIELD_END && e[end - 1] != LINE_BREAK);
    const uint8_t separator = kind == 3 ? LINE_BREAK : FIELD_END;
    for (int i = 0; i < end; ++i) {
        const uint8_t c = e[i];
        if (c == separator) continue;
        // 0x15 is the section sign of two code pages.
        check(c == 0x15 || (c >= 0x20 && c != '_' && c != '`' && c != 0x7F && c != TEXT_END));
        check(c != (kind == 3 ? FIELD_END : LINE_BREAK));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    ConvertSettings s;
    s.kind = 1 + data[0] % 3;
    s.format = 1 + (data[0] / 3) % 3;
    s.titles = (data[0] / 9) % 2 == 1;
    s.char_code = data[1] % 7;  // 0 and 6 count as 1
    s.lengths = default_lengths(s.kind, TO_KEM);
    if (data[2] & 1) {
        // Lengths of its own: one byte each from the input, while it lasts.
        for (int i = 0; i < CONVERT_COLUMNS; ++i) s.lengths[static_cast<size_t>(i)] = 0;
        for (int i = 0; i < CONVERT_COLUMNS && 3 + static_cast<size_t>(i) < size && i < (data[2] >> 4); ++i)
            s.lengths[static_cast<size_t>(i)] = static_cast<int16_t>(1 + data[3 + i] % 40);
    }
    auto src = std::make_unique<TextSource>();
    text_source_open_memory(*src, std::span<const uint8_t>(data + 3, size - 3), s.char_code);
    LineReader r;
    r.source = src.get();
    MemoTitles titles;
    if (s.kind == 3 && s.titles) {
        read_title_line(r, s, titles);
        check(titles.count <= CONVERT_COLUMNS);
        for (int i = 0; i < titles.count; ++i) {
            const int n = titles.length[static_cast<size_t>(i)];
            check(n >= 0 && n <= MEMO_TITLE_LIMIT + 1);
            if (n > 0) check(titles.text[static_cast<size_t>(i)][static_cast<size_t>(n - 1)] == ':');
        }
    }
    uint8_t entry[RECORD_SIZE + 1];
    for (int guard = 0; guard <= static_cast<int>(size); ++guard) {
        int line = read_entry_line(r, s, titles, entry);
        check(line >= LINE_READ_ERROR && line <= LINE_ENTRY);
        if (line == LINE_ENTRY) {
            check_entry(entry, s.kind);
            ConvertSettings out = s;
            out.lengths = default_lengths(s.kind, FROM_KEM);
            if (s.kind == 3) out.lengths[0] = 200;
            std::string written;
            write_entry_line(out, entry, written);
            check(written.size() <= EXPORT_LINE_SIZE);
            check(written.size() >= 2 && written.compare(written.size() - 2, 2, "\r\n") == 0);
        }
        if (line < 0 || r.file_ended) break;
    }
    text_source_close(*src);
    return 0;
}
