#include "function_menu/file_change.h"

#include <sys/stat.h>

#include "function_menu/function_menu.h"
#include "menu_fixture.h"
#include "platform/dos_files.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "support/fault_plan.h"

namespace kem {
namespace {

using test::row_text;

std::string base_of(const char* typed) {
    char out[FILE_NAME_SIZE] = {};
    if (file_change_base_path(typed, out, FILE_NAME_SIZE - 4) != NAME_ACCEPTED) return "(refused)";
    return out;
}

TEST(FileChangeName, DriveDirectoryAndBaseRules) {
    const struct {
        const char* typed;
        const char* base;
    } cases[] = {
        {"b:\\work\\mydata", "b:\\work\\MYDATA"},   // only the base name turns upper case
        {"mydata", "MYDATA"},
        {"MyData.txt", "MYDATA"},                   // no extension of the user's
        {"abcdefghij", "ABCDEFGH"},                 // cut to eight
        {"c:\\\\\\top\\x", "c:\\top\\X"},           // one backslash where several open the directory
        {"\\\\data", "\\DATA"},
        {"b:here", "b:HERE"},                       // the current directory of that drive
        {"sub\\dir\\name", "sub\\dir\\NAME"},
        {"my data", "(refused)"},                   // a blank in the base name
        {"hkn@osm", "(refused)"},                   // the secret set's name
        {"HKN@OSM.X", "(refused)"},
        {"a/b", "(refused)"},
        {"b:\\work\\", "(refused)"},                // no base name at all
        {"1:name", "(refused)"},                    // no drive letter
        {"na*me", "(refused)"},
        {"x:\\a:b\\c", "(refused)"},
    };
    for (const auto& c : cases) EXPECT_EQ(base_of(c.typed), c.base) << c.typed;
}

TEST(FileChangeName, SingleDriveRule) {
    test::reset_for_test();
    dos.diskette_drives = 1;
    dos.single_drive_map = 0;  // the one diskette drive stands for A:
    EXPECT_EQ(base_of("b:data"), "(refused)");
    EXPECT_EQ(base_of("a:data"), "a:DATA");
}

class FileChange : public test::MenuTest {
protected:
    int menu(const std::string& keys) {
        prog.current_kind = KIND_TELEPHONE;
        test::queue_keys(keys);
        MenuContext ctx = menu_context(KIND_TELEPHONE);
        return function_menu(ctx);
    }
    std::string name(int i) { return prog.file_names[static_cast<size_t>(i)].data(); }
};

TEST_F(FileChange, NewSetLandsInTheDirectoryOfTheDrive) {
    ::mkdir((dir.path + "/work").c_str(), 0755);
    ::setenv("KEM_DRIVE_B", dir.path.c_str(), 1);
    kind_state.space_short = 1;
    EXPECT_EQ(menu("0 'b:\\work\\mydata' Enter"), ITEM_FILE_CHANGE) << test::screen_dump();
    EXPECT_EQ(name(FILE_TEL), "b:\\work\\MYDATA.TEL");
    const char* ext[10] = {"TEL", "TMK", "BSI", "BMK", "MEM", "MMK", "SCH", "SMK", "CAL", "CDM"};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(name(i), std::string("b:\\work\\MYDATA.") + ext[i]);
    EXPECT_EQ(kind_state.space_short, 0);
    EXPECT_FALSE(test::file_exists(dir.path + "/work/@dmmy")) << "the probe leaves nothing behind";
    // The mode opens the set under the new names: the files are where drive B is.
    select_kind_files(KIND_TELEPHONE);
    ASSERT_GE(open_kind_files(), 0);
    EXPECT_TRUE(test::file_exists(dir.path + "/work/MYDATA.TEL"));
    EXPECT_TRUE(test::file_exists(dir.path + "/work/MYDATA.TMK"));
    close_kind_files();
    // The mode can go back when the new set cannot be used.
    revert_file_change();
    EXPECT_EQ(name(FILE_TEL), "KEMTOOL.TEL");
    ::unsetenv("KEM_DRIVE_B");
}

TEST_F(FileChange, FieldAndStartText) {
    EXPECT_TRUE(test::runs_to_end([&] { menu("0"); }));
    EXPECT_EQ(row_text(48, 11, 16), "CHANGE FILE NAME");
    EXPECT_TRUE(test::is_reverse(48, 11));
    EXPECT_EQ(row_text(45, 13, 24), "KEMTOOL                 ");
    EXPECT_EQ(text_cursor.col, 45) << "the cursor starts on the first character";
    EXPECT_EQ(text_cursor.enabled, 1);
}

TEST_F(FileChange, UnchangedOrCancelledKeepsTheNames) {
    for (const char* keys : {"0 Enter", "0 'xyz' Esc", "0 'xyz' F6", "0 Right Right F4"}) {
        EXPECT_EQ(menu(keys), -1) << keys;
        EXPECT_EQ(name(FILE_TEL), "KEMTOOL.TEL") << keys;
    }
    // Editing goes on over other keys and continues where the cursor was.
    EXPECT_EQ(menu("0 'AB' Up F1 'CD' Del Del Del Enter"), ITEM_FILE_CHANGE);
    EXPECT_EQ(name(FILE_TEL), "ABCD.TEL");
}

TEST_F(FileChange, RefusedNamesAreReportedAndChangeNothing) {
    static int redraws;
    redraws = 0;
    function_menu_hooks.redraw_mode_screen = [] { ++redraws; };
    const char* const typed[] = {
        "0 'my data' Enter",          // a blank inside the base name
        "0 'hkn@osm' Enter",          // the secret set's base name
        "0 'a/b' Del Del Del Del Enter",
        "0 'T:\\nodir\\data' Enter",  // a directory that does not exist
        "0 'Q:data' Enter",           // a drive that maps to no directory
    };
    int n = 0;
    for (const char* keys : typed) {
        prog.search_flag = 1;
        test::queue_keys(keys);
        prog.current_kind = KIND_TELEPHONE;
        MenuContext ctx = menu_context(KIND_TELEPHONE);
        EXPECT_TRUE(test::runs_to_end([&] { function_menu(ctx); })) << keys;
        EXPECT_EQ(row_text(45, 10, 27), "INVALID DRIVE OR FILE NAME.") << keys << "\n" << test::screen_dump();
        EXPECT_EQ(menu(std::string(keys) + " Esc"), -1) << keys;
        EXPECT_EQ(name(FILE_TEL), "KEMTOOL.TEL") << keys;
        EXPECT_EQ(prog.search_flag, 0) << "the SEARCH indicator goes off";
        EXPECT_EQ(text_cursor.enabled, 0);
        EXPECT_EQ(redraws, ++n) << "the mode screen comes back";
    }
}

TEST_F(FileChange, DirectoryThatTakesNoFilesIsAWriteProtectedDisk) {
    fault_plan.create_calls = 0;
    fault_plan.create_error_at = 1;
    fault_plan.create_error = DOS_ACCESS_DENIED;
    prog.current_kind = KIND_TELEPHONE;
    test::queue_keys("0 'T:mySET' Enter");
    MenuContext ctx = menu_context(KIND_TELEPHONE);
    EXPECT_TRUE(test::runs_to_end([&] { function_menu(ctx); }));
    EXPECT_EQ(row_text(45, 10, 27), "  WRITE PROTECT ERROR !!   ");
    reset_fault_plan();
    fault_plan.create_error_at = 1;
    fault_plan.create_error = DOS_ACCESS_DENIED;
    EXPECT_EQ(menu("0 'T:mySET' Enter Esc"), -1);
    EXPECT_EQ(name(FILE_TEL), "KEMTOOL.TEL");
    // Once the directory takes files the same name is accepted.
    reset_fault_plan();
    EXPECT_EQ(menu("0 'T:mySET' Enter"), ITEM_FILE_CHANGE);
    EXPECT_EQ(name(FILE_TEL), "T:MYSET.TEL");
}

class CodeTable : public test::MenuTest {
protected:
    int choose(const std::string& keys) {
        test::queue_keys(keys);
        return code_table();
    }
};

TEST_F(CodeTable, MovesStayInsideTheTable) {
    const struct {
        const char* keys;
        int code;
    } cases[] = {
        {"Enter", 181},
        {"Up Left Enter", 181},                       // nothing above the first row or left of code 0
        {"Right Enter", 144},
        {"Down Enter", 173},
        {"Down Down Down Down Down Enter", 212},      // the last row's first code
        {"Down Down Down Down Down Down Enter", 212},  // no row below the last
        {"Down Down Down Down Down Right Right Right Right Right Right Right Enter", 21},  // code 82
        {"Down Down Down Down Down Right Right Right Right Right Right Right Right Enter", 21},
        // Down from a column the last row does not reach does nothing.
        {"Down Down Down Down Right Right Right Right Right Right Right Right Down Enter", 241},
        {"Right Right Left F4", 144},
        {"Right x F1 PgDn Enter", 144},
        {"Right Esc", 0},
        {"Right F6", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(choose(c.keys), c.code) << c.keys;
}

TEST_F(CodeTable, LayoutAndSelection) {
    EXPECT_TRUE(test::runs_to_end([&] { choose("Right Down"); }));
    EXPECT_EQ(row_text(46, 7, 16), "  C O D E       ");
    EXPECT_TRUE(test::is_reverse(46, 7));
    EXPECT_EQ(read_cell(44, 8), 181);
    EXPECT_EQ(read_cell(72, 8), 202);
    EXPECT_EQ(read_cell(44, 18), 212);
    EXPECT_EQ(read_cell(58, 18), 21);
    EXPECT_EQ(read_cell(60, 18), 0) << "nothing after the 83rd code";
    EXPECT_TRUE(test::is_reverse(46, 10)) << "code 16 selected";
    EXPECT_FALSE(test::is_reverse(46, 8));
    EXPECT_FALSE(test::is_reverse(44, 8));
    EXPECT_EQ(read_cell(42, 19), 192);
}

}  // namespace
}  // namespace kem
