// Crash tests: a run of operations is cut off at every change of the disk
// in turn (the write, cut, rename or delete the process died at is lost,
// whole or torn, and so is every later one), the files are opened again and
// must hold exactly the state after the last operation that completed, or
// after the one that was under way; never "READ ERROR !!", never a record
// lost or shown twice, the index in its order.  Inside a run of stores,
// whose new entries are committed in groups, the state after any store
// since the last committed group will do, but never one before it.  The
// UIDs of the entries follow: an entry that was there before the run keeps
// its UID through the crash, and no UID is ever held by two entries.
#include <cstring>
#include <set>
#include <functional>

#include "addressbook/card_groups.h"
#include "addressbook/entry_store.h"
#include "addressbook/memo_order.h"
#include "function_menu/entry_delete.h"
#include "platform/clock.h"
#include "schedule/calendar_data.h"
#include "storage/entry_ids.h"
#include "storage/record_io.h"
#include "storage_support.h"
#include "support/fault_plan.h"

namespace kem::test {
namespace {

// The base SetUp runs first, so that nothing it sets can replace the hook. The hook hands the kind
// and the record to book_recovery_position, which gives the position in the index.
class Crash : public StorageTest {
protected:
    void SetUp() override {
        StorageTest::SetUp();
        storage_hooks.recovery_position = [](int kind, const uint8_t* record, const uint8_t*) {
            return book_recovery_position(kind, record);
        };
    }
};

using State = std::vector<DiskEntry>;

// The UIDs of the open pair in index order.
std::vector<std::string> uids() {
    std::vector<std::string> out;
    for (int i = 0; i < kind_state.entry_count; ++i) out.push_back(entry_uid(i));
    return out;
}

// The entries the files held before the run are given UIDs that tell them
// ("was NAME 07"), kept in the identity file before the run starts.
void name_the_entries() {
    for (int i = 0; i < kind_state.entry_count; ++i) {
        const uint8_t* r = record_ptr(entry_record_number(i) - 1);
        std::string text;
        for (int k = 0; k < RECORD_SIZE && r[k] != TEXT_END && r[k] != 0; ++k)
            text.push_back(r[k] == FIELD_END ? '|' : static_cast<char>(r[k]));
        set_entry_uid(i, "was " + text);
    }
    flush_kind();
}

// One operation on the open kind. act returns 0 for success; the run without a crash insists on
// that, the runs with a crash ignore it.
struct Step {
    const char* what;
    std::function<int()> act;
};

// files writes the pair to start from. The steps run in the order given and each works on what the
// ones before it left, so they cannot be reordered freely.
struct Scenario {
    const char* what;
    int kind;
    std::function<void()> files;
    std::vector<Step> steps;
};

int stored(int kind, const std::string& text, int edited_pos = -1) {
    EntryText t = make_record(text);
    int pos = 0;
    // Memos keep the user's order: a new one goes behind the last.
    if (kind == KIND_MEMO) return store_memo(t.data(), edited_pos, kind_state.entry_count, 0, pos) == STORE_OK ? 0 : -1;
    return store_entry(kind, t.data(), edited_pos, 0, pos) == STORE_OK ? 0 : -1;
}

// Goes through the index and compares the records in memory. The end code must follow the text
// directly, so "NAME 20" does not match "NAME 20 NEW". A missing text fails the test in the crash
// runs too, where later steps still have to find their entries.
int position_of(const std::string& text) {
    for (int i = 0; i < kind_state.entry_count; ++i) {
        const uint8_t* r = record_ptr(entry_record_number(i) - 1);
        if (std::string(reinterpret_cast<const char*>(r), text.size()) == text && r[text.size()] == TEXT_END) return i;
    }
    ADD_FAILURE() << "no entry " << text;
    return -1;
}

// A schedule item as the schedule stores it: the record at slot N and its
// entry at pos.
int scheduled(uint8_t day, const std::string& text, int pos) {
    // The record is written before the index that names it is saved. It goes behind the last slot:
    // with 3 items it lands in slot 3, counted from 0, and gets record number 4.
    int n = kind_state.entry_count;
    auto r = make_record(text);
    if (write_record(r.data(), n, RECORD_SIZE) != 0) return -1;
    // Byte 0 is the day, bit 0 of byte 9 the mark, here off, and bytes 10 and 11 the record number
    // with the low byte first.
    uint8_t e[12] = {day, 1, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, static_cast<uint8_t>((n + 1) & 0xFF),
                     static_cast<uint8_t>((n + 1) >> 8)};
    if (insert_index_entry(pos, e) != 0) return -1;
    return save_index();
}

void sorted_names(const char* data, const char* index, int n, bool marks) {
    std::vector<std::string> slots;
    for (int i = 0; i < n; ++i) {
        char name[16];
        // The slots are out of alphabetical order on purpose: with n = 30 they hold NAME 00, 07,
        // 14, 21, 28, 05 and so on. Each name turns up once because 7 and 30 have no common
        // factor; an n that is a multiple of 7 would repeat names.
        std::snprintf(name, sizeof name, "NAME %02d", (i * 7) % n);
        slots.push_back(name);
    }
    std::vector<std::string> sorted = slots;
    std::sort(sorted.begin(), sorted.end());
    std::vector<uint16_t> words;
    for (size_t i = 0; i < sorted.size(); ++i) {
        auto at = std::find(slots.begin(), slots.end(), sorted[i]) - slots.begin();
        // The index lists the names in order and points back to their slots. NAME 03 is in slot 9,
        // as 9 * 7 = 63 leaves 3, so its word is 10, and with marks on it has the mark as well,
        // being at place 3.
        words.push_back(static_cast<uint16_t>((at + 1) | (marks && i % 3 == 0 ? mark_bit : 0)));
    }
    write_file_bytes(data, data_file_of(slots));
    write_file_bytes(index, index_file_of(words));
}

// A store of a run, some time after the one before it: the groups close
// by time, a few stores each.
Step run_store(int kind, const std::string& text) {
    return {"store in the run", [kind, text] {
                advance_fake_clock(STORE_GROUP_MS / 3 + 1);
                return stored(kind, text);
            }};
}

std::vector<Step> import_run(int kind, int stores, const char* prefix) {
    std::vector<Step> steps{{"begin the run", [] {
        begin_store_run();
        return 0;
    }}};
    for (int i = 0; i < stores; ++i) steps.push_back(run_store(kind, prefix + std::to_string((i * 7) % stores)));
    return steps;
}

std::vector<Scenario> scenarios() {
    auto telephone_run = import_run(KIND_TELEPHONE, 7, "NAME 1");
    telephone_run.push_back({"change an entry in the run", [] {
                                 return stored(KIND_TELEPHONE, "NAME 05 CHANGED", position_of("NAME 05"));
                             }});
    telephone_run.push_back(run_store(KIND_TELEPHONE, "NAME 22B"));
    telephone_run.push_back(run_store(KIND_TELEPHONE, "NAME 22B"));  // the same text twice
    telephone_run.push_back({"delete in the run", [] { return delete_current_entry(position_of("NAME 07")); }});
    telephone_run.push_back(run_store(KIND_TELEPHONE, "AA"));
    telephone_run.push_back(run_store(KIND_TELEPHONE, "NAME 30"));
    telephone_run.push_back({"end the run", [] { return end_store_run(); }});
    auto memo_run = import_run(KIND_MEMO, 8, "MEMO ");
    memo_run.push_back({"end the run", [] { return end_store_run(); }});
    return {
        {"a run of stores into the telephone directory", KIND_TELEPHONE,
         [] { sorted_names("KEMTOOL.TEL", "KEMTOOL.TMK", 30, false); }, telephone_run},
        {"a run of memos into an empty kind", KIND_MEMO, [] {}, memo_run},
        {"telephone directory", KIND_TELEPHONE, [] { sorted_names("KEMTOOL.TEL", "KEMTOOL.TMK", 30, true); },
         {
             {"store", [] { return stored(KIND_TELEPHONE, "NAME 15A"); }},
             {"rewrite to another place", [] { return stored(KIND_TELEPHONE, "ZED", position_of("NAME 03")); }},
             {"rewrite in place", [] { return stored(KIND_TELEPHONE, "NAME 20 NEW", position_of("NAME 20")); }},
             {"delete in the middle", [] { return delete_current_entry(position_of("NAME 07")); }},
             {"delete the record of the last slot", [] {
                  int last = -1;
                  for (int i = 0; i < kind_state.entry_count; ++i)
                      if (entry_record_number(i) == kind_state.entry_count) last = i;
                  return delete_current_entry(last);
              }},
             {"mark", [] {
                  int p = position_of("NAME 11");
                  set_index_word(p, static_cast<uint16_t>(index_word(p) ^ mark_bit));
                  return save_index();
              }},
             {"keep the marked entries", [] { return keep_marked_entries(); }},
             {"store after keeping", [] { return stored(KIND_TELEPHONE, "AARON"); }},
             {"leave the mode", [] { return flush_kind(); }},
         }},
        {"business cards", KIND_BUSINESS_CARD,
         [] {
             write_file_bytes("KEMTOOL.BSI", data_file_of({"ACME\xE0" "ANNA", "ACME\xE0" "BOB", "BETA\xE0" "CARL",
                                                            "BETA\xE0" "DORA", "ZETA\xE0" "EVE"}));
             write_file_bytes("KEMTOOL.BMK", index_file_of({1 | group_head_bit, 2 | mark_bit, 3 | group_head_bit,
                                                            4 | mark_bit, 5 | group_head_bit | mark_bit}));
         },
         {
             {"keep the marked cards, passing the group heads on", [] { return keep_marked_entries_flagged(); }},
             {"delete the first card", [] { return delete_current_entry(0); }},
         }},
        {"the last entry", KIND_MEMO,
         [] {
             write_file_bytes("KEMTOOL.MEM", data_file_of({"FIRST", "SECOND"}));
             write_file_bytes("KEMTOOL.MMK", index_file_of({2, 1}));
         },
         {
             {"delete one", [] { return delete_current_entry(1); }},
             {"delete the last", [] { return delete_current_entry(0); }},
             {"a memo in the empty kind", [] { return stored(KIND_MEMO, "AGAIN"); }},
         }},
        {"schedule", KIND_SCHEDULE,
         [] {
             write_file_bytes("KEMTOOL.SCH", data_file_of({"ONE", "TWO", "THREE"}));
             write_file_bytes("KEMTOOL.SMK", schedule_index_of({{{1, 1, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}, 1},
                                                                {{2, 1, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1}, 2},
                                                                {{3, 1, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1}, 3}}));
         },
         {
             {"store an item", [] { return scheduled(2, "TWO AND A HALF", 2); }},
             {"delete unmarked items through the rebuild", [] {
                  int kept = 0;
                  for (int i = 0; i < kind_state.entry_count; ++i) {
                      if (!(schedule_entry(i)[9] & 1)) continue;
                      std::memmove(schedule_entry(kept), schedule_entry(i), SCHEDULE_ENTRY_SIZE);
                      ++kept;
                  }
                  while (kind_state.entry_count > kept) remove_index_entry(kind_state.entry_count - 1);
                  return rebuild_schedule_files();
              }},
             {"delete an item", [] {
                  if (delete_index_entry(0) != 0) return -1;
                  return save_index();
              }},
         }},
    };
}

TEST_F(Crash, EveryChangeOfTheDiskCutInTurnLeavesTheStateBeforeOrAfterAnOperation) {
    for (const Scenario& sc : scenarios()) {
        SCOPED_TRACE(sc.what);
        auto start = [&] {
            reset_kind_state();
            for (const char* f : {"KEMTOOL.TEL", "KEMTOOL.TMK", "KEMTOOL.BSI", "KEMTOOL.BMK", "KEMTOOL.MEM",
                                  "KEMTOOL.MMK", "KEMTOOL.SCH", "KEMTOOL.SMK"})
                dos_delete(f);
            sc.files();
            prog.current_kind = static_cast<int16_t>(sc.kind);
            open_kind(sc.kind);
            name_the_entries();
            reset_fault_plan();
            // A crash drops what a sync would have made durable: the syncs
            // themselves only cost time here.
            fault_plan.skip_syncs = true;
            notices().clear();
        };
        // The run without a crash: the state after each operation and the
        // number of disk changes it had made by then.
        start();
        std::vector<State> states{memory_entries()};
        std::vector<std::vector<std::string>> uid_states{uids()};
        std::vector<int> done_at;
        // Whether the state after the step was on the disk once it was done.
        std::vector<bool> durable;
        for (const Step& s : sc.steps) {
            ASSERT_EQ(s.act(), 0) << s.what;
            states.push_back(memory_entries());
            uid_states.push_back(uids());
            done_at.push_back(fault_plan.changes);
            durable.push_back(!record_io::commit_needed());
        }
        ASSERT_TRUE(durable.back());
        ASSERT_TRUE(notices().empty());
        const int changes = fault_plan.changes;
        ASSERT_GT(changes, 0);

        for (unsigned torn : {0u, 100u}) {
            for (int n = 1; n <= changes; ++n) {
                size_t completed = 0;
                while (completed < done_at.size() && done_at[completed] < n) ++completed;
                SCOPED_TRACE("crash at change " + std::to_string(n) + (torn ? ", torn" : "") + ", during " +
                             (completed < sc.steps.size() ? sc.steps[completed].what : "nothing"));
                start();
                fault_plan.crash_at = n;
                fault_plan.crash_part_bytes = torn;
                for (const Step& s : sc.steps) s.act();
                // The process is gone: its open files are simply dropped.
                reset_fault_plan();
                fault_plan.skip_syncs = true;
                int16_t kind = kind_state.kind;
                reset_kind_state();
                kind_state.kind = kind;
                notices().clear();

                open_kind(sc.kind);
                EXPECT_TRUE(notices().empty());
                EXPECT_FALSE(kind_state.damaged);
                State got = memory_entries();
                // The state of the last step on disk before the crash, or of
                // any step after it up to the one under way.
                size_t from = 0;
                for (size_t i = 0; i < completed; ++i)
                    if (durable[i]) from = i + 1;
                bool found = false;
                const std::vector<std::string> got_uids = uids();
                for (size_t k = from; k <= completed + 1 && k < states.size(); ++k) {
                    if (got != states[k]) continue;
                    found = true;
                    // The entries of before the run keep their UIDs; those
                    // stored in the run have new ones of their own.
                    for (size_t i = 0; i < got.size(); ++i) {
                        if (uid_states[k][i].compare(0, 4, "was ") == 0 || got_uids[i].compare(0, 4, "was ") == 0) {
                            EXPECT_EQ(got_uids[i], uid_states[k][i]) << "entry " << i << ": " << got[i].text;
                        }
                    }
                    break;
                }
                EXPECT_TRUE(found) << "no state between the last one on disk (after step " << from
                                   << ") and the one after the operation under way";
                EXPECT_EQ(std::set<std::string>(got_uids.begin(), got_uids.end()).size(), got_uids.size())
                    << "a UID held by two entries";
                // The disk agrees: each record named once, in the same order.
                if (!got.empty()) {
                    DiskPair p = read_pair(data_path(), index_path(), sc.kind == KIND_SCHEDULE);
                    EXPECT_TRUE(p.ok);
                }
                // And the pair works on: one more entry, saved and opened again.
                if (sc.kind != KIND_SCHEDULE) {
                    ASSERT_EQ(stored(sc.kind, "AFTER THE CRASH"), 0);
                    leave_kind();
                    notices().clear();
                    open_kind(sc.kind);
                    EXPECT_TRUE(notices().empty());
                    EXPECT_EQ(kind_state.entry_count, static_cast<int>(got.size()) + 1);
                    EXPECT_TRUE(kind_state.disk.tidy);
                }
                close_kind_files();
            }
        }
    }
}

// The highlighted days of the calendar after each change of the disk that
// saving them makes is cut off: the old months or the new ones, whole.
TEST_F(Crash, TheCalendarSaveLeavesTheOldOrTheNewHighlights) {
    // Gives each month found as a list with the month number first and its highlighted days behind
    // it: {5, 1, 15} is May with days 1 and 15. A file that does not open gives an empty list,
    // which matches neither state allowed below.
    auto months = [] {
        std::vector<std::vector<int>> got;
        reset_calendar_data();
        if (open_calendar_data(0, 1) != 0) return got;
        for (int m = 1; m <= 12; ++m) {
            int index = 0;
            if (find_calendar_month(124, m, index) != 0) continue;
            std::vector<int> days{m};
            for (int d = 1; d <= 31; ++d)
                if (highlight_get(index, d)) days.push_back(d);
            got.push_back(days);
        }
        close_calendar_data(0);
        return got;
    };
    auto change = [] {
        reset_calendar_data();
        open_calendar_data(1, 1);
        int index = 0;
        // The data counts years from 1900, so 124 is 2024; the month pair below takes the year in
        // full.
        find_calendar_month(124, 5, index);
        highlight_set(index, 15, 1);
        MonthPairDays pair;
        pair.year = 2024, pair.month = 6;
        // Both indexes count from 0: the first month of the pair, which is June, and its first
        // day.
        pair.highlight[0][0] = 1;  // 1 June, a new month
        store_month_pair(pair);
        return save_calendar_data();
    };
    const Bytes start = {124, 5, 0x80, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0};  // 1 May 2024
    prog.current_kind = KIND_CALENDAR;
    write_file_bytes(dir.file("KEMTOOL.CAL"), start);
    const auto before = months();
    ASSERT_EQ(before, (std::vector<std::vector<int>>{{5, 1}}));
    reset_fault_plan();
    ASSERT_EQ(change(), 0);
    // Read before months() opens the file again, so that only the changes made by saving are
    // counted.
    const int changes = fault_plan.changes;
    const auto after = months();
    ASSERT_EQ(after, (std::vector<std::vector<int>>{{5, 1, 15}, {6, 1}}));
    ASSERT_GT(changes, 0);
    // Three bytes are fewer than the six that one month takes up here (year, month and four bytes
    // of days), so a torn write of that length cannot hold a complete month.
    for (unsigned torn : {0u, 3u}) {
        for (int n = 1; n <= changes; ++n) {
            SCOPED_TRACE("crash at change " + std::to_string(n) + (torn ? ", torn" : ""));
            // A run that was cut off may leave KEMTOOL.CDM behind; it is removed so that each
            // round starts from the same disk.
            dos_delete("KEMTOOL.CDM");
            write_file_bytes(dir.file("KEMTOOL.CAL"), start);
            reset_fault_plan();
            fault_plan.crash_at = n;
            fault_plan.crash_part_bytes = torn;
            change();
            reset_fault_plan();
            notices().clear();
            auto got = months();
            // Either list has to match as a whole: day 15 without June, or June without day 15,
            // would be a half-saved calendar and fails.
            EXPECT_TRUE(got == before || got == after);
            EXPECT_TRUE(notices().empty());
        }
    }
}

}  // namespace
}  // namespace kem::test
