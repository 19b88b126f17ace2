// Pairs damaged outside the program, and pairs a crash left behind.  A
// damaged pair shows "READ ERROR !!", keeps every record that can be saved
// (records the index no longer names are taken back), is copied aside
// before its first write and left as found while nothing is changed; the
// leftovers of one interrupted operation are resolved without a notice.
#include <dirent.h>

#include "addressbook/entry_store.h"
#include "storage_support.h"
#include "support/fault_plan.h"

namespace kem::test {
namespace {

// Each test writes the raw bytes of a data file and an index file, opens the pair through the
// storage code, and compares the notices, the texts in index order and the bytes left on disk with
// what the case expects. Most go on to store one more entry, leave and open again, to show that
// the repaired pair is whole. The loaded pair lives in the global kind_state, and the notices and
// the fault plan are global too. The loops therefore clear the notices before the part they check,
// and remove copies aside before the next case counts them.
class DamagedPairs : public StorageTest {};

// The text carries the slot number, counted from 1 as the index counts, so the expected texts can
// be read straight off the index words: index {3, 1, 2} over slots_of(3) must show REC 3, REC 1,
// REC 2.
Bytes slots_of(int n) {
    std::vector<std::string> t;
    for (int i = 1; i <= n; ++i) t.push_back("REC " + std::to_string(i));
    return data_file_of(t);  // n records and the end marker
}

// Lists the open pair as memory holds it, in index order, so it only makes sense between open_kind
// and leaving the kind. Index entries count records from 1 and record_ptr from 0, hence the - 1.
// The bound on k ends the text at the slot's size if a record has no TEXT_END.
std::vector<std::string> texts() {
    std::vector<std::string> t;
    for (int i = 0; i < kind_state.entry_count; ++i) {
        const uint8_t* r = record_ptr(entry_record_number(i) - 1);
        std::string s;
        for (int k = 0; k < RECORD_SIZE && r[k] != TEXT_END; ++k) s.push_back(static_cast<char>(r[k]));
        t.push_back(s);
    }
    return t;
}

// The copies aside of one file: "<name>.damaged-<date>-<time>".
std::vector<std::string> copies_of(const std::string& dir, const std::string& name) {
    std::vector<std::string> found;
    DIR* d = ::opendir(dir.c_str());
    // A directory that cannot be opened gives an empty list, because readdir is then not called.
    // The order of the names is whatever readdir returns, so callers may rely on the number of
    // copies or on the single one, not on which comes first.
    while (dirent* e = d ? ::readdir(d) : nullptr) {
        std::string n = e->d_name;
        // rfind with start position 0 can match only at the front of the name, which makes this a
        // prefix test.
        if (n.rfind(name + ".damaged-", 0) == 0) found.push_back(dir + "/" + n);
    }
    if (d) ::closedir(d);
    return found;
}

// Must run between cases that make copies: the tests expect exactly one copy of a file or look at
// the first one found, and one left from the case before would be compared with the wrong bytes.
// It covers the telephone and memo pairs only.
void remove_copies(const std::string& dir) {
    for (const char* name : {"KEMTOOL.TEL", "KEMTOOL.TMK", "KEMTOOL.MEM", "KEMTOOL.MMK"})
        for (const std::string& c : copies_of(dir, name)) ::unlink(c.c_str());
}

// One damaged pair as raw file contents. read_error also stands for the expected
// kind_state.damaged, and for whether a change must leave copies aside.
struct Case {
    const char* what;
    Bytes data;
    Bytes index;
    bool read_error;                 // "READ ERROR !!" expected
    std::vector<std::string> kept;   // texts in index order
};

std::vector<Case> cases() {
    Bytes count_too_big = index_file_of({1, 2, 3});
    // The count is the low byte first: 0x3AA0 = 58 * 256 + 160 = 15008. The three index words
    // behind it stay intact.
    count_too_big[0] = 0xA0, count_too_big[1] = 0x3A;  // 15008 entries
    Bytes short_index = index_file_of({1, 2, 3}, 2 + 2 * 3);
    short_index[0] = 5;  // says 5, holds 3
    Bytes torn = slots_of(3);
    // Leaves two whole records and all but the last 100 bytes of the third, so REC 3 cannot be
    // kept although the index still names it.
    torn.resize(3 * RECORD_SIZE - 100);  // record 3 is torn, no end marker
    Bytes odd = slots_of(3);
    odd.resize(odd.size() + 17, 0x55);  // stale bytes after the end marker
    Bytes stale = slots_of(2);
    append(stale, disk_record("OLD").data(), RECORD_SIZE);  // behind the end marker: not a record
    // A bad index word is dropped and the rest keep their order: {1, 9, 2, 3} over three records
    // loses the 9 and shows REC 1, REC 2, REC 3. Of a number used twice the first use stays, so
    // {2, 1, 2, 3} gives REC 2, REC 1, REC 3. With {5, 1, 3} over five records the unnamed 2 and 4
    // follow at the end, in slot order.
    return {
        {"consistent", slots_of(3), index_file_of({3, 1, 2}), false, {"REC 3", "REC 1", "REC 2"}},
        {"count above 15000", slots_of(3), count_too_big, true, {"REC 1", "REC 2", "REC 3"}},
        {"count above the records of the data file", slots_of(2), index_file_of({1, 2, 3, 4}), true, {"REC 1", "REC 2"}},
        {"record number 0", slots_of(3), index_file_of({1, 0, 3, 2}), true, {"REC 1", "REC 3", "REC 2"}},
        {"record number beyond the data file", slots_of(3), index_file_of({1, 9, 2, 3}), true, {"REC 1", "REC 2", "REC 3"}},
        {"record used twice", slots_of(3), index_file_of({2, 1, 2, 3}), true, {"REC 2", "REC 1", "REC 3"}},
        {"truncated data file", torn, index_file_of({1, 2, 3}), true, {"REC 1", "REC 2"}},
        {"index shorter than its count", slots_of(3), short_index, true, {"REC 1", "REC 2", "REC 3"}},
        {"index without a whole count word", slots_of(3), Bytes{0x03}, true, {"REC 1", "REC 2", "REC 3"}},
        {"data length not a multiple of 384", odd, index_file_of({2, 3, 1}), false, {"REC 2", "REC 3", "REC 1"}},
        {"a stale slot behind the end marker", stale, index_file_of({1, 2}), false, {"REC 1", "REC 2"}},
        // Records the index does not name are damage: they are taken back
        // (at the end without a kind's own order).
        {"records between the entries", slots_of(5), index_file_of({5, 1, 3}), true,
         {"REC 5", "REC 1", "REC 3", "REC 2", "REC 4"}},
        {"count too small", slots_of(4), [] {
             Bytes b = index_file_of({4, 3, 2, 1});
             // The order shows where the entries came from. Read from the words behind the count
             // they are 4, 3, 2, 1; taken back from the data file alone they would come in slot
             // order, as 4, 1, 2, 3.
             b[0] = 1;  // the other three entries still stand behind it
             return b;
         }(), true, {"REC 4", "REC 3", "REC 2", "REC 1"}},
        {"an index naming nothing beside one record", slots_of(1), Bytes{}, true, {"REC 1"}},
        // A slot that holds nothing worth keeping is no damage; the record
        // behind it is read where it lies until the pair is written again.
        {"a slot of nothing in front of the only record", [] {
             Bytes b(RECORD_SIZE, 0x41);
             Bytes rest = slots_of(2);
             // Replaces slot 1 and keeps slot 2 and the end marker where they were, so index word
             // 2 still names REC 2.
             b.insert(b.end(), rest.begin() + RECORD_SIZE, rest.end());
             return b;
         }(), index_file_of({2}), false, {"REC 2"}},
    };
}

TEST_F(DamagedPairs, TheSoundPartIsLoadedAndNothingIsWrittenUntilAChange) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.what);
        write_file_bytes(dir.file("KEMTOOL.TEL"), c.data);
        write_file_bytes(dir.file("KEMTOOL.TMK"), c.index);
        notices().clear();
        open_kind(KIND_TELEPHONE);
        EXPECT_EQ(notices(), c.read_error ? std::vector<std::string>{"READ ERROR !!"} : std::vector<std::string>{});
        EXPECT_EQ(texts(), c.kept);
        EXPECT_EQ(kind_state.damaged, c.read_error);
        leave_kind();
        // Compared after leave_kind, not before it, so that a write made on the way out would be
        // caught as well.
        EXPECT_EQ(read_file_bytes(dir.file("KEMTOOL.TEL")), c.data);
        EXPECT_EQ(read_file_bytes(dir.file("KEMTOOL.TMK")), c.index);
        EXPECT_TRUE(copies_of(dir.path, "KEMTOOL.TEL").empty());
    }
}

TEST_F(DamagedPairs, AChangeCopiesBothFilesAsideAndLeavesACleanPair) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.what);
        write_file_bytes(dir.file("KEMTOOL.TEL"), c.data);
        write_file_bytes(dir.file("KEMTOOL.TMK"), c.index);
        open_kind(KIND_TELEPHONE);
        // Position 0 puts the new entry in front of the kept ones, which is why want begins with
        // it.
        ASSERT_EQ(store("NEW ONE", 0), 0);
        ASSERT_EQ(flush_kind(), 0);
        EXPECT_FALSE(kind_state.damaged);
        EXPECT_TRUE(kind_state.disk.tidy);
        close_kind_files();

        // The expected pair is the new entry followed by the kept texts in the order they were
        // shown on opening. The files are closed by now, so read_pair sees what is on disk and not
        // what is in memory.
        std::vector<DiskEntry> want{marked("NEW ONE")};
        for (const auto& t : c.kept) want.push_back(marked(t, 0));
        DiskPair p = read_pair(dir.file("KEMTOOL.TEL"), dir.file("KEMTOOL.TMK"));
        EXPECT_TRUE(p.ok);
        // Entries taken back carry no flags of their own, unless the index
        // file still held their entries.
        for (auto& e : p.entries) e.flags = {static_cast<uint8_t>(e.text == "NEW ONE" ? 0x80 : 0)};
        // The flags were just overwritten according to the text alone, so this checks the texts
        // and their order.
        EXPECT_EQ(p.entries, want);
        // The records lie in slots 1 .. N with the end marker behind them.
        Bytes data = read_file_bytes(dir.file("KEMTOOL.TEL"));
        // For the consistent case: three kept records, the new one and the end marker make 5
        // slots, 1920 bytes. The exact size also shows that stray bytes and stale slots behind the
        // old marker are gone.
        EXPECT_EQ(data.size(), RECORD_SIZE * (want.size() + 1));
        auto end = disk_end_marker();
        EXPECT_TRUE(std::equal(end.begin(), end.end(), data.begin() + static_cast<long>(RECORD_SIZE * want.size())));
        // What was found is kept beside it.
        auto data_copies = copies_of(dir.path, "KEMTOOL.TEL");
        auto index_copies = copies_of(dir.path, "KEMTOOL.TMK");
        if (c.read_error) {
            ASSERT_EQ(data_copies.size(), 1u);
            ASSERT_EQ(index_copies.size(), 1u);
            // The copies are read after the store and flush have rewritten the pair, so they match
            // c.data and c.index only if they were taken before the first write.
            EXPECT_EQ(read_file_bytes(data_copies[0]), c.data);
            EXPECT_EQ(read_file_bytes(index_copies[0]), c.index);
        } else {
            EXPECT_TRUE(data_copies.empty());
        }
        remove_copies(dir.path);
        notices().clear();
        open_kind(KIND_TELEPHONE);
        EXPECT_TRUE(notices().empty());
        EXPECT_FALSE(kind_state.damaged);
        EXPECT_TRUE(kind_state.disk.tidy);
        close_kind_files();
    }
}

TEST_F(DamagedPairs, EveryRecordOfABadIndexIsTakenBackInOrder) {
    // 2000 entries shown in name order, stored in another order.
    storage_hooks.recovery_position = [](int kind, const uint8_t* record, const uint8_t*) {
        return book_recovery_position(kind, record);
    };
    const int n = 2000;
    std::vector<std::string> slots(n);
    std::vector<std::string> sorted;
    for (int i = 0; i < n; ++i) {
        char name[16];
        // 7919 and 2000 have no common factor, so each number from 0 to 1999 comes up once, in
        // scattered order: slot 1 holds 0000, slot 2 holds 1919, slot 3 holds 1838. The four
        // padded digits make the text order the same as the number order.
        std::snprintf(name, sizeof name, "NAME %04d", (i * 7919) % n);
        slots[static_cast<size_t>(i)] = name;
    }
    sorted = slots;
    std::sort(sorted.begin(), sorted.end());
    std::vector<uint16_t> words;
    // For each name in order, the number of the slot that holds it, counted from 1. NAME 0000 lies
    // in the first slot, so the first word is 1.
    for (const auto& t : sorted) words.push_back(static_cast<uint16_t>(std::find(slots.begin(), slots.end(), t) - slots.begin() + 1));
    const Bytes data = data_file_of(slots);
    const Bytes good = index_file_of(words);
    struct Bad {
        const char* what;
        Bytes index;
        // False for the foreign index: its ten entries are sound and keep their places, but slots
        // 1 to 10 are not in name order (0000, 1919, 1838 and so on). Placing the other records by
        // name cannot sort such a list, so only its completeness is checked.
        bool in_order = true;  // the kept entries are in name order themselves
    } bad[] = {
        {"index cut to 0 bytes", Bytes{}},
        {"index cut to half", Bytes(good.begin(), good.begin() + 2 + n)},
        {"count with one bit flipped (2000 -> 976)", [&] {
             Bytes b = good;
             // 2000 is 0x07D0 and 976 is 0x03D0, so only the high byte changes. The 1024 entries
             // beyond the smaller count still stand in the file.
             b[0] = static_cast<uint8_t>(976 & 0xFF), b[1] = static_cast<uint8_t>(976 >> 8);
             return b;
         }()},
        {"count of 0", [&] {
             Bytes b = good;
             b[0] = b[1] = 0;
             return b;
         }()},
        {"index of someone else's 10 entries", index_file_of({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), false},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.what);
        write_file_bytes(dir.file("KEMTOOL.TEL"), data);
        write_file_bytes(dir.file("KEMTOOL.TMK"), b.index);
        notices().clear();
        open_kind(KIND_TELEPHONE);
        EXPECT_EQ(notices(), std::vector<std::string>{"READ ERROR !!"});
        std::vector<std::string> got = texts();
        std::vector<std::string> got_sorted = got;
        std::sort(got_sorted.begin(), got_sorted.end());
        // Comparing sorted lists finds a lost record as well as a doubled one, whatever order they
        // were loaded in.
        EXPECT_EQ(got_sorted, sorted) << "every record is there once";
        if (b.in_order) {
            EXPECT_EQ(got, sorted) << "in name order";
        }
        // The first change keeps the files as they were found beside the pair.
        ASSERT_EQ(store("NEW ONE", 0), 0);
        leave_kind();
        EXPECT_EQ(read_file_bytes(copies_of(dir.path, "KEMTOOL.TEL").at(0)), data);
        EXPECT_EQ(read_file_bytes(copies_of(dir.path, "KEMTOOL.TMK").at(0)), b.index);
        remove_copies(dir.path);
        notices().clear();
        open_kind(KIND_TELEPHONE);
        EXPECT_TRUE(notices().empty());
        // All 2000 records taken back were saved along with the new one, not just held in memory.
        EXPECT_EQ(kind_state.entry_count, n + 1);
        leave_kind();
    }
}

TEST_F(DamagedPairs, AChangeThatFailsLeavesThePairAsFound) {
    struct Fault {
        const char* what;
        void (*set)();
        const char* notice;
    } faults[] = {
        {"full disk", [] { fault_plan.disk_full_from = 1; }, "DISK FULL !!"},
        {"write protect", [] { fault_plan.write_protect_at = 1; }, "WRITE PROTECT ERROR !!"},
    };
    struct Pair {
        const char* what;
        Bytes data, index;
        std::vector<std::string> kept;
    } pairs[] = {
        {"index without a count word", slots_of(3), Bytes{0x03}, {"REC 1", "REC 2", "REC 3"}},
        {"count above the records", slots_of(2), index_file_of({1, 2, 3, 4}), {"REC 1", "REC 2"}},
        // Disk codes without a memory form: the slot cannot be rebuilt from the cache.
        {"slots of foreign bytes", Bytes(3 * RECORD_SIZE, 0x80), Bytes{0x03}, {}},
    };
    for (const auto& pair : pairs) {
        for (const auto& f : faults) {
            SCOPED_TRACE(std::string(pair.what) + ", " + f.what);
            write_file_bytes(dir.file("KEMTOOL.TEL"), pair.data);
            write_file_bytes(dir.file("KEMTOOL.TMK"), pair.index);
            open_kind(KIND_TELEPHONE);
            notices().clear();
            // The reset comes after open_kind and before the fault is set: it starts the count of
            // disk changes afresh, so that 1 means the first change the store makes, and it would
            // wipe a fault set earlier.
            reset_fault_plan();
            f.set();
            EXPECT_EQ(store("NEW ONE"), -1);
            // The pair opens again as damaged as it was, with its kept part.
            EXPECT_EQ(notices(), (std::vector<std::string>{f.notice, "READ ERROR !!"}));
            // The entry that could not be stored must be gone from memory too, so the list is the
            // kept part without NEW ONE.
            EXPECT_EQ(texts(), pair.kept);
            // The disk works again before the kind is left. If a change were still pending,
            // leave_kind could now write it, and the comparison of the bytes below would show it.
            reset_fault_plan();
            leave_kind();
            EXPECT_EQ(read_file_bytes(dir.file("KEMTOOL.TEL")), pair.data);
            EXPECT_EQ(read_file_bytes(dir.file("KEMTOOL.TMK")), pair.index);
            remove_copies(dir.path);
        }
    }
}

// Unlike the pairs above, where both files exist, a lone half is dealt with on opening: its copy
// aside is looked for before any change is made, and the second opening must be silent.
TEST_F(DamagedPairs, AMissingHalfIsDamageNeverADeadEnd) {
    struct Case {
        const char* what;
        const char* data;   // file names written by the case (null: absent)
        Bytes data_bytes;
        const char* index;
        Bytes index_bytes;
        bool read_error;
        std::vector<std::string> kept;
    } cases[] = {
        {"data file without its index", "KEMTOOL.MEM", data_file_of({"ONE", "TWO"}), nullptr, {}, true, {"ONE", "TWO"}},
        {"the empty data file of a first store that never finished", "KEMTOOL.MEM", Bytes{}, nullptr, {}, false, {}},
        {"a new data file whose index was never made", "KEMTOOL.MEM", Bytes(NEW_DATA_FILE_SIZE, 0), nullptr, {}, false, {}},
        {"index without its data file", nullptr, {}, "KEMTOOL.MMK", index_file_of({1, 2}), true, {}},
        {"an empty index without its data file", nullptr, {}, "KEMTOOL.MMK", index_file_of({}), false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.data) write_file_bytes(dir.file(c.data), c.data_bytes);
        if (c.index) write_file_bytes(dir.file(c.index), c.index_bytes);
        notices().clear();
        EXPECT_GE(open_kind(KIND_MEMO), 0);
        EXPECT_EQ(notices(), c.read_error ? std::vector<std::string>{"READ ERROR !!"} : std::vector<std::string>{});
        EXPECT_EQ(texts(), c.kept);
        // The present half is kept beside the pair, which is whole again.
        if (c.read_error) {
            // Only the half that was there can have a copy, so the name and the expected bytes are
            // chosen by which of the two the case wrote.
            auto copies = copies_of(dir.path, c.data ? c.data : c.index);
            ASSERT_EQ(copies.size(), 1u);
            EXPECT_EQ(read_file_bytes(copies[0]), c.data ? c.data_bytes : c.index_bytes);
        }
        leave_kind();
        notices().clear();
        open_kind(KIND_MEMO);
        EXPECT_TRUE(notices().empty());
        EXPECT_EQ(texts(), c.kept);
        leave_kind();
        // Both files exist afterwards or neither does. The lone data file with ONE and TWO gets an
        // index, while the index {1, 2} without data leaves no records, so its only trace is the
        // copy aside.
        EXPECT_EQ(file_exists(dir.file("KEMTOOL.MEM")), !c.kept.empty());
        EXPECT_EQ(file_exists(dir.file("KEMTOOL.MMK")), !c.kept.empty());
        // The next case relies on a file it does not write being absent, so both go whatever this
        // case left.
        dos_delete("KEMTOOL.MEM");
        dos_delete("KEMTOOL.MMK");
        remove_copies(dir.path);
    }
}

TEST_F(DamagedPairs, WhatOneInterruptedOperationLeavesIsResolvedWithoutANotice) {
    // Puts a record into a slot counted from 0, while index words count from 1. A file that is too
    // short grows with zero bytes first: slots_of(3) fills slots 0 to 3 with its marker, so slot 4
    // adds a fifth, which the index names as 5.
    auto with = [](Bytes b, int slot, const Bytes& record) {
        if (b.size() < static_cast<size_t>(slot + 1) * RECORD_SIZE) b.resize(static_cast<size_t>(slot + 1) * RECORD_SIZE, 0);
        std::copy(record.begin(), record.end(), b.begin() + static_cast<long>(slot) * RECORD_SIZE);
        return b;
    };
    auto rec = [](const std::string& t) {
        auto r = disk_record(t);
        return Bytes(r.begin(), r.end());
    };
    auto end = [] {
        auto r = disk_end_marker();
        return Bytes(r.begin(), r.end());
    };
    struct Case {
        const char* what;
        Bytes data, index;
        std::vector<std::string> kept;
    } cases[] = {
        {"a new record written, its index not yet: taken in", with(with(slots_of(2), 2, rec("NEW")), 3, end()),
         index_file_of({2, 1}), {"REC 2", "REC 1", "NEW"}},
        {"a changed record copied behind the marker, its index written: the old one goes",
         with(slots_of(3), 4, rec("REC 2 NEW")), index_file_of({1, 5, 3}), {"REC 1", "REC 2 NEW", "REC 3"}},
        {"a deletion half moved: the moved record's copy in the freed slot is not taken twice",
         with(with(slots_of(3), 0, rec("REC 3")), 4, rec("REC 3")), index_file_of({5, 2}), {"REC 3", "REC 2"}},
        {"an unnamed copy of a named record in front of the marker", with(slots_of(3), 1, rec("REC 3")),
         index_file_of({1, 3}), {"REC 1", "REC 3"}},
    };
    // In the half moved deletion the slots hold REC 3, REC 2, REC 3, the end marker and REC 3.
    // Index {5, 2} names the last and the second, and the two unnamed copies of REC 3 must not
    // come back as entries. In the changed record case, word 5 names the new text, and the old REC
    // 2 in slot 2 is left out.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file_bytes(dir.file("KEMTOOL.TEL"), c.data);
        write_file_bytes(dir.file("KEMTOOL.TMK"), c.index);
        notices().clear();
        open_kind(KIND_TELEPHONE);
        EXPECT_TRUE(notices().empty());
        EXPECT_FALSE(kind_state.damaged);
        EXPECT_EQ(texts(), c.kept);
        // The first change writes the pair in its clean form.
        ASSERT_EQ(store("ZZZ"), 0);
        leave_kind();
        DiskPair p = read_pair(dir.file("KEMTOOL.TEL"), dir.file("KEMTOOL.TMK"));
        EXPECT_TRUE(p.ok);
        // The kept records, ZZZ and the end marker: 3 + 2 = 5 slots in the first case. Whatever
        // lay behind the old marker is gone.
        EXPECT_EQ(read_file_bytes(dir.file("KEMTOOL.TEL")).size(), RECORD_SIZE * (c.kept.size() + 2));
        EXPECT_TRUE(copies_of(dir.path, "KEMTOOL.TEL").empty());
    }
}

TEST_F(DamagedPairs, ASecretEndMarkerNamedByAnEntryIsNoRecord) {
    const uint8_t key = 0x3A;
    write_file_bytes(dir.file("HKN@OSM.MEM"), data_file_of({"ONE", "TWO"}, true, key));
    // The file holds two records, so word 3 names the slot of the end marker. That entry is
    // dropped and the words 2 and 1 remain, giving TWO, ONE.
    write_file_bytes(dir.file("HKN@OSM.MMK"), index_file_of({2, 3, 1}));
    open_kind(KIND_MEMO, true, key);
    EXPECT_EQ(notices(), std::vector<std::string>{"READ ERROR !!"});
    EXPECT_EQ(texts(), (std::vector<std::string>{"TWO", "ONE"}));
    ASSERT_EQ(store("THREE"), 0);
    leave_kind();
    // The new record takes slot 3 and the marker moves behind it. The records stay in slot order;
    // only the index holds the order shown, which is checked next. The same key must be used to
    // write, open and compare.
    EXPECT_EQ(read_file_bytes(dir.file("HKN@OSM.MEM")), data_file_of({"ONE", "TWO", "THREE"}, true, key));
    DiskPair p = read_pair(dir.file("HKN@OSM.MEM"), dir.file("HKN@OSM.MMK"), false, true, key);
    EXPECT_EQ(p.entries, (std::vector<DiskEntry>{marked("TWO", 0), marked("ONE", 0), marked("THREE")}));
}

TEST_F(DamagedPairs, ScheduleRecordsAreTakenBackOnlyWithTheirEntries) {
    // A schedule record holds only its text: without its entry (its date)
    // it has no place and stays in the copy aside.
    std::vector<ScheduleEntry> entries{{{1}, 1}, {{2}, 3}, {{3}, 2}};
    Bytes index = schedule_index_of(entries);
    index[0] = 1;  // the count came out too small: entries 2 and 3 still stand behind it
    write_file_bytes(dir.file("KEMTOOL.SCH"), slots_of(4));
    write_file_bytes(dir.file("KEMTOOL.SMK"), index);
    open_kind(KIND_SCHEDULE);
    EXPECT_EQ(notices(), std::vector<std::string>{"READ ERROR !!"});
    EXPECT_EQ(texts(), (std::vector<std::string>{"REC 1", "REC 3", "REC 2"}));
    // The entry's own bytes must come back with its record, not only the text: the second entry
    // still begins with 2 and belongs to REC 3.
    EXPECT_EQ(schedule_entry(1)[0], 2);
    leave_kind();
    EXPECT_EQ(read_file_bytes(dir.file("KEMTOOL.SMK")), index);

    // A count above 2500 with nothing sound in the index: kept on disk as found.
    Bytes over = schedule_index_of({{{1}, 1}, {{2}, 7}});
    // The count is 0x09C5 = 9 * 256 + 197 = 2501, one above the limit. Of the two entries really
    // there, the first names record 1, and the second names record 7 of a file that holds one, so
    // REC 1 is all that can be shown.
    over[0] = 0xC5, over[1] = 0x09;  // 2501
    write_file_bytes(dir.file("KEMTOOL.SCH"), slots_of(1));
    write_file_bytes(dir.file("KEMTOOL.SMK"), over);
    notices().clear();
    open_kind(KIND_SCHEDULE);
    EXPECT_EQ(notices(), std::vector<std::string>{"READ ERROR !!"});
    EXPECT_EQ(texts(), std::vector<std::string>{"REC 1"});
    leave_kind();
    EXPECT_EQ(read_file_bytes(dir.file("KEMTOOL.SMK")), over);
}

}  // namespace
}  // namespace kem::test
