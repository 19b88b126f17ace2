// Pairs damaged outside the program: the consistent part is loaded after
// "READ ERROR !!", nothing is written to the pair while nothing is changed,
// and a change leaves a clean pair with every kept record intact.
#include "storage_support.h"

namespace kem::test {
namespace {

class DamagedPairs : public StorageTest {};

Bytes slots_of(int n) {
    std::vector<std::string> t;
    for (int i = 1; i <= n; ++i) t.push_back("REC " + std::to_string(i));
    return data_file_of(t);  // n records and the end marker
}

struct Case {
    const char* what;
    Bytes data;
    Bytes index;
    bool read_error;                 // "READ ERROR !!" expected
    std::vector<std::string> kept;   // texts in index order
};

std::vector<Case> cases() {
    Bytes count_too_big = index_file_of({1, 2, 3});
    count_too_big[0] = 0xA0, count_too_big[1] = 0x3A;  // 15008 entries
    Bytes short_index = index_file_of({1, 2, 3}, 2 + 2 * 3);
    short_index[0] = 5;  // says 5, holds 3
    Bytes torn = slots_of(3);
    torn.resize(3 * RECORD_SIZE - 100);  // record 3 is torn, no end marker
    Bytes odd = slots_of(3);
    odd.resize(odd.size() + 17, 0x55);  // stale bytes after the end marker
    Bytes tiny_index = {0x03};
    return {
        {"consistent", slots_of(3), index_file_of({3, 1, 2}), false, {"REC 3", "REC 1", "REC 2"}},
        {"count above 15000", slots_of(3), count_too_big, true, {"REC 1", "REC 2", "REC 3"}},
        {"count above the records of the data file", slots_of(2), index_file_of({1, 2, 3, 4}), true, {"REC 1", "REC 2"}},
        {"record number 0", slots_of(3), index_file_of({1, 0, 3, 2}), true, {"REC 1", "REC 3", "REC 2"}},
        {"record number beyond the data file", slots_of(3), index_file_of({1, 9, 2, 3}), true, {"REC 1", "REC 2", "REC 3"}},
        {"record used twice", slots_of(3), index_file_of({2, 1, 2, 3}), true, {"REC 2", "REC 1", "REC 3"}},
        {"truncated data file", torn, index_file_of({1, 2, 3}), true, {"REC 1", "REC 2"}},
        {"index shorter than its count", slots_of(3), short_index, true, {"REC 1", "REC 2", "REC 3"}},
        {"index without a whole count word", slots_of(3), tiny_index, true, {}},
        {"data length not a multiple of 384", odd, index_file_of({2, 3, 1}), false, {"REC 2", "REC 3", "REC 1"}},
        {"records above the entries (holes)", slots_of(5), index_file_of({5, 1, 3}), false, {"REC 5", "REC 1", "REC 3"}},
    };
}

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

TEST_F(DamagedPairs, OnlyTheConsistentPartIsLoadedAndNothingIsWritten) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.what);
        write_file_bytes(dir.file("KEMTOOL.TEL"), c.data);
        write_file_bytes(dir.file("KEMTOOL.TMK"), c.index);
        notices().clear();
        open_kind(KIND_TELEPHONE);
        EXPECT_EQ(notices(), c.read_error ? std::vector<std::string>{"READ ERROR !!"} : std::vector<std::string>{});
        EXPECT_EQ(texts(), c.kept);
        leave_kind();
        if (c.read_error || c.what == std::string("records above the entries (holes)")) {
            EXPECT_EQ(read_file_bytes(dir.file("KEMTOOL.TEL")), c.data);
            EXPECT_EQ(read_file_bytes(dir.file("KEMTOOL.TMK")), c.index);
        }
    }
}

TEST_F(DamagedPairs, AChangeLeavesACleanPairWithTheKeptRecords) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.what);
        write_file_bytes(dir.file("KEMTOOL.TEL"), c.data);
        write_file_bytes(dir.file("KEMTOOL.TMK"), c.index);
        open_kind(KIND_TELEPHONE);
        ASSERT_EQ(store("NEW ONE", 0), 0);
        ASSERT_EQ(flush_kind(), 0);
        EXPECT_FALSE(kind_state.damaged);
        EXPECT_FALSE(kind_state.needs_compaction);
        close_kind_files();

        std::vector<DiskEntry> want{marked("NEW ONE")};
        for (const auto& t : c.kept) want.push_back(marked(t, 0));
        DiskPair p = read_pair(dir.file("KEMTOOL.TEL"), dir.file("KEMTOOL.TMK"));
        EXPECT_TRUE(p.ok);
        EXPECT_EQ(p.entries, want);
        // The records lie in slots 1 .. N with the end marker behind them.
        Bytes data = read_file_bytes(dir.file("KEMTOOL.TEL"));
        ASSERT_GE(data.size(), RECORD_SIZE * (want.size() + 1));
        auto end = disk_end_marker();
        EXPECT_TRUE(std::equal(end.begin(), end.end(), data.begin() + static_cast<long>(RECORD_SIZE * want.size())));
        notices().clear();
        open_kind(KIND_TELEPHONE);
        EXPECT_TRUE(notices().empty());
        EXPECT_FALSE(kind_state.damaged);
        EXPECT_FALSE(kind_state.needs_compaction);
        close_kind_files();
    }
}

TEST_F(DamagedPairs, EditingARecordInPlaceKeepsTheOtherRecordsOfAHoledPair) {
    write_file_bytes(dir.file("KEMTOOL.TEL"), slots_of(5));
    write_file_bytes(dir.file("KEMTOOL.TMK"), index_file_of({5, 1, 3}));
    open_kind(KIND_TELEPHONE);
    auto r = make_record("REC 5 CHANGED");
    ASSERT_EQ(write_record(r.data(), entry_record_number(0) - 1, RECORD_SIZE), 0);
    leave_kind();
    DiskPair p = read_pair(dir.file("KEMTOOL.TEL"), dir.file("KEMTOOL.TMK"));
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.entries, (std::vector<DiskEntry>{marked("REC 5 CHANGED", 0), marked("REC 1", 0), marked("REC 3", 0)}));
    EXPECT_EQ(read_file_bytes(dir.file("KEMTOOL.TEL")).size(), RECORD_SIZE * 4u);
}

TEST_F(DamagedPairs, AChangeThatFailsLeavesThePairAsFound) {
    struct Fault {
        const char* what;
        void (*set)();
        const char* notice;
    } faults[] = {
        {"full disk", [] { fault_plan.short_write_at = 1, fault_plan.short_write_bytes = 50; }, "DISK FULL !!"},
        {"write protect", [] { fault_plan.write_protect_at = 1; }, "WRITE PROTECT ERROR !!"},
    };
    struct Pair {
        const char* what;
        Bytes data, index;
        std::vector<std::string> kept;
    } pairs[] = {
        {"index without a count word", slots_of(3), Bytes{0x03}, {}},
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
            reset_fault_plan();
            f.set();
            EXPECT_EQ(store("NEW ONE"), -1);
            // The pair opens again as damaged as it was, with its kept part.
            EXPECT_EQ(notices(), (std::vector<std::string>{f.notice, "READ ERROR !!"}));
            EXPECT_EQ(texts(), pair.kept);
            leave_kind();
            EXPECT_EQ(read_file_bytes(dir.file("KEMTOOL.TEL")), pair.data);
            EXPECT_EQ(read_file_bytes(dir.file("KEMTOOL.TMK")), pair.index);
        }
    }
}

TEST_F(DamagedPairs, AnEditAndAnAppendInAHoledPairWhoseRecordLiesAtSlotN) {
    // Two entries, one of them in slot 2 where the next record is appended.
    write_file_bytes(dir.file("KEMTOOL.TEL"), slots_of(3));
    write_file_bytes(dir.file("KEMTOOL.TMK"), index_file_of({3, 1}));
    open_kind(KIND_TELEPHONE);
    EXPECT_EQ(texts(), (std::vector<std::string>{"REC 3", "REC 1"}));
    auto r = make_record("REC 3 CHANGED");
    ASSERT_EQ(write_record(r.data(), entry_record_number(0) - 1, RECORD_SIZE), 0);
    ASSERT_EQ(store("NEW ONE"), 0);
    EXPECT_EQ(texts(), (std::vector<std::string>{"REC 3 CHANGED", "REC 1", "NEW ONE"}));
    leave_kind();
    DiskPair p = read_pair(dir.file("KEMTOOL.TEL"), dir.file("KEMTOOL.TMK"));
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.entries, (std::vector<DiskEntry>{marked("REC 3 CHANGED", 0), marked("REC 1", 0), marked("NEW ONE")}));
    EXPECT_EQ(read_file_bytes(dir.file("KEMTOOL.TEL")).size(), RECORD_SIZE * 4u);
    EXPECT_TRUE(notices().empty());
}

TEST_F(DamagedPairs, ASecretEndMarkerNamedByAnEntryIsNoRecord) {
    const uint8_t key = 0x3A;
    write_file_bytes(dir.file("HKN@OSM.MEM"), data_file_of({"ONE", "TWO"}, true, key));
    write_file_bytes(dir.file("HKN@OSM.MMK"), index_file_of({2, 3, 1}));
    open_kind(KIND_MEMO, true, key);
    EXPECT_EQ(notices(), std::vector<std::string>{"READ ERROR !!"});
    EXPECT_EQ(texts(), (std::vector<std::string>{"TWO", "ONE"}));
    ASSERT_EQ(store("THREE"), 0);
    leave_kind();
    EXPECT_EQ(read_file_bytes(dir.file("HKN@OSM.MEM")), data_file_of({"ONE", "TWO", "THREE"}, true, key));
    DiskPair p = read_pair(dir.file("HKN@OSM.MEM"), dir.file("HKN@OSM.MMK"), false, true, key);
    EXPECT_EQ(p.entries, (std::vector<DiskEntry>{marked("TWO", 0), marked("ONE", 0), marked("THREE")}));
}

TEST_F(DamagedPairs, ScheduleCountAbove2500AndAnEmptyKeptPartStayOnDisk) {
    std::vector<ScheduleEntry> entries{{{1}, 1}, {{2}, 7}};
    Bytes index = schedule_index_of(entries);
    index[0] = 0xC5, index[1] = 0x09;  // 2501
    write_file_bytes(dir.file("KEMTOOL.SCH"), slots_of(1));
    write_file_bytes(dir.file("KEMTOOL.SMK"), index);
    open_kind(KIND_SCHEDULE);
    EXPECT_EQ(notices(), std::vector<std::string>{"READ ERROR !!"});
    EXPECT_EQ(texts(), std::vector<std::string>{"REC 1"});
    leave_kind();
    EXPECT_EQ(read_file_bytes(dir.file("KEMTOOL.SMK")), index);

    // Nothing consistent at all: the kind opens empty and its files are not removed.
    Bytes bad = index_file_of({0, 0});
    write_file_bytes(dir.file("KEMTOOL.MEM"), slots_of(2));
    write_file_bytes(dir.file("KEMTOOL.MMK"), bad);
    open_kind(KIND_MEMO);
    EXPECT_EQ(kind_state.entry_count, 0);
    leave_kind();
    EXPECT_EQ(read_file_bytes(dir.file("KEMTOOL.MEM")), slots_of(2));
    EXPECT_EQ(read_file_bytes(dir.file("KEMTOOL.MMK")), bad);
}

}  // namespace
}  // namespace kem::test
