// One entry as a line of each text format and back, over the cases where
// the formats differ: separators inside texts, quotes, fixed columns, memo
// titles, the character tables of every code setting, and the lines an
// editor or a broken file gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "convert/convert_codes.h"
#include "convert/convert_lines.h"
#include "convert/text_source.h"
#include "platform/utf8.h"
#include "storage/record_files.h"
#include "support/book_files.h"

namespace kem {
namespace {

ConvertSettings settings_of(int kind, int format, bool titles = false, int direction = FROM_KEM) {
    ConvertSettings s;
    s.kind = kind;
    s.format = format;
    s.titles = titles;
    s.lengths = default_lengths(kind, direction);
    return s;
}

std::string exported(const ConvertSettings& s, const std::string& entry) {
    EntryText t = test::entry_text(entry);
    std::string line;
    write_entry_line(s, t.data(), line);
    return line;
}

// Every entry the lines of file give, as shown_text writes them.
std::vector<std::string> imported(const ConvertSettings& s, const std::string& file) {
    std::vector<uint8_t> bytes(file.begin(), file.end());
    TextSource src;
    text_source_open_memory(src, bytes, s.char_code);
    LineReader r;
    r.source = &src;
    MemoTitles titles;
    if (s.kind == 3 && s.titles) read_title_line(r, s, titles);
    std::vector<std::string> out;
    std::array<uint8_t, RECORD_SIZE + 1> entry{};
    for (int guard = 0; guard < 100000; ++guard) {
        int line = read_entry_line(r, s, titles, entry.data());
        if (line == LINE_ENTRY) out.push_back(test::shown_text(entry.data()));
        if (line < 0 || r.file_ended) break;
    }
    text_source_close(src);
    return out;
}

TEST(ConvertExport, LinesOfEachFormat) {
    struct Case {
        int kind, format;
        bool titles;
        const char* entry;
        const char* line;
    };
    const Case cases[] = {
        // The comma of a name: kept inside the quotes, a space in format 2.
        {1, 1, false, "SMITH, JOHN|0171 123|LONDON", "\"SMITH, JOHN\",\"0171 123\",\"LONDON\"\r\n"},
        {1, 2, false, "SMITH, JOHN|0171 123|LONDON", "SMITH  JOHN,0171 123,LONDON\r\n"},
        // Format 1 writes a quote of the text as a space; trailing spaces
        // of a column are cut, an empty column stays.
        {1, 1, false, "SAY \"HI\"  ||X", "\"SAY  HI\",\"\",\"X\"\r\n"},
        // A line break inside a field of the telephone directory is left out.
        {1, 2, false, "A|1/2|ROAD/TOWN", "A,12,ROADTOWN\r\n"},
        // Upper codes by the export table; 0x15 as a space.
        {1, 2, false, "\x82\x9B\xE5\x15Z|1", "ec2 Z,1\r\n"},
        // Memo lines are columns ('/' is the line break here); with titles
        // only what follows the first colon is written, other colons
        // become spaces.
        {3, 2, true, "DATE:1994-5-1/TIME:10:30/NOTE", "1994-5-1,10 30,NOTE\r\n"},
        {3, 1, false, "DATE:1994-5-1/NOTE", "\"DATE:1994-5-1\",\"NOTE\"\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(exported(settings_of(c.kind, c.format, c.titles), c.entry), c.line) << c.entry;
    }
}

TEST(ConvertExport, FixedColumnsAreCutAndPadded) {
    ConvertSettings s = settings_of(1, 3);
    ASSERT_EQ(s.lengths[0], 31);
    ASSERT_EQ(s.lengths[1], 31);
    ASSERT_EQ(s.lengths[2], 79);
    ASSERT_EQ(s.lengths[3], 0);
    std::string line = exported(s, "SMITH, JOHN|0171 123|LONDON|FREE TEXT");
    EXPECT_EQ(line, std::string("SMITH, JOHN") + std::string(20, ' ') + "0171 123" + std::string(23, ' ') + "LONDON\r\n");
    // A column longer than its length is cut to it.
    std::string longname(40, 'N');
    line = exported(s, longname + "|1");
    EXPECT_EQ(line.substr(0, 32), std::string(31, 'N') + "1");
}

TEST(ConvertExport, MemoTitleLine) {
    ConvertSettings s = settings_of(3, 2, true);
    // The memo line DATE:1994/5/1 (its slashes are no line breaks).
    EntryText t = test::entry_text("DATE:1994#5#1/PLAIN LINE/WHO:ME");
    for (uint8_t& b : t)
        if (b == '#') b = '/';
    std::string line;
    write_title_line(s, t.data(), line);
    EXPECT_EQ(line, "DATE,,WHO\r\n");
    line.clear();
    write_entry_line(s, t.data(), line);
    EXPECT_EQ(line, "1994/5/1,PLAIN LINE,ME\r\n");
}

TEST(ConvertExport, FormatOneStopsAt238Characters) {
    ConvertSettings s = settings_of(3, 1);
    std::string memo;
    for (int i = 0; i < 10; ++i) memo += std::string(30, static_cast<char>('A' + i)) + "/";
    std::string line = exported(s, memo);
    ASSERT_GE(line.size(), 3u);
    EXPECT_EQ(line.substr(line.size() - 3), "\"\r\n");
    EXPECT_EQ(line.size(), 238u + 3u);
}

TEST(ConvertImport, LinesOfEachFormat) {
    struct Case {
        int kind, format;
        bool titles;
        int char_code;
        const char* file;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {1, 1, false, 1, "\"SMITH, JOHN\",\"0171 123\"\r\n", {"SMITH, JOHN|0171 123"}},
        {1, 2, false, 1, "SMITH  JOHN,0171 123\r\n", {"SMITH  JOHN|0171 123"}},
        // A doubled quote inside a quoted column keeps both quotes; a
        // quote before anything but a comma or the line's end stays.
        {1, 1, false, 1, "\"SAY \"\"HI\"\"\",\"1\"\r\n", {"SAY \"\"HI\"\"|1"}},
        {1, 1, false, 1, "\"A\"B\",C\r\n", {"A\"B|C"}},
        // Unquoted format 1 columns end at a comma; leading and trailing
        // spaces of a column are cut.
        {1, 1, false, 1, "  X  ,  Y  \r\n", {"X|Y"}},
        // A blank line gives nothing; the lines around it do.
        {1, 2, false, 1, "A,1\r\n\r\nB,2\r\n", {"A|1", "B|2"}},
        // The underscore, the grave accent, DEL and control codes are
        // dropped, a lone CR among them; the last line needs no line end.
        {1, 2, false, 1, "A_B`C\x7F\x01\rD,1", {"ABCD|1"}},
        // Lines ended by LF alone, as editors here write them.
        {1, 2, false, 1, "A,1\nB,2\n", {"A|1", "B|2"}},
        // Ctrl-Z and NUL end the file.
        {1, 2, false, 1, "A,1\r\nB\x1A,2\r\nC,3\r\n", {"A|1", "B"}},
        {1, 2, false, 1, "A,1\r\n\0B,2\r\n", {"A|1"}},
        // An unbalanced quote runs to the line's end; the next line is whole.
        {1, 1, false, 1, "\"OPEN,1\r\nB,2\r\n", {"OPEN,1", "B|2"}},
        // Columns beyond the nine of a telephone entry are passed over with
        // the rest of their line.
        {1, 2, false, 1, "1,2,3,4,5,6,7,8,9,10,11\r\nB\r\n", {"1|2|3|4|5|6|7|8|9", "B"}},
        // Fixed columns of length minus one characters.
        {1, 3, false, 1, "SMITH     0171      LONDON\r\n", {"SMITH|0171|LONDON"}},
        // Memo lines with their titles; a column the line lacks gives its
        // title alone, an empty heading gives no title.
        {3, 2, true, 1, "DATE,,WHO\r\n1994-5-1,TEXT\r\n", {"DATE:1994-5-1/TEXT/WHO:"}},
        {3, 2, true, 1, "DATE,PLACE\r\n1994-5-1\r\n", {"DATE:1994-5-1/PLACE:"}},
        {3, 2, false, 1, "ONE,TWO,,\r\n", {"ONE/TWO"}},
        // The code tables: 0x82 stays under code 4, 0x9B becomes 0xED
        // under code 2, 0xB0 is dropped under every code.
        {1, 2, false, 4, "\x82\xB0,1\r\n", {"\x82|1"}},
        {1, 2, false, 2, "\x9B\xB0,1\r\n", {"\xED|1"}},
        {1, 2, false, 1, "\xB0" "A,1\r\n", {"A|1"}},
        {1, 2, false, 3, "\xB0" "A,1\r\n", {"A|1"}},
        {1, 2, false, 5, "\xB0" "A,1\r\n", {"A|1"}},
        // UTF-8 is turned into the code page first (é is 0x82 in 437); a
        // byte-order mark is passed over; a letter the code page lacks comes
        // in as its plain form, a script without Latin letters in Latin ones, and
        // a sign with neither as "?".
        {1, 2, false, 1, "\xEF\xBB\xBF" "CAF\xC3\xA9,1\r\n", {"CAF\x82|1"}},
        {1, 2, false, 1, "\xEF\xBB\xBF" "PLAIN,1\r\n", {"PLAIN|1"}},
        {1, 2, false, 1, "ZO\xC3\x8B \xC5\x81" "ADA,1\r\n", {"ZOE LADA|1"}},
        {1, 2, false, 1, "A\xE2\x82\xAC" "B,1\r\n", {"AEURB|1"}},
        {1, 2, false, 1, "A\xE4\xB8\xAD" "B,1\r\n", {"AzhongB|1"}},
        // Not valid UTF-8: the bytes are code page bytes as they stand
        // (0xC3 has no place under code 1).
        {1, 2, false, 1, "CAF\x82\xC3,1\r\n", {"CAF\x82|1"}},
    };
    for (const Case& c : cases) {
        ConvertSettings s = settings_of(c.kind, c.format, c.titles, TO_KEM);
        s.char_code = c.char_code;
        if (c.format == 3) s.lengths = {11, 11, 11};
        std::string file(c.file, std::char_traits<char>::length(c.file));
        EXPECT_EQ(imported(s, file), c.entries) << c.file;
    }
}

TEST(ConvertImport, NulAndLongLines) {
    ConvertSettings s = settings_of(1, 2, false, TO_KEM);
    // A NUL ends the file, whatever follows it.
    std::string with_nul("A,1\r\n", 5);
    with_nul += '\0';
    with_nul += "B,2\r\n";
    EXPECT_EQ(imported(s, with_nul), std::vector<std::string>{"A|1"});
    // A line longer than the read buffer loses its rest; the next is read
    // whole.
    // (Dropped control codes fill it as well as letters.)
    std::string long_line = std::string(FORMAT2_BUFFER_SIZE - 3, '\x01') + "AB,C\r\nB,2\r\n";
    auto entries = imported(s, long_line);
    EXPECT_EQ(entries, (std::vector<std::string>{"A", "B|2"}));
    ConvertSettings f1 = settings_of(1, 1, false, TO_KEM);
    long_line = std::string(IMPORT_BUFFER_SIZE - 3, '\x01') + "AB,C\r\nB,2\r\n";
    EXPECT_EQ(imported(f1, long_line), (std::vector<std::string>{"A", "B|2"}));
    // A column gives at most 383 bytes of text.
    ConvertSettings memo = settings_of(3, 1, false, TO_KEM);
    entries = imported(memo, std::string(420, 'M') + "\r\n");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], std::string(ENTRY_LIMIT, 'M'));
}

TEST(ConvertImport, ExportedLinesReadBack) {
    // Texts that survive the way out and back unchanged, in every format.
    const char* entries[] = {"SMITH, JOHN|0171 123|LONDON", "A||C", "O'NEIL|+44 (0)20"};
    for (int format = 1; format <= 3; ++format) {
        for (const char* e : entries) {
            ConvertSettings out = settings_of(1, format);
            std::string line = exported(out, e);
            ConvertSettings in = settings_of(1, format, false, TO_KEM);
            std::string expected = e;
            if (format == 2) std::replace(expected.begin(), expected.end(), ',', ' ');
            EXPECT_EQ(imported(in, line), std::vector<std::string>{expected}) << format << " " << e;
        }
    }
}

TEST(Utf8Scan, TellsValidFromInvalid) {
    struct Case {
        const char* bytes;
        bool valid, non_ascii;
    };
    const Case cases[] = {
        {"plain", true, false},       {"caf\xC3\xA9", true, true},   {"\xE2\x82\xAC", true, true},
        {"\xC3", false, true},        {"\xC0\xAF", false, true},     {"\xE0\x80\xAF", false, true},
        {"\xED\xA0\x80", false, true}, {"\xF4\x90\x80\x80", false, true}, {"\x82", false, true},
    };
    for (const Case& c : cases) {
        Utf8Scan s;
        utf8_scan(s, reinterpret_cast<const uint8_t*>(c.bytes), std::char_traits<char>::length(c.bytes));
        EXPECT_EQ(utf8_scan_finish(s), c.valid) << c.bytes;
        EXPECT_EQ(s.non_ascii, c.non_ascii) << c.bytes;
    }
}

}  // namespace
}  // namespace kem
