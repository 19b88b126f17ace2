/*
 * Checks where the titles of entry fields come from: built-in defaults for each kind, or six
 * message titles read from a title file beside the data file. The plain tests need no disk, while
 * the TitleFile tests write raw bytes to a temporary drive T and call load_titles(), which returns
 * 1 when titles were taken from the file and 0 when the defaults apply. The loaded titles are
 * global, so the checks read them back through field_title().
 */
#include "addressbook/field_titles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "screen/messages.h"
#include "support/fault_plan.h"
#include "support/flow.h"

namespace kem {
namespace {

// Lives outside the fixture so that the captureless hook can reach it; it outlasts each test, so
// SetUp must zero it.
int notices_closed = 0;

class TitleFile : public ::testing::Test {
protected:
    test::TempDir dir;
    void SetUp() override {
        test::reset_for_test();
        ::setenv("KEM_DRIVE_T", dir.path.c_str(), 1);
        notices_closed = 0;
        message_hooks.notice_closed = [] { ++notices_closed; };
    }
    void TearDown() override { ::unsetenv("KEM_DRIVE_T"); }
    void write_titles(const std::vector<unsigned char>& bytes) { test::write_file_bytes(dir.file("KEMTOOL.NAM"), bytes); }
    // Collects just the six changeable titles, which start at field 3 for kind 1 and at field 9
    // for kind 2.
    static std::vector<std::string> message_titles(int kind) {
        std::vector<std::string> v;
        for (int i = 0; i < MESSAGE_TITLE_COUNT; ++i) v.push_back(field_title(first_message_field(kind) + i));
        return v;
    }
};

// A block of six 32-byte titles, each zero-terminated.
std::vector<unsigned char> block_of(const std::vector<std::string>& titles) {
    // The zero fill supplies the terminators, so each title must be shorter than its slot and
    // there may be at most six. Title 3, for example, starts at byte 96.
    std::vector<unsigned char> b(TITLE_BLOCK_SIZE, 0);
    for (size_t i = 0; i < titles.size(); ++i)
        std::memcpy(b.data() + i * TITLE_TEXT_SIZE, titles[i].data(), titles[i].size());
    return b;
}

const std::vector<std::string> defaults = {"FREE 1", "FREE 2", "FREE 3", "FREE 4", "FREE 5", "FREE 6"};

TEST(FieldTitles, DefaultsPerKind) {
    set_default_titles(1);
    EXPECT_STREQ(field_title(0), "NAME");
    EXPECT_STREQ(field_title(2), "ADDRESS");
    EXPECT_STREQ(field_title(3), "FREE 1");
    EXPECT_STREQ(field_title(8), "FREE 6");
    // Kind 1 ends at field 8; an index past the end gives an empty string.
    EXPECT_STREQ(field_title(9), "");
    set_default_titles(2);
    EXPECT_STREQ(field_title(0), "EMPLOYER");
    EXPECT_STREQ(field_title(8), "FAX NUMBER");
    EXPECT_STREQ(field_title(14), "FREE 6");
    set_default_titles(3);
    EXPECT_STREQ(field_title(0), "");
}

TEST(FieldTitles, FileName) {
    char out[40];
    ASSERT_EQ(title_file_name("KEMTOOL.TEL", out, sizeof out), 0);
    EXPECT_STREQ(out, "KEMTOOL.NAM");
    // The dot in the directory name must stay untouched; only the extension of the last part is
    // replaced.
    ASSERT_EQ(title_file_name("B:\\DATA.X\\HKN@OSM.BSI", out, sizeof out), 0);
    EXPECT_STREQ(out, "B:\\DATA.X\\HKN@OSM.NAM");
    ASSERT_EQ(title_file_name("B:NOEXT", out, sizeof out), 0);
    EXPECT_STREQ(out, "B:NOEXT.NAM");
    // KEMTOOL.NAM needs 12 bytes with its terminator, so a buffer of 8 is refused.
    EXPECT_EQ(title_file_name("KEMTOOL.TEL", out, 8), -1);
}

TEST_F(TitleFile, MissingFileGivesDefaultsSilently) {
    EXPECT_EQ(load_titles(1, "T:KEMTOOL.TEL"), 0);
    EXPECT_EQ(message_titles(1), defaults);
    EXPECT_EQ(notices_closed, 0);
}

TEST_F(TitleFile, BlocksPerKind) {
    std::vector<unsigned char> bytes = block_of({"HOME", "MOBILE", "", "BIRTHDAY", "E", "F"});
    std::vector<unsigned char> card = block_of({"WEB", "B", "C", "D", "E", "F"});
    // Both kinds share one file: the telephone block comes first and the card block follows
    // directly, at byte 192.
    bytes.insert(bytes.end(), card.begin(), card.end());
    write_titles(bytes);
    EXPECT_EQ(load_titles(1, "T:KEMTOOL.TEL"), 1);
    // An empty title inside a valid block stays empty and does not fall back to FREE 3.
    EXPECT_EQ(message_titles(1), (std::vector<std::string>{"HOME", "MOBILE", "", "BIRTHDAY", "E", "F"}));
    EXPECT_STREQ(field_title(0), "NAME");
    EXPECT_EQ(load_titles(2, "T:KEMTOOL.BSI"), 1);
    EXPECT_EQ(field_title(9), std::string("WEB"));
    EXPECT_STREQ(field_title(1), "NAME");
}

TEST_F(TitleFile, ShortFileAndEmptyBlockGiveDefaults) {
    // Only the telephone block exists: the business cards keep their defaults.
    write_titles(block_of({"HOME", "B", "C", "D", "E", "F"}));
    // The file ends exactly where the card block would begin.
    EXPECT_EQ(load_titles(2, "T:KEMTOOL.BSI"), 0);
    EXPECT_EQ(message_titles(2), defaults);
    // A block cut short counts as unreadable.
    write_titles(std::vector<unsigned char>(100, 'X'));
    EXPECT_EQ(load_titles(1, "T:KEMTOOL.TEL"), 0);
    EXPECT_EQ(message_titles(1), defaults);
    // A block that starts with FFh holds no titles (MESSAGE EDIT writes it
    // for the telephone directory when only the cards have titles).
    std::vector<unsigned char> none(TITLE_BLOCK_SIZE, 0);
    none[0] = 0xFF;
    std::vector<unsigned char> card = block_of({"WEB", "B", "C", "D", "E", "F"});
    none.insert(none.end(), card.begin(), card.end());
    write_titles(none);
    EXPECT_EQ(load_titles(1, "T:KEMTOOL.TEL"), 0);
    EXPECT_EQ(message_titles(1), defaults);
    // The FFh mark empties only its own block; the card block behind it still loads.
    EXPECT_EQ(load_titles(2, "T:KEMTOOL.BSI"), 1);
    EXPECT_STREQ(field_title(9), "WEB");
}

TEST_F(TitleFile, DamagedBlockGivesDefaults) {
    // Bytes no title can hold (a control code, a field separator, a record
    // end) mean the block is not a title block at all.
    for (unsigned char bad : {0x07, 0xE0, 0xF0, 0xFF, 0xB2}) {
        std::vector<unsigned char> b = block_of({"HOME", "WORK", "C", "D", "E", "F"});
        // Hits the third character of the second title, the R in WORK. The first title is intact,
        // yet the whole block is rejected. FFh is tested here inside a title, not as the mark at
        // the start of a block.
        b[TITLE_TEXT_SIZE + 2] = bad;
        write_titles(b);
        EXPECT_EQ(load_titles(1, "T:KEMTOOL.TEL"), 0) << int(bad);
        EXPECT_EQ(message_titles(1), defaults) << int(bad);
    }
}

TEST_F(TitleFile, UnterminatedTitlesAreCutAtFifteen) {
    // There is no zero byte in the whole block, so only the length limit can end a title.
    write_titles(std::vector<unsigned char>(TITLE_BLOCK_SIZE, 'Q'));
    EXPECT_EQ(load_titles(1, "T:KEMTOOL.TEL"), 1);
    for (const auto& t : message_titles(1)) EXPECT_EQ(t, std::string(15, 'Q'));
}

TEST_F(TitleFile, OpenErrorIsReported) {
    write_titles(block_of({"HOME", "B", "C", "D", "E", "F"}));
    // The file exists and holds valid titles, so the defaults below can only result from the
    // failed open.
    fault_plan.open_error_at = 1;
    fault_plan.open_error = DOS_ACCESS_DENIED;
    fault_plan.open_critical = CRIT_NOT_READY;
    test::queue_keys("Esc");
    EXPECT_EQ(load_titles(1, "T:KEMTOOL.TEL"), 0);
    // Unlike a missing file, which passes silently, a failed open shows one notice before the
    // defaults are used.
    EXPECT_EQ(notices_closed, 1);
    EXPECT_EQ(message_titles(1), defaults);
}

}  // namespace
}  // namespace kem
