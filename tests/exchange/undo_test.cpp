// Undo: the snapshot before a receive run or an import, kemtool --undo
// putting it back byte for byte (files that were not there removed), the
// last five kept, and the lock of another program refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <map>
#include <string>
#include <vector>

#include "storage/undo_snapshots.h"
#include "exchange_fixture.h"
#include "link/link.h"
#include "link/serial_driver.h"
#include "platform/clock.h"
#include "platform/dir_lock.h"
#include "platform/dos_files.h"
#include "platform/host_dirs.h"
#include "screen/program_state.h"
#include "storage/record_files.h"
#include "support/diary_peer.h"
#include "support/fault_plan.h"
#include "support/flow.h"
#include "support/transfer_data.h"

namespace kem {
namespace {

using test::TempDir;

// Every file of the directory but the undo folder, by name.
std::map<std::string, std::vector<unsigned char>> files_of(const std::string& dir) {
    std::map<std::string, std::vector<unsigned char>> m;
    // With names as keys and contents as values, one comparison of two maps finds a file added,
    // removed or changed by a single byte. Subdirectories are left out, and so is the lock file,
    // which is not part of the data.
    for (const std::string& n : host_dir_names(dir))
        if (n != UNDO_FOLDER && n != LOCK_FILE_NAME && !host_is_dir(dir + "/" + n)) m[n] = test::read_file_bytes(dir + "/" + n);
    return m;
}

// Used for failure messages, where the names say enough and the bytes would swamp the output. They
// come out sorted, as the map holds them.
std::vector<std::string> names(const std::map<std::string, std::vector<unsigned char>>& m) {
    std::vector<std::string> v;
    for (const auto& [n, b] : m) v.push_back(n);
    return v;
}

// The first card has only a number and the second an organisation, so the import changes both
// KEMTOOL.TEL and KEMTOOL.BSI and the undo has two books to put back.
const std::string VCARDS =
    "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:NEW ONE\r\nTEL:123\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:NEW TWO\r\nORG:NEWCO\r\nEND:VCARD\r\n";

void write_text(const std::string& path, const std::string& text) {
    test::write_file_bytes(path, std::vector<unsigned char>(text.begin(), text.end()));
}

// Two conversions run one after the other, the second from an empty file. Since that one must
// leave no snapshot, the single undo afterwards has to reach back to the first conversion.
TEST(Undo, AFileConvertImportIsTakenBackAndOneThatStoredNothingKeepsNoCopy) {
    TempDir dir;
    test::write_transfer_data_set(dir.path);
    write_text(dir.file("IN.TXT"), "NEW ONE,123\r\nNEW TWO,456\r\n");
    write_text(dir.file("EMPTY.TXT"), "");
    // Taken after both text files are written, so they are part of the state the undo is compared
    // with.
    const auto before = files_of(dir.path);
    // The telephone directory, F6 8 FILE CONVERT, 1 into the program, format 2.
    test::run_keys(dir.path, "F10 F1 F2 F6 8 1 2 'IN.TXT' Enter Enter");
    EXPECT_NE(files_of(dir.path), before);
    const std::string undo = dir.file(UNDO_FOLDER);
    EXPECT_EQ(host_dir_names(undo).size(), 1u);
    test::run_keys(dir.path, "F10 F1 F2 F6 8 1 2 'EMPTY.TXT' Enter Enter");
    // A snapshot kept here would be the newest, and the undo below would put back a state that
    // already has the imported entries.
    EXPECT_EQ(host_dir_names(undo).size(), 1u) << "an import that stored nothing keeps no copy";
    test::FlowResult u = test::run_cli(dir.path, {"--undo"});
    ASSERT_EQ(u.exit_code, 0) << u.console;
    EXPECT_NE(u.console.find("file convert import"), std::string::npos) << u.console;
    EXPECT_EQ(files_of(dir.path), before);
}

TEST(Undo, AnImportIsTakenBackAndTheFilesItMadeAreRemoved) {
    TempDir dir, in;
    test::write_transfer_data_set(dir.path);
    const auto before = files_of(dir.path);
    // The data set must contain this file, or the later check that the undo does not name it would
    // prove nothing.
    ASSERT_FALSE(before.count("KEMTOOL.MEM") == 0);
    write_text(in.file("new.vcf"), VCARDS);
    // A calendar file goes in as a new one too.
    write_text(in.file("new.ics"),
               "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//y//EN\r\nBEGIN:VEVENT\r\nUID:1\r\nDTSTAMP:20260101T000000Z\r\n"
               "DTSTART:20260105T100000\r\nSUMMARY:NEW ITEM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    test::FlowResult r = test::run_cli(dir.path, {"--import", "vcard", in.file("new.vcf")});
    ASSERT_EQ(r.exit_code, 0) << r.console;
    EXPECT_NE(r.console.find("2 imported, 0 duplicates skipped, 0 refused"), std::string::npos) << r.console;
    EXPECT_NE(files_of(dir.path), before);
    test::FlowResult u = test::run_cli(dir.path, {"--undo"});
    ASSERT_EQ(u.exit_code, 0) << u.console;
    EXPECT_NE(u.console.find("Undoing the import of " + in.file("new.vcf")), std::string::npos) << u.console;
    EXPECT_NE(u.console.find("replaces KEMTOOL.TEL"), std::string::npos) << u.console;
    EXPECT_NE(u.console.find("replaces KEMTOOL.BSI"), std::string::npos) << u.console;
    EXPECT_EQ(u.console.find("replaces KEMTOOL.MEM"), std::string::npos) << "unchanged files are not named";
    // The console words only tell what was announced; this compares the names and the bytes really
    // left on the disk.
    EXPECT_EQ(files_of(dir.path), before);

    // An import into a directory that had no files: the undo leaves none.
    TempDir bare;
    // In an empty directory there is nothing to copy, so the snapshot can only record which files
    // were absent, and the undo works by removing them.
    ASSERT_EQ(test::run_cli(bare.path, {"--import", "ical", in.file("new.ics")}).exit_code, 0);
    EXPECT_TRUE(test::file_exists(bare.file("KEMTOOL.SCH")));
    test::FlowResult u2 = test::run_cli(bare.path, {"--undo"});
    ASSERT_EQ(u2.exit_code, 0) << u2.console;
    EXPECT_NE(u2.console.find("removes  KEMTOOL.SCH (it did not exist before)"), std::string::npos) << u2.console;
    EXPECT_TRUE(files_of(bare.path).empty()) << testing::PrintToString(names(files_of(bare.path)));
    // Nothing left to undo.
    test::FlowResult u3 = test::run_cli(bare.path, {"--undo"});
    // The undo before used up the only snapshot in this directory, so a second one has nothing to
    // go back to and fails.
    EXPECT_EQ(u3.exit_code, 1);

    // An import that stores nothing new leaves the snapshot of the one
    // before it as the one to undo.
    ASSERT_EQ(test::run_cli(dir.path, {"--import", "vcard", in.file("new.vcf")}).exit_code, 0);
    test::FlowResult again = test::run_cli(dir.path, {"--import", "vcard", in.file("new.vcf")});
    ASSERT_EQ(again.exit_code, 0) << again.console;
    EXPECT_NE(again.console.find("0 imported, 2 duplicates skipped"), std::string::npos) << again.console;
    // The earlier undo consumed its own snapshot, so the one counted here belongs to the first of
    // the two imports just made.
    EXPECT_EQ(host_dir_names(dir.path + "/" + UNDO_FOLDER).size(), 1u);
    ASSERT_EQ(test::run_cli(dir.path, {"--undo"}).exit_code, 0);
    // One undo is enough to get behind both imports, because the second stored nothing and left no
    // snapshot in the way.
    EXPECT_EQ(files_of(dir.path), before);
}

// Adds a line to a good list that would have the undo delete a file the program never made. The
// whole undo has to be refused, the correct lines included.
TEST(Undo, ASnapshotListThatNamesOtherFilesIsRefused) {
    TempDir dir, in;
    write_text(in.file("new.vcf"), VCARDS);
    ASSERT_EQ(test::run_cli(dir.path, {"--import", "vcard", in.file("new.vcf")}).exit_code, 0);
    write_text(dir.file("precious.txt"), "keep me");
    const std::vector<std::string> snaps = host_dir_names(dir.path + "/" + UNDO_FOLDER);
    // The list is found through the only name in the undo folder, so there must be exactly one.
    ASSERT_EQ(snaps.size(), 1u);
    const std::string manifest = dir.path + "/" + UNDO_FOLDER + "/" + snaps[0] + "/MANIFEST";
    std::string text = test::file_text(manifest);
    // An absent line marks a file that did not exist before the import and is to be removed by the
    // undo. If this one were obeyed, precious.txt would be gone.
    text += "absent\tprecious.txt\n";
    write_text(manifest, text);
    test::FlowResult u = test::run_cli(dir.path, {"--undo"});
    EXPECT_EQ(u.exit_code, 1);
    EXPECT_TRUE(test::file_exists(dir.file("precious.txt")));
    // The import made this file in an empty directory, so a proper undo would have removed it.
    // That it is still there shows the list is judged as a whole before the first change.
    EXPECT_TRUE(test::file_exists(dir.file("KEMTOOL.TEL"))) << "nothing was put back";
}

TEST(Undo, TheLastFiveSnapshotsAreKept) {
    TempDir dir, in;
    for (int i = 0; i < 7; ++i) {
        // Each round has a different name on its card, so none is skipped as a duplicate and each
        // import makes a snapshot.
        write_text(in.file("one.vcf"), "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:ENTRY " + std::to_string(i) + "\r\nEND:VCARD\r\n");
        ASSERT_EQ(test::run_cli(dir.path, {"--import", "vcard", in.file("one.vcf")}).exit_code, 0);
    }
    const std::vector<std::string> kept = host_dir_names(dir.path + "/" + UNDO_FOLDER);
    // Seven imports in the same second give the plain stamp and then -02 to -07. Dropping the
    // oldest two leaves -03 to -07, which are the names expected at both ends of the list.
    ASSERT_EQ(kept.size(), 5u) << testing::PrintToString(kept);
    // The fake clock stands still: one second, numbered in order.
    EXPECT_EQ(kept.front(), "2026-12-22T10-00-00-03") << "the first has no number, the second is -02";
    EXPECT_EQ(kept.back(), "2026-12-22T10-00-00-07");
    // Each undo goes one import further back.
    for (int i = 6; i >= 2; --i) {
        ASSERT_EQ(test::run_cli(dir.path, {"--undo"}).exit_code, 0);
        // After seven imports there are seven entries. The first undo leaves 6 and the fifth
        // leaves 2; those two came in under the snapshots that were dropped, so they can no longer
        // be taken back.
        EXPECT_EQ(test::book_entries(dir.path, KIND_TELEPHONE).size(), static_cast<size_t>(i));
    }
    EXPECT_EQ(test::run_cli(dir.path, {"--undo"}).exit_code, 1) << "the older snapshots are gone";
}

// The order matters here: the snapshot has to be complete before the import writes its first byte,
// so a failure while copying costs nothing but the import itself.
TEST(Undo, ASnapshotThatCannotBeMadeStopsTheImportBeforeItChangesAnything) {
    TempDir dir, in;
    test::write_transfer_data_set(dir.path);
    const auto before = files_of(dir.path);
    write_text(in.file("new.vcf"), VCARDS);
    // Copying the files fails: the disk is full.
    test::FlowResult r = test::run_program(dir.path, {"--import", "vcard", in.file("new.vcf")}, "",
                                           [] { fault_plan.disk_full_from = 1; });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(files_of(dir.path), before);
    // The failed attempt must clear up after itself too, or a later undo could come upon an
    // incomplete copy.
    EXPECT_TRUE(host_dir_names(dir.path + "/" + UNDO_FOLDER).empty());
}

// ------------------------------------------------- a receive run halfway

test::DiaryPeer* the_peer = nullptr;
// Set once the items have gone out, because the hook that sends them is called again and again
// while the program waits. It lives at file scope with the_peer since the hooks capture nothing.
bool sent = false;
int waits = 0;

// Plays another diary on a pseudo-terminal that offers six entries and drops the line after some
// are stored. The receive leaves the books in a state between start and end, and the undo has to
// restore the start exactly.
TEST(Undo, AReceiveRunThatBreaksOffHalfwayIsTakenBackByteForByte) {
    TempDir dir;
    test::write_transfer_data_set(dir.path);
    const auto before = files_of(dir.path);
    test::DiaryPeer peer;
    ASSERT_TRUE(test::peer_open_pty(peer));
    ::setenv("KEM_COM1", peer.slave_path.c_str(), 1);
    the_peer = &peer;
    // Cleared here because file-scope values would otherwise carry over when the test is run again
    // in the same process.
    sent = false;
    waits = 0;
    std::vector<test::PeerItem> items;
    for (const char* name : {"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO", "FOXTROT"})
        items.push_back(test::PeerItem{0x9000, false, test::peer_text_records(std::string(name) + "\n123")});
    test::peer_start(peer);
    // Static so that the hook can reach it without a capture; it is assigned separately because
    // the initialiser of a static runs only the first time.
    static std::vector<test::PeerItem> to_send;
    to_send = items;
    // The telephone directory's receive; the line goes dead once two of
    // the items are on the disk.
    test::run_program(dir.path, {}, "Enter F10 F1 F2 F6 3 2", [] {
        // Answers each message the program stops at with Enter, as there is nobody at the keyboard
        // and the run would not end.
        link_hooks.message_wait = [] { test::queue_keys("Enter"); };
        link_hooks.wait_turn = [] {
            // Sending waits until the program is listening, so that the first item is not lost.
            if (!sent && serial.line_state == LINE_RECEIVING) {
                sent = true;
                test::peer_send(*the_peer, to_send);
            }
            // The book starts with three entries, so a count of 5 means that two of the six have
            // come in and four are still to come.
            if (sent && the_peer && kind_state.entry_count >= 5) {
                test::peer_vanish(*the_peer);
                // Clearing the pointer makes the hook do nothing from here on, so the peer
                // vanishes only once.
                the_peer = nullptr;
            }
        };
    });
    reset_serial_driver();
    test::peer_stop(peer);
    ::unsetenv("KEM_COM1");
    const std::vector<std::string> got = test::book_entries(dir.path, KIND_TELEPHONE);
    ASSERT_GT(got.size(), 3u) << "the run stored something before the line went dead";
    // Three entries at the start and six sent would make nine after a full run. Anything from 4 to
    // 8 shows that the line broke in the middle, which is the state the undo is to be tried on.
    ASSERT_LT(got.size(), 9u) << "the run did not go to its end";
    // The whole receive run has one snapshot, not one for each item, so a single undo takes back
    // all that arrived.
    ASSERT_EQ(host_dir_names(dir.path + "/" + UNDO_FOLDER).size(), 1u);

    test::FlowResult u = test::run_cli(dir.path, {"--undo"});
    ASSERT_EQ(u.exit_code, 0) << u.console;
    EXPECT_NE(u.console.find("Undoing the receive run"), std::string::npos) << u.console;
    EXPECT_NE(u.console.find("replaces KEMTOOL.TEL"), std::string::npos) << u.console;
    EXPECT_EQ(files_of(dir.path), before);
}

// The same keys as the receive test, but with the disk full from the start and no peer connected.
// The program has to stop at the failed snapshot, before it gets to the line at all.
TEST(Undo, AReceiveRunWhoseSnapshotCannotBeMadeDoesNotStart) {
    TempDir dir;
    test::write_transfer_data_set(dir.path);
    const auto before = files_of(dir.path);
    // The disk is full before the copies can be written.
    test::run_program(dir.path, {}, "Enter F10 F1 F2 F6 3 2", [] { fault_plan.disk_full_from = 1; });
    // The text is compared with its padding: 7 blanks, 12 characters and 8 blanks fill the 27
    // columns read.
    EXPECT_EQ(test::row_text(45, 10, 27), "       DISK FULL !!        ") << test::screen_dump();
    EXPECT_EQ(files_of(dir.path), before);
    EXPECT_TRUE(host_dir_names(dir.path + "/" + UNDO_FOLDER).empty());
}

// ------------------------------------------------- a hostile undo folder

// A folder outside the data directory with a file in it, which nothing the
// program does may touch.
struct Victim {
    // A temporary directory of its own, so each case gets a fresh one and no damage carries over
    // to the next.
    TempDir place;
    Victim() { write_text(place.file("KEEP.TEL"), "keep me"); }
    // Compares the complete listing, so a file added to the folder is noticed as well as one
    // removed or changed.
    bool untouched() const {
        return host_dir_names(place.path) == std::vector<std::string>{"KEEP.TEL"} &&
               test::file_text(place.file("KEEP.TEL")) == "keep me";
    }
};

// Gives the path of the snapshot when there is exactly one, and an empty string when there is none
// or more than one, so callers can assert on the result.
std::string only_snapshot(const std::string& dir) {
    const std::vector<std::string> snaps = host_dir_names(dir + "/" + UNDO_FOLDER);
    return snaps.size() == 1 ? dir + "/" + UNDO_FOLDER + "/" + snaps[0] : std::string();
}

// Each case appends one bad line to a list the program wrote itself, then expects the undo to
// refuse and leave both the outside folder and the data directory as they were.
TEST(Undo, AListThatNamesAFileOutsideTheDataSetIsDamageAndNothingIsTouched) {
    Victim victim;
    // Takes the last part of the outside folder's path and climbs one level to it: for a folder
    // /tmp/abc this gives ../abc/KEEP.TEL, which leads there from a data directory that is also in
    // /tmp.
    const std::string rel = "../" + victim.place.path.substr(victim.place.path.rfind('/') + 1) + "/KEEP.TEL";
    // An absent line has one name, the file to remove. A present line has two, the file to put
    // back and the copy inside the snapshot, and the last two cases try a path in each of them.
    // The copy's path climbs two levels more because it starts in the snapshot, which lies two
    // folders below the data directory.
    struct Case {
        const char* what;
        std::string line;
    } cases[] = {
        {"a name up and over", "absent\t" + rel + "\n"},
        {"a path from the top", "absent\t" + victim.place.file("KEEP.TEL") + "\n"},
        {"a drive letter", "absent\tB:KEEP.TEL\n"},
        {"a DOS folder", "absent\tSUB\\KEEP.TEL\n"},
        {"a copy up and over", "present\tKEMTOOL.TEL\t../../" + rel + "\n"},
        {"a present file up and over", "present\t" + rel + "\t01-KEMTOOL.TEL\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir, in;
        write_text(in.file("new.vcf"), VCARDS);
        ASSERT_EQ(test::run_cli(dir.path, {"--import", "vcard", in.file("new.vcf")}).exit_code, 0);
        const std::string snap = only_snapshot(dir.path);
        ASSERT_FALSE(snap.empty());
        // The bad line goes after the good ones, so an undo that checked each line only as it came
        // to it would already have changed files by then.
        write_text(snap + "/MANIFEST", test::file_text(snap + "/MANIFEST") + c.line);
        const auto imported = files_of(dir.path);
        test::FlowResult u = test::run_cli(dir.path, {"--undo"});
        EXPECT_EQ(u.exit_code, 1) << u.console;
        EXPECT_TRUE(victim.untouched());
        // The import's entries have to be still in place: refusing means doing nothing, not doing
        // the harmless part.
        EXPECT_EQ(files_of(dir.path), imported) << "nothing was put back";
    }
}

// Replaces parts of a finished snapshot by symbolic links to the outside folder. Following one
// would read data from there into the books, so the undo must fail instead.
TEST(Undo, LinksInsideASnapshotAreNeverFollowed) {
    struct Case {
        const char* what;
        // Called once the import has made its snapshot, since what it replaces has to exist first.
        void (*plant)(const std::string& snap, const Victim& v);
    } cases[] = {
        {"a copy that is a link",
         [](const std::string& snap, const Victim& v) {
             // Every copy is replaced, not just one, so the result does not depend on which file
             // the undo reads first.
             for (const std::string& n : host_dir_names(snap))
                 if (n != "MANIFEST") {
                     ::unlink((snap + "/" + n).c_str());
                     ASSERT_EQ(::symlink(v.place.file("KEEP.TEL").c_str(), (snap + "/" + n).c_str()), 0);
                 }
         }},
        {"the list that is a link",
         [](const std::string& snap, const Victim& v) {
             // The link leads to an exact copy of the good list. Its contents give no cause for
             // refusal, so only the fact that it is a link can.
             write_text(v.place.file("MANIFEST"), test::file_text(snap + "/MANIFEST"));
             ::unlink((snap + "/MANIFEST").c_str());
             ASSERT_EQ(::symlink(v.place.file("MANIFEST").c_str(), (snap + "/MANIFEST").c_str()), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir, in;
        // The directory needs files before the import; in an empty one the snapshot would hold no
        // copies that could be turned into links.
        test::write_transfer_data_set(dir.path);
        write_text(in.file("new.vcf"), VCARDS);
        ASSERT_EQ(test::run_cli(dir.path, {"--import", "vcard", in.file("new.vcf")}).exit_code, 0);
        const std::string snap = only_snapshot(dir.path);
        ASSERT_FALSE(snap.empty());
        Victim victim;
        c.plant(snap, victim);
        // Listed after planting because the second case puts a MANIFEST there itself, so the fixed
        // listing in untouched() would not fit.
        const auto victim_files = host_dir_names(victim.place.path);
        const auto imported = files_of(dir.path);
        EXPECT_EQ(test::run_cli(dir.path, {"--undo"}).exit_code, 1);
        EXPECT_EQ(files_of(dir.path), imported);
        EXPECT_EQ(host_dir_names(victim.place.path), victim_files);
        EXPECT_EQ(test::file_text(victim.place.file("KEEP.TEL")), "keep me");
    }
}

// Here the links are in place before the import, at names the program is about to write, clear
// away or prune. It has to deal with the link itself and never with the folder behind it.
TEST(Undo, LinksPlantedInTheUndoFolderAreRemovedAsLinksOrRefused) {
    TempDir in;
    write_text(in.file("new.vcf"), VCARDS);
    // The fake clock's second: the name the next snapshot is made under.
    const std::string stamp = "2026-12-22T10-00-00";
    struct Case {
        const char* what;
        void (*plant)(const std::string& undo, const Victim& v, const std::string& stamp);
        // 0 where the link can be taken out of the way and the import goes on, 1 where the import
        // has to be refused.
        int exit_code;
    } cases[] = {
        {"the half-made snapshot's name",
         [](const std::string& undo, const Victim& v, const std::string& s) {
             // A snapshot is first built under a .partial- name. If the link were used as that
             // folder, the copies would land in the outside folder.
             ASSERT_EQ(::symlink(v.place.path.c_str(), (undo + "/.partial-" + s).c_str()), 0);
         },
         0},
        {"a crash's leftover to be removed",
         [](const std::string& undo, const Victim& v, const std::string&) {
             // An old unfinished snapshot gets cleared away by the next one. Clearing through the
             // link would delete KEEP.TEL.
             ASSERT_EQ(::symlink(v.place.path.c_str(), (undo + "/.partial-1999-01-01T00-00-00").c_str()), 0);
         },
         0},
        {"the oldest snapshot, due to be pruned",
         [](const std::string& undo, const Victim& v, const std::string&) {
             ASSERT_EQ(::symlink(v.place.path.c_str(), (undo + "/1999-01-01T00-00-00").c_str()), 0);
             // The link has the earliest date, so with these five folders and the new snapshot
             // there are seven names. Keeping five means that the link is among those to go.
             for (int i = 1; i <= 5; ++i) ASSERT_TRUE(host_make_dir(undo + "/2000-01-0" + std::to_string(i) + "T00-00-00"));
         },
         0},
        {"the undo folder itself",
         [](const std::string& undo, const Victim& v, const std::string&) {
             // The folder is still empty, so rmdir can remove it and free its name for the link.
             ASSERT_EQ(::rmdir(undo.c_str()), 0);
             ASSERT_EQ(::symlink(v.place.path.c_str(), undo.c_str()), 0);
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        test::write_transfer_data_set(dir.path);
        const std::string undo = dir.file(UNDO_FOLDER);
        // Made by hand because the first snapshot has not been taken yet and the links need a
        // folder to be put in.
        ASSERT_TRUE(host_make_dir(undo));
        Victim victim;
        c.plant(undo, victim, stamp);
        test::FlowResult r = test::run_cli(dir.path, {"--import", "vcard", in.file("new.vcf")});
        EXPECT_EQ(r.exit_code, c.exit_code) << r.console;
        EXPECT_TRUE(victim.untouched());
    }
}

// After the program moves to files in a subdirectory, the snapshot of those files has to lie
// beside them and name them without any path, so that an undo started in that directory can find
// and restore them.
TEST(Undo, AfterFileChangeEachDirectoryKeepsItsOwnFilesSnapshotByPlainName) {
    TempDir dir;
    test::write_transfer_data_set(dir.path);
    ASSERT_EQ(::mkdir(dir.file("SUB").c_str(), 0755), 0);
    write_text(dir.file("SUB/IN.TXT"), "NEW ONE,123\r\n");
    // SUB is a directory and so is left out of this map; the comparison at the end concerns the
    // home directory's own files.
    const auto home_before = files_of(dir.path);
    // FILE CHANGE to \SUB\OTHER, then FILE CONVERT of \SUB\IN.TXT into the telephone directory.
    test::run_keys(dir.path, "F10 F1 F6 0 '\\SUB\\OTHER' Enter F2 F6 8 1 2 '\\SUB\\IN.TXT' Enter Enter");
    ASSERT_TRUE(test::file_exists(dir.file("SUB/OTHER.TEL"))) << test::screen_dump();
    const std::string sub_snap = only_snapshot(dir.file("SUB"));
    ASSERT_FALSE(sub_snap.empty());
    const std::string manifest = test::file_text(sub_snap + "/MANIFEST");
    // The tabs on both sides make this a whole field of the list, so a name with a folder or drive
    // in front would not match.
    EXPECT_NE(manifest.find("\tOTHER.TMK\t"), std::string::npos) << manifest;
    // Neither character may occur anywhere in the list, which rules out both host paths and drive
    // letters.
    EXPECT_EQ(manifest.find('/'), std::string::npos) << manifest;
    EXPECT_EQ(manifest.find(':'), std::string::npos) << manifest;
    // The secret files stayed at home, and so did their snapshot.
    EXPECT_NE(test::file_text(only_snapshot(dir.path) + "/MANIFEST").find("HKN@OSM.TEL"), std::string::npos);
    // The undo in the other directory takes its files back.
    const std::vector<unsigned char> index = test::read_file_bytes(dir.file("SUB/OTHER.TMK"));
    // Makes sure the bytes looked at exist before they are indexed.
    ASSERT_GE(index.size(), 2u);
    ASSERT_EQ(index[0], 1) << "the import stored its entry";
    // Started with the subdirectory as its data directory, so only the snapshot kept there can be
    // used.
    test::FlowResult u = test::run_cli(dir.file("SUB"), {"--undo"});
    ASSERT_EQ(u.exit_code, 0) << u.console;
    EXPECT_NE(u.console.find("replaces OTHER.TMK"), std::string::npos) << u.console;
    // The first byte of the index went to 1 with the one imported entry and has to be back at 0.
    EXPECT_EQ(test::read_file_bytes(dir.file("SUB/OTHER.TMK"))[0], 0) << "the import is taken back";
    EXPECT_EQ(files_of(dir.path), home_before);
}

// Repeats the same import and undo in fresh directories and lets the undo crash at its first
// change, then at its second and so on, until one gets through. After each crash an ordinary start
// has to find either the old files or the imported ones, complete.
TEST(Undo, AnUndoKilledAtAnyChangeLeavesTheFilesBeforeOrAfterItNeverHalf) {
    int crash = 1;
    for (;; ++crash) {
        SCOPED_TRACE("crash at change " + std::to_string(crash));
        TempDir dir, in, out;
        test::write_transfer_data_set(dir.path);
        // An export first gives the entries their UIDs (the identity files
        // the export below would otherwise write).
        ASSERT_EQ(test::run_cli(dir.path, {"--export", "vcard", "-o", out.file("x.vcf")}).exit_code, 0);
        const auto before = files_of(dir.path);
        write_text(in.file("new.vcf"), VCARDS);
        ASSERT_EQ(test::run_cli(dir.path, {"--import", "vcard", in.file("new.vcf")}).exit_code, 0);
        const auto imported = files_of(dir.path);
        // If the import had changed nothing, the two accepted outcomes would be the same and the
        // test could not fail.
        ASSERT_NE(imported, before);
        bool crashed = false;
        test::run_program(dir.path, {"--undo"}, "", [&] { fault_plan.crash_at = crash; });
        // Read before the plan is reset, and the plan is reset before the next run so that the
        // recovery itself is not made to crash.
        crashed = fault_plan.crashed;
        reset_fault_plan();
        // The next start, whatever it is asked to do, finds the files whole.
        test::FlowResult next = test::run_cli(dir.path, {"--export", "vcard", "-o", out.file("x.vcf")});
        // An export is used because it changes no entries; whatever differs afterwards comes from
        // the undo or its recovery.
        ASSERT_EQ(next.exit_code, 0) << next.console;
        const auto now = files_of(dir.path);
        EXPECT_TRUE(now == before || now == imported) << "half put back";
        // The crash came too early for the undo to count, so it must be possible to ask for it
        // again and get the full result.
        if (now == imported) {
            // The snapshot is still there to be put back.
            ASSERT_EQ(test::run_cli(dir.path, {"--undo"}).exit_code, 0);
            EXPECT_EQ(files_of(dir.path), before);
        }
        // No crash means that the undo had fewer changes than this round's number, so every point
        // has been tried. The checks above have covered this complete undo as well.
        if (!crashed) break;
    }
    // An undo of five changes would crash in rounds 1 to 5 and finish in round 6. A lower number
    // would mean that the crashes hit hardly anything worth testing.
    EXPECT_GT(crash, 5) << "the undo makes several changes";
}

// ------------------------------------------------------- the real binary

TEST(UndoProgram, TheRealProgramExportsImportsUndoesAndRefusesALockedDirectory) {
    // Runs the built program as a separate process through export, import, lock, undo and bad
    // input. The steps build on one another: the exported file is what gets imported, and each
    // undo returns the second directory to its empty state for the next step.
    TempDir dir, empty, out;
    test::write_exchange_set(dir.path);
    test::ProcessResult e = test::run_binary(dir.path, {"--export", "vcard", "-o", out.file("all.vcf")});
    ASSERT_EQ(e.exit_code, 0) << e.output;
    EXPECT_NE(e.output.find("Written to " + out.file("all.vcf")), std::string::npos) << e.output;
    // Without -o the cards go to standard output.
    test::ProcessResult s = test::run_binary(dir.path, {"--export", "vcard", "--kind", "card"});
    EXPECT_EQ(s.exit_code, 0);
    // Searching backwards from position 0 can only match at the very start, so nothing may be
    // printed ahead of the first card.
    EXPECT_EQ(s.output.rfind("BEGIN:VCARD\r\nVERSION:4.0\r\n", 0), 0u) << s.output;

    // The directory is still empty here, so this map has no files; later comparisons with it mean
    // that nothing at all is left.
    const auto nothing = files_of(empty.path);
    test::ProcessResult i = test::run_binary(empty.path, {"--import", "vcard", out.file("all.vcf")});
    ASSERT_EQ(i.exit_code, 0) << i.output;
    EXPECT_NE(i.output.find("9 imported, 0 duplicates skipped, 0 refused"), std::string::npos) << i.output;
    EXPECT_EQ(test::dir_contents(empty.path).cards, test::dir_contents(dir.path).cards);

    // Another program holds the directory: the import and the undo are refused.
    std::string locked_dir;
    int other = 0;
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    // The lock is taken on the current directory, so the test steps into it and back out. The lock
    // stays held after that.
    ASSERT_EQ(::chdir(empty.path.c_str()), 0);
    ASSERT_EQ(lock_data_dir("KEM@SYS", other, locked_dir), DirLock::TAKEN);
    ASSERT_EQ(::chdir(old), 0);
    const auto imported = files_of(empty.path);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--undo"}, std::vector<std::string>{"--import", "vcard", out.file("all.vcf")}}) {
        test::ProcessResult l = test::run_binary(empty.path, args);
        EXPECT_EQ(l.exit_code, 1) << l.output;
        // The test process itself holds the lock, so its own process number is the one the message
        // has to show.
        EXPECT_NE(l.output.find("is in use by another kemtool (process " + std::to_string(::getpid()) + ")"),
                  std::string::npos)
            << l.output;
    }
    EXPECT_EQ(files_of(empty.path), imported);
    // Released before the next run, which would otherwise be refused like the two above.
    unlock_data_dir();

    test::ProcessResult u = test::run_binary(empty.path, {"--undo"});
    ASSERT_EQ(u.exit_code, 0) << u.output;
    EXPECT_EQ(files_of(empty.path), nothing);

    // Bad input names the file and the line; the card around a damaged
    // line comes in, one cut short without a name is refused (exit 3), and
    // the undo takes it back.
    write_text(out.file("bad.vcf"), "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:A\r\nno colon here\r\nEND:VCARD\r\nBEGIN:VCARD\r\n");
    // Counting lines in this file: the first card takes 1 to 5 with the line lacking a colon at 4,
    // and the second card begins at 6 and ends there. Both messages about the second card
    // therefore carry the number 6.
    test::ProcessResult b = test::run_binary(empty.path, {"--import", "vcard", out.file("bad.vcf")});
    // 3 is the code for an import that went through in part; a file refused whole gives 1, as
    // below.
    EXPECT_EQ(b.exit_code, 3);
    EXPECT_NE(b.output.find("kemtool: " + out.file("bad.vcf") + ":4: a line without \":\""), std::string::npos) << b.output;
    EXPECT_NE(b.output.find("kemtool: " + out.file("bad.vcf") + ":6: the card has no END:VCARD"), std::string::npos)
        << b.output;
    EXPECT_NE(b.output.find("kemtool: " + out.file("bad.vcf") + ":6: not imported: no name (FN or N)"), std::string::npos)
        << b.output;
    // The first card was stored although the second was refused, so there is something for the
    // undo to take back.
    EXPECT_NE(files_of(empty.path), nothing);
    ASSERT_EQ(test::run_binary(empty.path, {"--undo"}).exit_code, 0);
    EXPECT_EQ(files_of(empty.path), nothing);
    // A file without a card is refused whole: exit 1, nothing stored.
    write_text(out.file("none.vcf"), "no colon here\r\nFN:A\r\n");
    test::ProcessResult n = test::run_binary(empty.path, {"--import", "vcard", out.file("none.vcf")});
    // The FN line alone does not make a card, so the import stops with nothing to store.
    EXPECT_EQ(n.exit_code, 1) << n.output;
    EXPECT_NE(n.output.find("kemtool: " + out.file("none.vcf") + ":1: no BEGIN:VCARD in the file"), std::string::npos)
        << n.output;
    EXPECT_EQ(files_of(empty.path), nothing);
    // A drive letter that names no directory: the start-up's words, exit 1.
    test::ProcessResult drive = test::run_binary(empty.path, {"Q:", "--export", "ical"});
    EXPECT_EQ(drive.exit_code, 1) << drive.output;
    EXPECT_NE(drive.output.find("DRIVE NAME SPECIFICATION ERROR. (Q: stands for no directory"), std::string::npos)
        << drive.output;
    test::ProcessResult usage = test::run_binary(empty.path, {"--export", "pdf"});
    // An unknown format is a mistake in the command itself, which has its own code, apart from the
    // 1 of a run that failed.
    EXPECT_EQ(usage.exit_code, 2);
    EXPECT_NE(usage.output.find("Usage: kemtool"), std::string::npos);
}

}  // namespace
}  // namespace kem
