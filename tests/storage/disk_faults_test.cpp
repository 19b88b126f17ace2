// Disk faults at every write of the record files: each write an operation
// makes is failed in turn, as a full disk (one short write, or no room from
// that write on), as a write-protect report and as a write error.
// Afterwards the operation either went through whole or has shown its
// notice, and the pair holds exactly the entries of before or of after the
// operation, every record intact, undamaged on a fresh opening.
#include <functional>

#include "storage_support.h"
#include "support/fault_plan.h"

namespace kem::test {
namespace {

// Runs storage operations against injected write faults and compares the entries in memory with
// the files read back from disk. The first test takes a table of operations, runs each one once
// without a fault to count its writes, then repeats it from a rebuilt starting pair for every
// fault at every counted write. The second test does the same by hand for the creation of a new
// pair. State is shared through the globals fault_plan, kind_state, prog and the notice list, so a
// run must reset them, build and open the files, and arm the fault last.
class DiskFaults : public StorageTest {};

struct Site {
    const char* what;
    int kind;
    bool secret;
    std::function<void()> files;    // the pair on disk before the kind is opened
    std::function<void()> prepare;  // what the mode did before the failing operation
    // Returns 0 when the operation went through and -1 when it failed; the test accepts no other
    // value.
    std::function<int()> act;
    std::vector<DiskEntry> before;  // the pair when the operation fails early
    std::vector<DiskEntry> after;   // the pair when it goes through
};

constexpr uint8_t KEY = 0x6B;
// Joined to a record number in an index word: 1 | M is record 1, marked. Record numbers in the
// index count from 1, while the entry positions passed to the storage calls count from 0.
constexpr uint16_t M = mark_bit;

void three_cards() {
    write_file_bytes("KEMTOOL.TEL", data_file_of({"ADAMS", "BAKER", "CLARK"}));
    write_file_bytes("KEMTOOL.TMK", index_file_of({1 | M, 2, 3 | M}));
}

struct Fault {
    const char* what;
    // Takes the number of the failing write, counted from 1 since the last reset_fault_plan. A
    // plain function pointer is enough because the lambdas capture nothing and reach the plan as a
    // global.
    void (*set)(int at);
    const char* notice;
};

const Fault faults[] = {
    {"short write", [](int at) { fault_plan.short_write_at = at, fault_plan.short_write_bytes = 100; }, "DISK FULL !!"},
    {"no room from here on", [](int at) { fault_plan.disk_full_from = at; }, "DISK FULL !!"},
    {"write protect", [](int at) { fault_plan.write_protect_at = at; }, "WRITE PROTECT ERROR !!"},
    {"write error", [](int at) { fault_plan.write_error_at = at; }, "WRITE ERROR !!"},
};

// The day goes in the first of the ten date bytes and the rest stay 0, matching the entries that
// the rebuild case writes with schedule_index_of.
DiskEntry sched(uint8_t day, const std::string& text) { return DiskEntry{{day, 0, 0, 0, 0, 0, 0, 0, 0, 0}, text}; }

TEST_F(DiskFaults, EveryWriteOfEveryOperationFailsInTurnAndNothingIsLost) {
    // Members of the fixture used from the table.
    auto store_new = [this] { return store("NEW ENTRY"); };
    const std::vector<DiskEntry> three{marked("ADAMS"), marked("BAKER", 0), marked("CLARK")};
    std::vector<Site> sites = {
        {"a new entry", KIND_TELEPHONE, false, three_cards, [] {}, store_new, three,
         {marked("ADAMS"), marked("BAKER", 0), marked("CLARK"), marked("NEW ENTRY")}},
        {"a record rewritten", KIND_TELEPHONE, false, three_cards, [] {},
         [] {
             // Slot 1 counts from 0 and is BAKER's record. The index is saved only if the record
             // was written, so a fault in the first step comes back as -1 without a second
             // attempt.
             auto r = make_record("BAKER CHANGED");
             if (write_record(r.data(), 1, RECORD_SIZE) != 0) return -1;
             return save_index();
         },
         three, {marked("ADAMS"), marked("BAKER CHANGED", 0), marked("CLARK")}},
        {"a mark set", KIND_TELEPHONE, false, three_cards, [] { set_index_word(1, static_cast<uint16_t>(index_word(1) | M)); },
         [] { return save_index(); }, three, {marked("ADAMS"), marked("BAKER"), marked("CLARK")}},
        {"a deletion: the last record moves into the freed slot", KIND_TELEPHONE, false, three_cards, [] {},
         [] {
             // ADAMS leaves slot 0 and CLARK's record fills it, yet the expected order stays
             // BAKER, CLARK: entries follow the index, not the slots.
             if (delete_index_entry(0) != 0) return -1;
             return save_index();
         },
         three, {marked("BAKER", 0), marked("CLARK")}},
        {"a deletion of the record in the last slot", KIND_TELEPHONE, false, three_cards, [] {},
         [] {
             if (delete_index_entry(2) != 0) return -1;
             return save_index();
         },
         three, {marked("ADAMS"), marked("BAKER", 0)}},
        {"a deletion saved when the mode is left", KIND_TELEPHONE, false, three_cards,
         [] { ASSERT_EQ(delete_index_entry(0), 0); }, [] { return flush_kind(); }, three,
         {marked("BAKER", 0), marked("CLARK")}},
        {"keeping the marked entries", KIND_TELEPHONE, false, three_cards, [] {}, [] { return keep_marked_entries(); },
         three, {marked("ADAMS"), marked("CLARK")}},
        {"deleting the only entry", KIND_TELEPHONE, false,
         [] {
             write_file_bytes("KEMTOOL.TEL", data_file_of({"ADAMS"}));
             write_file_bytes("KEMTOOL.TMK", index_file_of({1}));
         },
         [] {},
         [] {
             if (delete_index_entry(0) != 0) return -1;
             return save_index();
         },
         {marked("ADAMS", 0)}, {}},
        {"a new secret memo", KIND_MEMO, true,
         [] {
             write_file_bytes("HKN@OSM.MEM", data_file_of({"PIN 1234", "SAFE 42"}, true, KEY));
             // The index lists record 2 before record 1, so SAFE 42 is the first entry although
             // PIN 1234 comes first in the data file.
             write_file_bytes("HKN@OSM.MMK", index_file_of({2, 1}));
         },
         [] {}, store_new, {marked("SAFE 42", 0), marked("PIN 1234", 0)},
         {marked("SAFE 42", 0), marked("PIN 1234", 0), marked("NEW ENTRY")}},
        {"a new entry beside the leftover of a change cut short", KIND_TELEPHONE, false,
         [] {
             Bytes data = data_file_of({"ADAMS", "OLD BAKER", "CLARK"});
             // The appended record lies behind the three records and the end marker, so it is
             // number 5. The index below names 1, 5 and 3, which makes BAKER the second entry and
             // leaves OLD BAKER in slot 2 unreferenced.
             append(data, disk_record("BAKER").data(), RECORD_SIZE);
             write_file_bytes("KEMTOOL.TEL", data);
             write_file_bytes("KEMTOOL.TMK", index_file_of({1, 5, 3}));
         },
         [] {}, store_new, {marked("ADAMS", 0), marked("BAKER", 0), marked("CLARK", 0)},
         {marked("ADAMS", 0), marked("BAKER", 0), marked("CLARK", 0), marked("NEW ENTRY")}},
        {"schedule rebuild", KIND_SCHEDULE, false,
         [] {
             write_file_bytes("KEMTOOL.SCH", data_file_of({"ONE", "TWO", "THREE"}));
             write_file_bytes("KEMTOOL.SMK", schedule_index_of({{{1}, 1}, {{2}, 2}, {{3}, 3}}));
         },
         [] { remove_index_entry(0); }, [] { return rebuild_schedule_files(); },
         {sched(1, "ONE"), sched(2, "TWO"), sched(3, "THREE")}, {sched(2, "TWO"), sched(3, "THREE")}},
    };

    for (const auto& site : sites) {
        SCOPED_TRACE(site.what);
        auto start = [&] {
            reset_kind_state();
            // The files of all three kinds go, whichever the site uses, so nothing from an earlier
            // run can be opened by mistake.
            for (const char* f : {"KEMTOOL.TEL", "KEMTOOL.TMK", "HKN@OSM.MEM", "HKN@OSM.MMK", "KEMTOOL.SCH", "KEMTOOL.SMK"})
                dos_delete(f);
            site.files();
            prog.current_kind = static_cast<int16_t>(site.kind);
            open_kind(site.kind, site.secret, KEY);
            site.prepare();
            // Opening and preparing may write too. Resetting the plan only now makes write 1 the
            // first write of the operation itself.
            reset_fault_plan();
            notices().clear();
        };
        // How many writes the operation makes when nothing fails.
        start();
        ASSERT_EQ(site.act(), 0);
        int writes = fault_plan.write_calls;
        // With a count of 0 the loop over the writes would never run and the site would pass
        // untested.
        ASSERT_GT(writes, 0);
        ASSERT_TRUE(notices().empty());
        ASSERT_EQ(memory_entries(), site.after);

        for (const Fault& fault : faults) {
            // An operation with 3 writes, for example, is run 12 times: 4 faults at writes 1, 2
            // and 3.
            for (int at = 1; at <= writes; ++at) {
                SCOPED_TRACE(std::string(fault.what) + " at write " + std::to_string(at) + " of " + std::to_string(writes));
                start();
                fault.set(at);
                int r = site.act();
                // The fault is disarmed before anything is inspected, so that the later flush and
                // reopening are not hit by it.
                reset_fault_plan();
                std::vector<DiskEntry> got = memory_entries();
                // Success is allowed even with a fault armed, but then no notice may have appeared
                // and the result must be the complete new state.
                if (r == 0) {
                    EXPECT_TRUE(notices().empty());
                    EXPECT_EQ(got, site.after);
                } else {
                    EXPECT_EQ(r, -1);
                    EXPECT_EQ(notices(), std::vector<std::string>{fault.notice});
                    // A failure may still leave the new entries in place; what is ruled out is a
                    // mixture of old and new.
                    EXPECT_TRUE(got == site.before || got == site.after) << "neither before nor after";
                }
                // The kind is open, and the disk holds what memory holds.
                EXPECT_GE(kind_state.data_handle, 0);
                EXPECT_GE(kind_state.index_handle, 0);
                // After the only entry is deleted there are no records to compare, so the checks
                // on the files are skipped.
                if (!got.empty()) {
                    DiskPair p = read_pair(data_path(), index_path(), site.kind == KIND_SCHEDULE, site.secret, KEY);
                    EXPECT_TRUE(p.ok);
                    EXPECT_EQ(p.entries, got);
                }
                if (r == 0 && !got.empty()) {
                    Bytes data = read_file_bytes(data_path());
                    auto end = disk_end_marker(site.secret, KEY);
                    size_t at_n = RECORD_SIZE * got.size();
                    // With 2 entries the marker starts at 2 * RECORD_SIZE and the file is exactly
                    // 3 * RECORD_SIZE long. The size is tested first so that the comparison cannot
                    // run past the end of a short file.
                    EXPECT_TRUE(data.size() == at_n + RECORD_SIZE && std::equal(end.begin(), end.end(), data.begin() + static_cast<long>(at_n)))
                        << "the end marker right behind the records";
                }

                // Left as a mode leaves it, a fresh opening finds the same
                // pair, undamaged.
                flush_kind();
                close_kind_files();
                notices().clear();
                open_kind(site.kind, site.secret, KEY);
                EXPECT_TRUE(notices().empty());
                EXPECT_FALSE(kind_state.damaged);
                EXPECT_EQ(memory_entries(), got);
                close_kind_files();
            }
        }
    }
}

TEST_F(DiskFaults, ANewPairThatCannotBeGivenItsRoomLeavesNothingBehind) {
    struct Case {
        const char* what;
        void (*set)();
        // Running out of room gives RESULT_SHORT_WRITE without a notice, while write protection
        // gives -1 with one. Write 1 belongs to the data file and write 2 to the index.
        int result;
        std::vector<std::string> notices;
    } cases[] = {
        {"data file short", [] { fault_plan.short_write_at = 1, fault_plan.short_write_bytes = 10; }, RESULT_SHORT_WRITE, {}},
        {"index count short", [] { fault_plan.short_write_at = 2, fault_plan.short_write_bytes = 1; }, RESULT_SHORT_WRITE, {}},
        {"index room short", [] { fault_plan.short_write_at = 2, fault_plan.short_write_bytes = 500; }, RESULT_SHORT_WRITE, {}},
        {"no room at all", [] { fault_plan.disk_full_from = 1; }, RESULT_SHORT_WRITE, {}},
        {"data file write protected", [] { fault_plan.write_protect_at = 1; }, -1, {"WRITE PROTECT ERROR !!"}},
        {"index write protected", [] { fault_plan.write_protect_at = 2; }, -1, {"WRITE PROTECT ERROR !!"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset_kind_state();
        reset_fault_plan();
        notices().clear();
        prog.current_kind = KIND_TELEPHONE;
        // Armed after the reset, which would otherwise clear it, and before open_kind, whose
        // creation of the missing files makes the writes under test.
        c.set();
        EXPECT_EQ(open_kind(KIND_TELEPHONE), c.result);
        EXPECT_EQ(notices(), c.notices);
        EXPECT_EQ(kind_state.space_short, c.result == RESULT_SHORT_WRITE ? 1 : 0);
        EXPECT_EQ(kind_state.entry_count, 0);
        leave_kind();
        // Looked for only after leave_kind, so a partly written file has to be gone by the time
        // the kind is left.
        EXPECT_FALSE(file_exists("KEMTOOL.TEL"));
        EXPECT_FALSE(file_exists("KEMTOOL.TMK"));
        // The next opening creates the pair whole.
        reset_fault_plan();
        EXPECT_EQ(open_kind(KIND_TELEPHONE), 0);
        EXPECT_EQ(read_file_bytes("KEMTOOL.TEL"), Bytes(NEW_DATA_FILE_SIZE, 0));
        EXPECT_EQ(read_file_bytes("KEMTOOL.TMK"), Bytes(NEW_INDEX_FILE_SIZE, 0));
        // The loop deletes no files itself, so the next case depends on this call leaving no pair
        // behind; otherwise open_kind would have nothing to create.
        leave_kind();
    }
}

}  // namespace
}  // namespace kem::test
