// One entry as one line of a text file and back: the columns of an entry
// as the export writes them, the title line of memos, and the reading of a
// line into an entry text, over a streamed source.  Nothing here touches
// the screen or the record files.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "convert/text_source.h"

namespace kem {

constexpr int CONVERT_COLUMNS = 15;           // columns of a line at most
constexpr int TELEPHONE_COLUMNS = 9;          // the telephone entry's fields
constexpr int COLUMN_LIMIT = 384;             // characters an import takes of one column
constexpr int ENTRY_LIMIT = 383;              // bytes of an imported text before its TEXT_END
constexpr int MEMO_TITLE_LIMIT = 15;          // characters of a memo title
constexpr int EXPORT_LINE_SIZE = 450;
constexpr int IMPORT_BUFFER_SIZE = 430;
constexpr int FORMAT2_BUFFER_SIZE = 400;
constexpr int FORMAT1_LINE_CHARACTERS = 238;  // format 1 writes no more of an entry

enum ConvertDirection : int { TO_KEM = 1, FROM_KEM = 2 };

// What the dialogue chose for a run.
struct ConvertSettings {
    int kind = 1;        // 1 telephone, 2 business card, 3 memo
    int format = 1;      // 1, 2 or 3
    bool titles = false; // memos: line titles as column headings
    int char_code = 1;   // the import's character code setting
    // Format 3: the length of each column; a 0 ends the columns.  For an
    // import each length is the field's characters plus one.
    std::array<int16_t, CONVERT_COLUMNS> lengths{};
};

// The default length table of a kind for a direction.
std::array<int16_t, CONVERT_COLUMNS> default_lengths(int kind, int direction);
// Columns of a line for the kind (9 telephone, 15 otherwise).
int kind_columns(int kind);
// Format 3 columns in use: up to the first length of 0.
int length_columns(const ConvertSettings& s);

// The columns of one entry as they are written: export conversion done,
// not yet cut or joined.
struct ExportColumns {
    std::array<std::array<uint8_t, COLUMN_LIMIT>, CONVERT_COLUMNS> text{};
    std::array<int16_t, CONVERT_COLUMNS> length{};
    int count = 0;
};

// The line of an entry (text in memory form, at most 384 bytes), CR LF
// behind it, appended to line.  At most EXPORT_LINE_SIZE bytes.
void write_entry_line(const ConvertSettings& s, const uint8_t* text, std::string& line);
// Memos with titles: the line of headings taken from an entry's lines.
void write_title_line(const ConvertSettings& s, const uint8_t* text, std::string& line);

// Memo titles read from an import file's first line, ":" behind each.
struct MemoTitles {
    std::array<std::array<uint8_t, MEMO_TITLE_LIMIT + 1>, CONVERT_COLUMNS> text{};
    std::array<int8_t, CONVERT_COLUMNS> length{};  // with the ":"; 0 an empty title
    int count = 0;
};

// One line of the import file at a time.
struct LineReader {
    TextSource* source = nullptr;
    int budget = 0;          // content bytes of the line still in the read buffer
    bool file_ended = false; // end of the file (or Ctrl-Z, NUL) reached
    bool read_error = false;
    int pushed = -100;       // a token taken and given back; -100 none
};

enum ReadLineResult : int {
    LINE_ENTRY = 1,      // entry holds the line's text (TEXT_END behind it)
    LINE_BLANK = 0,      // nothing in the line
    LINE_END_OF_FILE = -1,
    LINE_READ_ERROR = -2,
};

// Reads the next line as an entry of 384 bytes (zero-filled behind its
// TEXT_END).  A line longer than the read buffer loses its rest; columns
// beyond those the kind has are passed over with it.  After LINE_ENTRY or
// LINE_BLANK, reader.file_ended says that nothing follows.
int read_entry_line(LineReader& r, const ConvertSettings& s, const MemoTitles& titles, uint8_t* entry);
// The first line as memo titles.  LINE_ENTRY, LINE_END_OF_FILE or
// LINE_READ_ERROR.
int read_title_line(LineReader& r, const ConvertSettings& s, MemoTitles& titles);
// The rest of the line, up to and including its end.
void skip_line(LineReader& r);

// The content bytes of a line the read buffer of the format holds.
int line_budget(const ConvertSettings& s);

// Tokens of a line as the format readers see them: a byte (0-255) or one of
// these.
enum LineToken : int {
    TOKEN_LINE_END = -1,   // CR LF, or a lone LF
    TOKEN_FILE_END = -2,   // the end of the file, Ctrl-Z or NUL
    TOKEN_READ_ERROR = -3,
    TOKEN_BUFFER_OUT = -4, // the line is longer than the read buffer
};
int next_token(LineReader& r);
void push_back_token(LineReader& r, int token);

}  // namespace kem
