// FILE CONVERT as the user runs it from the FUNCTION menu: the choice
// boxes, the length table, the file name with its checks and the
// OVERWRITE question, the confirmation, the exported files of every kind
// and format against their golden copies, the import into an empty
// directory, and the messages of the failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "screen/text_bytes.h"
#include "storage/char_codes.h"
#include "storage/record_files.h"
#include "support/book_files.h"
#include "support/fault_plan.h"
#include "support/flow.h"
#include "support/transfer_data.h"

namespace kem {
namespace {

using test::row_text;
using test::TempDir;

std::string disk(uint8_t internal) { return std::string(1, static_cast<char>(memory_to_disk(internal))); }
const std::string LB = disk(LINE_BREAK);

// Entries with what each format treats apart: a comma and a quote in a
// name, national letters, a line break inside a field, a marked entry,
// memo lines with and without titles.
void write_convert_set(const std::string& dir) {
    test::write_book(dir, "KEMTOOL.TEL", "KEMTOOL.TMK",
                     {{"M" + disk(0x81) + "LLER", "+49 30", "BERLIN" + LB + "MITTE"},
                      {"O\"BRIEN", "555"},
                      {"SMITH, JOHN", "0171 123", "LONDON"}},
                     {1, 2 | mark_bit, 3});
    test::write_book(dir, "KEMTOOL.BSI", "KEMTOOL.BMK",
                     {{"ACME", "ALAN", "0171", "ENGINEER"}, {"ACME", "BETTY, ANN"}, {"BETA", "CAROL", "", "", "SALES"}},
                     {1 | group_head_bit, 2, 3 | group_head_bit});
    test::write_book(dir, "KEMTOOL.MEM", "KEMTOOL.MMK",
                     {{"DATE:1994/5/1" + LB + "LUNCH" + LB + "WHERE:CAF" + disk(0x82)}, {"SHOPPING" + LB + "MILK"}},
                     {1, 2 | mark_bit});
}

std::string golden_path(const std::string& name) { return std::string(KEM_SOURCE_DIR) + "/tests/golden/convert/" + name; }

// The file against its golden copy; on a mismatch the actual bytes are
// written beside it as NAME-ACTUAL.
void expect_golden(const std::string& name, const std::string& file) {
    ASSERT_TRUE(test::file_exists(file)) << name;
    auto actual = test::read_file_bytes(file);
    const std::string golden = golden_path(name);
    const std::string actual_path = golden + "-ACTUAL";
    if (!test::file_exists(golden) || test::read_file_bytes(golden) != actual) {
        test::write_file_bytes(actual_path, actual);
        ADD_FAILURE() << "exported " << name << " differs from its golden file; see " << actual_path;
    } else {
        std::remove(actual_path.c_str());
    }
}

// Keys of the menu up to the format for an export in the OUT state of a
// mode (F1-F3), the rest given by the caller.
std::string export_keys(int mode, const std::string& rest) {
    return "F10 F" + std::to_string(mode) + " F6 8 2 " + rest;
}

TEST(FileConvertFlow, ExportsOfEveryKindAndFormatMatchTheirGoldenFiles) {
    struct Case {
        const char* golden;
        int mode;
        const char* keys;  // from the format on
    };
    const Case cases[] = {
        {"telephone-format1.txt", 1, "1 2 'OUT.TXT' Enter Enter"},
        {"telephone-format2.txt", 1, "2 2 'OUT.TXT' Enter Enter"},
        {"telephone-format3.txt", 1, "3 Enter 2 'OUT.TXT' Enter Enter"},
        {"card-format1.txt", 2, "1 2 'OUT.TXT' Enter Enter"},
        {"card-format2.txt", 2, "2 2 'OUT.TXT' Enter Enter"},
        {"card-format3.txt", 2, "3 Enter 2 'OUT.TXT' Enter Enter"},
        {"memo-format1-titles.txt", 3, "1 1 2 'OUT.TXT' Enter Enter"},
        {"memo-format2.txt", 3, "2 2 2 'OUT.TXT' Enter Enter"},
        // Memo columns have no default length: two are typed.
        {"memo-format3-titles.txt", 3, "3 1 '20' Down '12' Down '9' Enter 2 'OUT.TXT' Enter Enter"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_convert_set(dir.path);
        test::run_keys(dir.path, export_keys(c.mode, c.keys));
        expect_golden(c.golden, dir.file("OUT.TXT"));
    }
}

// Each kind out in each format, then the file into an empty directory:
// what is stored there is what the two conversions make of the texts
// (national letters as plain ones, the format 2 comma as a space, line
// breaks of the telephone fields gone, memo titles put in front of their
// columns, marks not carried).
TEST(FileConvertFlow, RoundTripIntoAnEmptyDirectory) {
    struct Case {
        int mode;
        const char* out_keys;  // from the format on
        const char* in_keys;   // from the format to the file name
        std::vector<std::string> stored;
    };
    const std::vector<std::string> tel1 = {"MuLLER|+49 30|BERLINMITTE", "O BRIEN|555", "SMITH, JOHN|0171 123|LONDON"};
    const std::vector<std::string> tel2 = {"MuLLER|+49 30|BERLINMITTE", "O\"BRIEN|555", "SMITH  JOHN|0171 123|LONDON"};
    const std::vector<std::string> tel3 = {"MuLLER|+49 30|BERLINMITTE", "O\"BRIEN|555", "SMITH, JOHN|0171 123|LONDON"};
    const std::vector<std::string> card1 = {"ACME|ALAN|0171|ENGINEER", "ACME|BETTY, ANN", "BETA|CAROL|||SALES"};
    const std::vector<std::string> card2 = {"ACME|ALAN|0171|ENGINEER", "ACME|BETTY  ANN", "BETA|CAROL|||SALES"};
    const std::vector<std::string> memo_titled = {"DATE:1994/5/1/LUNCH/WHERE:CAFe", "DATE:SHOPPING/MILK/WHERE:"};
    const Case cases[] = {
        {1, "1 2", "1", tel1},
        {1, "2 2", "2", tel2},
        {1, "3 Enter 2", "3 Enter", tel3},
        {2, "1 2", "1", card1},
        {2, "2 2", "2", card2},
        {2, "3 Enter 2", "3 Enter", card1},
        {3, "1 1 2", "1 1", memo_titled},
        {3, "2 2 2", "2 2", {"DATE:1994/5/1/LUNCH/WHERE:CAFe", "SHOPPING/MILK"}},
        {3, "3 1 '20' Down '12' Down '9' Enter 2", "3 1 '21' Down '13' Down '10' Enter", memo_titled},
    };
    for (const Case& c : cases) {
        TempDir from, to;
        write_convert_set(from.path);
        test::run_keys(from.path, export_keys(c.mode, std::string(c.out_keys) + " 'OUT.TXT' Enter Enter"));
        ASSERT_TRUE(test::file_exists(from.file("OUT.TXT"))) << c.out_keys;
        test::write_file_bytes(to.file("IN.TXT"), test::read_file_bytes(from.file("OUT.TXT")));
        test::run_keys(to.path, "F10 F" + std::to_string(c.mode) + " F2 F6 8 1 " + c.in_keys + " 'IN.TXT' Enter Enter");
        EXPECT_EQ(test::stored_texts(to.path, c.mode), c.stored) << c.mode << " " << c.out_keys;
    }
}

// The options of a choice box (inside its frame) and the prompt row.
std::string panel_row(int row) { return test::trimmed(row_text(44, row, 29)); }
std::string prompt_row(int row) { return test::trimmed(row_text(43, row, 32)); }

TEST(FileConvertFlow, ChoiceBoxesOfferWhatTheStateAllows) {
    TempDir dir;
    write_convert_set(dir.path);
    // OUT state with entries: no TO KEM; key 1 does nothing.
    test::run_keys(dir.path, "F10 F1 F6 8 1");
    EXPECT_EQ(test::trimmed(row_text(46, 7, 20)), "FILE CONVERT");
    EXPECT_EQ(panel_row(9), "");
    EXPECT_EQ(panel_row(11), "2 FROM KEM");
    // IN state: both; FROM KEM chosen shows in reverse on the next box's
    // title and the format options.
    test::run_keys(dir.path, "F10 F1 F2 F6 8");
    EXPECT_EQ(panel_row(9), "1 TO KEM");
    EXPECT_EQ(panel_row(11), "2 FROM KEM");
    test::run_keys(dir.path, "F10 F1 F2 F6 8 2");
    EXPECT_EQ(test::trimmed(row_text(46, 7, 20)), " FROM KEM");
    EXPECT_TRUE(test::is_reverse(46, 7));
    EXPECT_EQ(panel_row(9), "1 FORMAT 1 FILE");
    EXPECT_EQ(panel_row(13), "3 FORMAT 3 FILE");
    // Memos ask for titles, the others go on to the range.
    test::run_keys(dir.path, "F10 F3 F6 8 2 1");
    EXPECT_EQ(panel_row(9), "1 INCLUDE TITLES");
    EXPECT_EQ(panel_row(11), "2 DO NOT INCLUDE TITLES");
    test::run_keys(dir.path, "F10 F1 F6 8 2 1");
    EXPECT_EQ(panel_row(9), "1 SELECTED DATA ITEMS");
    EXPECT_EQ(panel_row(11), "2 MODE DATA ITEMS");
    // The name field under the direction bar, and the confirmation.
    test::run_keys(dir.path, "F10 F1 F6 8 2 1 2");
    EXPECT_EQ(test::trimmed(row_text(45, 4, 10)), " FROM KEM");
    EXPECT_EQ(test::trimmed(row_text(43, 6, 9)), "FILE NAME");
    test::run_keys(dir.path, "F10 F1 F6 8 2 1 2 'OUT.TXT' Enter");
    EXPECT_EQ(test::trimmed(row_text(43, 19, 32)), "FILE CONVERT  YES[ENTER]/NO[ESC]");
    // Esc there writes nothing.
    test::run_keys(dir.path, "F10 F1 F6 8 2 1 2 'OUT.TXT' Enter Esc");
    EXPECT_FALSE(test::file_exists(dir.file("OUT.TXT")));
    // An empty directory in the IN state: TO KEM only.
    TempDir empty;
    test::run_keys(empty.path, "F10 F1 F2 F6 8");
    EXPECT_EQ(panel_row(9), "1 TO KEM");
    EXPECT_EQ(panel_row(11), "");
}

TEST(FileConvertFlow, LengthTableScreen) {
    TempDir dir;
    write_convert_set(dir.path);
    test::run_keys(dir.path, "F10 F1 F6 8 2 3");
    EXPECT_EQ(test::trimmed(row_text(45, 6, 29)), "No        ITEM        LENGTH");
    EXPECT_EQ(test::trimmed(row_text(44, 8, 30)), "  1 \xB3NAME            \xB3    31");
    EXPECT_EQ(row_text(69, 10, 3), " 79");
    EXPECT_EQ(row_text(69, 11, 3), "  0");
    EXPECT_EQ(prompt_row(19), "SPECIFY LENGTH, PRESS [ENTER]");
    // Digits shift in from the right, at most three; Del takes the last.
    test::run_keys(dir.path, "F10 F1 F6 8 2 3 '5'");
    EXPECT_EQ(row_text(69, 8, 3), "315");
    test::run_keys(dir.path, "F10 F1 F6 8 2 3 Del Del '7' '9'");
    EXPECT_EQ(row_text(69, 8, 3), " 79");
    // A length above 384 is refused.
    test::run_keys(dir.path, "F10 F1 F6 8 2 3 '9'");
    EXPECT_EQ(row_text(69, 8, 3), "319");
    test::run_keys(dir.path, "F10 F1 F6 8 2 3 Del Del '39' '9'");
    EXPECT_EQ(row_text(69, 8, 3), " 39");
    // A total above the limit is shown in reverse and Enter does nothing.
    test::run_keys(dir.path, "F10 F1 F6 8 2 3 Del Del '300' Down Del Del '99' Enter");
    EXPECT_TRUE(test::is_reverse(71, 9));
    EXPECT_EQ(prompt_row(19), "SPECIFY LENGTH, PRESS [ENTER]");
    // Import: one more for every length.
    test::run_keys(dir.path, "F10 F1 F2 F6 8 1 3");
    EXPECT_EQ(row_text(69, 8, 3), " 32");
    EXPECT_EQ(prompt_row(19), "LENGTH PLUS 1, PRESS [ENTER]");
    // Cards have a second page of columns 11-15.
    test::run_keys(dir.path, "F10 F2 F6 8 2 3 PgDn");
    EXPECT_EQ(row_text(44, 8, 3), " 11");
    EXPECT_EQ(row_text(44, 12, 3), " 15");
    // Memos: the narrow table; all lengths 0, so Enter starts it again.
    test::run_keys(dir.path, "F10 F3 F6 8 2 3 2 Enter");
    EXPECT_EQ(test::trimmed(row_text(52, 6, 13)), "No     LENGTH");
    EXPECT_EQ(row_text(61, 8, 3), "  0");
}

TEST(FileConvertFlow, FileNamesAndTheOverwriteQuestion) {
    struct Case {
        const char* name;
        bool refused;
    };
    const Case cases[] = {
        {"HKN@OSM.TXT", true}, {"hkn@osm", true}, {"A:HKN@OSM.CSV", true}, {"A/B.TXT", true},
        {"BAD*NAME.TXT", true}, {"A.B.C", true}, {".TXT", true}, {"NAME.T;T", true},
        {"OUT.TXT ", false}, {"out.txt", false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_convert_set(dir.path);
        test::run_keys(dir.path, export_keys(1, std::string("2 2 '") + c.name + "' Enter"));
        if (c.refused) {
            EXPECT_EQ(row_text(45, 10, 27), "INVALID DRIVE OR FILE NAME.") << c.name;
            EXPECT_EQ(test::trimmed(row_text(48, 19, 23)), "PLEASE PRESS [ESC] KEY.");
        } else {
            EXPECT_EQ(test::trimmed(row_text(43, 19, 32)), "FILE CONVERT  YES[ENTER]/NO[ESC]") << c.name;
        }
    }
    TempDir dir;
    write_convert_set(dir.path);
    test::write_file_bytes(dir.file("OUT.TXT"), {'O', 'L', 'D'});
    test::run_keys(dir.path, export_keys(1, "2 2 'OUT.TXT' Enter"));
    EXPECT_EQ(test::trimmed(row_text(43, 8, 31)), "OVERWRITE OK? [Y]/[N]");
    // N edits the name again; Esc leaves the file as it was.
    test::run_keys(dir.path, export_keys(1, "2 2 'OUT.TXT' Enter n Esc"));
    EXPECT_EQ(test::read_file_bytes(dir.file("OUT.TXT")), (std::vector<unsigned char>{'O', 'L', 'D'}));
    // A name typed in lower case finds the file; Y replaces it.
    test::run_keys(dir.path, export_keys(1, "2 2 'out.txt' Enter y Enter"));
    EXPECT_EQ(test::read_file_bytes(dir.file("OUT.TXT")), test::read_file_bytes(golden_path("telephone-format2.txt")));
    // Import of a file that is not there.
    test::run_keys(dir.path, "F10 F1 F2 F6 8 1 2 'NONE.TXT' Enter");
    EXPECT_EQ(row_text(45, 10, 27), "     FILE NOT FOUND !!     ");
}

// What lands in the file: the entries chosen with SET in list order, or
// the lines written before Esc stopped the run.
TEST(FileConvertFlow, SelectedEntriesAndEscDuringTheExport) {
    struct Case {
        const char* keys;
        const char* file;
    };
    const Case cases[] = {
        {"2 1 'OUT.TXT' Enter S-Down S-Down F4 S-Up S-Up F4 Enter",
         "MuLLER,+49 30,BERLINMITTE\r\nSMITH  JOHN,0171 123,LONDON\r\n"},
        {"2 2 'OUT.TXT' Enter Enter Esc", "MuLLER,+49 30,BERLINMITTE\r\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_convert_set(dir.path);
        test::run_keys(dir.path, export_keys(1, c.keys));
        auto bytes = test::read_file_bytes(dir.file("OUT.TXT"));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.file) << c.keys;
    }
}

TEST(FileConvertFlow, DiskFullAndWriteErrorLeaveNoHalfFile) {
    struct Case {
        bool existing;
        bool disk_full;
        const char* message;
    };
    const Case cases[] = {
        {false, true, "       DISK FULL !!        "},
        {true, true, "       DISK FULL !!        "},
        {true, false, "      WRITE ERROR !!       "},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_convert_set(dir.path);
        if (c.existing) test::write_file_bytes(dir.file("OUT.TXT"), {'O', 'L', 'D'});
        const std::string keys = std::string("2 2 'OUT.TXT' Enter ") + (c.existing ? "y " : "") + "Enter";
        test::run_program(dir.path, {}, "Enter " + export_keys(1, keys), [&] {
            // From the first write of the run on.
            if (c.disk_full) fault_plan.disk_full_from = 1;
            else fault_plan.write_error_at = 1;
        });
        EXPECT_EQ(row_text(45, 10, 27), c.message);
        if (c.existing)
            EXPECT_EQ(test::read_file_bytes(dir.file("OUT.TXT")), (std::vector<unsigned char>{'O', 'L', 'D'}));
        else
            EXPECT_FALSE(test::file_exists(dir.file("OUT.TXT")));
        EXPECT_EQ(test::files_in(dir.path), c.existing ? 7 : 6) << "a temporary file was left";
    }
}

TEST(FileConvertFlow, DrivesAndDirectoriesAsFileChangeMapsThem) {
    TempDir dir, drive;
    write_convert_set(dir.path);
    ::mkdir((drive.path + "/SUB").c_str(), 0755);
    auto with_drive = [&] { ::setenv("KEM_DRIVE_T", drive.path.c_str(), 1); };
    test::run_program(dir.path, {}, "Enter " + export_keys(1, "2 2 't:\\sub\\out.txt' Enter Enter"), with_drive);
    EXPECT_EQ(test::read_file_bytes(drive.file("SUB/OUT.TXT")), test::read_file_bytes(golden_path("telephone-format2.txt")));
    // A drive no directory stands for, and a directory that is not there.
    for (const char* name : {"Q:OUT.TXT", "T:\\NONE\\OUT.TXT"}) {
        test::run_program(dir.path, {}, "Enter " + export_keys(1, std::string("2 2 '") + name + "' Enter"), with_drive);
        EXPECT_EQ(row_text(45, 10, 27), "INVALID DRIVE OR FILE NAME.") << name;
    }
    ::unsetenv("KEM_DRIVE_T");
}

TEST(FileConvertFlow, FullDiskDuringTheImportKeepsTheEntriesBefore) {
    TempDir dir;
    std::string file;
    for (int i = 0; i < 40; ++i) file += "NAME" + std::to_string(100 + i) + ",1\r\n";
    test::write_file_bytes(dir.file("IN.TXT"), std::vector<unsigned char>(file.begin(), file.end()));
    test::run_program(dir.path, {}, "Enter F10 F1 F2 F6 8 1 2 'IN.TXT' Enter Enter", [] {
        fault_plan.disk_full_from = 60;
    });
    auto texts = test::stored_texts(dir.path, 1);
    EXPECT_GT(texts.size(), 0u);
    EXPECT_LT(texts.size(), 40u);
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], "NAME" + std::to_string(100 + i) + "|1");
}

}  // namespace
}  // namespace kem
