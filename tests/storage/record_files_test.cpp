// The record files as a mode uses them: creation, storing, leaving,
// deleting, the cache, keeping marked entries and the schedule rebuild.
// Files are compared byte for byte with files built from the formats.
#include "storage_support.h"
#include "support/fault_plan.h"

namespace kem::test {
namespace {

class RecordFiles : public StorageTest {};

// Each kind starts with no pair in place, because leaving the kind before it with zero entries
// removed both files again. The equality with zero bytes also shows that a new data file carries
// no end marker yet.
TEST_F(RecordFiles, NewKindCreatesBothFilesAndAnEmptyKindLeavesNone) {
    for (int kind : {1, 2, 3, 4}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(open_kind(kind), 0);
        EXPECT_EQ(read_file_bytes(data_path()), Bytes(NEW_DATA_FILE_SIZE, 0));
        EXPECT_EQ(read_file_bytes(index_path()), Bytes(NEW_INDEX_FILE_SIZE, 0));
        EXPECT_EQ(kind_state.entry_count, 0);
        leave_kind();
        EXPECT_FALSE(file_exists(data_path()));
        EXPECT_FALSE(file_exists(index_path()));
    }
    EXPECT_TRUE(notices().empty());
}

// The data file keeps the order of storing while the index alone carries the order of display. An
// insertion at a position therefore changes the index and never moves a record.
TEST_F(RecordFiles, StoredEntriesAreWrittenInDiskCodeWithTheIndexInDisplayOrder) {
    open_kind(KIND_TELEPHONE);
    // The literals are split after each separator because a hex escape takes in every hex digit
    // that follows: "\xE00171" would be read as one oversized character.
    ASSERT_EQ(store("SMITH\xE0" "0171\xF0" "22"), 0);
    ASSERT_EQ(store("ADAMS\xE0" "1", 0, 0), 0);           // shown first, not marked
    ASSERT_EQ(store("JONES", 1, mark_bit | group_head_bit), 0);
    leave_kind();
    EXPECT_EQ(read_file_bytes("KEMTOOL.TEL"), data_file_of({"SMITH\xE0" "0171\xF0" "22", "ADAMS\xE0" "1", "JONES"}));
    // Each word holds the record's number, counted from 1 in order of storing, with the flag bits
    // added. ADAMS was stored second and is shown first, so the list starts with a plain 2.
    EXPECT_EQ(read_file_bytes("KEMTOOL.TMK"), index_file_of({2, 3 | mark_bit | group_head_bit, 1 | mark_bit}));
    // The disk form holds the diary's separators.
    Bytes data = read_file_bytes("KEMTOOL.TEL");
    // SMITH fills bytes 0 to 4, so its separator is byte 5. The four digits fill 6 to 9, which
    // puts the second separator at byte 10. E0h in memory becomes 8Eh on disk, and F0h becomes
    // 8Fh.
    EXPECT_EQ(data[5], 0x8E);
    EXPECT_EQ(data[10], 0x8F);

    open_kind(KIND_TELEPHONE);
    // The flag argument is the high byte of the index word, so C0h stands for JONES's mark and
    // group head bits together. Reading back also turns the disk separators into their memory form
    // again.
    EXPECT_EQ(memory_entries(), (std::vector<DiskEntry>{marked("ADAMS\xE0" "1", 0), marked("JONES", 0xC0),
                                                        marked("SMITH\xE0" "0171\xF0" "22")}));
    EXPECT_TRUE(notices().empty());
}

TEST_F(RecordFiles, SecretSetRecordsAreScrambledAndTheEndMarkerCarriesTheKey) {
    const uint8_t key = 0x5C;
    open_kind(KIND_MEMO, true, key);
    EXPECT_EQ(kind_state.data_name.data(), std::string("HKN@OSM.MEM"));
    ASSERT_EQ(store("FIRST MEMO"), 0);
    ASSERT_EQ(store("SECOND\xF0MEMO"), 0);
    leave_kind();
    Bytes data = read_file_bytes("HKN@OSM.MEM");
    EXPECT_EQ(data, data_file_of({"FIRST MEMO", "SECOND\xF0MEMO"}, true, key));
    EXPECT_EQ(data.back(), key);  // the tag that ties the files to the registration
    // The expected index is built without the key: only the data file is scrambled, and the index
    // words stay plain in the secret set too.
    EXPECT_EQ(read_file_bytes("HKN@OSM.MMK"), index_file_of({1 | mark_bit, 2 | mark_bit}));

    open_kind(KIND_MEMO, true, key);
    EXPECT_EQ(memory_entries(), (std::vector<DiskEntry>{marked("FIRST MEMO"), marked("SECOND\xF0MEMO")}));
}

TEST_F(RecordFiles, ScheduleUsesTwelveByteEntries) {
    open_kind(KIND_SCHEDULE);
    ScheduleEntry a{{126, 12, 24, 9, 30, 0xFF, 0xFF, 0xFF, 0xFF, 1}, 0};
    ScheduleEntry b{{126, 12, 22, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}, 0};
    ASSERT_EQ(store("DENTIST", -1, 0, a), 0);
    ASSERT_EQ(store("CALL MUM", 0, 0, b), 0);
    leave_kind();
    // store() gives each entry its record number, counted from 1 in order of storing. The local
    // copies still hold 0 and need the numbers filled in before they can be compared with the
    // file.
    a.number = 1;
    b.number = 2;
    EXPECT_EQ(read_file_bytes("KEMTOOL.SMK"), schedule_index_of({b, a}));
    EXPECT_EQ(read_file_bytes("KEMTOOL.SCH"), data_file_of({"DENTIST", "CALL MUM"}));
}

// Deletion fills the freed slot with the record from the last slot and corrects that record's
// index word. Deleting position 1 turns the words 1, 2, 3, 4 into 1, 3, 4, and then into 1, 3, 2
// once D lies in slot 2.
TEST_F(RecordFiles, SingleDeletionKeepsTheDataFileWithoutHoles) {
    struct Case {
        const char* what;
        int delete_pos;
        std::vector<std::string> slots_after;
        std::vector<uint16_t> index_after;
    } cases[] = {
        // A, B, C, D stored in that order and shown in that order.
        {"middle entry: the last record moves into its slot", 1, {"A", "D", "C"}, {1, 3, 2}},
        {"entry in the last slot: nothing moves", 3, {"A", "B", "C"}, {1, 2, 3}},
        {"first entry", 0, {"D", "B", "C"}, {2, 3, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open_kind(KIND_TELEPHONE);
        for (const char* t : {"A", "B", "C", "D"}) ASSERT_EQ(store(t, -1, 0), 0);
        // Leaving and opening again puts all four records on disk first, so the deletion works on
        // a saved pair and not on entries stored in the same session.
        leave_kind();
        open_kind(KIND_TELEPHONE);
        ASSERT_EQ(delete_index_entry(c.delete_pos), 0);
        EXPECT_EQ(kind_state.entry_count, 3);
        EXPECT_EQ(kind_state.deleted_count, 1);
        leave_kind();
        EXPECT_EQ(read_file_bytes("KEMTOOL.TEL"), data_file_of(c.slots_after));
        // The index is written anew: the count, the N words, the cleared room.
        EXPECT_EQ(read_file_bytes("KEMTOOL.TMK"), index_file_of(c.index_after));
        // The next case must start from a new pair; entries left here would be loaded by its
        // open_kind() and shift every slot.
        dos_delete("KEMTOOL.TEL");
        dos_delete("KEMTOOL.TMK");
    }
}

// The pair has been saved with an entry before it is emptied, so this covers removing filled
// files, not just dropping ones that were created and never used.
TEST_F(RecordFiles, DeletingTheLastEntryRemovesBothFiles) {
    open_kind(KIND_BUSINESS_CARD);
    ASSERT_EQ(store("ONLY"), 0);
    leave_kind();
    open_kind(KIND_BUSINESS_CARD);
    ASSERT_EQ(delete_index_entry(0), 0);
    leave_kind();
    EXPECT_FALSE(file_exists("KEMTOOL.BSI"));
    EXPECT_FALSE(file_exists("KEMTOOL.BMK"));
}

TEST_F(RecordFiles, CacheHoldsTwoBlocksAndLoadsTheBlockOfAMiss) {
    std::vector<std::string> texts;
    std::vector<uint16_t> words;
    for (int i = 0; i < 40; ++i) {
        texts.push_back("ENTRY " + std::to_string(i));
        words.push_back(static_cast<uint16_t>(i + 1));
    }
    // The pair is written directly, not through store(), so that open_kind() has to load the cache
    // from disk.
    write_file_bytes(dir.file("KEMTOOL.TEL"), data_file_of(texts));
    write_file_bytes(dir.file("KEMTOOL.TMK"), index_file_of(words));
    reset_fault_plan();
    EXPECT_EQ(open_kind(KIND_TELEPHONE), 34);  // two blocks of 17 records
    EXPECT_EQ(kind_state.cache_tags[0], 0);
    EXPECT_EQ(kind_state.cache_tags[1], 1);
    // The count is taken after opening, so the reads made while loading the pair don't blur the
    // checks below.
    int reads = fault_plan.read_calls;
    std::array<uint8_t, RECORD_SIZE> r{};
    read_record(r.data(), 20, RECORD_SIZE);  // block 1: cached
    EXPECT_EQ(fault_plan.read_calls, reads);
    // Record index 39 divided by 17 gives block 2, and an even block goes to cache slot 0. Block 0
    // is pushed out while block 1 stays, at the cost of a single read.
    read_record(r.data(), 39, RECORD_SIZE);  // record 40 lies in block 2, which goes to cache slot 0
    EXPECT_EQ(fault_plan.read_calls, reads + 1);
    EXPECT_EQ(kind_state.cache_tags[0], 2);
    EXPECT_EQ(kind_state.cache_tags[1], 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r.data()), 8), "ENTRY 39");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record_ptr(5)), 7), "ENTRY 5");  // block 0 again
    EXPECT_EQ(kind_state.cache_tags[0], 0);
    EXPECT_EQ(fault_plan.read_calls, reads + 2);
}

TEST_F(RecordFiles, WriteRecordUpdatesTheCacheAndTheDiskInPlace) {
    open_kind(KIND_TELEPHONE);
    ASSERT_EQ(store("OLD NAME"), 0);
    ASSERT_EQ(store("OTHER"), 0);
    auto r = make_record("NEW\xE0NAME");
    // Three letters, the separator, four letters and the end byte make 9. The old text with its
    // end byte is 9 bytes long as well, so nothing of it is left behind and the whole slot can be
    // compared below.
    ASSERT_EQ(write_record(r.data(), 0, 9), 0);  // the first 9 bytes only: the rest of the slot stays
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record_ptr(0)), 9), "NEW\xE0NAME\xFF");
    leave_kind();
    Bytes data = read_file_bytes("KEMTOOL.TEL");
    auto want = disk_record("NEW\xE0NAME");
    EXPECT_EQ(Bytes(data.begin(), data.begin() + RECORD_SIZE), Bytes(want.begin(), want.end()));
}

// Both variants drop the unmarked entries and close the gaps in the data file. The flagged one
// also hands a removed group head's bit to the next kept entry, even across other removed ones: in
// the third case E2's bit passes over E3 and E4 to E5. The plain one lets the bit go with the
// entry.
TEST_F(RecordFiles, KeepMarkedEntriesCompactsAndPassesGroupHeadsOn) {
    const uint16_t M = mark_bit, G = group_head_bit;
    struct Case {
        const char* what;
        bool flagged;
        std::vector<uint16_t> flags;           // per entry, display order = store order
        std::vector<std::string> kept_texts;   // display order after
        std::vector<uint16_t> kept_flags;
    } cases[] = {
        {"plain: flags kept as they are", false, {M | G, 0, G, M, 0, M}, {"E0", "E3", "E5"}, {M | G, M, M}},
        {"flagged: a removed head passes its bit to the next kept", true, {M, 0, G, M, 0, M | G}, {"E0", "E3", "E5"}, {M, M | G, M | G}},
        {"flagged: kept entries without a removed head lose nothing", true, {M | G, M, G, 0, 0, M}, {"E0", "E1", "E5"}, {M | G, M, M | G}},
        {"nothing marked", true, {0, 0, G, 0, 0, 0}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open_kind(KIND_BUSINESS_CARD);
        for (size_t i = 0; i < c.flags.size(); ++i) ASSERT_EQ(store("E" + std::to_string(i), -1, c.flags[i]), 0);
        ASSERT_EQ(c.flagged ? keep_marked_entries_flagged() : keep_marked_entries(), 0);
        std::vector<DiskEntry> want;
        for (size_t i = 0; i < c.kept_texts.size(); ++i)
            want.push_back(marked(c.kept_texts[i], static_cast<uint8_t>(c.kept_flags[i] >> 8)));
        EXPECT_EQ(memory_entries(), want);
        // The compaction has already dealt with the removed records, so no deletions are left
        // pending for leave_kind().
        EXPECT_EQ(kind_state.deleted_count, 0);
        leave_kind();
        if (want.empty()) {
            EXPECT_FALSE(file_exists("KEMTOOL.BSI"));
            // With no entry left, leaving has already deleted the pair, so there is nothing to
            // read back or clear away.
            continue;
        }
        // Compacted: exactly N records and the end marker, every record intact.
        EXPECT_EQ(read_file_bytes("KEMTOOL.BSI").size(), RECORD_SIZE * (want.size() + 1));
        DiskPair p = read_pair(dir.file("KEMTOOL.BSI"), dir.file("KEMTOOL.BMK"));
        EXPECT_TRUE(p.ok);
        EXPECT_EQ(p.entries, want);
        dos_delete("KEMTOOL.BSI");
        dos_delete("KEMTOOL.BMK");
    }
}

// Positions 25, 20, 15, 10, 5 and 0 are taken out, six of thirty. They go from the highest down,
// so that no removal shifts a position still to come.
TEST_F(RecordFiles, RebuildScheduleFilesFillsTheHolesOfRemovedItems) {
    open_kind(KIND_SCHEDULE);
    for (int i = 0; i < 30; ++i) {
        ScheduleEntry e{{static_cast<uint8_t>(100 + i), 1, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}, 0};
        ASSERT_EQ(store("ITEM " + std::to_string(i), -1, 0, e), 0);
    }
    // The schedule removes items from its index and then rebuilds.
    for (int pos = 25; pos >= 0; pos -= 5) remove_index_entry(pos);
    // The list is taken before the rebuild, which may move records but must keep every text and
    // the display order.
    std::vector<DiskEntry> want = memory_entries();
    ASSERT_EQ(want.size(), 24u);
    ASSERT_EQ(rebuild_schedule_files(), 0);
    EXPECT_EQ(memory_entries(), want);
    // The file has its final size before the kind is left: 24 records and the end marker. The
    // rebuild itself does the cutting, not leave_kind().
    EXPECT_EQ(read_file_bytes("KEMTOOL.SCH").size(), RECORD_SIZE * 25u);
    leave_kind();
    DiskPair p = read_pair(dir.file("KEMTOOL.SCH"), dir.file("KEMTOOL.SMK"), true);
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.entries, want);
    EXPECT_TRUE(notices().empty());
}

TEST_F(RecordFiles, RebuildWithNoItemLeftStartsAFreshPair) {
    open_kind(KIND_SCHEDULE);
    ASSERT_EQ(store("GONE"), 0);
    remove_index_entry(0);
    ASSERT_EQ(rebuild_schedule_files(), 0);
    EXPECT_EQ(kind_state.entry_count, 0);
    // Memory and disk differ here on purpose: the first record reads as FFh at both ends in
    // memory, while the file is back to the zeros of a new one.
    EXPECT_EQ(record_ptr(0)[0], 0xFF);
    EXPECT_EQ(record_ptr(0)[RECORD_SIZE - 1], 0xFF);
    EXPECT_EQ(read_file_bytes("KEMTOOL.SCH"), Bytes(NEW_DATA_FILE_SIZE, 0));
    leave_kind();
    EXPECT_FALSE(file_exists("KEMTOOL.SCH"));
}

TEST_F(RecordFiles, AnEntryTakenOutAndANewOneStoredBeforeTheSaveKeepEveryRecord) {
    // The hole the first entry leaves would put the new record on the
    // last one's slot.
    open_kind(KIND_TELEPHONE);
    for (const char* t : {"A", "B", "C"}) ASSERT_EQ(store(t, -1, 0), 0);
    // A, B and C have numbers 1, 2 and 3. With A out of the index the count is 2, so a number
    // taken as count plus one would be 3, which is still C's.
    remove_index_entry(0);
    ASSERT_EQ(store("NEW", -1, 0), 0);
    EXPECT_EQ(memory_entries(), (std::vector<DiskEntry>{marked("B", 0), marked("C", 0), marked("NEW", 0)}));
    leave_kind();
    open_kind(KIND_TELEPHONE);
    EXPECT_EQ(memory_entries(), (std::vector<DiskEntry>{marked("B", 0), marked("C", 0), marked("NEW", 0)}));
    EXPECT_TRUE(notices().empty());
    // After reopening, the pair must count as tidy: the save has to close the hole left by A, not
    // just avoid overwriting C.
    EXPECT_TRUE(kind_state.disk.tidy);
}

TEST_F(RecordFiles, ProbeDataDir) {
    set_kind_files(KIND_TELEPHONE, "KEMTOOL.TEL", "KEMTOOL.TMK");
    EXPECT_EQ(probe_data_dir(), 0);
    // The probe must not leave its own file behind in the data directory.
    EXPECT_FALSE(file_exists(dir.file("@dmmy")));
    EXPECT_TRUE(notices().empty());
    for (const char* bad : {"/KEMTOOL.TEL", "B:/KEMTOOL.TEL", "\\DATA\\/KEMTOOL.TEL"}) {
        // Clearing the list for each name lets the comparison prove that exactly one notice is
        // given per failed probe.
        notices().clear();
        set_kind_files(KIND_TELEPHONE, bad, "X.TMK");
        EXPECT_EQ(probe_data_dir(), -1) << bad;
        EXPECT_EQ(notices(), std::vector<std::string>{"INVALID DRIVE OR FILE NAME."}) << bad;
    }
    notices().clear();
    // This name uses the backslash, so it is the missing directory that makes the probe fail; the
    // notice is the same as for the names with a forward slash.
    set_kind_files(KIND_TELEPHONE, "NOSUCH\\KEMTOOL.TEL", "X.TMK");
    EXPECT_EQ(probe_data_dir(), -1);
    EXPECT_EQ(notices(), std::vector<std::string>{"INVALID DRIVE OR FILE NAME."});
}

}  // namespace
}  // namespace kem::test
