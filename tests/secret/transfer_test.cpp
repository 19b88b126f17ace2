// Moving entries between the open and the secret area: the questions
// before, the files after, the item that cannot be stored on the other
// side, and a disk fault or a crash at every write of a move.
#include <gtest/gtest.h>

#include <algorithm>

#include "schedule/schedule_state.h"
#include "screen/program_state.h"
#include "secret/entry_transfer.h"
#include "secret/secret_support.h"
#include "storage/entry_ids.h"
#include "support/book_files.h"
#include "support/fault_plan.h"
#include "support/schedule_files.h"

namespace kem {
namespace {

using namespace kem::test;

// Checks moves between the two areas at two levels. The first tests run the whole program on
// prepared files, with keys as input, and compare the screen, the program's state and the file
// bytes. The MoveTest fixture skips the screen: it writes both pairs, opens one, calls
// move_to_other_area directly and reads both pairs back through the program's own loading code.
// That makes it cheap enough to repeat a move with a fault at one write after another. Both levels
// share global program state, so a pair has to be left before the other is loaded. KEY encodes the
// prepared secret files and must match the settings record.
constexpr uint8_t KEY = 0x47;
const Date TODAY{2026, 12, 22};

// Screen and state must agree: the SEC tab is drawn in reverse and the secret file set is the
// active one.
bool in_secret_area() { return tab_shown(KIND_SECRET) && kind_state.secret_set_active == 1; }
Bytes file(const TempDir& dir, const char* name) { return read_file_bytes(dir.file(name)); }

// A schedule pair of items in slot order, the open or the secret one.
void write_schedule_pair(const TempDir& dir, const std::vector<TestItem>& items, bool secret) {
    std::vector<std::string> texts;
    // The index opens with a two-byte count, low byte first. The high byte is fixed at zero, so
    // this helper is good for at most 255 items.
    Bytes index{static_cast<uint8_t>(items.size()), 0};
    for (size_t i = 0; i < items.size(); ++i) {
        texts.push_back(items[i].text);
        Bytes e = entry_bytes(items[i], static_cast<int>(i + 1));
        index.insert(index.end(), e.begin(), e.end());
    }
    // The rest of the index is filled with zeros up to the size of a new index file.
    index.resize(NEW_INDEX_FILE_SIZE, 0);
    // Just the data file is encoded with the key; the index is written the same way for both
    // areas.
    write_file_bytes(dir.file(secret ? "HKN@OSM.SCH" : "KEMTOOL.SCH"), data_file_of(texts, secret, KEY));
    write_file_bytes(dir.file(secret ? "HKN@OSM.SMK" : "KEMTOOL.SMK"), index);
}

// An item with times, an alarm at 09:45 and a mark, so that a field dropped during a move shows up
// in the comparison.
TestItem dentist() {
    TestItem t = timed(TODAY, 10, 0, 11, 30, "DENTIST");
    t.alarm_hour = 9;
    t.alarm_minute = 45;
    t.mark = true;
    return t;
}

// One directory goes through the whole cycle, so each stage starts from the files the stage before
// has left.
TEST(Transfer, TheOnlyOpenTelephoneEntryGoesToTheSecretAreaAndBack) {
    TempDir dir;
    write_file_bytes(dir.file("KEM@SYS"), legacy_settings("OPEN", KEY));
    run_keys(dir.path, "F1 F2 'SMITH' F3 '0171' F7 F4");
    const Bytes open_tel = data_file_of({raw_text("SMITH|0171")});
    ASSERT_EQ(file(dir, "KEMTOOL.TEL"), open_tel);
    // The keys up to the transfer itself. What follows them differs: a password and an answer from
    // the open area, an answer alone from the secret one.
    const std::string browse = "F1 S-Down S-Down F2 F6 7 ";

    // Given up at the password or at the question: nothing moves.
    for (const char* keys : {"Esc", "'OPEN' Enter n"}) {
        run_keys(dir.path, browse + keys);
        EXPECT_EQ(row_text(33, 4, 12), "D  A  T  A  ") << keys << "\n" << screen_dump();
        EXPECT_EQ(row_text(43, 5, 5), "SMITH") << keys;
        EXPECT_EQ(file(dir, "KEMTOOL.TEL"), open_tel) << keys;
        EXPECT_FALSE(file_exists(dir.file("HKN@OSM.TEL"))) << keys;
    }

    // The boxes are gone when the run ends, so their texts are caught at the pumps. The list stays
    // in watches() after the run, and the loop below reads the results there.
    run_watching(dir, browse + "'OPEN' Enter y",
                 {{32, 4, "TRANSFER TO SECRET AREA"}, {51, 11, "PASSWORD"}, {60, 11, "OK !!"}, {52, 11, " TRANSFER ?"},
                  {50, 13, "YES [Y] / NO [N]"}});
    for (const Watch& w : watches()) EXPECT_TRUE(w.seen) << w.text;
    EXPECT_TRUE(in_secret_area()) << screen_dump();
    EXPECT_EQ(row_text(43, 5, 5), "SMITH") << "the entry is shown where it went";
    EXPECT_EQ(row_text(5, 21, 5), " I N ");
    // Moving the last entry out removes both files of the pair instead of leaving empty ones.
    EXPECT_FALSE(file_exists(dir.file("KEMTOOL.TEL"))) << "the open directory is empty";
    EXPECT_FALSE(file_exists(dir.file("KEMTOOL.TMK")));
    EXPECT_EQ(file(dir, "HKN@OSM.TEL"), data_file_of({raw_text("SMITH|0171")}, true, KEY));
    // Slot 1 with the top bit as the mark: 0x8000 | 1 = 0x8001.
    EXPECT_EQ(file(dir, "HKN@OSM.TMK"), index_file_of({0x8001})) << "with its mark";

    // The password was given on entering the secret area, so the way back asks the question
    // without asking for it again.
    run_watching(dir, "F1 F9 'OPEN' Enter " + browse + "y", {{48, 11, "TRANSFER TO OPEN AREA"}, {33, 4, "TRANSFER TO OPEN AREA"}});
    for (const Watch& w : watches()) EXPECT_TRUE(w.seen) << w.text;
    EXPECT_FALSE(in_secret_area()) << screen_dump();
    EXPECT_TRUE(tab_shown(KIND_TELEPHONE));
    EXPECT_EQ(row_text(43, 5, 5), "SMITH");
    EXPECT_EQ(file(dir, "KEMTOOL.TEL"), open_tel);
    EXPECT_EQ(file(dir, "KEMTOOL.TMK"), index_file_of({0x8001}));
    EXPECT_FALSE(file_exists(dir.file("HKN@OSM.TEL")));
}

TEST(Transfer, TheFirstTransferRegistersThePassword) {
    TempDir dir;
    run_keys(dir.path, "F1 F2 'SMITH' F4");
    // The columns keep the two texts apart. In NOT REGISTERED !! at column 54 the word REGISTERED
    // begins at 58, so it cannot be taken for the shorter message at column 52.
    run_watching(dir, "F1 S-Down S-Down F2 F6 7 'NEWPW' Enter y", {{52, 11, "REGISTERED !!"}, {54, 11, "NOT REGISTERED !!"}});
    EXPECT_TRUE(seen("NOT REGISTERED !!"));
    EXPECT_TRUE(seen("REGISTERED !!"));
    EXPECT_TRUE(in_secret_area()) << screen_dump();
    const Bytes sys = file(dir, "KEM@SYS");
    // Ten bytes of settings and four of record header (key, zero, length low, length high) make
    // 14; more than that means a password form follows.
    ASSERT_GT(sys.size(), 14u);
    // The program chose the key at registration, so it is taken from the first byte of the record,
    // at offset 10, and not from KEY.
    EXPECT_EQ(file(dir, "HKN@OSM.TEL"), data_file_of({"SMITH"}, true, sys[10]));
    run_keys(dir.path, "F1 F9 'NEWPW' Enter S-Down S-Down");
    EXPECT_EQ(row_text(43, 5, 5), "SMITH") << screen_dump();
}

// The comparison is made on the index bytes, which carry the times, alarm and mark; the data file
// holds the text alone.
TEST(Transfer, AScheduleItemMovesWithItsTimesAlarmAndMark) {
    TempDir dir;
    write_file_bytes(dir.file("KEM@SYS"), legacy_settings("OPEN", KEY));
    write_schedule_pair(dir, {dentist()}, false);
    run_keys(dir.path, "F4 F2 F6 7 'OPEN' Enter y");
    EXPECT_TRUE(in_secret_area()) << screen_dump();
    EXPECT_FALSE(file_exists(dir.file("KEMTOOL.SCH")));
    EXPECT_EQ(file(dir, "HKN@OSM.SCH"), data_file_of({"DENTIST"}, true, KEY));
    DiskPair p = read_pair(dir.file("HKN@OSM.SCH"), dir.file("HKN@OSM.SMK"), true, true, KEY);
    ASSERT_EQ(p.entries.size(), 1u);
    Bytes e = entry_bytes(dentist(), 1);
    // The flags read back are compared with the first ten bytes of the entry as the test builds
    // it.
    EXPECT_EQ(p.entries[0].flags, std::vector<uint8_t>(e.begin(), e.begin() + 10));
    EXPECT_EQ(schedule.kept.day, TODAY.day);
    bool listed = false;
    // The row depends on how the schedule lays out the day, so the whole range of rows is
    // searched.
    for (int r = 6; r <= 19; ++r) listed = listed || row_text(49, r, 7) == "DENTIST";
    EXPECT_TRUE(listed) << "the item is shown in the secret schedule\n" << screen_dump();

    // As with the telephone entry, the password is needed to enter the area but not again for the
    // move out of it.
    run_keys(dir.path, "F4 F9 'OPEN' Enter F2 F6 7 y");
    EXPECT_FALSE(in_secret_area()) << screen_dump();
    EXPECT_FALSE(file_exists(dir.file("HKN@OSM.SCH")));
    DiskPair back = read_pair(dir.file("KEMTOOL.SCH"), dir.file("KEMTOOL.SMK"), true);
    ASSERT_EQ(back.entries.size(), 1u);
    EXPECT_EQ(back.entries[0].flags, std::vector<uint8_t>(e.begin(), e.begin() + 10));
    EXPECT_EQ(back.entries[0].text, "DENTIST");
}

// The items lie at 10:00 and 15:00, so it is the shared alarm time alone that makes the secret
// schedule refuse.
TEST(Transfer, AnItemTheOtherAreaCannotTakeStaysWhereItWas) {
    TempDir dir;
    write_file_bytes(dir.file("KEM@SYS"), legacy_settings("OPEN", KEY));
    write_schedule_pair(dir, {dentist()}, false);
    // The secret schedule has an alarm at 09:45 on that day already.
    TestItem other = timed(TODAY, 15, 0, -1, -1, "SECRET MEETING");
    other.alarm_hour = 9;
    other.alarm_minute = 45;
    write_schedule_pair(dir, {other}, true);
    // All four files are recorded, since a refused move could damage the source as well as the
    // target.
    const Bytes sch = file(dir, "KEMTOOL.SCH"), smk = file(dir, "KEMTOOL.SMK");
    const Bytes secret_sch = file(dir, "HKN@OSM.SCH"), secret_smk = file(dir, "HKN@OSM.SMK");
    run_watching(dir, "F4 F2 F6 7 'OPEN' Enter y x",
                 {{46, 10, "THAT TIME ALREADY       "}, {46, 11, "SET FOR SCHEDULE ALARM !"}});
    for (const Watch& w : watches()) EXPECT_TRUE(w.seen) << w.text;
    EXPECT_FALSE(in_secret_area()) << screen_dump();
    EXPECT_EQ(file(dir, "KEMTOOL.SCH"), sch) << "byte for byte where it was";
    EXPECT_EQ(file(dir, "KEMTOOL.SMK"), smk);
    EXPECT_EQ(file(dir, "HKN@OSM.SCH"), secret_sch);
    EXPECT_EQ(file(dir, "HKN@OSM.SMK"), secret_smk);
    EXPECT_EQ(schedule.kept.day, TODAY.day);
}

// Neither case has a secret pair beforehand, so the move must create the files on a disk that
// takes no more data.
TEST(Transfer, AFullDiskWithNoSecretFilesYetSaysSoAndKeepsTheEntry) {
    struct Case {
        const char* what;
        const char* keys;
        const char* open_data;
        const char* secret_data;
        const char* secret_index;
    };
    const Case cases[] = {
        {"telephone", "F1 S-Down S-Down F2 F6 7 'OPEN' Enter y", "KEMTOOL.TEL", "HKN@OSM.TEL", "HKN@OSM.TMK"},
        {"schedule", "F4 F2 F6 7 'OPEN' Enter y", "KEMTOOL.SCH", "HKN@OSM.SCH", "HKN@OSM.SMK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file_bytes(dir.file("KEM@SYS"), legacy_settings("OPEN", KEY));
        write_file_bytes(dir.file("KEMTOOL.TEL"), data_file_of({"SMITH"}));
        write_file_bytes(dir.file("KEMTOOL.TMK"), index_file_of({1}));
        write_schedule_pair(dir, {dentist()}, false);
        const Bytes before = file(dir, c.open_data);
        bool armed = false;
        // The disk is full from the moment the move is confirmed.
        run_watching(dir, c.keys, {{45, 10, "       DISK FULL !!        "}}, [&armed] {
            if (!armed && row_text(52, 11, 11) == " TRANSFER ?") {
                armed = true;
                fault_plan.disk_full_from = fault_plan.write_calls + 1;
            }
        });
        // Had the question not appeared, no fault would have been set and the checks below would
        // say nothing about a full disk.
        EXPECT_TRUE(armed);
        EXPECT_TRUE(seen("       DISK FULL !!        ")) << screen_dump();
        EXPECT_FALSE(in_secret_area());
        EXPECT_EQ(file(dir, c.open_data), before);
        // No secret entry: at most the empty file the full disk let be made.
        EXPECT_TRUE(file(dir, c.secret_data).empty());
        EXPECT_FALSE(file_exists(dir.file(c.secret_index)));
    }
}

// The rows of the work area between the mode tabs and the key bar.
std::string work_area() {
    // A row of the dump counts 81 characters, eighty columns and a line break. The cut skips the
    // first 4 rows (324 characters) and takes the next 17 (1377).
    std::string d = screen_dump();
    return d.substr(4 * 81, 17 * 81);
}

TEST(Transfer, TheScheduleIsDrawnCleanAfterThePasswordBox) {
    TempDir dir;
    write_file_bytes(dir.file("KEM@SYS"), legacy_settings("OPEN", KEY));
    write_schedule_pair(dir, {dentist()}, false);
    // The schedule's own drawing of the day in the IN state.
    run_keys(dir.path, "F4 F2 Esc");
    // The reference picture for all comparisons below. The runs that are given up leave the item
    // in place, so the same directory serves them one after another.
    const std::string plain = work_area();
    // Given up at the password, at the question, or F9 left at its box.
    for (const char* keys : {"F4 F2 F6 7 Esc", "F4 F2 F6 7 'OPEN' Enter n", "F4 F2 F9 Esc"}) {
        run_keys(dir.path, keys);
        EXPECT_EQ(work_area(), plain) << keys;
    }
    // Moved: the secret schedule shows the item, and nothing of the box.
    run_keys(dir.path, "F4 F2 F6 7 'OPEN' Enter y");
    ASSERT_TRUE(in_secret_area());
    // The secret schedule now holds the same single item, so its picture must equal the open one;
    // a leftover of the box would differ.
    EXPECT_EQ(work_area(), plain);
}

// ------------------------------------------------- the move on its own

struct KindCase {
    const char* what;
    int kind;
    std::vector<std::string> open;    // the open pair's entries in slot and list order
    std::vector<std::string> secret;  // the secret pair's
    int moved;                        // index position of the one that moves
};

// The entry at position 1 moves. In the open pairs it has a neighbour on both sides, so a wrong
// shift of the remaining entries shows, and write_pair gives it the mark.
const std::vector<KindCase>& kind_cases() {
    static const std::vector<KindCase> cases = {
        {"telephone", KIND_TELEPHONE, {"ALPHA", "BRAVO", "CHARLIE"}, {"XRAY"}, 1},
        {"business cards", KIND_BUSINESS_CARD,
         {raw_text("ACME|ANN"), raw_text("ACME|BOB"), raw_text("ZETA|CAT")}, {raw_text("ACME|DAN")}, 1},
        {"memos", KIND_MEMO, {"ONE", "TWO", "THREE"}, {"SECRET MEMO"}, 1},
        {"schedule", KIND_SCHEDULE, {"ALPHA", "BRAVO", "CHARLIE"}, {"XRAY"}, 1},
    };
    return cases;
}

// Holds what a move needs without the screen: writing both pairs of a kind, opening the open one,
// and reading either back. The reading helpers replace the global kind state, so a test calls
// leave_kind before using them.
class MoveTest : public StorageTest {
protected:
    const char* data_name(int kind, bool secret) const {
        // The name tables hold data and index names in turn, two per kind. Telephone, kind 1, has
        // places 0 and 1; schedule, kind 4, has 6 and 7.
        int i = (kind - 1) * 2;
        return secret ? prog.secret_names[static_cast<size_t>(i)].data() : prog.file_names[static_cast<size_t>(i)].data();
    }
    const char* index_name(int kind, bool secret) const {
        int i = (kind - 1) * 2 + 1;
        return secret ? prog.secret_names[static_cast<size_t>(i)].data() : prog.file_names[static_cast<size_t>(i)].data();
    }
    // Day d of the month for the schedule's entries.
    static TestItem item_of(const std::string& text, int d) {
        // Different days keep the items from clashing and make the date order equal the slot
        // order. Day 2 is the second open item, the one that moves, so it alone gets the mark.
        TestItem t = timed(Date{2026, 12, d}, 8, 0, -1, -1, text);
        t.mark = d == 2;
        return t;
    }
    void write_pair(int kind, const std::vector<std::string>& texts, bool secret) {
        Bytes index;
        if (kind == KIND_SCHEDULE) {
            index = {static_cast<uint8_t>(texts.size()), 0};
            for (size_t i = 0; i < texts.size(); ++i) {
                // Open items start on day 1 and secret ones on day 10, which keeps the two areas
                // apart for the three items at most used here.
                Bytes e = entry_bytes(item_of(texts[i], static_cast<int>(i + (secret ? 10 : 1))), static_cast<int>(i + 1));
                index.insert(index.end(), e.begin(), e.end());
            }
            index.resize(NEW_INDEX_FILE_SIZE, 0);
        } else {
            std::vector<uint16_t> words;
            for (size_t i = 0; i < texts.size(); ++i) {
                uint16_t w = static_cast<uint16_t>(i + 1);
                // A word is the slot number with flags in its high bits. The three open cards
                // become slot 1 as group head, slot 2 with the mark, and slot 3 as group head.
                // Comparing four letters is enough because ACME and ZETA are that long.
                if (i == 1) w |= mark_bit;
                // Each card whose employer differs from the one before heads a group.
                if (kind == KIND_BUSINESS_CARD && (i == 0 || texts[i].substr(0, 4) != texts[i - 1].substr(0, 4)))
                    w |= group_head_bit;
                words.push_back(w);
            }
            index = index_file_of(words);
        }
        write_file_bytes(dir.file(data_name(kind, secret)), data_file_of(texts, secret, KEY));
        write_file_bytes(dir.file(index_name(kind, secret)), index);
    }
    // State is reset before the pairs are written, and kind and area key are set before open_kind,
    // which works from them.
    void start(const KindCase& c) {
        reset_kind_state();
        write_pair(c.kind, c.open, false);
        write_pair(c.kind, c.secret, true);
        prog.current_kind = static_cast<int16_t>(c.kind);
        kind_state.area_key = KEY;
        open_kind(c.kind);
    }
    // The texts of one area's pair as the program opens it again.
    std::vector<std::string> texts_in(int kind, bool secret, std::vector<uint8_t>* flags = nullptr,
                                      std::vector<std::string>* uids = nullptr) {
        std::vector<std::string> out;
        // Area and key are set first, because selecting and loading the files depend on them. If
        // opening or loading fails, the list comes back empty, which the callers see as missing
        // entries.
        kind_state.secret_set_active = secret ? 1 : 0;
        kind_state.area_key = KEY;
        init_kind_state();
        select_kind_files(kind);
        if (open_kind_files() >= 0 && load_index() == 0) {
            for (const DiskEntry& e : memory_entries()) {
                out.push_back(e.text);
                // The last flag byte holds the mark, and for cards the group head bit. Results are
                // appended, so a caller passes an empty vector.
                if (flags) flags->push_back(e.flags.empty() ? 0 : e.flags.back());
            }
            // UIDs are fetched while the pair is still loaded; without a uids vector the loop does
            // not start.
            for (int i = 0; uids && i < kind_state.entry_count; ++i) uids->push_back(entry_uid(i));
        }
        close_kind_files();
        return out;
    }
    // The UID the entry with text t has in one area ("" when it is not there).
    std::string uid_in(int kind, bool secret, const std::string& t) {
        // Texts and UIDs come back in the same order, so the position of the text picks its UID.
        // If a text occurs twice, the first one counts.
        std::vector<std::string> uids;
        std::vector<std::string> texts = texts_in(kind, secret, nullptr, &uids);
        auto it = std::find(texts.begin(), texts.end(), t);
        return it == texts.end() ? "" : uids[static_cast<size_t>(it - texts.begin())];
    }
    static int occurrences(const std::vector<std::string>& v, const std::string& t) {
        return static_cast<int>(std::count(v.begin(), v.end(), t));
    }
    // Works on its own copy, removes all equal texts and keeps the order of the others, so a
    // comparison also catches reordering.
    static std::vector<std::string> without(std::vector<std::string> v, const std::string& t) {
        v.erase(std::remove(v.begin(), v.end(), t), v.end());
        return v;
    }
};

TEST_F(MoveTest, EveryKindMovesWithItsMarkAndLeavesTheRestInOrder) {
    for (const KindCase& c : kind_cases()) {
        SCOPED_TRACE(c.what);
        start(c);
        // Taken before the move, because afterwards the position refers to another pair.
        const std::string uid = entry_uid(c.moved);
        bool moved = false;
        int at = move_to_other_area(c.kind, c.moved, KEY, moved);
        EXPECT_TRUE(moved);
        EXPECT_EQ(kind_state.secret_set_active, 1) << "the secret pair is open";
        ASSERT_GE(at, 0);
        leave_kind();
        const std::string& t = c.open[static_cast<size_t>(c.moved)];
        std::vector<uint8_t> secret_flags;
        auto open = texts_in(c.kind, false), secret = texts_in(c.kind, true, &secret_flags);
        EXPECT_EQ(open, without(c.open, t));
        EXPECT_EQ(occurrences(secret, t), 1);
        EXPECT_EQ(without(secret, t), c.secret);
        EXPECT_EQ(uid_in(c.kind, true, t), uid) << "the entry is the same one in the other area";
        auto it = std::find(secret.begin(), secret.end(), t);
        uint8_t flag = secret_flags[static_cast<size_t>(it - secret.begin())];
        if (c.kind == KIND_SCHEDULE) {
            // Schedule entries have the mark in bit 0 of the last flag byte, the other kinds in
            // bit 7, the top of the index word.
            EXPECT_EQ(flag & 0x01, 0x01) << "marked";
        } else {
            EXPECT_EQ(flag & 0x80, 0x80) << "marked";
        }
        if (c.kind == KIND_BUSINESS_CARD) {
            // BOB joins DAN's employer in front of him; CAT heads ZETA at home.
            EXPECT_EQ(secret, (std::vector<std::string>{raw_text("ACME|BOB"), raw_text("ACME|DAN")}));
            // BOB was second in his group at home and must now carry the head bit, while DAN, head
            // until then, must lose it.
            EXPECT_EQ(secret_flags[0] & 0x40, 0x40);
            EXPECT_EQ(secret_flags[1] & 0x40, 0);
            std::vector<uint8_t> open_flags;
            texts_in(c.kind, false, &open_flags);
            // ANN still heads ACME and CAT heads ZETA; neither had the mark, so both bytes are
            // exactly 0x40.
            EXPECT_EQ(open_flags, (std::vector<uint8_t>{0x40, 0x40}));
        }
        if (c.kind == KIND_MEMO) {
            EXPECT_EQ(secret.back(), t) << "a memo goes behind the last one";
        }
    }
}

// A fault at write N of the move, counted from its start.
enum class Fault { SHORT_WRITE, WRITE_ERROR, DISK_FULL, CRASH };

// The plan's counters run on, so n is added to the current value: n = 1 hits the very next write.
// Short write and write error strike once at that number, a full disk from there on. A crash is
// placed by the count of changes, which is kept apart from the writes.
void arm(Fault f, int n) {
    switch (f) {
    case Fault::SHORT_WRITE:
        fault_plan.short_write_bytes = 0;
        fault_plan.short_write_at = fault_plan.write_calls + n;
        break;
    case Fault::WRITE_ERROR: fault_plan.write_error_at = fault_plan.write_calls + n; break;
    case Fault::DISK_FULL: fault_plan.disk_full_from = fault_plan.write_calls + n; break;
    case Fault::CRASH: fault_plan.crash_at = fault_plan.changes + n; break;
    }
}

TEST_F(MoveTest, ADiskFaultAtAnyWriteLeavesTheEntryInExactlyOneAreaAndACrashNeverInNone) {
    int crashes_in_both = 0;
    for (const KindCase& c : kind_cases()) {
        SCOPED_TRACE(c.what);
        const std::string& t = c.open[static_cast<size_t>(c.moved)];
        // How many writes and changes a move makes.
        start(c);
        // A rehearsal without faults: the counters are noted before and subtracted after, which
        // gives the range of n for the loops below.
        int writes = fault_plan.write_calls, changes = fault_plan.changes;
        bool moved = false;
        move_to_other_area(c.kind, c.moved, KEY, moved);
        ASSERT_TRUE(moved);
        writes = fault_plan.write_calls - writes;
        changes = fault_plan.changes - changes;
        leave_kind();
        // Guards against a count so small that the loops would try next to nothing.
        ASSERT_GT(writes, 3);
        for (Fault f : {Fault::SHORT_WRITE, Fault::WRITE_ERROR, Fault::DISK_FULL, Fault::CRASH}) {
            // Crashes step through the changes, the other faults through the writes, matching what
            // arm adds n to.
            const int last = f == Fault::CRASH ? changes : writes;
            for (int n = 1; n <= last; ++n) {
                SCOPED_TRACE("fault " + std::to_string(static_cast<int>(f)) + " at " + std::to_string(n));
                // Clears the fault of the previous round, so that start can write fresh pairs
                // without tripping over it.
                reset_fault_plan();
                start(c);
                const std::string uid = entry_uid(c.moved);
                // Whatever is still pending is written out before arming, so it does not use up
                // the write meant to fail inside the move.
                flush_kind();
                arm(f, n);
                move_to_other_area(c.kind, c.moved, KEY, moved);
                // The mode leaves as it would on the same disk (after a crash
                // nothing reaches it any more); then what the disk holds, as
                // the program finds it after a new start.
                leave_kind();
                // The faults are lifted before reading, so the result shows the files and not a
                // further failure.
                reset_fault_plan();
                auto open = texts_in(c.kind, false), secret = texts_in(c.kind, true);
                // Copies in both areas are added up: 0 means lost, 1 moved or stayed, 2 present
                // twice.
                int count = occurrences(open, t) + occurrences(secret, t);
                // Wherever it is, it is the same entry.
                for (bool area : {false, true}) {
                    if (occurrences(area ? secret : open, t) == 1) {
                        EXPECT_EQ(uid_in(c.kind, area, t), uid) << area;
                    }
                }
                // The other entries must be intact and in order whichever way the move ended.
                EXPECT_EQ(without(open, t), without(c.open, t));
                EXPECT_EQ(without(secret, t), c.secret);
                if (f == Fault::CRASH) {
                    EXPECT_GE(count, 1) << "never lost";
                    // Two copies are allowed after a crash, though not after an error the program
                    // lives to see and can undo.
                    if (count == 2) ++crashes_in_both;
                } else {
                    EXPECT_EQ(count, 1) << "exactly one area";
                    // Where it stayed, it is the entry it was.
                    if (occurrences(open, t) == 1) {
                        // The full list is compared here, so an entry put back at another position
                        // fails too.
                        EXPECT_EQ(open, c.open);
                    }
                }
            }
        }
    }
    // Between the copy's save and the original's removal both areas hold it.
    EXPECT_GT(crashes_in_both, 0);
}

}  // namespace
}  // namespace kem
