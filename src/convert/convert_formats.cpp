/*
 * Reads and writes the columns of text file lines in three formats, and pairs each format's reader
 * with its writer in convert_formats. A reader pulls tokens one at a time from the LineReader,
 * stores characters through take_column_char and returns how the column ended: negative tokens are
 * ends or errors that end_of translates, while COLUMN_NEXT says the line has not ended yet. A
 * writer appends one whole line, CR LF included, to the caller's string.
 */
#include "convert/convert_formats.h"

#include "convert/convert_codes.h"

namespace kem {

namespace {

ColumnEnd end_of(int token) {
    switch (token) {
    case TOKEN_LINE_END: return COLUMN_LINE_END;
    case TOKEN_FILE_END: return COLUMN_FILE_END;
    case TOKEN_READ_ERROR: return COLUMN_READ_ERROR;
    default: return COLUMN_BUFFER_OUT;
    }
}

// The first token of a column after its leading spaces.
int skip_spaces(LineReader& r, int token) {
    while (token == ' ') token = next_token(r);
    return token;
}

// Formats 1 and 2: columns end at a comma, except inside double quotes
// (format 1), where only a quote followed by a comma or the line's end
// closes the column and any other quote is kept as it stands.
ColumnEnd read_separated(LineReader& r, const ConvertSettings& s, ColumnText& out, bool quotes_allowed) {
    int token = next_token(r);
    // Only a quote that is the column's very first character opens a quoted column. After leading
    // spaces it is ordinary text, and commas still end the column.
    const bool quoted = quotes_allowed && token == '"';
    if (quoted) token = next_token(r);
    token = skip_spaces(r, token);
    while (true) {
        if (token < 0) return end_of(token);
        if (quoted && token == '"') {
            // One token of look-ahead decides what the quote means, and a token that does not
            // close the column is handed back to the loop. For "AB"C", the second quote is
            // followed by C and is kept, the third is followed by a comma and closes, so the
            // column is AB"C.
            int after = next_token(r);
            if (after == ',') return COLUMN_NEXT;
            if (after < 0) return end_of(after);
            take_column_char(out, s.char_code, '"');
            token = after;
            continue;
        }
        if (!quoted && token == ',') return COLUMN_NEXT;
        take_column_char(out, s.char_code, token);
        token = next_token(r);
    }
}

ColumnEnd read_quoted(LineReader& r, const ConvertSettings& s, int, ColumnText& out) {
    return read_separated(r, s, out, true);
}

ColumnEnd read_comma(LineReader& r, const ConvertSettings& s, int, ColumnText& out) {
    return read_separated(r, s, out, false);
}

// Format 3: a column is its length minus one characters of the line, its
// leading spaces counted in them.
ColumnEnd read_fixed(LineReader& r, const ConvertSettings& s, int column, ColumnText& out) {
    const int width = s.lengths[static_cast<size_t>(column)] - 1;
    bool leading = true;
    for (int i = 0; i < width; ++i) {
        int token = next_token(r);
        if (token < 0) return end_of(token);
        // A skipped space still uses up one place of the width, so the next column starts where it
        // should. Spaces after the first other character are stored.
        if (leading && token == ' ') continue;
        leading = false;
        take_column_char(out, s.char_code, token);
    }
    return COLUMN_NEXT;
}

int trimmed_length(const ExportColumns& c, int i) {
    int n = c.length[static_cast<size_t>(i)];
    while (n > 0 && c.text[static_cast<size_t>(i)][static_cast<size_t>(n - 1)] == ' ') --n;
    return n;
}

void append(std::string& line, const ExportColumns& c, int i, int n) {
    line.append(reinterpret_cast<const char*>(c.text[static_cast<size_t>(i)].data()), static_cast<size_t>(n));
}

void write_quoted(const ConvertSettings&, const ExportColumns& c, std::string& line) {
    for (int i = 0; i < c.count; ++i) {
        // The separator closes the previous column's quotes and opens the next, so columns AB and
        // an empty one give "AB","". With no columns the line is just CR LF.
        line += i == 0 ? "\"" : "\",\"";
        append(line, c, i, trimmed_length(c, i));
    }
    if (c.count > 0) line += '"';
    line += "\r\n";
}

void write_comma(const ConvertSettings&, const ExportColumns& c, std::string& line) {
    for (int i = 0; i < c.count; ++i) {
        if (i > 0) line += ',';
        append(line, c, i, trimmed_length(c, i));
    }
    line += "\r\n";
}

void write_fixed(const ConvertSettings& s, const ExportColumns& c, std::string& line) {
    // The caller's string may already hold text, so the trimming of trailing spaces below must not
    // go back past this point.
    const size_t start = line.size();
    for (int i = 0; i < c.count; ++i) {
        const int width = s.lengths[static_cast<size_t>(i)];
        // Longer text is cut to the width and shorter text padded. With widths 4 and 3, AB and C
        // give AB, two spaces, C, and two more spaces that are trimmed at the line's end.
        const int n = c.length[static_cast<size_t>(i)] < width ? c.length[static_cast<size_t>(i)] : width;
        append(line, c, i, n);
        line.append(static_cast<size_t>(width - n), ' ');
    }
    while (line.size() > start && line.back() == ' ') line.pop_back();
    line += "\r\n";
}

}  // namespace

void take_column_char(ColumnText& c, int char_code, int byte) {
    int v = import_char(char_code, static_cast<uint8_t>(byte));
    // Characters beyond COLUMN_LIMIT are dropped, not reported. The reader goes on taking tokens,
    // so an overlong column does not spill into the next.
    if (v < 0 || c.length >= COLUMN_LIMIT) return;
    c.bytes[static_cast<size_t>(c.length++)] = static_cast<uint8_t>(v);
}

const ConvertFormat convert_formats[3] = {
    {1, "1 FORMAT 1 FILE", read_quoted, write_quoted},
    {2, "2 FORMAT 2 FILE", read_comma, write_comma},
    {3, "3 FORMAT 3 FILE", read_fixed, write_fixed},
};

// The table must stay in number order, since a format is found at number - 1. A number outside 1
// to 3 gets format 1.
const ConvertFormat& convert_format(int number) {
    return number >= 1 && number <= 3 ? convert_formats[number - 1] : convert_formats[0];
}

}  // namespace kem
