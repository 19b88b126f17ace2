// The search of the telephone directory as the user works it: typing a
// search text with COMBINE, SEARCH and RANDOM SEARCH, the result rows and
// the search indicator, paging through results, the notices and the keys
// typed at them, Esc while "NOW SEARCHING !" is up, and damaged records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/system.h"
#include "storage/char_codes.h"
#include "storage/storage_support.h"
#include "support/book_files.h"
#include "support/flow.h"
#include "support/tmux_session.h"

namespace kem {
namespace {

using test::is_reverse;
using test::raw_text;
using test::row_text;
using test::run_keys;
using test::screen_dump;
using test::TempDir;

const std::string NOT_FOUND = "    DATA ITEM NOT FOUND !!     ";
const std::string TOO_MANY_TERMS = "  SEARCH SPECIFICATION ERROR.  ";

// A telephone directory of the entries (written with '|' for FIELD_END and
// '/' for LINE_BREAK), given in list order.
void write_directory(const TempDir& dir, const std::vector<std::string>& entries) {
    std::vector<std::string> slots;
    std::vector<uint16_t> words;
    for (size_t i = 0; i < entries.size(); ++i) {
        slots.push_back(raw_text(entries[i]));
        words.push_back(static_cast<uint16_t>(i + 1));
    }
    test::write_file_bytes(dir.file("KEMTOOL.TEL"), test::data_file_of(slots));
    test::write_file_bytes(dir.file("KEMTOOL.TMK"), test::index_file_of(words));
}

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}
// The text of result row r (1-17), columns 6-37, trailing blanks cut.
// With the data box open rows 4-19 end at column 24.
std::string result_row(int r, bool limited) { return trimmed(row_text(6, 2 + r, limited && r > 1 ? 19 : 32)); }
std::vector<std::string> result_rows(bool limited = false) {
    std::vector<std::string> v;
    for (int r = 1; r <= 17; ++r) v.push_back(result_row(r, limited));
    while (!v.empty() && v.back().empty()) v.pop_back();
    return v;
}
// A result row: the NAME, the NUMBER right-aligned to end in column 37.
std::string row(const std::string& name, const std::string& number) {
    return name + std::string(32 - name.size() - number.size(), ' ') + number;
}
bool search_indicator_on() { return row_text(12, 21, 8) == " SEARCH " && is_reverse(12, 21); }

TEST(BookSearch, CombinedTermsEachFindAFieldOfTheirOwn) {
    TempDir dir;
    write_directory(dir, {"ADAMS|1|SMOKE LANE", "JONES|0171 999|SMALL ST", "KEITH|5", "SMALL|0181", "SMITH|0171 123"});
    struct Case {
        const char* keys;
        std::vector<std::string> rows;
    } cases[] = {
        // One term: the NAME only, whatever begins the other fields.
        {"'SM' F8", {row("SMALL", "0181"), row("SMITH", "0171 123")}},
        // COMBINE: two fields, in any order of fields.
        {"'SM' F3 '0171' F8", {row("JONES", "0171 999"), row("SMITH", "0171 123")}},
        {"'0171' F3 'SM' F8", {row("JONES", "0171 999"), row("SMITH", "0171 123")}},
        // RANDOM SEARCH: inside any field.
        {"'ITH' F7", {row("KEITH", "5"), row("SMITH", "0171 123")}},
        {"'ALL' F7", {row("JONES", "0171 999"), row("SMALL", "0181")}},
        // Two terms that only fit one field find nothing.
        {"'SMI' F3 'SMIT' F8", {}},
        // Case matters.
        {"'smith' F8", {}},
        // Two COMBINE marks: an empty term matches every entry.
        {"'K' F3 F3 F8", {row("KEITH", "5")}},
    };
    for (const auto& c : cases) {
        run_keys(dir.path, std::string("F1 ") + c.keys);
        if (c.rows.empty()) {
            EXPECT_EQ(row_text(43, 9, 31), NOT_FOUND) << c.keys << "\n" << screen_dump();
            continue;
        }
        EXPECT_EQ(result_rows(), c.rows) << c.keys << "\n" << screen_dump();
        EXPECT_TRUE(search_indicator_on()) << c.keys;
        EXPECT_EQ(row_text(45, 4, 12), "D  A  T  A  ") << c.keys;
        EXPECT_FALSE(is_reverse(6, 3)) << "no result is selected at first";
    }
}

TEST(BookSearch, TenTermsAreRefusedAndNineAreSearched) {
    TempDir dir;
    write_directory(dir, {"ALPHA|1", "BETA|2"});
    std::string nine = "'A'";
    for (int i = 0; i < 8; ++i) nine += " F3";
    run_keys(dir.path, "F1 " + nine + " F8");
    EXPECT_EQ(result_rows(), (std::vector<std::string>{row("ALPHA", "1")})) << screen_dump();
    run_keys(dir.path, "F1 " + nine + " F3 F8");
    EXPECT_EQ(row_text(43, 9, 31), TOO_MANY_TERMS) << screen_dump();
    EXPECT_FALSE(search_indicator_on());
}

TEST(BookSearch, KeysTypedAtTheNotice) {
    TempDir dir;
    write_directory(dir, {"ALPHA|1", "BETA|2"});
    // A character begins a new search text, which then searches.
    run_keys(dir.path, "F1 'ZZ' F8 'B'");
    EXPECT_EQ(row_text(45, 4, 12), "SEARCH FOR ?");
    EXPECT_EQ(row_text(43, 5, 3), "B  ");
    EXPECT_EQ(row_text(43, 9, 31), std::string(31, ' '));
    run_keys(dir.path, "F1 'ZZ' F8 'B' 'E' F8");
    EXPECT_EQ(result_rows(), (std::vector<std::string>{row("BETA", "2")}));
    // Enter begins the new text with a line break: the cursor goes to row 6.
    run_keys(dir.path, "F1 'ZZ' F8 Enter 'Q'");
    EXPECT_EQ(row_text(43, 6, 2), "Q ") << screen_dump();
    // Left brings the old text back, to be corrected from its first
    // character (typing overwrites).
    run_keys(dir.path, "F1 'ZZ' F8 Left");
    EXPECT_EQ(row_text(45, 4, 12), "SEARCH FOR ?");
    EXPECT_EQ(row_text(43, 5, 3), "ZZ ");
    EXPECT_EQ(row_text(43, 9, 31), std::string(31, ' '));
    run_keys(dir.path, "F1 'XLPHA' F8 Right 'A' F8");
    EXPECT_EQ(result_rows(), (std::vector<std::string>{row("ALPHA", "1")})) << screen_dump();
    // CLEAR and Esc leave an empty text under "SEARCH FOR ?".
    for (const char* key : {"F1", "Esc"}) {
        run_keys(dir.path, std::string("F1 'ZZ' F8 ") + key);
        EXPECT_EQ(row_text(45, 4, 12), "SEARCH FOR ?") << key;
        EXPECT_EQ(row_text(43, 5, 2), "  ") << key;
        EXPECT_EQ(row_text(43, 9, 31), std::string(31, ' ')) << key;
    }
    // An empty file has no record at all.
    TempDir empty;
    run_keys(empty.path, "F1 'A' F8");
    EXPECT_EQ(row_text(43, 9, 31), "DATA ITEM NOT FOUND NO RECORD !");
}

std::string two(int i) { return (i < 10 ? "0" : "") + std::to_string(i); }

TEST(BookSearch, FortyMatchesPageForwardAndBack) {
    TempDir dir;
    std::vector<std::string> entries;
    for (int i = 1; i <= 40; ++i) {
        entries.push_back("HIT" + two(i) + "|" + std::to_string(i));
        entries.push_back("HOME" + two(i));
    }
    write_directory(dir, entries);
    auto hits = [](int from, int to, bool limited) {
        std::vector<std::string> v;
        for (int i = from; i <= to; ++i) {
            std::string n = std::to_string(i);
            bool row3 = v.empty();
            // With the data box open, rows 4-19 end at column 24.
            if (limited && !row3)
                v.push_back("HIT" + two(i));
            else
                v.push_back(row("HIT" + two(i), n));
        }
        return v;
    };
    run_keys(dir.path, "F1 'HIT' F8");
    EXPECT_EQ(result_rows(), hits(1, 17, false)) << screen_dump();
    run_keys(dir.path, "F1 'HIT' F8 S-PgDn");
    EXPECT_EQ(result_rows(true), hits(18, 34, true)) << screen_dump();
    EXPECT_TRUE(is_reverse(6, 3)) << "the first result of the new page is selected";
    EXPECT_EQ(row_text(43, 5, 5), "HIT18");
    run_keys(dir.path, "F1 'HIT' F8 S-PgDn S-PgDn");
    EXPECT_EQ(result_rows(true), hits(35, 40, true));
    run_keys(dir.path, "F1 'HIT' F8 S-PgDn S-PgDn S-PgDn");
    EXPECT_EQ(result_rows(true), hits(35, 40, true)) << "nothing follows: the page stays";
    run_keys(dir.path, "F1 'HIT' F8 S-PgDn S-PgDn S-PgUp");
    EXPECT_EQ(result_rows(true), hits(18, 34, true));
    // Stepping down past the bottom row brings the next match in.
    std::string down17;
    for (int i = 0; i < 18; ++i) down17 += " S-Down";
    run_keys(dir.path, "F1 'HIT' F8" + down17);
    EXPECT_EQ(result_rows(true), hits(2, 18, true)) << screen_dump();
    EXPECT_TRUE(is_reverse(6, 19));
    EXPECT_EQ(row_text(43, 5, 5), "HIT18");
    // F8 leaves the results for the whole list at the selected result.
    run_keys(dir.path, "F1 'HIT' F8 S-PgDn S-Down F8");
    EXPECT_FALSE(search_indicator_on());
    EXPECT_EQ(row_text(43, 5, 5), "HIT19");
    EXPECT_EQ(row_text(6, 3, 5), "HIT19");
}

TEST(BookSearch, EscWhileNowSearchingIsUpStopsTheSearch) {
    TempDir dir;
    std::vector<std::string> entries(400, "SMITH|1");
    write_directory(dir, entries);
    static bool seen_box = false;
    seen_box = false;
    auto press_esc_at_box = [] {
        sys.pump_hook = [] {
            if (!seen_box && row_text(51, 8, 15) == "NOW SEARCHING !") {
                seen_box = row_text(47, 10, 23) == "TO STOP PRESS [ESC] KEY";
                push_bios_key(BiosKey{27, SCAN_ESC, 0});
            }
        };
    };
    test::run_program(dir.path, {}, "Enter F1 'SM' F8", press_esc_at_box);
    EXPECT_TRUE(seen_box);
    EXPECT_FALSE(search_indicator_on()) << screen_dump();
    EXPECT_EQ(row_text(45, 4, 12), "D  A  T  A  ");
    EXPECT_EQ(row_text(43, 5, 2), "  ") << "the search text is gone";
    EXPECT_EQ(row_text(26, 6, 5), "  400");
    EXPECT_EQ(row_text(6, 3, 5), "     ") << "no results listed";
    // The same search without the Esc lists its results.
    run_keys(dir.path, "F1 'SM' F8");
    EXPECT_TRUE(search_indicator_on());
    EXPECT_EQ(row_text(6, 3, 5), "SMITH");
}

TEST(BookSearch, DamagedRecordsAreListedAndShownWithinTheirSlot) {
    TempDir dir;
    int no_code = -1;
    for (int d = 1; d < 256 && no_code < 0; ++d)
        if (disk_to_memory(static_cast<uint8_t>(d)) == 0) no_code = d;
    ASSERT_GT(no_code, 0);
    // Slot 1: 384 bytes, no TEXT_END; slot 2: a byte without a code after
    // "NAMEB"; slot 3 begins with what a read past slot 1 would find.
    test::Bytes data;
    std::string full = "NAMEA" + std::string(RECORD_SIZE - 5 - 3, 'X') + "XYZ";
    data.insert(data.end(), full.begin(), full.end());
    auto odd = test::disk_record("NAMEB?MORE");
    odd[5] = static_cast<uint8_t>(no_code);
    data.insert(data.end(), odd.begin(), odd.end());
    auto next = test::disk_record("WALL|1");
    data.insert(data.end(), next.begin(), next.end());
    auto end = test::disk_end_marker();
    data.insert(data.end(), end.begin(), end.end());
    test::write_file_bytes(dir.file("KEMTOOL.TEL"), data);
    test::write_file_bytes(dir.file("KEMTOOL.TMK"), test::index_file_of({1, 2, 3}));

    run_keys(dir.path, "F1 'NAME' F8");
    EXPECT_EQ(result_rows(), (std::vector<std::string>{"NAMEA" + std::string(27, 'X'), "NAMEB"})) << screen_dump();
    run_keys(dir.path, "F1 'XYZ' F7");
    EXPECT_EQ(result_rows(), (std::vector<std::string>{"NAMEA" + std::string(27, 'X')}));

    run_keys(dir.path, "F1 'XYZW' F7");
    EXPECT_EQ(row_text(43, 9, 31), NOT_FOUND);
    // The whole record in the data box: twelve lines, the last one "XYZ".
    run_keys(dir.path, "F1 'NAME' F8 S-Down");
    EXPECT_EQ(row_text(43, 5, 32), "NAMEA" + std::string(27, 'X')) << screen_dump();
    EXPECT_EQ(row_text(43, 16, 32), std::string(29, 'X') + "XYZ");
    EXPECT_EQ(row_text(43, 17, 32), std::string(32, ' '));
}

// Columns col .. col+n-1 of a captured row (UTF-8, one character a cell).
std::string cells_of(const std::string& line, int col, int n) {
    std::vector<std::string> chars;
    for (unsigned char c : line) {
        if ((c & 0xC0) != 0x80) chars.emplace_back();
        chars.back().push_back(static_cast<char>(c));
    }
    std::string out;
    for (int i = col; i < col + n; ++i) out += i < static_cast<int>(chars.size()) ? chars[static_cast<size_t>(i)] : " ";
    return out;
}

// The real program in a real terminal: a search after an entry was shown
// in the data box, paging, and the way back.
TEST(BookSearchTerminal, SearchAfterTheDataBoxWasOpen) {
    if (!test::tmux_available()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    std::vector<std::string> entries;
    for (int i = 1; i <= 20; ++i) entries.push_back("SM" + two(i) + "|0171 " + two(i));
    entries.push_back("ZED|1");
    write_directory(dir, entries);
    test::TmuxSession s;
    test::TmuxOptions o;
    o.cwd = dir.path;
    o.term = "xterm-256color";
    ASSERT_EQ(test::tmux_start(s, test::shell_quote(std::string(KEM_BINARY_DIR) + "/kemtool"), o), 0);
    ASSERT_TRUE(test::tmux_wait_for_text(s, "Press any key")) << test::tmux_screen_text(s);
    test::tmux_send_keys(s, "Enter");
    ASSERT_TRUE(test::tmux_wait_for_text(s, "QUIT")) << test::tmux_screen_text(s);
    // An entry stored and shown in the data box, back to INDEX, then a search.
    test::tmux_send_keys(s, "F10 F1 F2 'SM21' F3 '0171 21' F4");
    // The data box of the stored entry, not the data input (whose NAME and
    // NUMBER show as they are typed).
    auto stored_shown = [](const std::vector<std::string>& rows) {
        return rows.size() > 6 && rows[4].find("D  A  T  A") != std::string::npos &&
               rows[5].find("SM21") != std::string::npos && rows[6].find("0171 21") != std::string::npos;
    };
    ASSERT_TRUE(test::tmux_wait_for(s, stored_shown)) << test::tmux_screen_text(s);
    test::tmux_send_keys(s, "F2 Escape 'SM' F3 '0171' F8");
    auto results_up = [](const std::vector<std::string>& rows) {
        return rows.size() > 21 && rows[21].find("SEARCH") != std::string::npos && rows[3].find("SM01") != std::string::npos;
    };
    ASSERT_TRUE(test::tmux_wait_for(s, results_up)) << test::tmux_screen_text(s);
    std::vector<std::string> rows = test::tmux_capture(s);
    for (int r = 3; r <= 20; ++r) {
        EXPECT_EQ(cells_of(rows[static_cast<size_t>(r)], 39, 2), "  ") << "row " << r << "\n" << test::tmux_screen_text(s);
    }
    EXPECT_NE(rows[19].find("SM17"), std::string::npos);
    test::tmux_send_keys(s, "S-NPage");
    ASSERT_TRUE(test::tmux_wait_for_text(s, "SM21")) << test::tmux_screen_text(s);
    EXPECT_NE(test::tmux_capture(s)[6].find("0171 18"), std::string::npos) << "SM18 in the data box\n"
                                                                          << test::tmux_screen_text(s);
    test::tmux_send_keys(s, "Escape");
    ASSERT_TRUE(test::tmux_wait_for_text(s, "DATA ITEMS")) << test::tmux_screen_text(s);
    test::tmux_send_keys(s, "F10 F8");
    EXPECT_EQ(test::tmux_wait_exit(s), 0);
}

}  // namespace
}  // namespace kem
