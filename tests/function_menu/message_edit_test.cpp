/*
 * Drives the MESSAGE EDIT box with scripted keys and checks what reaches the title file, the
 * screen and the field titles the program uses. A test queues a key script, lets message_edit or
 * the function menu consume it, then reads KEMTOOL.NAM back in blocks of six titles per kind, or
 * reads the box rows off the headless screen. A script that runs out with the box open ends the
 * program there, and the screen stays readable. The failure tests arm fault_plan before the keys
 * run.
 */
#include "function_menu/message_edit.h"

#include "function_menu/function_menu.h"
#include "menu_fixture.h"
#include "platform/dos_files.h"
#include "screen/screen.h"
#include "support/fault_plan.h"

namespace kem {
namespace {

using test::row_text;

class MessageEdit : public test::MenuTest {
protected:
    // The title file lies beside the pair that set_kind_files names on T:, because KEM_DRIVE_T
    // points that drive at dir.path.
    std::string nam() { return dir.path + "/KEMTOOL.NAM"; }
    void SetUp() override {
        MenuTest::SetUp();
        set_default_titles(KIND_TELEPHONE);
        set_kind_files(KIND_TELEPHONE, "T:KEMTOOL.TEL", "T:KEMTOOL.TMK");
    }
    // The default titles are set again before every edit, so a title other than FREE n seen
    // afterwards came from the title file or from the keys, not from an earlier edit in the same
    // test.
    int edit(int kind, const std::string& keys) {
        prog.current_kind = static_cast<int16_t>(kind);
        if (kind == KIND_BUSINESS_CARD) set_kind_files(kind, "T:KEMTOOL.BSI", "T:KEMTOOL.BMK");
        set_default_titles(kind);
        test::queue_keys(keys);
        return message_edit(kind);
    }
    // Every title starts at a multiple of TITLE_TEXT_SIZE and the rest stays zero, so a title
    // shorter than its place is closed by a zero. Titles left out of the list become empty ones.
    static std::vector<unsigned char> block(const std::vector<std::string>& titles) {
        std::vector<unsigned char> b(TITLE_BLOCK_SIZE, 0);
        for (size_t i = 0; i < titles.size(); ++i)
            std::copy(titles[i].begin(), titles[i].end(), b.begin() + static_cast<long>(i * TITLE_TEXT_SIZE));
        return b;
    }
    // The six titles of a kind's block in the title file.
    std::vector<std::string> stored(int kind) {
        auto bytes = test::read_file_bytes(nam());
        std::vector<std::string> v;
        size_t at = static_cast<size_t>(kind - 1) * TITLE_BLOCK_SIZE;
        // A title counts only if its whole place lies inside the file, so a short or absent file
        // gives fewer than six titles instead of a read past the end.
        for (size_t i = 0; i < 6 && at + (i + 1) * TITLE_TEXT_SIZE <= bytes.size(); ++i)
            v.emplace_back(reinterpret_cast<const char*>(bytes.data() + at + i * TITLE_TEXT_SIZE));
        return v;
    }
    // Trailing blanks are cut off, so an empty title reads as "" and the rows can be compared
    // directly with the titles given to block().
    std::vector<std::string> boxed() {
        std::vector<std::string> v;
        for (int r = 10; r < 16; ++r) {
            std::string s = row_text(44, r, 29);
            while (!s.empty() && s.back() == ' ') s.pop_back();
            v.push_back(s);
        }
        return v;
    }
};

const std::vector<std::string> DEFAULTS = {"FREE 1", "FREE 2", "FREE 3", "FREE 4", "FREE 5", "FREE 6"};

TEST_F(MessageEdit, AllTitlesBlankedStoreTheDefaults) {
    std::string blank_all;
    // FREE n is six characters long and Del leaves the cursor where it is, so six of them empty a
    // title and Down arrives at the start of the next.
    for (int i = 0; i < 6; ++i) blank_all += "Del Del Del Del Del Del Down ";
    EXPECT_EQ(edit(KIND_TELEPHONE, blank_all + "F4"), 0);
    auto bytes = test::read_file_bytes(nam());
    EXPECT_EQ(bytes.size(), static_cast<size_t>(TITLE_BLOCK_SIZE));
    EXPECT_EQ(stored(KIND_TELEPHONE), DEFAULTS);
    // Byte 6 is the first one behind the six characters of FREE 1.
    EXPECT_EQ(bytes[6], 0) << "titles are zero-filled";
}

TEST_F(MessageEdit, TypedTitlesAreStoredAndUsedAtOnce) {
    // The hook's lambda captures nothing, so its counter has to be static. It is zeroed by hand
    // because a static keeps its value when the test is repeated in one process.
    static int redraws;
    redraws = 0;
    function_menu_hooks.titles_changed = [] { ++redraws; };
    // Enter goes to the next title at its start; Up and Down keep the position.
    EXPECT_EQ(edit(KIND_TELEPHONE, "Del Del Del Del Del Del 'HOME' Enter 'WORK' Down 'S' Up Up 'X' F4"), 0);
    // Up and Down keep the cursor column: S lands on column 4 of FREE 3, and
    // X two places after HOME, the gap becoming a blank.
    const std::vector<std::string> typed = {"HOME X", "WORK 2", "FREES3", "FREE 4", "FREE 5", "FREE 6"};
    EXPECT_EQ(stored(KIND_TELEPHONE), typed);
    EXPECT_STREQ(field_title(3), "HOME X");
    EXPECT_STREQ(field_title(4), "WORK 2");
    EXPECT_STREQ(field_title(0), "NAME");
    EXPECT_EQ(redraws, 1);
    // The next MESSAGE EDIT shows them; Esc keeps the file it did not create.
    EXPECT_TRUE(test::runs_to_end([&] { edit(KIND_TELEPHONE, ""); }));
    // edit() has just put the defaults back, so these titles can only have come from the file.
    EXPECT_EQ(boxed(), typed);
    EXPECT_EQ(row_text(45, 9, 25), "MESSAGE EDIT (FREE 1 - 6)");
    EXPECT_EQ(edit(KIND_TELEPHONE, "'Z' Esc"), 0);
    EXPECT_TRUE(test::file_exists(nam()));
    EXPECT_EQ(stored(KIND_TELEPHONE)[0], "HOME X");
}

TEST_F(MessageEdit, LongTitlesKeep29CharactersAndTheModeTakes15) {
    // The script types 36 characters. A to Z, 0 and 1 fill the first 28 places, then 2 to 9
    // overwrite each other on the 29th, so the stored title ends in 019.
    EXPECT_EQ(edit(KIND_TELEPHONE, "'ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789' F4"), 0);
    // The full field keeps the cursor on its last place, which takes what
    // is typed on.
    EXPECT_EQ(stored(KIND_TELEPHONE)[0], "ABCDEFGHIJKLMNOPQRSTUVWXYZ019");
    EXPECT_EQ(stored(KIND_TELEPHONE)[1], "FREE 2") << "a full field ends the turn, typing goes on in the same title";
    EXPECT_STREQ(field_title(3), "ABCDEFGHIJKLMNO");
}

TEST_F(MessageEdit, ShortOrDamagedFilesGiveTheDefaults) {
    // One bad byte anywhere costs the whole block: OK is a sound title, yet it gives way to FREE 1
    // when the second title holds a control or separator byte. Empty titles are no damage and are
    // shown empty. The 32 Q's fill their place with no closing zero, and the box takes the first
    // 29.
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
        std::vector<std::string> shown;
    } cases[] = {
        {"short file", std::vector<unsigned char>(100, 'A'), DEFAULTS},
        {"empty file", {}, DEFAULTS},
        {"no titles (FFh)", [] { auto b = block({"X"}); b[0] = 0xFF; return b; }(), DEFAULTS},
        {"control bytes", [] { auto b = block({"OK", "BAD\x01"}); return b; }(), DEFAULTS},
        {"separator bytes", [] { auto b = block({"OK", "BAD"}); b[33] = 0xE0; return b; }(), DEFAULTS},
        {"good block", block({"HOME", "", "THIRD"}), {"HOME", "", "THIRD", "", "", ""}},
        {"title without end", [] { auto b = block({std::string(32, 'Q')}); return b; }(),
         {std::string(29, 'Q'), "", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        test::write_file_bytes(nam(), c.bytes);
        EXPECT_TRUE(test::runs_to_end([&] { edit(KIND_TELEPHONE, ""); })) << c.what;
        EXPECT_EQ(boxed(), c.shown) << c.what;
        if (c.shown == DEFAULTS) {
            EXPECT_STREQ(field_title(3), "FREE 1") << c.what;
        }
    }
    // Storing over a damaged file writes a whole good block.
    test::write_file_bytes(nam(), std::vector<unsigned char>(100, 'A'));
    EXPECT_EQ(edit(KIND_TELEPHONE, "F4"), 0);
    EXPECT_EQ(stored(KIND_TELEPHONE), DEFAULTS);
}

TEST_F(MessageEdit, BusinessCardBlockBehindAnEmptyTelephoneBlock) {
    // No file exists yet, and the card block comes second, so a telephone block has to be written
    // in front of it. Its first byte FFh marks it as holding no titles.
    EXPECT_EQ(edit(KIND_BUSINESS_CARD, "'BANK' F4"), 0);
    auto bytes = test::read_file_bytes(nam());
    ASSERT_EQ(bytes.size(), static_cast<size_t>(2 * TITLE_BLOCK_SIZE));
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(stored(KIND_BUSINESS_CARD)[0], "BANK 1");
    EXPECT_STREQ(field_title(9), "BANK 1");
    // The telephone directory still reads its defaults from it.
    EXPECT_EQ(load_titles(KIND_TELEPHONE, "T:KEMTOOL.TEL"), 0);
    EXPECT_STREQ(field_title(3), "FREE 1");
    // And a later telephone edit leaves the card block alone.
    EXPECT_EQ(edit(KIND_TELEPHONE, "'PRIVATE' F4"), 0);
    EXPECT_EQ(stored(KIND_BUSINESS_CARD)[0], "BANK 1");
    // PRIVATE has seven letters and covers all six of FREE 1, while BANK above left the blank and
    // the 1 standing.
    EXPECT_EQ(stored(KIND_TELEPHONE)[0], "PRIVATE");
}

TEST_F(MessageEdit, EscDeletesAFileItCreated) {
    // With no title file at the start, Esc must leave none behind, even though a title was changed
    // and the cursor moved on.
    EXPECT_EQ(edit(KIND_TELEPHONE, "'ABC' Down Esc"), 0);
    EXPECT_FALSE(test::file_exists(nam()));
}

TEST_F(MessageEdit, FullDiskAndWriteErrorsKeepTheOldTitles) {
    static int redraws;
    redraws = 0;
    function_menu_hooks.redraw_mode_screen = [] { ++redraws; };
    prog.current_kind = KIND_TELEPHONE;
    init_kind_state();
    set_kind_files(KIND_TELEPHONE, "T:KEMTOOL.TEL", "T:KEMTOOL.TMK");
    ASSERT_GE(open_kind_files(), 0);
    ASSERT_EQ(load_index(), 0);
    // Opening the pair may have written already, so the count restarts here and write 1 is the
    // first one made from the menu on. A short write of 0 bytes plays the full disk.
    fault_plan.write_calls = 0;
    fault_plan.short_write_at = 1;
    fault_plan.short_write_bytes = 0;
    // Through the menu: a refused MESSAGE EDIT comes back as item 1 with the
    // mode screen redrawn.
    test::queue_keys("1 'NEW' F4 Esc");
    MenuContext ctx = menu_context(KIND_TELEPHONE);
    ctx.in_state = true;
    set_default_titles(KIND_TELEPHONE);
    EXPECT_EQ(function_menu(ctx), ITEM_MESSAGE_EDIT);
    EXPECT_EQ(notices, 1) << "DISK FULL !!";
    EXPECT_EQ(redraws, 1);
    EXPECT_FALSE(test::file_exists(nam()));
    EXPECT_STREQ(field_title(3), "FREE 1");
    EXPECT_EQ(text_cursor.enabled, 0) << "the hold is kept";
    EXPECT_GE(kind_state.data_handle, 0) << "the mode's files are open again";

    // The second round fails the write with an error instead of a short count. The Esc after F4
    // closes the notice, which is what the hook counts.
    reset_fault_plan();
    fault_plan.write_calls = 0;
    fault_plan.write_error_at = 1;
    EXPECT_EQ(edit(KIND_TELEPHONE, "'NEW' F4 Esc"), 0);
    EXPECT_EQ(notices, 2) << "WRITE ERROR !!";
    EXPECT_FALSE(test::file_exists(nam()));
    EXPECT_STREQ(field_title(3), "FREE 1");
    close_kind_files();
}

TEST_F(MessageEdit, AStoreCutShortLeavesTheOldTitlesWhole) {
    // The program dies while the file is written or before it is renamed
    // into place: the old titles are there whole, never half old, half new.
    auto old_file = block({"OLD 1", "OLD 2", "OLD 3", "OLD 4", "OLD 5", "OLD 6"});
    // With 0 nothing of the interrupted write arrives, with 200 a part of it does. Both are tried
    // at each of the two crash points.
    for (unsigned torn : {0u, 200u}) {
        for (int at = 1; at <= 2; ++at) {
            SCOPED_TRACE(std::to_string(at) + (torn ? " torn" : ""));
            test::write_file_bytes(nam(), old_file);
            reset_fault_plan();
            fault_plan.crash_at = at;
            fault_plan.crash_part_bytes = torn;
            edit(KIND_TELEPHONE, "Del Del Del Del Del 'NEW' F4");
            reset_fault_plan();
            EXPECT_EQ(test::read_file_bytes(nam()), old_file);
        }
    }
    // The same keys without a crash do change the file, so the unchanged bytes above are owed to
    // the crash and not to a script that stores nothing.
    EXPECT_EQ(edit(KIND_TELEPHONE, "Del Del Del Del Del 'NEW' F4"), 0);
    EXPECT_EQ(stored(KIND_TELEPHONE)[0], "NEW");
    EXPECT_EQ(stored(KIND_TELEPHONE)[1], "OLD 2");
}

TEST_F(MessageEdit, TitleFileThatWillNotOpenIsLeftAlone) {
    // The file holds both kinds' blocks, so a fresh file created after the failed open would lose
    // the card titles too.
    auto titles = block({"HOME"});
    titles.resize(2 * TITLE_BLOCK_SIZE, 0);
    std::copy_n("BANK", 4, titles.begin() + TITLE_BLOCK_SIZE);
    test::write_file_bytes(nam(), titles);
    fault_plan.open_calls = 0;
    fault_plan.open_error_at = 1;
    fault_plan.open_error = DOS_ACCESS_DENIED;
    EXPECT_TRUE(test::runs_to_end([&] { edit(KIND_TELEPHONE, ""); }));
    EXPECT_EQ(row_text(45, 10, 27), "  WRITE PROTECT ERROR !!   ");
    reset_fault_plan();
    // reset_fault_plan cleared the fault, so it is armed again for the second run, where Esc must
    // not delete a file that this edit did not create.
    fault_plan.open_error_at = 1;
    fault_plan.open_error = DOS_ACCESS_DENIED;
    EXPECT_EQ(edit(KIND_TELEPHONE, "Esc"), 0);
    EXPECT_EQ(test::read_file_bytes(nam()), titles) << "nothing is created over the file";
    EXPECT_EQ(stored(KIND_BUSINESS_CARD)[0], "BANK");
}

TEST_F(MessageEdit, CodeReplacesTheCharacterAtTheCursor) {
    prog.current_kind = KIND_TELEPHONE;
    MenuContext ctx = menu_context(KIND_TELEPHONE);
    ctx.in_state = true;
    // Menu item 1, then F6 and CODE's second character (144) at position 2.
    test::queue_keys("1 Right Right F6 9 Right Enter 'X'");
    EXPECT_TRUE(test::runs_to_end([&] { function_menu(ctx); }));
    std::string first = row_text(44, 10, 6);
    // The cast is needed because char may be signed, and 144 would then read as -112.
    EXPECT_EQ(static_cast<uint8_t>(first[2]), 144);
    EXPECT_EQ(first.substr(3), "X 1") << "the cursor moved one place on";
    // The mode's menu is drawn again around the box (the code table had
    // covered both), and the box over it.
    EXPECT_EQ(row_text(43, 17, 6), "9 CODE");
    EXPECT_EQ(row_text(46, 7, 15), "F U N C T I O N");
    EXPECT_EQ(read_cell(42, 18), 192);
    EXPECT_EQ(row_text(45, 9, 25), "MESSAGE EDIT (FREE 1 - 6)");
    EXPECT_EQ(read_cell(43, 16), 192);
}

}  // namespace
}  // namespace kem
