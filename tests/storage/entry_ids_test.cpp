// The UIDs of the entries: they stay through every change the program
// makes, live in the identity file beside the pair, and come back without
// a duplicate when that file is missing, damaged or behind the pair.
#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "addressbook/entry_store.h"
#include "function_menu/entry_delete.h"
#include "storage/entry_ids.h"
#include "storage/line_checks.h"
#include "storage_support.h"

namespace kem::test {
namespace {

class EntryIds : public StorageTest {
protected:
    void SetUp() override {
        StorageTest::SetUp();
        storage_hooks.recovery_position = [](int kind, const uint8_t* record, const uint8_t*) {
            return book_recovery_position(kind, record);
        };
    }

    static std::string text_at(int pos) {
        const uint8_t* r = record_ptr(entry_record_number(pos) - 1);
        std::string t;
        for (int k = 0; k < RECORD_SIZE && r[k] != TEXT_END && r[k] != 0; ++k) t.push_back(static_cast<char>(r[k]));
        return t;
    }
    static int position_of(const std::string& text) {
        for (int i = 0; i < kind_state.entry_count; ++i)
            if (text_at(i) == text) return i;
        return -1;
    }
    // Text -> UID of the open pair; every UID once.
    static std::map<std::string, std::string> uids() {
        std::map<std::string, std::string> out;
        std::set<std::string> seen;
        for (int i = 0; i < kind_state.entry_count; ++i) {
            const std::string& u = entry_uid(i);
            EXPECT_FALSE(u.empty());
            EXPECT_TRUE(seen.insert(u).second) << "UID " << u << " held twice";
            out[text_at(i)] = u;
        }
        return out;
    }
    static int put(const std::string& text, int edited = -1) {
        EntryText t = make_record(text);
        int pos = 0;
        return store_entry(KIND_TELEPHONE, t.data(), edited, 0, pos) == STORE_OK ? pos : -1;
    }
    void reopen() {
        leave_kind();
        open_kind(KIND_TELEPHONE);
    }
    void five_entries() {
        prog.current_kind = KIND_TELEPHONE;
        open_kind(KIND_TELEPHONE);
        for (const char* n : {"ANNA", "BERT", "CARL", "DORA", "EMIL"}) ASSERT_GE(put(n), 0);
    }
    // Changes of every kind the storage makes, one after the other, each
    // with what it does to the expected text -> UID map.
    struct Step {
        const char* what;
        std::function<void(std::map<std::string, std::string>&)> act;
    };
    static std::vector<Step> changes() {
        return {
            {"an edit that moves the entry in the order",
             [](auto& w) {
                 ASSERT_GE(put("ZORRO", position_of("BERT")), 0);
                 w["ZORRO"] = w["BERT"];
                 w.erase("BERT");
             }},
            {"a mark",
             [](auto&) {
                 const int p = position_of("CARL");
                 set_index_word(p, static_cast<uint16_t>(index_word(p) | mark_bit));
                 ASSERT_EQ(save_index(), 0);
             }},
            {"a deletion that moves the last slot's record into the freed one",
             [](auto& w) {
                 ASSERT_EQ(entry_record_number(position_of("ANNA")), 1);
                 ASSERT_EQ(delete_current_entry(position_of("ANNA")), 0);
                 w.erase("ANNA");
             }},
            {"keeping the marked entries (a compaction)",
             [](auto& w) {
                 const int p = position_of("EMIL");
                 set_index_word(p, static_cast<uint16_t>(index_word(p) | mark_bit));
                 ASSERT_EQ(keep_marked_entries(), 0);
                 w.erase("ZORRO");
                 w.erase("DORA");
             }},
            {"a new entry into a freed slot", [](auto&) { ASSERT_GE(put("FRED"), 0); }},
        };
    }
    std::string ids_path() const { return dir.file(identity_file_name(kind_state.data_name.data())); }
};

TEST_F(EntryIds, AnEntryKeepsItsUidThroughEveryChangeAndANewOneGetsItsOwn) {
    five_entries();
    std::map<std::string, std::string> want = uids();
    std::set<std::string> ever;
    for (const auto& [t, u] : want) ever.insert(u);
    for (const Step& s : changes()) {
        SCOPED_TRACE(s.what);
        s.act(want);
        for (bool reopened : {false, true}) {
            if (reopened) {
                reopen();
                EXPECT_TRUE(last_identity_load().agrees()) << describe_identity_load(kind_state.data_name.data());
            }
            std::map<std::string, std::string> got = uids();
            for (const auto& [t, u] : got) {
                if (want.count(t)) {
                    EXPECT_EQ(u, want[t]) << t << (reopened ? ", reopened" : "");
                } else {
                    EXPECT_FALSE(ever.count(u)) << t << " took the UID of another entry, even one deleted";
                    want[t] = u;
                    ever.insert(u);
                }
            }
            EXPECT_EQ(got.size(), want.size());
        }
    }
}

// The identity file is matched only when a UID is first wanted; a change
// made first (the usual case on the screen) must find every entry still as
// the load left it, so that none of them loses its UID to the change.
TEST_F(EntryIds, AChangeMadeBeforeAnyUidIsAskedForKeepsEveryUid) {
    five_entries();
    std::map<std::string, std::string> want = uids();
    for (const Step& s : changes()) {
        SCOPED_TRACE(s.what);
        reopen();
        s.act(want);
        EXPECT_TRUE(last_identity_load().agrees()) << describe_identity_load(kind_state.data_name.data());
        std::map<std::string, std::string> got = uids();
        for (const auto& [t, u] : got) {
            if (want.count(t)) EXPECT_EQ(u, want[t]) << t;
            else want[t] = u;
        }
        EXPECT_EQ(got.size(), want.size());
    }
}

TEST_F(EntryIds, AScheduleItemKeepsItsUidWhenItsDateChanges) {
    prog.current_kind = KIND_SCHEDULE;
    open_kind(KIND_SCHEDULE);
    ScheduleEntry a{{124, 5, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}, 0};
    ScheduleEntry b{{124, 5, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}, 0};
    ASSERT_EQ(store("SAME TEXT", 0, 0, a), 0);
    ASSERT_EQ(store("SAME TEXT", 1, 0, b), 0);
    const std::string first = entry_uid(0), second = entry_uid(1);
    ASSERT_NE(first, second);
    schedule_entry(1)[2] = 9;  // the second item moves to the 9th
    ASSERT_EQ(save_index(), 0);
    leave_kind();
    open_kind(KIND_SCHEDULE);
    EXPECT_TRUE(last_identity_load().agrees());
    EXPECT_EQ(entry_uid(0), first);
    EXPECT_EQ(entry_uid(1), second);
    EXPECT_EQ(schedule_entry(1)[2], 9);
}

TEST_F(EntryIds, AWishedUidIsTakenByTheNextEntryAndGivenUpByItsOldHolder) {
    five_entries();
    const std::string carl = entry_uid(position_of("CARL"));
    give_next_entry_uid("imported-1@elsewhere");
    ASSERT_GE(put("GUSTAV"), 0);
    give_next_entry_uid("");
    EXPECT_EQ(entry_uid(position_of("GUSTAV")), "imported-1@elsewhere");
    EXPECT_EQ(find_entry_uid("imported-1@elsewhere"), position_of("GUSTAV"));
    // A UID already held moves to the new entry; the old holder gets a new one.
    give_next_entry_uid(carl);
    ASSERT_GE(put("HUGO"), 0);
    give_next_entry_uid("");
    EXPECT_EQ(entry_uid(position_of("HUGO")), carl);
    uids();  // every UID once
    // An odd UID (spaces, a percent sign, letters beyond ASCII) survives the file.
    const std::string odd = "a b%c\xC3\xA9\x01";
    set_entry_uid(position_of("EMIL"), odd);
    reopen();
    EXPECT_EQ(entry_uid(position_of("EMIL")), odd);
    EXPECT_EQ(entry_uid(position_of("HUGO")), carl);
    EXPECT_TRUE(last_identity_load().agrees());
}

// The identity file cut short, cut to nothing, with a bit flipped, gone or
// overwritten: the pair opens as before, the report says what was found,
// the entries of sound lines keep their UIDs, the others get new ones, no
// UID is held twice, and the file agrees again once the UIDs were used.
TEST_F(EntryIds, ADamagedOrMissingFileIsReportedAndRebuiltWithoutADuplicate) {
    five_entries();
    const std::map<std::string, std::string> before = uids();
    leave_kind();
    const Bytes pristine = read_file_bytes(ids_path());
    // The lines in the file's order: the first one is the head.
    std::vector<size_t> line_starts{0};
    for (size_t i = 0; i + 1 < pristine.size(); ++i)
        if (pristine[i] == '\n') line_starts.push_back(i + 1);
    ASSERT_EQ(line_starts.size(), 6u);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        bool missing;
        int lost;  // entries whose line is gone
    };
    const Case cases[] = {
        {"cut to nothing", [](Bytes& b) { b.clear(); }, false, 5},
        {"cut inside the third entry's line", [&](Bytes& b) { b.resize(line_starts[3] + 10); }, false, 3},
        {"a bit flipped in the second entry's line", [&](Bytes& b) { b[line_starts[2] + 3] ^= 0x04; }, false, 1},
        {"a bit flipped in a UID", [&](Bytes& b) { b[line_starts[4] + 40] ^= 0x01; }, false, 1},
        {"the head overwritten", [&](Bytes& b) { b[2] = 'X'; }, false, 0},
        {"removed", nullptr, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = pristine;
        if (c.damage) {
            c.damage(b);
            write_file_bytes(ids_path(), b);
        } else {
            ASSERT_EQ(std::remove(ids_path().c_str()), 0);
        }
        open_kind(KIND_TELEPHONE);
        const IdentityLoad& l = last_identity_load();
        EXPECT_EQ(l.missing, c.missing);
        EXPECT_EQ(l.damaged, !c.missing);
        EXPECT_FALSE(l.agrees());
        EXPECT_EQ(l.fresh, c.lost);
        EXPECT_EQ(l.kept, 5 - c.lost);
        EXPECT_NE(describe_identity_load(kind_state.data_name.data()), "");
        EXPECT_TRUE(notices().empty()) << "the pair itself is sound";
        const std::map<std::string, std::string> got = uids();
        ASSERT_EQ(got.size(), 5u);
        int kept = 0;
        for (const auto& [t, u] : got) kept += u == before.at(t) ? 1 : 0;
        EXPECT_EQ(kept, 5 - c.lost);
        leave_kind();
        open_kind(KIND_TELEPHONE);
        EXPECT_TRUE(last_identity_load().agrees()) << "written back once used";
        EXPECT_EQ(uids(), got);
        leave_kind();
        write_file_bytes(ids_path(), pristine);
    }
}

// A line whose check holds is read in any spelling of its parts the file
// was ever read in (a hand-edited file, another writer's spacing), and
// one that names no record is a damaged line like any other.
TEST_F(EntryIds, ALineIsReadInEverySpellingOfItsParts) {
    five_entries();
    leave_kind();
    const Bytes pristine = read_file_bytes(ids_path());
    const std::string text(pristine.begin(), pristine.end());
    const size_t first = text.find('\n') + 1;
    const size_t end = text.find('\n', first);
    // "c NUMBER HASH KEY UID" of the first entry's line.
    std::vector<std::string> part;
    std::string body = text.substr(first, end - first - 9);
    for (size_t at = 0; at <= body.size();) {
        const size_t space = std::min(body.find(' ', at), body.size());
        part.push_back(body.substr(at, space - at));
        at = space + 1;
    }
    ASSERT_EQ(part.size(), 5u) << body;
    auto upper = [](std::string v) {
        for (char& c : v) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return v;
    };
    const struct {
        const char* what;
        std::string body;
        bool read;
    } cases[] = {
        {"as written", body, true},
        {"hex digits in upper case", part[0] + " " + part[1] + " " + upper(part[2]) + " " + upper(part[3]) + " " + part[4], true},
        {"the number with leading zeros", part[0] + " 000" + part[1] + " " + part[2] + " " + part[3] + " " + part[4], true},
        {"more spaces between the parts", part[0] + " " + part[1] + "  " + part[2] + " \t" + part[3] + "   " + part[4], true},
        {"a word behind the UID", body + " more", true},
        {"record number 0", part[0] + " 0 " + part[2] + " " + part[3] + " " + part[4], false},
        {"a flag that is neither", "x" + body.substr(1), false},
        {"no UID", part[0] + " " + part[1] + " " + part[2] + " " + part[3], false},
        {"a hash that is no number", part[0] + " " + part[1] + " zz" + part[2].substr(2) + " " + part[3] + " " + part[4], false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string line;
        put_checked_line(line, c.body);
        const std::string changed = text.substr(0, first) + line + text.substr(end + 1);
        write_file_bytes(ids_path(), Bytes(changed.begin(), changed.end()));
        open_kind(KIND_TELEPHONE);
        const IdentityLoad& l = last_identity_load();
        EXPECT_EQ(l.kept, c.read ? 5 : 4);
        EXPECT_EQ(l.unreadable, c.read ? 0 : 1);
        EXPECT_EQ(l.agrees(), c.read);
        leave_kind();
        write_file_bytes(ids_path(), pristine);
    }
}

// Another program (an older kemtool) changed the pair: a record rewritten
// in its slot, two records that changed slots, one entry gone.  The file
// is behind; the entries are matched by content and number.
TEST_F(EntryIds, APairChangedBehindTheFileIsMatchedAgainByContentAndNumber) {
    prog.current_kind = KIND_TELEPHONE;
    write_file_bytes("KEMTOOL.TEL", data_file_of({"ANNA", "BERT", "CARL", "DORA"}));
    write_file_bytes("KEMTOOL.TMK", index_file_of({1, 2, 3, 4}));
    open_kind(KIND_TELEPHONE);
    const std::map<std::string, std::string> before = uids();
    leave_kind();
    // BERT becomes BERTA in place; CARL and DORA change slots; ANNA goes
    // (the last record, DORA's, into her slot as a deletion does).
    write_file_bytes("KEMTOOL.TEL", data_file_of({"DORA", "BERTA", "CARL"}));
    write_file_bytes("KEMTOOL.TMK", index_file_of({2, 3, 1}));
    open_kind(KIND_TELEPHONE);
    EXPECT_FALSE(last_identity_load().agrees());
    EXPECT_EQ(last_identity_load().fresh, 0);
    EXPECT_EQ(last_identity_load().dropped, 1) << "ANNA's line names nothing";
    const std::map<std::string, std::string> got = uids();
    EXPECT_EQ(got.at("BERTA"), before.at("BERT"));
    EXPECT_EQ(got.at("CARL"), before.at("CARL"));
    EXPECT_EQ(got.at("DORA"), before.at("DORA"));
}

// The check of every line is the CRC of zip and PNG: files written by any
// kemtool before must still pass it, whatever length a line has.
TEST(LineChecks, TheCheckIsTheCrcOfZip) {
    const struct {
        const char* text;
        uint32_t crc;
    } cases[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
        {"c 1 0123456789abcdef 00000000 0f8b2a9e-3c1d-4e5f-8a7b-6c5d4e3f2a1b", 0x37A7CE83u},
    };
    for (const auto& c : cases) {
        const std::string t = c.text;
        EXPECT_EQ(crc32_of(t.data(), t.size()), c.crc) << t;
        // A line carries its check and reads back, and a flipped bit fails it.
        std::string line;
        put_checked_line(line, t);
        line.pop_back();
        std::string body;
        ASSERT_TRUE(checked_body(line, body)) << line;
        EXPECT_EQ(body, t);
        for (size_t i = 0; i < t.size(); ++i) {
            std::string bad = line;
            bad[i] = static_cast<char>(bad[i] ^ 0x01);
            EXPECT_FALSE(checked_body(bad, body)) << bad;
        }
    }
}

}  // namespace
}  // namespace kem::test
