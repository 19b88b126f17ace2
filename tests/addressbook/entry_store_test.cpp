/*
 * Exercises storing, editing and reloading telephone entries against real files in a temporary
 * directory that stands behind drive T. Each test starts from a reset program with a freshly
 * opened pair of files. Text goes in through store(), and names() reads it back in index order, so
 * the checks compare sorted positions with the order of records on disk. Index, count and settings
 * are global state shared with the code under test, which is why SetUp resets before it opens.
 */
#include "addressbook/entry_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "screen/messages.h"
#include "support/book_files.h"
#include "support/fault_plan.h"
#include "support/flow.h"

namespace kem {
namespace {

using test::entry_text;
using test::shown_text;

std::string name_at(int pos) { return shown_text(entry_at_position(pos)); }

class StoreEntry : public ::testing::Test {
protected:
    test::TempDir dir;
    int notices = 0;
    // The hook lambda captures nothing, so it reaches the running fixture through this pointer;
    // SetUp sets it before installing the hook.
    static StoreEntry* self;
    void SetUp() override {
        test::reset_for_test();
        ::setenv("KEM_DRIVE_T", dir.path.c_str(), 1);
        self = this;
        message_hooks.notice_closed = [] { ++self->notices; };
        prog.current_kind = KIND_TELEPHONE;
        open_pair();
    }
    void TearDown() override { ::unsetenv("KEM_DRIVE_T"); }
    // Called again after close_kind_files(), it clears the state in memory first, so the index
    // that follows comes from disk. A failed ASSERT leaves only this helper, not the calling test.
    static void open_pair() {
        init_kind_state();
        set_kind_files(KIND_TELEPHONE, "T:KEMTOOL.TEL", "T:KEMTOOL.TMK");
        ASSERT_GE(open_kind_files(), 0);
        ASSERT_EQ(load_index(), 0);
    }
    // An edited value of -1 stores a new entry, otherwise it is the index position being changed.
    // The result is the new position, or the status code on failure.
    int store(const std::string& s, int edited = -1, uint16_t mark = 0) {
        EntryText t = entry_text(s);
        int pos = -1;
        int r = store_entry(KIND_TELEPHONE, t.data(), edited, mark, pos);
        return r == STORE_OK ? pos : r;
    }
    std::vector<std::string> names() {
        std::vector<std::string> v;
        for (int i = 0; i < kind_state.entry_count; ++i) v.push_back(name_at(i));
        return v;
    }
};
StoreEntry* StoreEntry::self = nullptr;

TEST_F(StoreEntry, NewEntriesGoToTheirSortedPlaceAndSurviveReopening) {
    EXPECT_EQ(store("SMITH|0171 123"), 0);
    EXPECT_EQ(store("BROWN//|0181"), 0);  // tidied: the line breaks go
    EXPECT_EQ(store("JONES", -1, mark_bit), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"BROWN|0181", "JONES", "SMITH|0171 123"}));
    // JONES arrived third, so its index word holds record number 3, counted from 1, together with
    // the mark.
    EXPECT_EQ(index_word(1), mark_bit | 3);
    ASSERT_EQ(flush_kind(), 0);
    close_kind_files();
    // The data file is in order of arrival, with the end marker behind.
    std::vector<unsigned char> data = test::read_file_bytes(dir.file("KEMTOOL.TEL"));
    // Three records plus one whole record for the end marker.
    ASSERT_EQ(data.size(), 4u * RECORD_SIZE);
    EXPECT_EQ(data[0], 'S');
    EXPECT_EQ(data[RECORD_SIZE + 5], 0x8E);  // the field end in the disk code
    EXPECT_EQ(data[3 * RECORD_SIZE], 0xFF);
    EXPECT_EQ(data[4 * RECORD_SIZE - 1], 0xFF);
    open_pair();
    EXPECT_EQ(names(), (std::vector<std::string>{"BROWN|0181", "JONES", "SMITH|0171 123"}));
}

TEST_F(StoreEntry, EqualNamesKeepStoreOrderAndAnEditMovesBehindThem) {
    store("SMITH|1");
    store("SMITH|2");
    store("SMITH|3");
    EXPECT_EQ(names(), (std::vector<std::string>{"SMITH|1", "SMITH|2", "SMITH|3"}));
    // Changing the first SMITH moves it behind its equals, with the new mark.
    EXPECT_EQ(store("SMITH|1X", 0, mark_bit), 2);
    EXPECT_EQ(names(), (std::vector<std::string>{"SMITH|2", "SMITH|3", "SMITH|1X"}));
    // The word moved to position 2 but still names record 1, the slot SMITH|1 was first written
    // to.
    EXPECT_EQ(index_word(2), mark_bit | 1);
    EXPECT_EQ(kind_state.entry_count, 3);
    // A changed NAME goes to its new place; the record keeps its slot.
    EXPECT_EQ(store("ADAMS", 2), 0);
    // No mark was passed this time, so the earlier mark bit is gone.
    EXPECT_EQ(index_word(0), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"ADAMS", "SMITH|2", "SMITH|3"}));
}

TEST_F(StoreEntry, AChangedNameThatSortsEarlierLeavesTheMiddleOfTheIndex) {
    for (const char* n : {"A", "B", "C", "D", "E", "F", "G"}) store(n);
    // The changed entry must not stay where it was because the search met
    // its new text at its old place.
    EXPECT_EQ(store("AA", 3), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "AA", "B", "C", "E", "F", "G"}));
    // Without AA the list is A B C E F G, so FF lands at 5; counting the old place as well would
    // give 6.
    EXPECT_EQ(store("FF", 1), 5);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "C", "E", "F", "FF", "G"}));
}

TEST_F(StoreEntry, CombineMarkIsRefusedAndAFullFileShowsDataFull) {
    EntryText t = entry_text("SM");
    t[1] = COMBINE_MARK;
    int pos = -1;
    EXPECT_EQ(store_entry(KIND_TELEPHONE, t.data(), -1, 0, pos), STORE_REFUSED);
    EXPECT_EQ(kind_state.entry_count, 0);
    kind_state.entry_count = MAX_ENTRIES;
    // The notice is closed inside the store call, so its key must be queued beforehand.
    test::queue_keys("Esc");
    EXPECT_EQ(store("ONE MORE"), STORE_DATA_FULL);
    EXPECT_EQ(notices, 1);
    kind_state.entry_count = 0;
}

TEST_F(StoreEntry, AFailedWriteLeavesTheIndexAlone) {
    store("SMITH");
    // Zeroing the counter keeps the writes made for SMITH from counting, so the fault hits the
    // first write for JONES.
    fault_plan.write_calls = 0;
    fault_plan.write_error_at = 1;
    test::queue_keys("Esc");
    EXPECT_EQ(store("JONES"), STORE_WRITE_FAILED);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"SMITH"}));
}

}  // namespace
}  // namespace kem
