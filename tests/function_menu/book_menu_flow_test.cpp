// The FUNCTION menu inside the running program: the telephone directory's
// driver with the menu's hooks registered, driven by key scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "addressbook/field_titles.h"
#include "function_menu/book_menu.h"
#include "screen/program_state.h"
#include "support/flow.h"

namespace kem {
namespace {

using test::row_text;

// The menu as kemtool itself wires it at start-up.
test::FlowResult run(const test::TempDir& dir, const std::string& keys) {
    return test::run_program(dir.path, {}, "Enter " + keys);
}

std::vector<std::string> menu_rows() {
    std::vector<std::string> rows;
    for (int key = 0; key < 10; ++key) {
        std::string r = row_text(43, 8 + key, 31);
        while (!r.empty() && r.back() == ' ') r.pop_back();
        rows.push_back(r);
    }
    return rows;
}

const std::string N;

TEST(BookMenuFlow, OutStateMenuWithAndWithoutEntries) {
    test::TempDir dir;
    run(dir, "F1 F6");
    EXPECT_EQ(menu_rows(), (std::vector<std::string>{"0 FILE CHANGE", N, N, "3 DATA COMMUNICATION", N, N, N, N, N,
                                                     "9 CODE"}))
        << test::screen_dump();
    run(dir, "F1 F2 'SMITH' F3 '0171' F4 F2 F6");
    EXPECT_EQ(menu_rows(), (std::vector<std::string>{"0 FILE CHANGE", N, N, "3 DATA COMMUNICATION", N, N, N, N,
                                                     "8 FILE CONVERT", "9 CODE"}))
        << test::screen_dump();
    // With a search text typed only CODE is offered, and its character goes
    // into the search text at the cursor.
    run(dir, "F1 'SM' F6");
    EXPECT_EQ(menu_rows(), (std::vector<std::string>{N, N, N, N, N, N, N, N, N, "9 CODE"}));
    run(dir, "F1 'SM' F6 9 Right Enter");
    EXPECT_EQ(row_text(43, 5, 3), "SM\x90");
    EXPECT_EQ(row_text(43, 8, 20), std::string(20, ' ')) << "the menu is gone";
}

TEST(BookMenuFlow, InStateMenuOfTheShownEntry) {
    test::TempDir dir;
    run(dir, "F1 F2 'SMITH' F4 F6");
    EXPECT_EQ(menu_rows(),
              (std::vector<std::string>{"0 UNMARKED DATA ITEM DELETE", "1 MESSAGE EDIT (FREE 1 - 6)", N,
                                        "3 DATA COMMUNICATION", "4 DATA ITEM EDIT", "5 INDIVIDUAL DATA ITEM DELETE",
                                        "6 DATA ITEM COPY", "7 DATA ITEM TO SECRET AREA", "8 FILE CONVERT", "9 CODE"}))
        << test::screen_dump();
    // "n" keeps the entry; "y" deletes it and the files go with the last entry.
    run(dir, "F1 S-Down S-Down F2 F6 5");
    EXPECT_EQ(row_text(44, 11, 29), "INDIVIDUAL DATA ITEM DELETE ?") << test::screen_dump();
    run(dir, "F1 S-Down S-Down F2 F6 5 n");
    EXPECT_TRUE(test::file_exists(dir.file("KEMTOOL.TEL")));
    run(dir, "F1 S-Down S-Down F2 F6 5 y");
    EXPECT_FALSE(test::file_exists(dir.file("KEMTOOL.TEL"))) << test::screen_dump();
}

TEST(BookMenuFlow, ItemsWithNothingBehindThemLeaveTheShownEntry) {
    // The communication menu left at once: the entry stays shown.  (FILE
    // CONVERT, item 8, has its own flows.)
    test::TempDir dir;
    run(dir, "F1 F2 'AAA' F4 'SMITH' F4");
    for (const char* keys : {"F6 3"}) {
        run(dir, std::string("F1 S-Down S-Down S-Down F2 ") + keys);
        EXPECT_EQ(row_text(33, 4, 12), "D  A  T  A  ") << keys << "\n" << test::screen_dump();
        EXPECT_EQ(row_text(43, 5, 5), "SMITH") << keys;
        EXPECT_EQ(row_text(6, 4, 5), "SMITH") << keys << ": the list page stays";
        EXPECT_TRUE(test::is_reverse(6, 4)) << keys;
    }
}

TEST(BookMenuFlow, AFoundEntryCanBeEditedOnceTheSearchTextIsGone) {
    // The search text counts as typed only while "SEARCH FOR ?" is up; the
    // entries it found, in RESULTS or in BROWSE after them, get the full menu.
    test::TempDir dir;
    run(dir, "F1 F2 'SMITH' F4 'JONES' F4 F2");
    for (const char* keys : {"F1 'SM' F8 S-Down F2 F6", "F1 'SM' F8 S-Down F8 F2 F6"}) {
        run(dir, keys);
        EXPECT_EQ(menu_rows()[4], "4 DATA ITEM EDIT") << keys << "\n" << test::screen_dump();
    }
    run(dir, "F1 'SM' F8 S-Down F2 F6 4");
    EXPECT_EQ(row_text(32, 4, 19), "D A T A   I N P U T") << test::screen_dump();
    EXPECT_EQ(row_text(43, 5, 6), "SMITH ");
}

TEST(BookMenuFlow, MessageEditRenamesTheFieldsOfTheMode) {
    test::TempDir dir;
    run(dir, "F1 F2 F6 1 Del Del Del Del Del Del 'HOME' F4");
    auto bytes = test::read_file_bytes(dir.file("KEMTOOL.NAM"));
    ASSERT_EQ(bytes.size(), 192u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "HOME");
    // The data input shows the new title on the fourth field.
    run(dir, "F1 F2 'A' F3 F3 F3");
    EXPECT_EQ(row_text(36, 8, 5), " HOME") << test::screen_dump();
}

TEST(BookMenuFlow, FileChangeOpensTheNewSet) {
    test::TempDir dir;
    run(dir, "F1 F6 0 'NEWSET' Del Enter F2 'JONES' F4");
    EXPECT_TRUE(test::file_exists(dir.file("NEWSET.TEL"))) << test::screen_dump();
    EXPECT_TRUE(test::file_exists(dir.file("NEWSET.TMK")));
    EXPECT_FALSE(test::file_exists(dir.file("KEMTOOL.TEL")));
    // A refused name changes nothing and the mode's screen comes back.
    run(dir, "F1 F6 0 'NEW SET' Enter Esc F2 'JONES' F4");
    EXPECT_TRUE(test::file_exists(dir.file("KEMTOOL.TEL")));
    EXPECT_EQ(row_text(8, 2, 27), "*** TELEPHONE DIRECTORY ***");
}

}  // namespace
}  // namespace kem
