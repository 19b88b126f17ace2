#include "addressbook/memo_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/storage_support.h"
#include "support/book_files.h"

namespace kem {
namespace {

using test::entry_text;
using test::shown_text;

class MemoOrder : public test::StorageTest {
protected:
    void SetUp() override {
        StorageTest::SetUp();
        prog.current_kind = KIND_MEMO;
        open_kind(KIND_MEMO);
    }
    // Stores a new memo with SET or INSERT SET; the index position or the result.
    int put(const std::string& s, MemoSet how = MemoSet::SET, int selected = -1, bool in_results = false,
            uint16_t mark = 0) {
        EntryText t = entry_text(s);
        int pos = -1;
        int r = store_memo(t.data(), -1, memo_insert_place(how, selected, in_results), mark, pos);
        return r == STORE_OK ? pos : r;
    }
    int change(int edited, const std::string& s, uint16_t mark = 0) {
        EntryText t = entry_text(s);
        int pos = -1;
        // The place is what INSERT SET would give; a change ignores it.
        int r = store_memo(t.data(), edited, 0, mark, pos);
        return r == STORE_OK ? pos : r;
    }
    std::vector<std::string> memos() {
        std::vector<std::string> v;
        for (int i = 0; i < kind_state.entry_count; ++i) v.push_back(shown_text(entry_at_position(i)));
        return v;
    }
    std::vector<int> slots() {
        std::vector<int> v;
        for (int i = 0; i < kind_state.entry_count; ++i) v.push_back(index_record_number(index_word(i)));
        return v;
    }
};

TEST_F(MemoOrder, SetAppendsAndInsertSetGoesInFrontOfTheSelectedMemo) {
    EXPECT_EQ(put("A"), 0);
    EXPECT_EQ(put("B"), 1);
    EXPECT_EQ(put("C"), 2);
    EXPECT_EQ(memos(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(put("D", MemoSet::INSERT_SET, 1), 1);
    EXPECT_EQ(memos(), (std::vector<std::string>{"A", "D", "B", "C"}));
    // With no memo selected INSERT SET puts the memo first, or in RESULTS last.
    EXPECT_EQ(put("E", MemoSet::INSERT_SET, -1), 0);
    EXPECT_EQ(put("F", MemoSet::INSERT_SET, -1, true), 5);
    EXPECT_EQ(put("G", MemoSet::INSERT_SET, 3, true), 3);
    // SET ignores the selection.
    EXPECT_EQ(put("H", MemoSet::SET, 0), 7);
    EXPECT_EQ(memos(), (std::vector<std::string>{"E", "A", "D", "G", "B", "C", "F", "H"}));
    // The data file is in order of arrival; the index words carry the order,
    // also after reopening.
    EXPECT_EQ(slots(), (std::vector<int>{5, 1, 4, 7, 2, 3, 6, 8}));
    leave_kind();
    test::DiskPair disk = test::read_pair(data_path(), index_path());
    ASSERT_TRUE(disk.ok);
    std::vector<std::string> on_disk;
    for (const auto& e : disk.entries) on_disk.push_back(e.text);
    EXPECT_EQ(on_disk, (std::vector<std::string>{"E", "A", "D", "G", "B", "C", "F", "H"}));
    open_kind(KIND_MEMO);
    EXPECT_EQ(memos(), on_disk);
}

TEST_F(MemoOrder, AChangedMemoKeepsItsPlaceAndTakesTheNewMark) {
    put("A");
    put("B", MemoSet::SET, -1, false, mark_bit);
    put("C");
    EXPECT_EQ(change(2, "C CHANGED//", mark_bit), 2);
    EXPECT_EQ(change(1, "B2"), 1);
    EXPECT_EQ(memos(), (std::vector<std::string>{"A", "B2", "C CHANGED"}));
    EXPECT_EQ(index_word(1), 2);
    EXPECT_EQ(index_word(2), mark_bit | 3);
    EXPECT_EQ(kind_state.entry_count, 3);
    // A change that empties the memo is refused and leaves it as it was.
    EXPECT_EQ(change(0, "//"), STORE_REFUSED);
    EXPECT_EQ(memos()[0], "A");
}

TEST_F(MemoOrder, TrailingBreaksGoAndMemosWithoutTextAreRefused) {
    struct Case {
        std::string typed;
        std::string stored;  // empty: refused
    };
    const std::string full(383, 'x');
    const std::vector<Case> cases = {
        {"TWO BREAKS//", "TWO BREAKS"},
        {"END|/|", "END"},
        {"INSIDE/KEPT/", "INSIDE/KEPT"},
        {"/LEADING", "/LEADING"},
        {full + "/", full},
        {"", ""},
        {"///", ""},
        {"|/|", ""},
        {std::string(384, 'x'), ""},  // no room for the end: refused, not cut
        {"SM\xB2TH", ""},              // COMBINE_MARK
    };
    int stored = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.substr(0, 20));
        int r = put(c.typed);
        if (c.stored.empty()) {
            EXPECT_EQ(r, STORE_REFUSED);
            continue;
        }
        ASSERT_EQ(r, stored++);
        EXPECT_EQ(memos().back(), c.stored);
        // The bytes after the end are zero.
        const uint8_t* p = entry_at_position(r);
        size_t len = c.stored.size();
        if (len < RECORD_SIZE) {
            EXPECT_EQ(p[len], TEXT_END);
        }
        for (size_t i = len + 1; i < RECORD_SIZE; ++i) ASSERT_EQ(p[i], 0) << i;
    }
    EXPECT_EQ(kind_state.entry_count, stored);
}

TEST_F(MemoOrder, AFullFileShowsDataFullAndStoresNothing) {
    put("A");
    kind_state.entry_count = MAX_ENTRIES;
    EXPECT_EQ(put("ONE MORE"), STORE_DATA_FULL);
    ASSERT_EQ(test::notices().size(), 1u);
    EXPECT_EQ(test::notices()[0], "DATA FULL !!");
    kind_state.entry_count = 1;
    EXPECT_EQ(memos(), (std::vector<std::string>{"A"}));
}

}  // namespace
}  // namespace kem
