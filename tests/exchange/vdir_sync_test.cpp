// The sync with a vdir: a table of changes on one side and on both, for
// every kind and every part of an entry, with what each side holds after;
// what the diary cannot hold kept in the folder's file; items that are
// left alone; a crash at every change of the disk followed by a run that
// finishes the job; and the identity file lost or damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "comm/run_kinds.h"
#include "exchange/entry_changes.h"
#include "exchange/exchange_fixture.h"
#include "exchange/vdir_support.h"
#include "exchange/vdir_items.h"
#include "platform/script_latin.h"
#include "schedule/calendar_data.h"
#include "storage/entry_ids.h"
#include "support/book_files.h"
#include "support/fault_plan.h"
#include "support/flow.h"

namespace kem {
namespace {

using test::TempDir;
using test::InDir;
using test::Side;
using test::describe;
using test::folder_side;
using test::change_entry;
using test::kemtool_side;
using test::set_text;

const std::string CARDS =
    "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:tel-1\r\nFN:SMITH\r\nTEL:0171 123\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:card-1\r\nFN:JONES\r\nORG:ACME\r\nTEL:555\r\nEND:VCARD\r\n";
const std::string CALENDAR =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\n"
    "BEGIN:VEVENT\r\nUID:item-1\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20260505T100000\r\nDTEND:20260505T110000\r\n"
    "SUMMARY:DENTIST\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:term-1\r\nDTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:20260510\r\n"
    "DTEND;VALUE=DATE:20260513\r\nSUMMARY:HOLIDAY\r\nX-KEMTOOL-KIND:TERM\r\nEND:VEVENT\r\n"
    "BEGIN:VJOURNAL\r\nUID:memo-1\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:SHOPPING\r\nEND:VJOURNAL\r\n"
    "BEGIN:VEVENT\r\nUID:day-1\r\nDTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:20260520\r\n"
    "DTEND;VALUE=DATE:20260521\r\nSUMMARY:x\r\nCATEGORIES:DIARY HIGHLIGHT\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";

// A change of kemtool's files, as the screen makes it (through the
// routines of its stores and deletions).
using KemtoolChange = std::function<void(const std::string& dir)>;

void highlight(const std::string& dir, const Date& d, bool on) {
    InDir in(dir);
    ASSERT_EQ(open_run_kind(KIND_CALENDAR, true), 0);
    const int index = calendar_month_entry(d.year - YEAR_BASE, d.month);
    ASSERT_GE(index, 0);
    highlight_set(index, d.day, on ? 1 : 0);
    EXPECT_EQ(commit_calendar_data(), 0);
    close_run_kind(KIND_CALENDAR, true);
}

// A change of the folder, as another program makes it: the file edited
// (its lines replaced), removed, or a new one.
struct FolderChange {
    std::string file;                                    // the item, by its UID
    std::vector<std::pair<std::string, std::string>> edits;  // a line beginning with first becomes second ("" removes it)
    bool remove = false;
};

void change_folder(const std::string& folder, const FolderChange& c) {
    const std::string path = folder + "/" + c.file;
    if (c.remove) {
        ASSERT_EQ(::unlink(path.c_str()), 0) << path;
        return;
    }
    std::string text = test::file_text(path);
    ASSERT_FALSE(text.empty()) << path;
    std::string out;
    size_t i = 0;
    bool all_found = true;
    std::set<size_t> used;
    while (i < text.size()) {
        size_t end = text.find('\n', i);
        if (end == std::string::npos) end = text.size() - 1;
        std::string line = text.substr(i, end + 1 - i);
        i = end + 1;
        for (size_t k = 0; k < c.edits.size(); ++k) {
            if (line.compare(0, c.edits[k].first.size(), c.edits[k].first) != 0) continue;
            used.insert(k);
            line = c.edits[k].second.empty() ? "" : c.edits[k].second + "\r\n";
            break;
        }
        out += line;
    }
    all_found = used.size() == c.edits.size();
    EXPECT_TRUE(all_found) << "not every line to change is in " << c.file << ":\n" << text;
    test::write_file_bytes(path, std::vector<unsigned char>(out.begin(), out.end()));
    // Another program's write: a time of its own.
    struct timespec times[2] = {{0, UTIME_NOW}, {1000, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

struct SyncCase {
    const char* what;
    bool ical;
    KemtoolChange kemtool;     // null: none
    std::vector<FolderChange> folder;
    // What both sides hold afterwards for the UIDs the case touches
    // ("" absent); every other UID as before.
    std::map<std::string, std::string> after;
};

// A data directory with one entry of each kind, synced once with a vCard
// folder and an iCalendar folder.
struct World {
    TempDir dir, in, vc, ic;
    World() {
        test::write_file_bytes(in.file("c.vcf"), std::vector<unsigned char>(CARDS.begin(), CARDS.end()));
        test::write_file_bytes(in.file("c.ics"), std::vector<unsigned char>(CALENDAR.begin(), CALENDAR.end()));
        EXPECT_EQ(test::run_cli(dir.path, {"--import", "vcard", in.file("c.vcf")}).exit_code, 0);
        EXPECT_EQ(test::run_cli(dir.path, {"--import", "ical", in.file("c.ics")}).exit_code, 0);
        sync(false);
        sync(true);
    }
    test::FlowResult sync(bool ical, int want = 0) const {
        test::FlowResult r = test::run_cli(dir.path, {"--sync", ical ? "ical" : "vcard", ical ? ic.path : vc.path});
        EXPECT_EQ(r.exit_code, want) << r.console << r.errors;
        return r;
    }
    std::string folder(bool ical) const { return ical ? ic.path : vc.path; }
    // Both sides hold the same.
    Side same_on_both_sides(bool ical) const {
        const Side k = kemtool_side(dir.path, ical), f = folder_side(folder(ical), ical);
        EXPECT_EQ(k, f) << "kemtool:\n" << describe(k) << "folder:\n" << describe(f);
        return k;
    }
};

class VdirSync : public ::testing::Test {
protected:
    std::unique_ptr<World> w;
    void SetUp() override { w = std::make_unique<World>(); }
};

TEST_F(VdirSync, TheFirstSyncWritesEveryEntryAndTheNextChangesNothing) {
    const World& w = *this->w;
    const Side cards = w.same_on_both_sides(false);
    EXPECT_EQ(cards, (Side{{"card-1", "card ACME|JONES|555"}, {"tel-1", "tel SMITH|0171 123"}}));
    const Side cal = w.same_on_both_sides(true);
    EXPECT_EQ(cal.at("item-1"), "2026-05-05 0A00-0B00 DENTIST");
    EXPECT_EQ(cal.at("term-1"), "2026-05-10 to 2026-05-12 HOLIDAY");
    EXPECT_EQ(cal.at("memo-1"), "memo SHOPPING");
    EXPECT_EQ(cal.at("(highlights)"), "days 2026-5-20 ");
    EXPECT_TRUE(test::file_exists(w.vc.file("tel-1.vcf"))) << "UID.vcf";
    EXPECT_TRUE(test::file_exists(w.ic.file("memo-1.ics")));
    for (bool ical : {false, true}) {
        const test::FlowResult again = w.sync(ical);
        EXPECT_NE(again.console.find(": 0 written, 0 removed"), std::string::npos) << again.console;
        EXPECT_NE(again.console.find("kemtool: 0 stored, 0 changed, 0 deleted"), std::string::npos) << again.console;
    }
}

// The table: a change on one side, on the other, on both; what both sides
// hold afterwards.
TEST_F(VdirSync, EveryKindOfChangeOnEitherSideOrBothReachesBothSides) {
    auto tel = [](auto how) { return [how](const std::string& d) { change_entry(d, KIND_TELEPHONE, "tel-1", how); }; };
    auto card = [](auto how) { return [how](const std::string& d) { change_entry(d, KIND_BUSINESS_CARD, "card-1", how); }; };
    auto memo = [](auto how) { return [how](const std::string& d) { change_entry(d, KIND_MEMO, "memo-1", how); }; };
    auto item = [](const char* uid, auto how) { return [uid, how](const std::string& d) { change_entry(d, KIND_SCHEDULE, uid, how); }; };
    const std::function<void(ItemContent&)> removed;
    const std::string copy_of_tel = "tel-1-kemtool-";
    const SyncCase cases[] = {
        // the telephone directory: text, number, mark, deletion
        {"name changed in kemtool", false, tel([](ItemContent& c) { set_text(c, "SMYTHE|0171 123"); }), {},
         {{"tel-1", "tel SMYTHE|0171 123"}}},
        {"name changed in the folder", false, nullptr, {{"tel-1.vcf", {{"FN:", "FN:SMYTH"}, {"N:", ""}}}},
         {{"tel-1", "tel SMYTH|0171 123"}}},
        {"number changed in kemtool", false, tel([](ItemContent& c) { set_text(c, "SMITH|0171 999"); }), {},
         {{"tel-1", "tel SMITH|0171 999"}}},
        {"number changed in the folder", false, nullptr, {{"tel-1.vcf", {{"TEL", "TEL;TYPE=cell:0171 777"}}}},
         {{"tel-1", "tel SMITH|0171 777"}}},
        {"marked in kemtool", false, tel([](ItemContent& c) { c.marked = true; }), {}, {{"tel-1", "tel +SMITH|0171 123"}}},
        {"marked in the folder", false, nullptr, {{"tel-1.vcf", {{"END:VCARD", "CATEGORIES:MARKED\r\nEND:VCARD"}}}},
         {{"tel-1", "tel +SMITH|0171 123"}}},
        {"deleted in kemtool", false, tel(removed), {}, {{"tel-1", ""}}},
        {"deleted in the folder", false, nullptr, {{"tel-1.vcf", {}, true}}, {{"tel-1", ""}}},
        {"deleted in kemtool, changed in the folder: it comes back", false, tel(removed),
         {{"tel-1.vcf", {{"TEL", "TEL:0171 777"}}}}, {{"tel-1", "tel SMITH|0171 777"}}},
        {"changed in kemtool, deleted in the folder: it comes back", false,
         tel([](ItemContent& c) { set_text(c, "SMITH|0171 999"); }), {{"tel-1.vcf", {}, true}},
         {{"tel-1", "tel SMITH|0171 999"}}},
        {"number changed on both sides: both kept", false, tel([](ItemContent& c) { set_text(c, "SMITH|0171 999"); }),
         {{"tel-1.vcf", {{"TEL", "TEL:0171 777"}}}}, {{"tel-1", "tel SMITH|0171 999"}, {copy_of_tel, "tel SMITH|0171 777"}}},
        {"changed the same way on both sides: once", false, tel([](ItemContent& c) { set_text(c, "SMITH|0171 999"); }),
         {{"tel-1.vcf", {{"TEL", "TEL:0171 999"}}}}, {{"tel-1", "tel SMITH|0171 999"}}},
        // the business cards: text, and a card that becomes a telephone entry
        {"employer changed in kemtool", false, card([](ItemContent& c) { set_text(c, "ACME LTD|JONES|555"); }), {},
         {{"card-1", "card ACME LTD|JONES|555"}}},
        {"employer changed in the folder", false, nullptr, {{"card-1.vcf", {{"ORG:", "ORG:BETA"}}}},
         {{"card-1", "card BETA|JONES|555"}}},
        {"a card without its ORG in the folder becomes a telephone entry", false, nullptr,
         {{"card-1.vcf", {{"ORG:", ""}}}}, {{"card-1", "tel JONES|555"}}},
        // memos: text, mark, deletion
        {"memo changed in kemtool", true, memo([](ItemContent& c) { set_text(c, "SHOPPING/MILK"); }), {},
         {{"memo-1", "memo SHOPPING/MILK"}}},
        {"memo changed in the folder", true, nullptr, {{"memo-1.ics", {{"SUMMARY:", "SUMMARY:BAKING"}}}},
         {{"memo-1", "memo BAKING"}}},
        {"memo marked in kemtool", true, memo([](ItemContent& c) { c.marked = true; }), {}, {{"memo-1", "memo +SHOPPING"}}},
        {"memo deleted in the folder", true, nullptr, {{"memo-1.ics", {}, true}}, {{"memo-1", ""}}},
        // schedule items: text, date, time, mark, term range, deletion
        {"item text changed in the folder", true, nullptr, {{"item-1.ics", {{"SUMMARY:", "SUMMARY:DOCTOR"}}}},
         {{"item-1", "2026-05-05 0A00-0B00 DOCTOR"}}},
        {"item moved to another date in kemtool", true, item("item-1", [](ItemContent& c) { c.item.date.day = 7; }), {},
         {{"item-1", "2026-05-07 0A00-0B00 DENTIST"}}},
        {"item moved to another date in the folder", true, nullptr,
         {{"item-1.ics", {{"DTSTART", "DTSTART:20260508T100000"}, {"DTEND", "DTEND:20260508T110000"}}}},
         {{"item-1", "2026-05-08 0A00-0B00 DENTIST"}}},
        {"item's time changed in kemtool", true, item("item-1", [](ItemContent& c) { c.item.start.hour = 9; }), {},
         {{"item-1", "2026-05-05 0900-0B00 DENTIST"}}},
        {"item marked in the folder", true, nullptr, {{"item-1.ics", {{"END:VEVENT", "CATEGORIES:MARKED\r\nEND:VEVENT"}}}},
         {{"item-1", "2026-05-05 0A00-0B00 +DENTIST"}}},
        {"term range changed in kemtool", true, item("term-1", [](ItemContent& c) { c.item.to.day = 15; }), {},
         {{"term-1", "2026-05-10 to 2026-05-15 HOLIDAY"}}},
        {"term range changed in the folder", true, nullptr, {{"term-1.ics", {{"DTEND", "DTEND;VALUE=DATE:20260518"}}}},
         {{"term-1", "2026-05-10 to 2026-05-17 HOLIDAY"}}},
        {"item deleted in kemtool", true, item("item-1", removed), {}, {{"item-1", ""}}},
        {"item date changed on both sides: both kept", true, item("item-1", [](ItemContent& c) { c.item.date.day = 7; }),
         {{"item-1.ics", {{"DTSTART", "DTSTART:20260508T100000"}, {"DTEND", "DTEND:20260508T110000"}}}},
         {{"item-1", "2026-05-07 0A00-0B00 DENTIST"}, {"item-1-kemtool-", "2026-05-08 0A00-0B00 DENTIST"}}},
        // highlighted days: one set, one cleared, one moved
        {"a day highlighted in kemtool", true, [](const std::string& d) { highlight(d, {2026, 6, 1}, true); }, {},
         {{"(highlights)", "days 2026-5-20 2026-6-1 "}}},
        {"a highlight cleared in kemtool", true, [](const std::string& d) { highlight(d, {2026, 5, 20}, false); }, {},
         {{"(highlights)", ""}}},
        {"a highlight moved in the folder", true, nullptr,
         {{"highlight-20260520@kemtool.ics", {{"DTSTART", "DTSTART;VALUE=DATE:20260522"}, {"DTEND", "DTEND;VALUE=DATE:20260523"}}}},
         {{"(highlights)", "days 2026-5-22 "}}},
        {"a highlight removed in the folder", true, nullptr, {{"highlight-20260520@kemtool.ics", {}, true}}, {{"(highlights)", ""}}},
    };
    for (const SyncCase& c : cases) {
        SCOPED_TRACE(c.what);
        w = std::make_unique<World>();
        const Side before = w->same_on_both_sides(c.ical);
        if (c.kemtool) c.kemtool(w->dir.path);
        for (const FolderChange& f : c.folder) change_folder(w->folder(c.ical), f);
        w->sync(c.ical);
        const Side after = w->same_on_both_sides(c.ical);
        // Every UID the case does not name is as it was; those it names
        // hold what the table says (a copy's UID by how it begins).
        Side want = before;
        for (const auto& [uid, what] : c.after) {
            if (uid.find("-kemtool-") != std::string::npos) continue;
            if (what.empty()) want.erase(uid);
            else want[uid] = what;
        }
        Side got = after;
        for (const auto& [uid, what] : c.after) {
            if (uid.find("-kemtool-") == std::string::npos) continue;
            bool found = false;
            for (auto it = got.begin(); it != got.end(); ++it) {
                if (it->first.compare(0, uid.size(), uid) != 0 || it->second != what) continue;
                got.erase(it);
                found = true;
                break;
            }
            EXPECT_TRUE(found) << "no copy " << uid << "...: " << what << "\n" << describe(after);
        }
        EXPECT_EQ(got, want) << "got:\n" << describe(got) << "want:\n" << describe(want);
        // And a second sync has nothing left to do.
        const test::FlowResult again = w->sync(c.ical);
        EXPECT_NE(again.console.find(": 0 written, 0 removed"), std::string::npos) << again.console;
        EXPECT_NE(again.console.find("kemtool: 0 stored, 0 changed, 0 deleted"), std::string::npos) << again.console;
    }
}

}  // namespace
}  // namespace kem

namespace kem {
namespace {

std::map<std::string, std::string> folder_files(const std::string& folder) {
    std::map<std::string, std::string> files;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') files[e->d_name] = test::file_text(folder + "/" + e->d_name);
        ::closedir(d);
    }
    return files;
}

void write_text(const std::string& path, const std::string& text) {
    test::write_file_bytes(path, std::vector<unsigned char>(text.begin(), text.end()));
}

// A file written for an entry keeps what the folder's file held that the
// diary cannot: a photo, an e-mail address past the free fields, a
// property of another program; an attendee, a repetition, a time zone.
TEST_F(VdirSync, WhatTheDiaryCannotHoldStaysInTheFolderFileWhenKemtoolWritesIt) {
    std::string card = "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:tel-1\r\nFN:SMITH\r\nTEL:0171 123\r\n"
                       "PHOTO:data:image/png;base64,iVBORw0KGgo=\r\nX-PHONE-RINGTONE:bells\r\n";
    for (int i = 1; i <= 7; ++i) card += "EMAIL:smith" + std::to_string(i) + "@example.org\r\n";
    card += "END:VCARD\r\n";
    write_text(w->vc.file("tel-1.vcf"), card);
    std::string event = test::file_text(w->ic.file("item-1.ics"));
    const size_t end = event.find("END:VEVENT");
    ASSERT_NE(end, std::string::npos);
    event.insert(end, "ATTENDEE;CN=Dr Who:mailto:who@example.org\r\nRRULE:FREQ=YEARLY\r\nX-APP-COLOUR:red\r\n");
    event.insert(event.find("BEGIN:VEVENT"), "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\n"
                                              "DTSTART:19701025T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
                                              "END:STANDARD\r\nEND:VTIMEZONE\r\n");
    write_text(w->ic.file("item-1.ics"), event);
    w->sync(false);
    w->sync(true);
    const Side cards = w->same_on_both_sides(false);
    EXPECT_NE(cards.at("tel-1").find("smith6@example.org"), std::string::npos) << "six addresses fill the free fields";
    EXPECT_EQ(cards.at("tel-1").find("smith7@example.org"), std::string::npos);
    // Changed in kemtool, then written back over the folder's file.
    change_entry(w->dir.path, KIND_TELEPHONE, "tel-1", [](ItemContent& c) {
        std::string t = test::shown_text(c.text.data());
        t.replace(t.find("0171 123"), 8, "0171 999");
        set_text(c, t);
    });
    change_entry(w->dir.path, KIND_SCHEDULE, "item-1", [](ItemContent& c) { set_text(c, "DENTIST/BRING X-RAYS"); });
    w->sync(false);
    w->sync(true);
    const std::string written = test::file_text(w->vc.file("tel-1.vcf"));
    for (const char* kept : {"PHOTO:data:image/png;base64,iVBORw0KGgo=", "X-PHONE-RINGTONE:bells", "smith7@example.org"})
        EXPECT_NE(written.find(kept), std::string::npos) << kept << " in\n" << written;
    EXPECT_NE(written.find("0171 999"), std::string::npos) << written;
    EXPECT_EQ(written.find("0171 123"), std::string::npos) << written;
    const std::string ics = test::file_text(w->ic.file("item-1.ics"));
    for (const char* kept : {"ATTENDEE;CN=Dr Who:mailto:who@example.org", "RRULE:FREQ=YEARLY", "X-APP-COLOUR:red",
                             "TZID:Europe/Berlin", "BRING X-RAYS"})
        EXPECT_NE(ics.find(kept), std::string::npos) << kept << " in\n" << ics;
    // The files read back as what kemtool holds, and nothing is left to do.
    w->same_on_both_sides(false);
    w->same_on_both_sides(true);
    for (bool ical : {false, true})
        EXPECT_NE(w->sync(ical).console.find(": 0 written, 0 removed"), std::string::npos);
}

// The lines of a file, unfolded.
std::vector<std::string> unfolded_lines(std::string text) {
    for (size_t at; (at = text.find("\r\n ")) != std::string::npos || (at = text.find("\r\n\t")) != std::string::npos;)
        text.erase(at, 3);
    std::vector<std::string> lines;
    for (size_t at = 0, end; at < text.size(); at = end + 2) {
        end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
    }
    return lines;
}

// The lines of a file as it breaks them: each with its folded parts,
// joined by CR LF.
std::vector<std::string> folded_lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0, end; at < text.size(); at = end + 2) {
        end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string l = text.substr(at, end - at);
        if (!lines.empty() && !l.empty() && (l[0] == ' ' || l[0] == '\t')) lines.back() += "\r\n" + l;
        else lines.push_back(l);
    }
    return lines;
}

// Each file of a folder, its bytes and the inode and time it was last
// written: what a sync that writes nothing leaves as it was.
std::map<std::string, std::string> folder_state(const std::string& folder) {
    std::map<std::string, std::string> files;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            struct stat st {};
            const std::string path = folder + "/" + e->d_name;
            if (e->d_name[0] == '.' || ::lstat(path.c_str(), &st) != 0) continue;
            files[e->d_name] = std::to_string(st.st_ino) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                               std::to_string(st.st_mtim.tv_nsec) + "\n" + test::file_text(path);
        }
        ::closedir(d);
    }
    return files;
}

// A change of one entry's text in kemtool: the first from in it becomes to.
KemtoolChange edit_text(int kind, const std::string& uid, const std::string& from, const std::string& to) {
    return [=](const std::string& dir) {
        change_entry(dir, kind, uid, [&](ItemContent& c) {
            std::string t = test::shown_text(kind == KIND_SCHEDULE ? c.item.text.data() : c.text.data());
            const size_t at = t.find(from);
            ASSERT_NE(at, std::string::npos) << from << " in " << t;
            set_text(c, t.replace(at, from.size(), to));
        });
    };
}

// The time zone of this machine for a while.
struct LocalZone {
    const bool set;
    explicit LocalZone(const char* tz) : set(tz != nullptr) {
        if (!set) return;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~LocalZone() {
        if (!set) return;
        ::unsetenv("TZ");
        ::tzset();
    }
};

// An item that the diary reads with a loss (a letter it lacks, a script it
// holds transliterated, a time zone, a text cut short, a structure it
// flattens), changed in one field in kemtool and written back: every line
// of the folder's file that the change does not touch stays as it was,
// byte for byte, and the changed one carries the new value (with its
// parameters where they still hold); where the lossy field itself was
// edited, kemtool's value goes out.
TEST_F(VdirSync, AWriteBackRewritesOnlyWhatChangedInKemtool) {
    // In the order its program writes, not kemtool's.
    const std::string card = "BEGIN:VCARD\nVERSION:4.0\nN:Lee;Ann;;;\nFN:Ann Lee\nEMAIL:ann_lee@example.com\n"
                             "TEL:0181 1\nPHOTO:data:image/png;base64,iVBORw0KGgo=\n"
                             "X-SOCIALPROFILE;TYPE=twitter:@annlee\nUID:abc-2\nEND:VCARD";
    // A vCard 3.0 card stays one, its photo in the form of 3.0.
    const std::string numbers = "BEGIN:VCARD\nVERSION:3.0\nUID:abc-3\nN:Lee;Ann;;;\nFN:Ann Lee\n"
                                "TEL;TYPE=cell:0181 1\nTEL;TYPE=home:0181 5\nPHOTO;ENCODING=b;TYPE=JPEG:iVBORw0KGgo=\nEND:VCARD";
    const std::string business = "BEGIN:VCARD\nVERSION:4.0\nUID:abc-4\nFN:Bo Berg\nN:Berg;Bo;;;\nORG:Acme;Sales;Team A\n"
                                 "TITLE:Clerk\nTEL;TYPE=work:020 1\nADR;TYPE=work:;;1 High St;London;;N1 1AA;UK\nEND:VCARD";
    const std::string cyrillic = "BEGIN:VCARD\nVERSION:4.0\nUID:abc-5\nFN:Анна Ли\nN:Ли;Анна;;;\nTEL:0181 1\nEND:VCARD";
    auto calendar = [](const std::string& inside) {
        return "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//phone//EN\n" + inside + "END:VCALENDAR";
    };
    const std::string zone = "BEGIN:VTIMEZONE\nTZID:Europe/Berlin\nBEGIN:STANDARD\nDTSTART:19701025T030000\n"
                             "TZOFFSETFROM:+0200\nTZOFFSETTO:+0100\nEND:STANDARD\nEND:VTIMEZONE\n";
    const std::string zoned = calendar(zone + "BEGIN:VEVENT\nUID:ev-2\nDTSTAMP:20260101T000000Z\n"
                                              "DTSTART;TZID=Europe/Berlin:20260115T100000\nDTEND;TZID=Europe/Berlin:20260115T110000\n"
                                              "SUMMARY:Call\nEND:VEVENT\n");
    const std::string meeting = calendar("BEGIN:VEVENT\nUID:ev-1\nDTSTAMP:20260101T000000Z\nDTSTART:20260505T100000\n"
                                         "DTEND:20260505T110000\nSUMMARY:Встреча\nEND:VEVENT\n");
    // A text longer than the diary holds, folded every 60 octets (where
    // kemtool folds after 75).
    std::string long_text = "DESCRIPTION:Notes\\n" + std::string(600, 'x');
    for (size_t at = 60; at < long_text.size(); at += 62) long_text.insert(at, "\n ");
    const std::string notes = calendar("BEGIN:VEVENT\nUID:ev-3\nDTSTAMP:20260101T000000Z\nDTSTART:20260506T100000\n"
                                       "SUMMARY:Notes\n" + long_text + "\nEND:VEVENT\n");
    const std::string night = calendar("BEGIN:VEVENT\nUID:ev-4\nDTSTAMP:20260101T000000Z\nDTSTART:20260507T220000\n"
                                       "DTEND:20260509T060000\nSUMMARY:Night shift\nEND:VEVENT\n");
    const std::string alarm = calendar("BEGIN:VEVENT\nSUMMARY:Dentist\nDTSTART:20260508T100000\n"
                                       "DTEND:20260508T110000\nX-MOZ-GENERATION:2\nUID:ev-5\nDTSTAMP:20260101T000000Z\nBEGIN:VALARM\nACTION:AUDIO\n"
                                       "TRIGGER;RELATED=END:-PT10M\nEND:VALARM\nEND:VEVENT\n");
    const std::string quoted = calendar("BEGIN:VJOURNAL\nUID:memo-2\nDTSTAMP:20260101T000000Z\n"
                                        "SUMMARY:“Quoted” words\nCATEGORIES:Work\nEND:VJOURNAL\n");
    const std::string filed = calendar("BEGIN:VJOURNAL\nUID:memo-3\nDTSTAMP:20260101T000000Z\n"
                                       "SUMMARY:Filed\nCATEGORIES:Work,MARKED\nEND:VJOURNAL\n");
    const std::string trip = calendar("BEGIN:VEVENT\nUID:trip-1\nDTSTAMP:20260101T000000Z\nDTSTART;VALUE=DATE:20260601\n"
                                      "DTEND;VALUE=DATE:20260604\nSUMMARY:Trip\nCATEGORIES:DIARY HIGHLIGHT\nEND:VEVENT\n");
    auto set_alarm = [](int hour, int minute) {
        return [=](const std::string& d) {
            change_entry(d, KIND_SCHEDULE, "ev-5", [&](ItemContent& c) {
                c.item.alarm = ClockTime{static_cast<int16_t>(hour), static_cast<int16_t>(minute)};
                c.item.alarm_set = true;
            });
        };
    };
    auto mark = [](int kind, const char* uid, bool on) {
        return [=](const std::string& d) {
            change_entry(d, kind, uid, [&](ItemContent& c) { (kind == KIND_SCHEDULE ? c.item.mark : c.marked) = on; });
        };
    };
    struct Case {
        const char* what;
        bool ical;
        const char* uid;
        std::string item;  // the folder's file, its lines ending in LF here
        KemtoolChange kemtool;
        std::vector<std::string> changed;  // how the lines begin that the change rewrites
        std::vector<std::string> carried;  // in the file written back
        std::vector<std::string> gone;     // no longer in it
        const char* tz = nullptr;
        // A change of the folder's file besides (both sides changed), and
        // what the copy of the folder's version holds then.
        std::vector<std::pair<std::string, std::string>> folder = {};
        std::vector<std::string> copy_has = {};
    };
    const Case cases[] = {
        {"an e-mail address with a letter the diary lacks, a structured name, a photo: the number changed", false,
         "abc-2", card, edit_text(KIND_TELEPHONE, "abc-2", "0181 1", "0181 2"), {"TEL"},
         {"TEL;VALUE=text;TYPE=voice:0181 2"}, {"ann?lee", "0181 1", "\r\nN:Ann Lee"}},
        {"changed on both sides: kemtool's version keeps what both hold, the folder's is kept whole beside it", false,
         "abc-2", card, edit_text(KIND_TELEPHONE, "abc-2", "0181 1", "0181 2"), {"TEL", "FN"},
         {"TEL;VALUE=text;TYPE=voice:0181 2", "FN:Ann Lee"}, {"Lee-Smith"}, nullptr, {{"FN:", "FN:Ann Lee-Smith"}},
         {"FN:Ann Lee-Smith", "N:Lee;Ann;;;", "TEL:0181 1", "EMAIL:ann_lee@example.com", "PHOTO:data:image/png;base64,iVBORw0KGgo="}},
        {"a name in Cyrillic: the number changed", false, "abc-5", cyrillic,
         edit_text(KIND_TELEPHONE, "abc-5", "0181 1", "0181 2"), {"TEL"}, {"0181 2"}, {}},
        {"a mobile and a home number: the name changed", false, "abc-3", numbers,
         edit_text(KIND_TELEPHONE, "abc-3", "Ann Lee", "Ann Leigh"), {"FN", "N:"}, {"FN:Ann Leigh", "N:Leigh;Ann;;;"}, {}},
        {"a mobile and a home number: the mobile one changed, its type stays", false, "abc-3", numbers,
         edit_text(KIND_TELEPHONE, "abc-3", "0181 1", "0181 2"), {"TEL;TYPE=cell"}, {"TEL;TYPE=cell;VALUE=text:0181 2"},
         {"\\n0181"}},
        {"an organisation with its departments, an address in parts: the job title changed", false, "abc-4", business,
         edit_text(KIND_BUSINESS_CARD, "abc-4", "Clerk", "Manager"), {"TITLE"}, {"TITLE:Manager"}, {"Clerk"}},
        {"a department changed: the organisation keeps its parts", false, "abc-4", business,
         edit_text(KIND_BUSINESS_CARD, "abc-4", "Team A", "Team B"), {"ORG"}, {"ORG:Acme;Sales;Team B"}, {"Team A"}},
        {"a line of an address changed: the address keeps its parts", false, "abc-4", business,
         edit_text(KIND_BUSINESS_CARD, "abc-4", "London", "Leeds"), {"ADR"}, {"ADR;TYPE=work:;;1 High St;Leeds;;N1 1AA;UK"},
         {"London"}},
        {"the job title emptied in kemtool: its property goes", false, "abc-4", business,
         edit_text(KIND_BUSINESS_CARD, "abc-4", "Clerk", ""), {"TITLE"}, {}, {"TITLE", "Clerk"}},
        {"the e-mail address emptied in kemtool: its property goes", false, "abc-2", card,
         edit_text(KIND_TELEPHONE, "abc-2", "EMAIL: ann?lee@example.com", ""), {"EMAIL"}, {}, {"EMAIL", "ann_lee@"}},
        {"the e-mail address edited in kemtool: kemtool's goes out", false, "abc-2", card,
         edit_text(KIND_TELEPHONE, "abc-2", "ann?lee@example.com", "ann.lee@example.org"), {"EMAIL"},
         {"EMAIL;X-KEMTOOL-FIELD=1;X-KEMTOOL-HEAD=EMAIL:ann.lee@example.org"}, {"ann_lee", "ann?lee"}},
        {"a summary in Cyrillic: the time changed", true, "ev-1", meeting,
         [](const std::string& d) { change_entry(d, KIND_SCHEDULE, "ev-1", [](ItemContent& c) { c.item.start.hour = 9; }); },
         {"DTSTART", "DTEND"}, {"DTSTART:20260505T090000", "DTEND:20260505T110000"}, {"DTSTART:20260505T100000"}},
        {"the summary in Cyrillic edited in kemtool: kemtool's goes out", true, "ev-1", meeting,
         [](const std::string& d) { change_entry(d, KIND_SCHEDULE, "ev-1", [](ItemContent& c) { set_text(c, "Vstrecha 2"); }); },
         {"SUMMARY"}, {"SUMMARY:Vstrecha 2"}, {"Встреча"}},
        {"an event in a time zone: the text changed", true, "ev-2", zoned, edit_text(KIND_SCHEDULE, "ev-2", "Call", "Call Bo"),
         {"SUMMARY"}, {"SUMMARY:Call Bo"}, {}},
        {"an event in a time zone: the time changed where the zone is the diary's own, and it stays", true, "ev-2", zoned,
         [](const std::string& d) { change_entry(d, KIND_SCHEDULE, "ev-2", [](ItemContent& c) { c.item.start.hour = 9; }); },
         {"DTSTART", "DTEND"}, {"DTSTART;TZID=Europe/Berlin:20260115T090000", "DTEND;TZID=Europe/Berlin:20260115T110000"}, {},
         "Europe/Berlin"},
        {"a text longer than the diary holds: the time changed", true, "ev-3", notes,
         [](const std::string& d) { change_entry(d, KIND_SCHEDULE, "ev-3", [](ItemContent& c) { c.item.start.hour = 9; }); },
         {"DTSTART"}, {"DTSTART:20260506T090000"}, {}},
        {"a text longer than the diary holds cut to its first line in kemtool: the description goes", true, "ev-3", notes,
         [](const std::string& d) { change_entry(d, KIND_SCHEDULE, "ev-3", [](ItemContent& c) { set_text(c, "Notes"); }); },
         {"DESCRIPTION"}, {"SUMMARY:Notes"}, {"DESCRIPTION", "xxx"}},
        {"a timed event over several days, a term item to the diary: marked", true, "ev-4", night,
         mark(KIND_SCHEDULE, "ev-4", true), {}, {"CATEGORIES:MARKED"}, {}},
        {"a timed event over several days: its text changed, its times stay", true, "ev-4", night,
         edit_text(KIND_SCHEDULE, "ev-4", "Night shift", "Night shifts"), {"SUMMARY"}, {"SUMMARY:Night shifts"},
         {"22:00-06:00"}},
        {"an alarm before the end: the text changed", true, "ev-5", alarm, edit_text(KIND_SCHEDULE, "ev-5", "Dentist", "Dentist Ho"),
         {"SUMMARY"}, {"SUMMARY:Dentist Ho"}, {}},
        {"an alarm that sounds: moved in kemtool, its sound stays", true, "ev-5", alarm, set_alarm(9, 30),
         {"TRIGGER"}, {"TRIGGER:-PT30M"}, {"RELATED=END"}},
        {"a memo with typographic quotes and a category: marked", true, "memo-2", quoted, mark(KIND_MEMO, "memo-2", true),
         {"CATEGORIES"}, {"CATEGORIES:Work,MARKED"}, {}},
        {"a marked memo in a category: the mark cleared, the category stays", true, "memo-3", filed,
         mark(KIND_MEMO, "memo-3", false), {"CATEGORIES"}, {"CATEGORIES:Work"}, {"MARKED"}},
        {"highlighted days with a name: one cleared in kemtool", true, "trip-1", trip,
         [](const std::string& d) { highlight(d, {2026, 6, 3}, false); }, {"DTEND"}, {"DTEND;VALUE=DATE:20260603"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LocalZone in_zone(c.tz);
        w = std::make_unique<World>();
        const std::string name = std::string(c.uid) + (c.ical ? ".ics" : ".vcf");
        std::string item = c.item;
        for (size_t at = 0; (at = item.find('\n', at)) != std::string::npos; at += 2) item.replace(at, 1, "\r\n");
        item += "\r\n";
        write_text(w->folder(c.ical) + "/" + name, item);
        w->sync(c.ical);
        c.kemtool(w->dir.path);
        if (!c.folder.empty()) change_folder(w->folder(c.ical), {name, c.folder});
        w->sync(c.ical);
        const std::string written = test::file_text(w->folder(c.ical) + "/" + name);
        if (!c.folder.empty()) {
            std::string copy;
            for (const auto& [file, text] : folder_files(w->folder(c.ical)))
                if (file.compare(0, std::strlen(c.uid) + 9, std::string(c.uid) + "-kemtool-") == 0) copy = text;
            const std::vector<std::string> copy_lines = unfolded_lines(copy);
            for (const std::string& l : c.copy_has)
                EXPECT_NE(std::find(copy_lines.begin(), copy_lines.end(), l), copy_lines.end()) << l << " in the copy\n" << copy;
        }
        // Every line the change does not touch is there byte for byte (its
        // folding too), in the order it had.
        const std::vector<std::string> lines = unfolded_lines(written);
        const std::vector<std::string> written_lines = folded_lines(written);
        auto next = written_lines.begin();
        for (const std::string& l : folded_lines(item)) {
            bool rewritten = l.compare(0, 7, "PRODID:") == 0 || l.compare(0, 8, "DTSTAMP:") == 0;
            for (const std::string& head : c.changed) rewritten = rewritten || l.compare(0, head.size(), head) == 0;
            if (rewritten) continue;
            const auto at = std::find(next, written_lines.end(), l);
            if (at == written_lines.end()) {
                ADD_FAILURE() << l << " kept, in its place, in\n" << written;
                continue;
            }
            next = at + 1;
        }
        for (const std::string& l : c.carried)
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& x) { return x.find(l) != std::string::npos; }))
                << l << " in\n" << written;
        for (const std::string& g : c.gone) EXPECT_EQ(written.find(g), std::string::npos) << g << " gone from\n" << written;
        // Both sides agree, and the next sync touches no file.
        w->same_on_both_sides(c.ical);
        const std::map<std::string, std::string> before = folder_state(w->folder(c.ical));
        const test::FlowResult again = w->sync(c.ical);
        EXPECT_NE(again.console.find(": 0 written, 0 removed"), std::string::npos) << again.console;
        EXPECT_NE(again.console.find("kemtool: 0 stored, 0 changed, 0 deleted"), std::string::npos) << again.console;
        EXPECT_EQ(folder_state(w->folder(c.ical)), before);
    }
}

// Every item of the real files of other programs (one card, or one
// calendar with one event, to-do or journal entry) changed in kemtool and
// written back over itself: the file reads back as what kemtool holds,
// just as the file kemtool would write alone does; and where only the
// mark changed, every other property stays as it was written.
TEST(VdirItems, RealItemsWrittenBackReadAsTheEntryAndKeepWhatDidNotChange) {
    test::reset_for_test();
    script_latin_allow(true);
    const std::string dir = std::string(KEM_SOURCE_DIR) + "/tests/data/exchange/";
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) names.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    const ExchangeTitles titles;
    int items = 0;
    for (const std::string& name : names) {
        const bool vcard = name.size() > 4 && name.compare(name.size() - 4, 4, ".vcf") == 0;
        if (!vcard && name.find(".ic") == std::string::npos) continue;
        const std::string text = test::file_text(dir + name);
        std::vector<std::string> files;
        if (vcard) {
            for (size_t at = text.find("BEGIN:VCARD"), end; at != std::string::npos; at = text.find("BEGIN:VCARD", end)) {
                end = text.find("END:VCARD", at);
                if (end == std::string::npos) break;
                files.push_back(text.substr(at, end - at) + "END:VCARD\r\n");
            }
        } else {
            ContentFile f;
            read_content_lines(text, f);
            int mains = 0;
            std::function<void(const std::vector<Component>&)> count = [&](const std::vector<Component>& cs) {
                for (const Component& c : cs) {
                    mains += c.name == "VEVENT" || c.name == "VTODO" || c.name == "VJOURNAL";
                    count(c.children);
                }
            };
            count(f.components);
            if (mains == 1) files.push_back(text);
        }
        for (const std::string& file : files) {
            ItemContent c;
            std::string why;
            if (!(vcard ? read_vcard_item(file, titles, c, why) : read_ical_item(file, c, why))) continue;
            SCOPED_TRACE(name + ":\n" + file);
            ++items;
            if (c.uid.empty()) c.uid = "x";
            for (int change = 0; change < 2; ++change) {
                ItemContent now = c;
                if (change == 0 && c.kind == KIND_SCHEDULE) now.item.mark = !now.item.mark;
                else if (change == 0) now.marked = !now.marked;
                else if (c.kind == KIND_SCHEDULE && !c.item.term && c.item.start.present()) now.item.start.hour = (c.item.start.hour + 1) % 24;
                else if (c.kind != KIND_SCHEDULE && c.kind != KIND_HIGHLIGHT) set_text(now, test::shown_text(c.text.data()) + "X");
                std::string back, alone;
                ASSERT_TRUE(vcard ? vcard_item_text(now, file, titles, back) : ical_item_text(now, file, back, why)) << why;
                ASSERT_TRUE(vcard ? vcard_item_text(now, "", titles, alone) : ical_item_text(now, "", alone, why)) << why;
                ItemContent a, b;
                ASSERT_TRUE(vcard ? read_vcard_item(back, titles, a, why) : read_ical_item(back, a, why)) << why << "\n" << back;
                ASSERT_TRUE(vcard ? read_vcard_item(alone, titles, b, why) : read_ical_item(alone, b, why)) << why;
                EXPECT_EQ(content_key(a), content_key(b)) << back;
                if (change != 0) continue;
                ContentFile was, is;
                read_content_lines(file, was);
                read_content_lines(back, is);
                std::set<std::string> lines;
                std::function<void(const std::vector<Component>&, bool)> collect = [&](const std::vector<Component>& cs, bool into) {
                    for (const Component& k : cs) {
                        for (const ContentLine& l : k.properties) {
                            const bool restated = l.name == "VERSION" || l.name == "PRODID" || l.name == "DTSTAMP" ||
                                                  l.name == "UID" || l.name == "REV" || l.name == "LAST-MODIFIED" ||
                                                  l.name == "CATEGORIES" || l.value.empty();
                            if (into) lines.insert(l.text);
                            else if (!restated) {
                                EXPECT_TRUE(lines.count(l.text)) << l.text << " kept in\n" << back;
                            }
                        }
                        collect(k.children, into);
                    }
                };
                collect(is.components, true);
                collect(was.components, false);
            }
        }
    }
    EXPECT_GT(items, 50);
}

// A link, a file that is no card, a second file with a UID already taken:
// named, left alone on both sides (never followed, read through, written
// or removed), and the run exits with 3.
TEST_F(VdirSync, ItemsThatCannotBeTakenAreLeftAloneOnBothSides) {
    const std::string outside = w->in.file("outside.vcf");
    const std::string outside_card = "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:out-1\r\nFN:OUTSIDER\r\nEND:VCARD\r\n";
    write_text(outside, outside_card);
    ASSERT_EQ(::symlink(outside.c_str(), w->vc.file("link.vcf").c_str()), 0);
    write_text(w->vc.file("garbage.vcf"), "this is no card\r\n");
    write_text(w->vc.file("again.vcf"), test::file_text(w->vc.file("card-1.vcf")));
    // The file of an entry turned into a link, and the entry changed.
    const std::string tel = test::file_text(w->vc.file("tel-1.vcf"));
    write_text(w->in.file("tel-1.vcf"), tel);
    ASSERT_EQ(::unlink(w->vc.file("tel-1.vcf").c_str()), 0);
    ASSERT_EQ(::symlink(w->in.file("tel-1.vcf").c_str(), w->vc.file("tel-1.vcf").c_str()), 0);
    change_entry(w->dir.path, KIND_TELEPHONE, "tel-1", [](ItemContent& c) { set_text(c, "SMITH|0171 999"); });
    const test::FlowResult r = w->sync(false, 3);
    for (const char* said : {"link.vcf: a symbolic link: left alone", "tel-1.vcf: a symbolic link: left alone",
                             "garbage.vcf: not read (", "again.vcf: the same UID as card-1.vcf: left alone"})
        EXPECT_NE(r.errors.find(said), std::string::npos) << said << "\n" << r.errors;
    EXPECT_NE(r.console.find("left alone: 4"), std::string::npos) << r.console;
    EXPECT_EQ(test::file_text(outside), outside_card);
    EXPECT_EQ(test::file_text(w->in.file("tel-1.vcf")), tel) << "nothing written through the link";
    struct stat st;
    for (const char* kept : {"link.vcf", "garbage.vcf", "again.vcf", "tel-1.vcf"})
        EXPECT_EQ(::lstat(w->vc.file(kept).c_str(), &st), 0) << kept;
    EXPECT_TRUE(S_ISLNK((::lstat(w->vc.file("tel-1.vcf").c_str(), &st), st.st_mode)));
    const Side k = kemtool_side(w->dir.path, false);
    EXPECT_EQ(k, (Side{{"card-1", "card ACME|JONES|555"}, {"tel-1", "tel SMITH|0171 999"}})) << describe(k);
}

// One undo takes the whole sync back: kemtool's files, its identity and
// state files, and the folder's files, written or removed.
TEST_F(VdirSync, OneUndoTakesTheWholeSyncBack) {
    change_entry(w->dir.path, KIND_TELEPHONE, "tel-1", [](ItemContent& c) { set_text(c, "SMITH|0171 999"); });
    change_entry(w->dir.path, KIND_BUSINESS_CARD, "card-1", nullptr);
    write_text(w->vc.file("new.vcf"), "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:new-1\r\nFN:NEWMAN\r\nEND:VCARD\r\n");
    const test::DirContents data_before = test::dir_contents(w->dir.path);
    const auto files_before = folder_files(w->vc.path);
    const std::string ids_before = test::file_text(w->dir.file("KEMTOOL.TID"));
    const std::string state_before = test::file_text(w->dir.file("KEMTOOL.VSY"));
    w->sync(false);
    const Side synced = w->same_on_both_sides(false);
    ASSERT_EQ(synced.size(), 2u) << describe(synced);
    ASSERT_NE(folder_files(w->vc.path), files_before);
    const test::FlowResult u = test::run_cli(w->dir.path, {"--undo"});
    EXPECT_EQ(u.exit_code, 0) << u.console << u.errors;
    EXPECT_NE(u.console.find("Undoing the sync with"), std::string::npos) << u.console;
    EXPECT_EQ(test::dir_contents(w->dir.path), data_before);
    EXPECT_EQ(folder_files(w->vc.path), files_before);
    EXPECT_EQ(test::file_text(w->dir.file("KEMTOOL.TID")), ids_before);
    EXPECT_EQ(test::file_text(w->dir.file("KEMTOOL.VSY")), state_before);
    // And the sync again does what it did.
    w->sync(false);
    EXPECT_EQ(w->same_on_both_sides(false), synced);
}

}  // namespace
}  // namespace kem

#include <filesystem>

namespace kem {
namespace {

void copy_tree(const std::string& from, const std::string& to) {
    std::filesystem::remove_all(to);
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
}

// Changes on both sides of every sort a sync carries out: kemtool's
// changed, deleted and new entries written to the folder or removed there;
// the folder's changed, removed and new items into kemtool; one changed on
// both sides kept twice.
void both_sides_changed(const World& w) {
    const std::string more = "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:tel-2\r\nFN:BROWN\r\nTEL:2\r\nEND:VCARD\r\n"
                             "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:tel-3\r\nFN:GREEN\r\nTEL:3\r\nEND:VCARD\r\n"
                             "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:tel-4\r\nFN:WHITE\r\nTEL:4\r\nEND:VCARD\r\n";
    write_text(w.in.file("more.vcf"), more);
    ASSERT_EQ(test::run_cli(w.dir.path, {"--import", "vcard", w.in.file("more.vcf")}).exit_code, 0);
    w.sync(false);
    change_entry(w.dir.path, KIND_TELEPHONE, "tel-1", [](ItemContent& c) { set_text(c, "SMITH|0171 999"); });
    change_entry(w.dir.path, KIND_BUSINESS_CARD, "card-1", nullptr);
    change_entry(w.dir.path, KIND_TELEPHONE, "tel-4", [](ItemContent& c) { set_text(c, "WHITE|44"); });
    write_text(w.in.file("adams.vcf"), "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:ADAMS\r\nTEL:5\r\nEND:VCARD\r\n");
    ASSERT_EQ(test::run_cli(w.dir.path, {"--import", "vcard", w.in.file("adams.vcf")}).exit_code, 0);
    change_folder(w.vc.path, {"tel-2.vcf", {{"TEL", "TEL:22"}}});
    change_folder(w.vc.path, {"tel-3.vcf", {}, true});
    change_folder(w.vc.path, {"tel-4.vcf", {{"TEL", "TEL:444"}}});
    write_text(w.vc.file("new-1.vcf"), "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:new-1\r\nFN:NEWMAN\r\nTEL:6\r\nEND:VCARD\r\n");
}

// The same for the calendar: an item changed and a day highlighted in
// kemtool, a memo removed and an item added in the folder, a term item
// changed on both sides.
void calendar_changed(const World& w) {
    change_entry(w.dir.path, KIND_SCHEDULE, "item-1", [](ItemContent& c) { c.item.date.day = 7; });
    highlight(w.dir.path, {2026, 6, 1}, true);
    change_entry(w.dir.path, KIND_SCHEDULE, "term-1", [](ItemContent& c) { c.item.to.day = 15; });
    change_folder(w.ic.path, {"memo-1.ics", {}, true});
    change_folder(w.ic.path, {"term-1.ics", {{"DTEND", "DTEND;VALUE=DATE:20260518"}}});
    write_text(w.ic.file("new-2.ics"), "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:new-2\r\n"
                                       "DTSTAMP:20260101T000000Z\r\nDTSTART:20260601T090000\r\nSUMMARY:MEETING\r\n"
                                       "END:VEVENT\r\nEND:VCALENDAR\r\n");
}

// A sync killed at each change of the disk it makes (the write, rename or
// removal it died at lost, whole or torn, and every later one), then run
// again: both sides end as after a sync that was never cut, every entry
// once on each side, nothing lost.
TEST_F(VdirSync, AKillAtEveryChangeOfTheDiskIsFinishedByTheNextRun) {
  for (bool ical : {false, true}) {
    SCOPED_TRACE(ical ? "iCalendar" : "vCard");
    w = std::make_unique<World>();
    if (ical) calendar_changed(*w);
    else both_sides_changed(*w);
    const std::string folder = w->folder(ical);
    const std::vector<std::string> args = {"--sync", ical ? "ical" : "vcard", folder};
    TempDir keep_data, keep_folder;
    copy_tree(w->dir.path, keep_data.path + "/d");
    copy_tree(folder, keep_folder.path + "/f");
    // The run that is not cut: what it leaves, and how many changes it makes.
    test::FlowResult whole = test::run_program(w->dir.path, args, "");
    ASSERT_EQ(whole.exit_code, 0) << whole.errors;
    const int changes = fault_plan.changes;
    ASSERT_GT(changes, 10);
    std::printf("%s: %d changes of the disk\n", ical ? "iCalendar" : "vCard", changes);
    const Side want_kemtool = kemtool_side(w->dir.path, ical);
    const Side want_folder = folder_side(folder, ical);
    ASSERT_EQ(want_kemtool, want_folder);
    ASSERT_EQ(want_kemtool.size(), ical ? 5u : 6u) << describe(want_kemtool);
    for (unsigned torn : {0u, 100u}) {
        for (int n = 1; n <= changes; ++n) {
            SCOPED_TRACE("killed at change " + std::to_string(n) + (torn ? ", torn" : ""));
            copy_tree(keep_data.path + "/d", w->dir.path);
            copy_tree(keep_folder.path + "/f", folder);
            // (The syncs are left out: a crash here drops what they would
            // have made durable.)
            test::run_program(w->dir.path, args, "", [&] {
                fault_plan.crash_at = n;
                fault_plan.crash_part_bytes = torn;
                fault_plan.skip_syncs = true;
            });
            // The process is gone; the next run starts from the disk.
            const test::FlowResult again = test::run_program(w->dir.path, args, "", [] { fault_plan.skip_syncs = true; });
            EXPECT_EQ(again.exit_code, 0) << again.errors;
            const Side k = kemtool_side(w->dir.path, ical), f = folder_side(folder, ical);
            EXPECT_EQ(k, want_kemtool) << "kemtool:\n" << describe(k);
            EXPECT_EQ(f, want_folder) << "folder:\n" << describe(f);
        }
    }
  }
}

}  // namespace
}  // namespace kem

namespace kem {
namespace {

// The identity file cut to nothing, cut short, with a bit flipped, or
// gone: the sync says so, the entries find their UIDs again by content
// (against what the last sync left), and nothing is written, removed or
// stored twice.
TEST_F(VdirSync, AnIdentityFileLostOrDamagedIsMatchedAgainByContent) {
    const std::string more = "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:tel-2\r\nFN:BROWN\r\nTEL:2\r\nEND:VCARD\r\n"
                             "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:GREEN\r\nTEL:3\r\nEND:VCARD\r\n";
    write_text(w->in.file("more.vcf"), more);
    ASSERT_EQ(test::run_cli(w->dir.path, {"--import", "vcard", w->in.file("more.vcf")}).exit_code, 0);
    w->sync(false);
    const Side synced = w->same_on_both_sides(false);
    ASSERT_EQ(synced.size(), 4u);
    const std::string ids = w->dir.file("KEMTOOL.TID");
    const std::string pristine = test::file_text(ids);
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;  // null: removed
        const char* said;
    };
    const Case cases[] = {
        {"cut to nothing", [](std::string& t) { t.clear(); }, "KEMTOOL.TID was damaged"},
        {"cut short", [](std::string& t) { t.resize(t.size() / 2); }, "KEMTOOL.TID was damaged"},
        {"a bit flipped", [](std::string& t) { t[t.size() / 2] ^= 0x10; }, "KEMTOOL.TID was damaged"},
        {"removed", nullptr, "KEMTOOL.TID was missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string t = pristine;
        if (c.damage) {
            c.damage(t);
            write_text(ids, t);
        } else {
            ASSERT_EQ(::unlink(ids.c_str()), 0);
        }
        const auto files = folder_files(w->vc.path);
        const test::FlowResult r = w->sync(false);
        EXPECT_NE(r.errors.find(c.said), std::string::npos) << r.errors;
        EXPECT_NE(r.console.find(": 0 written, 0 removed"), std::string::npos) << r.console;
        EXPECT_NE(r.console.find("kemtool: 0 stored, 0 changed, 0 deleted"), std::string::npos) << r.console;
        EXPECT_NE(r.console.find("found their UID again by content"), std::string::npos) << r.console;
        EXPECT_EQ(w->same_on_both_sides(false), synced);
        EXPECT_EQ(folder_files(w->vc.path), files);
        // Written back: the next sync finds the file whole.
        const test::FlowResult again = w->sync(false);
        EXPECT_EQ(again.errors.find("KEMTOOL.TID"), std::string::npos) << again.errors;
        EXPECT_EQ(again.console.find("found their UID again"), std::string::npos) << again.console;
    }
}

}  // namespace
}  // namespace kem
