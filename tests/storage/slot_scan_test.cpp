// Reading the records of index positions in slot order straight from the
// data file: every position once, in the order of the slots on disk, each
// record as the record cache gives it (scrambled pairs, closed holes,
// records cut short by the file's end, read errors), and the cache left as
// it was.
#include "storage/slot_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>

#include "storage/record_io.h"
#include "storage/record_texts.h"
#include "storage/storage_support.h"
#include "support/fault_plan.h"

namespace kem {
namespace {

class SlotScanTest : public test::StorageTest {
protected:
    // n entries in a shuffled order of arrival: the entry at index position
    // k holds "ENTRY k" and lies in slot slot_of[k].
    std::vector<int> slot_of;
    void make_kind(int n, bool secret = false, uint8_t key = 0) {
        slot_of.resize(static_cast<size_t>(n));
        std::iota(slot_of.begin(), slot_of.end(), 0);
        std::mt19937 rng(7);
        std::shuffle(slot_of.begin(), slot_of.end(), rng);
        std::vector<std::string> slots(static_cast<size_t>(n));
        std::vector<uint16_t> words;
        for (int k = 0; k < n; ++k) {
            slots[static_cast<size_t>(slot_of[static_cast<size_t>(k)])] = "ENTRY " + std::to_string(k) + "\x8E" "X";
            words.push_back(static_cast<uint16_t>(slot_of[static_cast<size_t>(k)] + 1));
        }
        kind_state.secret_set_active = secret ? 1 : 0;
        select_kind_files(KIND_TELEPHONE);
        test::write_file_bytes(dir.file(kind_state.data_name.data()), test::data_file_of(slots, secret, key));
        test::write_file_bytes(dir.file(kind_state.index_name.data()), test::index_file_of(words));
        ASSERT_GE(open_kind(KIND_TELEPHONE, secret, key), 0);
        ASSERT_EQ(kind_state.entry_count, n);
    }

    // What the record cache gives for each position of first .. last, and
    // what the scan gives, visited in its order (checked ascending by slot).
    // Returns the reads of the data file the scan made.  from_file: the
    // kept texts are forgotten first, so the scan reads the file.
    int expect_scan_as_cache(int first, int last, bool from_file = false) {
        std::vector<std::array<uint8_t, RECORD_SIZE>> cached;
        for (int pos = first; pos <= last; ++pos) {
            std::array<uint8_t, RECORD_SIZE> r{};
            read_record(r.data(), entry_record_number(pos) - 1, RECORD_SIZE);
            cached.push_back(r);
        }
        // The cache must come out of the scan as it went in.
        if (from_file) record_io::forget_records();
        auto tags = kind_state.cache_tags;
        auto cache = kind_state.cache;
        const int reads = fault_plan.read_calls;
        SlotScan scan;
        start_slot_scan(scan, first, last);
        std::vector<int> seen;
        int previous_slot = -2;
        for (int pos; (pos = next_in_slot_order(scan)) >= 0;) {
            int slot = record_io::physical_slot(entry_record_number(pos) - 1);
            EXPECT_GT(slot, previous_slot) << "position " << pos;
            previous_slot = slot;
            seen.push_back(pos);
            const uint8_t* r = scanned_record(scan);
            EXPECT_EQ(0, std::memcmp(r, cached[static_cast<size_t>(pos - first)].data(), RECORD_SIZE)) << "position " << pos;
        }
        std::sort(seen.begin(), seen.end());
        std::vector<int> all(static_cast<size_t>(last - first + 1));
        std::iota(all.begin(), all.end(), first);
        EXPECT_EQ(seen, all);
        EXPECT_EQ(kind_state.cache_tags, tags);
        EXPECT_TRUE(kind_state.cache == cache);
        return fault_plan.read_calls - reads;
    }
};

TEST_F(SlotScanTest, VisitsEveryPositionOnceInSlotOrderWithTheCachesRecords) {
    make_kind(700);  // slots far enough apart for several pieces and gaps
    // As loaded, the texts are kept and nothing is read; then from the
    // file, as for records not kept.
    EXPECT_EQ(expect_scan_as_cache(0, 699), 0);
    EXPECT_GT(expect_scan_as_cache(0, 699, true), 0);
    expect_scan_as_cache(100, 116, true);
    expect_scan_as_cache(699, 699, true);
    // Positions outside the entries are left out.
    SlotScan scan;
    start_slot_scan(scan, 690, 720);
    int count = 0;
    while (next_in_slot_order(scan) >= 0) ++count;
    EXPECT_EQ(count, 10);
    start_slot_scan(scan, 5, 4);
    EXPECT_EQ(next_in_slot_order(scan), -1);
    EXPECT_TRUE(test::notices().empty());
}

TEST_F(SlotScanTest, AnIndexThatNamesASlotTwiceOrNoneIsScannedWhole) {
    // A damaged index: position 5 names the slot of position 9, position 7
    // none.  Every position still comes once, the one without a slot first
    // (as zeros), the others in slot order.
    make_kind(700);
    set_entry_record_number(5, entry_record_number(9));
    set_entry_record_number(7, 0);
    for (bool from_file : {false, true}) {
        SCOPED_TRACE(from_file ? "read from the file" : "kept");
        if (from_file) record_io::forget_records();
        SlotScan scan;
        start_slot_scan(scan, 0, 699);
        std::vector<int> seen;
        int previous_slot = -2;
        for (int pos; (pos = next_in_slot_order(scan)) >= 0;) {
            const int slot = pos == 7 ? -1 : record_io::physical_slot(entry_record_number(pos) - 1);
            EXPECT_GE(slot, previous_slot) << "position " << pos;
            previous_slot = slot;
            seen.push_back(pos);
            const std::string text(reinterpret_cast<const char*>(scanned_record(scan)), 9);
            if (pos == 7)
                EXPECT_EQ(text, std::string(9, '\0'));
            else
                EXPECT_EQ(text, (std::string("ENTRY ") + std::to_string(pos == 5 ? 9 : pos) +
                                 static_cast<char>(FIELD_END) + "X").substr(0, 9));
        }
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.front(), 7);
        std::sort(seen.begin(), seen.end());
        std::vector<int> all(700);
        std::iota(all.begin(), all.end(), 0);
        EXPECT_EQ(seen, all);
    }
}

TEST_F(SlotScanTest, SecretRecordsAreUnscrambledOnlyOnce) {
    make_kind(300, true, 0xA7);
    EXPECT_EQ(expect_scan_as_cache(0, 299), 0);
    EXPECT_GT(expect_scan_as_cache(0, 299, true), 0);
    // The disk code form first, then memory form: the same bytes here, as
    // the texts hold only ASCII besides the field end.
    SlotScan scan;
    start_slot_scan(scan, 0, 0);
    ASSERT_EQ(next_in_slot_order(scan), 0);
    const uint8_t* disk = scanned_disk_record(scan);
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(disk), 9), "ENTRY 0\x8E" "X");
    const uint8_t* text = scanned_record(scan);
    EXPECT_EQ(text[7], FIELD_END);
    EXPECT_EQ(scanned_disk_record(scan), nullptr) << "the disk form is gone once the record is in memory form";
    EXPECT_EQ(scanned_record(scan), text);
    EXPECT_EQ(text[7], FIELD_END) << "not converted twice";
}

TEST_F(SlotScanTest, HolesClosedInMemoryAreReadWhereTheRecordsStillLie) {
    // Three entries naming slots 1, 5 and 3 of a file of six slots whose
    // others hold nothing worth keeping: the holes below three are closed
    // in memory, the records not moved yet.
    std::vector<std::string> slots = {"A0", "A1", "A2", "A3", "A4", "A5"};
    select_kind_files(KIND_TELEPHONE);
    test::Bytes data = test::data_file_of(slots);
    for (int empty : {0, 2, 4}) std::fill_n(data.begin() + empty * RECORD_SIZE, RECORD_SIZE, uint8_t{'x'});
    test::write_file_bytes(dir.file(kind_state.data_name.data()), data);
    test::write_file_bytes(dir.file(kind_state.index_name.data()), test::index_file_of({2, 6, 4}));
    ASSERT_GE(open_kind(KIND_TELEPHONE), 0);
    ASSERT_EQ(kind_state.entry_count, 3);
    ASSERT_FALSE(kind_state.damaged);
    ASSERT_GT(kind_state.redirects, 0);
    expect_scan_as_cache(0, 2);
    SlotScan scan;
    start_slot_scan(scan, 0, 2);
    std::vector<std::string> texts;
    while (next_in_slot_order(scan) >= 0) texts.emplace_back(reinterpret_cast<const char*>(scanned_record(scan)), 2);
    EXPECT_EQ(texts, (std::vector<std::string>{"A1", "A3", "A5"}));
}

TEST_F(SlotScanTest, RecordsCutByTheFileEndAndUnreadableOnesReadAsZeros) {
    make_kind(40);
    record_io::forget_records();  // read from the file
    // The file loses its end marker and the last record's second half.
    int last_slot = 39;
    int pos_of_last = static_cast<int>(std::find(slot_of.begin(), slot_of.end(), last_slot) - slot_of.begin());
    ASSERT_EQ(::truncate(data_path().c_str(), static_cast<off_t>(last_slot * RECORD_SIZE + RECORD_SIZE / 2)), 0);
    std::array<uint8_t, RECORD_SIZE> zeros{};
    SlotScan scan;
    start_slot_scan(scan, 0, 39);
    int seen = 0;
    for (int pos; (pos = next_in_slot_order(scan)) >= 0; ++seen) {
        const uint8_t* r = scanned_record(scan);
        if (pos == pos_of_last)
            EXPECT_EQ(0, std::memcmp(r, zeros.data(), RECORD_SIZE));
        else
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(r), 6), "ENTRY ");
    }
    EXPECT_EQ(seen, 40);

    // A read that fails is reported once and its records read as zeros.
    reset_fault_plan();
    fault_plan.read_error_at = fault_plan.read_calls + 1;
    start_slot_scan(scan, 0, 39);
    int zero_records = 0;
    while (next_in_slot_order(scan) >= 0)
        if (std::memcmp(scanned_record(scan), zeros.data(), RECORD_SIZE) == 0) ++zero_records;
    EXPECT_EQ(zero_records, 40) << "the 40 records lie close enough for one piece";
    EXPECT_EQ(test::notices(), (std::vector<std::string>{"READ ERROR !!"}));
}

// The kept texts follow every change of the pair: a new entry, an entry
// rewritten (its new text behind the end marker until the commit), a
// deletion that moves the last record, the commit's moves and its cut; in
// the secret set too.  No scan reads the file for any of them.
TEST_F(SlotScanTest, KeptTextsFollowEveryChangeAndNoScanReadsTheFile) {
    for (bool secret : {false, true}) {
        SCOPED_TRACE(secret ? "secret" : "open");
        reset_kind_state();
        make_kind(60, secret, 0x5C);
        ASSERT_EQ(store("ENTRY NEW\x8E" "Y", 0), 0);
        auto changed = test::make_record("ENTRY CHANGED");
        ASSERT_EQ(write_record(changed.data(), entry_record_number(10) - 1, RECORD_SIZE), 0);
        EXPECT_EQ(expect_scan_as_cache(0, kind_state.entry_count - 1), 0) << "before the commit";
        ASSERT_EQ(delete_index_entry(3), 0);
        EXPECT_EQ(expect_scan_as_cache(0, kind_state.entry_count - 1), 0) << "the last record moved in memory";
        ASSERT_EQ(save_index(), 0);
        EXPECT_EQ(expect_scan_as_cache(0, kind_state.entry_count - 1), 0) << "after the commit";
        // And the file agrees: opened again, the scan gives the same.
        std::vector<std::string> before;
        for (int pos = 0; pos < kind_state.entry_count; ++pos)
            before.emplace_back(reinterpret_cast<const char*>(record_text(entry_record_number(pos) - 1)), 13);
        close_kind_files();
        open_kind(KIND_TELEPHONE, secret, 0x5C);
        std::vector<std::string> after;
        for (int pos = 0; pos < kind_state.entry_count; ++pos)
            after.emplace_back(reinterpret_cast<const char*>(record_text(entry_record_number(pos) - 1)), 13);
        EXPECT_EQ(after, before);
        EXPECT_TRUE(test::notices().empty());
    }
}

}  // namespace
}  // namespace kem
