// The three text formats of file convert as one table: how each reads a
// column of a line and how it joins the columns of an entry into a line.
#pragma once
#include <string>

#include "convert/convert_lines.h"

namespace kem {

// How a column read ended.
enum ColumnEnd : int {
    COLUMN_NEXT = 0,      // a separator: another column follows
    COLUMN_LINE_END = 1,  // the line ended
    COLUMN_FILE_END = 2,
    COLUMN_READ_ERROR = 3,
    COLUMN_BUFFER_OUT = 4,
};

// The characters of one column read from a line, import conversion done.
struct ColumnText {
    std::array<uint8_t, COLUMN_LIMIT> bytes{};
    int length = 0;
};
// Adds a file byte through the import conversion (dropped bytes and those
// past the column's limit are left out).
void take_column_char(ColumnText& c, int char_code, int byte);

struct ConvertFormat {
    int number;
    const char* option;  // its line in the format choice box
    // Reads column `column` (0-based) of the line.
    ColumnEnd (*read_column)(LineReader& r, const ConvertSettings& s, int column, ColumnText& out);
    // Joins the columns into a line with its CR LF.
    void (*write_line)(const ConvertSettings& s, const ExportColumns& columns, std::string& line);
};

// Formats 1-3 in order.
extern const ConvertFormat convert_formats[3];
// The format of a number (1-3; anything else gives format 1).
const ConvertFormat& convert_format(int number);

}  // namespace kem
