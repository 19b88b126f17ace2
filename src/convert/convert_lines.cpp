#include "convert/convert_lines.h"

#include <algorithm>
#include <cstring>

#include "convert/convert_codes.h"
#include "convert/convert_formats.h"
#include "screen/text_bytes.h"
#include "storage/record_files.h"

namespace kem {

namespace {

constexpr int NO_TOKEN = -100;

// Import lengths: the field's characters plus one.
constexpr std::array<int16_t, CONVERT_COLUMNS> TELEPHONE_LENGTHS = {32, 32, 80};
constexpr std::array<int16_t, CONVERT_COLUMNS> CARD_LENGTHS = {32, 32, 12, 32, 32, 12, 64, 12, 12};

bool is_memo(const ConvertSettings& s) { return s.kind == 3; }

// Where a memo line's text starts for the export with titles: behind its
// first ":", or at its start when it has none.  The walk ends at the
// line's end.
int after_title(const uint8_t* text, int at, int end) {
    for (int i = at; i < end; ++i) {
        const uint8_t c = text[i];
        if (c == ':') return i + 1;
        if (c == LINE_BREAK || c == FIELD_END || c == TEXT_END) break;
    }
    return at;
}

// The columns of an entry as written.  headings: the title line's columns
// (each memo line's text before its first ":") instead of the texts.
void export_columns(const ConvertSettings& s, const uint8_t* text, bool headings, ExportColumns& out) {
    out = ExportColumns{};
    const bool memo = is_memo(s);
    const bool titled = memo && s.titles;
    const int max_columns = s.format == 3 ? length_columns(s) : CONVERT_COLUMNS;
    // Format 1 ends an entry once this many characters of its line are
    // written: the opening quote, then per further column a quote, a comma
    // and a quote.
    int written = 1;
    int i = 0;
    bool entry_ended = max_columns == 0;
    while (!entry_ended && out.count < max_columns && i < RECORD_SIZE) {
        auto& col = out.text[static_cast<size_t>(out.count)];
        int n = 0;
        const int column_start = i;
        if (titled && !headings) i = after_title(text, i, RECORD_SIZE);
        bool column_ended = false;
        bool in_heading = headings;
        while (!column_ended && i < RECORD_SIZE) {
            const uint8_t c = text[i++];
            if (c == TEXT_END || c == 0) {
                entry_ended = true;
                break;
            }
            if (c == FIELD_END || (memo && c == LINE_BREAK)) {
                column_ended = true;
                break;
            }
            if (c == LINE_BREAK) continue;
            if (headings) {
                // A heading is the text before the line's first ":"; a
                // line without one has an empty heading.
                if (!in_heading) continue;
                if (c == ':') {
                    in_heading = false;
                    continue;
                }
            }
            if (s.format == 1 && written >= FORMAT1_LINE_CHARACTERS) {
                entry_ended = true;
                break;
            }
            uint8_t w = c;
            if ((titled && c == ':') || (s.format == 1 && c == '"') || (s.format == 2 && c == ',') || c == 0x15)
                w = ' ';
            else if (c >= 0x80)
                w = export_char(c);
            if (n < COLUMN_LIMIT) col[static_cast<size_t>(n++)] = w;
            ++written;
        }
        // A text that ends where a column would start has no column there.
        if (entry_ended && i == column_start + 1 && out.count > 0) break;
        if (headings && in_heading) {
            // The line held no ":": its heading is empty.
            n = 0;
        }
        out.length[static_cast<size_t>(out.count)] = static_cast<int16_t>(n);
        ++out.count;
        written += 3;
        if (i >= RECORD_SIZE) break;
    }
}

// The content bytes left for the line; a token of the line's end costs
// nothing, since a line that fills the buffer to its end loses nothing.
int take_budget(LineReader& r) {
    if (r.budget <= 0) return TOKEN_BUFFER_OUT;
    --r.budget;
    return 0;
}

void append_bytes(uint8_t* entry, int& n, const uint8_t* bytes, int count) {
    int room = ENTRY_LIMIT - n;
    int k = std::min(room, count);
    if (k <= 0) return;
    std::memcpy(entry + n, bytes, static_cast<size_t>(k));
    n += k;
}

void append_byte(uint8_t* entry, int& n, uint8_t b) { append_bytes(entry, n, &b, 1); }

void trim_column(ColumnText& c) {
    while (c.length > 0 && c.bytes[static_cast<size_t>(c.length - 1)] == ' ') --c.length;
}

void finish_entry(uint8_t* entry, int n) {
    while (n > 0 && (entry[n - 1] == LINE_BREAK || entry[n - 1] == FIELD_END)) --n;
    entry[n] = TEXT_END;
    std::memset(entry + n + 1, 0, static_cast<size_t>(RECORD_SIZE - n - 1));
}

// The columns of one line, each handed to take; the line's end is passed
// over.  The result tells how the line ended.
template <typename Take>
int read_columns(LineReader& r, const ConvertSettings& s, int max_columns, Take take) {
    const ConvertFormat& f = convert_format(s.format);
    r.budget = line_budget(s);
    int column = 0;
    ColumnEnd end = COLUMN_NEXT;
    while (column < max_columns && end == COLUMN_NEXT) {
        ColumnText text;
        end = f.read_column(r, s, column, text);
        if (end == COLUMN_READ_ERROR) return LINE_READ_ERROR;
        trim_column(text);
        if (!take(column, text, end)) break;
        ++column;
    }
    if (end == COLUMN_FILE_END) r.file_ended = true;
    // A line longer than the buffer loses its rest, and so do columns
    // beyond those the kind keeps; the next line is read whole.
    if (end == COLUMN_NEXT || end == COLUMN_BUFFER_OUT) skip_line(r);
    if (r.read_error) return LINE_READ_ERROR;
    return LINE_ENTRY;
}

}  // namespace

std::array<int16_t, CONVERT_COLUMNS> default_lengths(int kind, int direction) {
    std::array<int16_t, CONVERT_COLUMNS> t{};
    if (kind == 1) t = TELEPHONE_LENGTHS;
    if (kind == 2) t = CARD_LENGTHS;
    if (direction == FROM_KEM)
        for (auto& v : t)
            if (v > 0) --v;
    return t;
}

int kind_columns(int kind) { return kind == 1 ? TELEPHONE_COLUMNS : CONVERT_COLUMNS; }

int length_columns(const ConvertSettings& s) {
    int n = 0;
    while (n < CONVERT_COLUMNS && s.lengths[static_cast<size_t>(n)] > 0) ++n;
    return n;
}

int line_budget(const ConvertSettings& s) {
    if (s.format == 1) return IMPORT_BUFFER_SIZE - 2;
    if (s.format == 2) return FORMAT2_BUFFER_SIZE - 2;
    int sum = 0;
    for (int i = 0; i < length_columns(s); ++i) sum += s.lengths[static_cast<size_t>(i)] - 1;
    return sum;
}

void write_entry_line(const ConvertSettings& s, const uint8_t* text, std::string& line) {
    ExportColumns columns;
    export_columns(s, text, false, columns);
    convert_format(s.format).write_line(s, columns, line);
}

void write_title_line(const ConvertSettings& s, const uint8_t* text, std::string& line) {
    ExportColumns columns;
    export_columns(s, text, true, columns);
    convert_format(s.format).write_line(s, columns, line);
}

int next_token(LineReader& r) {
    if (r.pushed != NO_TOKEN) {
        int t = r.pushed;
        r.pushed = NO_TOKEN;
        return t;
    }
    if (r.file_ended) return TOKEN_FILE_END;
    int c = text_source_peek(*r.source);
    if (c == SOURCE_READ_ERROR) {
        r.read_error = true;
        return TOKEN_READ_ERROR;
    }
    if (c == SOURCE_END || c == 0x1A || c == 0) {
        r.file_ended = true;
        return TOKEN_FILE_END;
    }
    // A line ends with CR LF, or with LF alone as this system's own text
    // files end their lines; a CR alone is a character of the line.
    if (c == '\n') {
        text_source_next(*r.source);
        return TOKEN_LINE_END;
    }
    if (c == '\r') {
        if (take_budget(r) != 0) return TOKEN_BUFFER_OUT;
        text_source_next(*r.source);
        if (text_source_peek(*r.source) == '\n') {
            text_source_next(*r.source);
            ++r.budget;
            return TOKEN_LINE_END;
        }
        return '\r';
    }
    if (take_budget(r) != 0) return TOKEN_BUFFER_OUT;
    text_source_next(*r.source);
    return c;
}

void push_back_token(LineReader& r, int token) { r.pushed = token; }

void skip_line(LineReader& r) {
    r.budget = 1 << 30;
    while (true) {
        int t = next_token(r);
        if (t == TOKEN_LINE_END || t == TOKEN_FILE_END || t == TOKEN_READ_ERROR) return;
        if (r.budget < (1 << 29)) r.budget = 1 << 30;
    }
}

int read_entry_line(LineReader& r, const ConvertSettings& s, const MemoTitles& titles, uint8_t* entry) {
    std::memset(entry, 0, RECORD_SIZE);
    if (r.file_ended) return LINE_END_OF_FILE;
    const bool memo = is_memo(s);
    const bool titled = memo && s.titles;
    int max_columns = kind_columns(s.kind);
    if (s.format == 3) max_columns = std::min(max_columns, length_columns(s));
    if (max_columns == 0) return LINE_END_OF_FILE;
    int n = 0;
    int columns = 0;
    bool nothing_read = true;
    int result = read_columns(r, s, max_columns, [&](int column, const ColumnText& text, ColumnEnd end) {
        // A line that ends with its first column empty is blank.
        if (column == 0 && text.length == 0 && end != COLUMN_NEXT) return false;
        nothing_read = false;
        if (titled && column < titles.count)
            append_bytes(entry, n, titles.text[static_cast<size_t>(column)].data(),
                         titles.length[static_cast<size_t>(column)]);
        append_bytes(entry, n, text.bytes.data(), text.length);
        append_byte(entry, n, memo ? LINE_BREAK : FIELD_END);
        columns = column + 1;
        return true;
    });
    if (result == LINE_READ_ERROR) return LINE_READ_ERROR;
    if (nothing_read) return r.file_ended ? LINE_END_OF_FILE : LINE_BLANK;
    if (titled) {
        for (int k = columns; k < titles.count; ++k) {
            if (titles.length[static_cast<size_t>(k)] == 0) continue;
            append_bytes(entry, n, titles.text[static_cast<size_t>(k)].data(), titles.length[static_cast<size_t>(k)]);
            append_byte(entry, n, LINE_BREAK);
        }
    }
    finish_entry(entry, n);
    return LINE_ENTRY;
}

int read_title_line(LineReader& r, const ConvertSettings& s, MemoTitles& titles) {
    titles = MemoTitles{};
    if (r.file_ended) return LINE_END_OF_FILE;
    int max_columns = s.format == 3 ? length_columns(s) : CONVERT_COLUMNS;
    if (max_columns == 0) return LINE_END_OF_FILE;
    int result = read_columns(r, s, max_columns, [&](int column, const ColumnText& text, ColumnEnd) {
        auto& slot = titles.text[static_cast<size_t>(column)];
        int len = std::min(text.length, MEMO_TITLE_LIMIT);
        // An empty heading gives its column no title.
        if (len > 0) {
            std::memcpy(slot.data(), text.bytes.data(), static_cast<size_t>(len));
            slot[static_cast<size_t>(len)] = ':';
            titles.length[static_cast<size_t>(column)] = static_cast<int8_t>(len + 1);
        }
        titles.count = column + 1;
        return true;
    });
    return result == LINE_READ_ERROR ? LINE_READ_ERROR : LINE_ENTRY;
}

}  // namespace kem
