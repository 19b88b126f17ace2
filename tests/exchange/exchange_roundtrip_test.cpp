// Export and import from the command line: every kind and field out as
// vCard and iCalendar and back into an empty directory as it was, the same
// file imported twice stored once, and the files read by parsers that
// nobody here wrote.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "exchange_fixture.h"
#include "platform/dos_files.h"
#include "screen/program_state.h"
#include "support/fault_plan.h"
#include "support/flow.h"
#include "support/transfer_data.h"

namespace kem {
namespace {

using test::TempDir;

// Three directories keep the roles apart: dir holds the full set, empty receives imports, and out
// takes the exported files and the tools' own files, so that nothing but diary data is in the two
// that are compared.
class ExchangeRoundTrip : public ::testing::Test {
protected:
    TempDir dir, empty, out;
    void SetUp() override { test::write_exchange_set(dir.path); }

    // The counts follow from write_exchange_set: seven items plus the trip make 8, and two days in
    // May plus one in February make 3. A failed ASSERT here leaves only this helper, not the test
    // that called it.
    void export_both() {
        test::FlowResult v = test::run_cli(dir.path, {"--export", "vcard", "-o", out.file("all.vcf")});
        ASSERT_EQ(v.exit_code, 0) << v.console;
        EXPECT_NE(v.console.find("telephone entries: 5 written"), std::string::npos) << v.console;
        EXPECT_NE(v.console.find("business cards: 4 written"), std::string::npos) << v.console;
        test::FlowResult c = test::run_cli(dir.path, {"--export", "ical", "-o", out.file("all.ics")});
        ASSERT_EQ(c.exit_code, 0) << c.console;
        EXPECT_NE(c.console.find("schedule items: 8 written"), std::string::npos) << c.console;
        EXPECT_NE(c.console.find("memos: 3 written"), std::string::npos) << c.console;
        EXPECT_NE(c.console.find("highlighted days: 3 written"), std::string::npos) << c.console;
    }
};

// Neither format carries everything: telephone entries and cards travel in the vCard file,
// schedule, memos and calendar in the iCalendar file. Both imports are needed before the
// directories can be equal.
TEST_F(ExchangeRoundTrip, EveryKindAndFieldComesBackIntoAnEmptyDirectoryAsItWas) {
    export_both();
    const test::DirContents before = test::dir_contents(dir.path);
    ASSERT_EQ(before.telephone.size(), 5u);
    test::FlowResult v = test::run_cli(empty.path, {"--import", "vcard", out.file("all.vcf")});
    ASSERT_EQ(v.exit_code, 0) << v.console;
    test::FlowResult c = test::run_cli(empty.path, {"--import", "ical", out.file("all.ics")});
    ASSERT_EQ(c.exit_code, 0) << c.console;
    // The 13 fits 8 schedule items, 3 memos and 2 calendar months; the three highlighted days are
    // not counted one by one.
    EXPECT_NE(c.console.find("13 imported, 0 duplicates skipped, 0 refused"), std::string::npos) << c.console;
    const test::DirContents after = test::dir_contents(empty.path);
    EXPECT_EQ(after, before) << "before:\n" << test::describe(before) << "after:\n" << test::describe(after);
}

// The contents are taken after the first round of imports and compared after the second, so a
// duplicate that was counted as skipped but still changed something would show. The 9 duplicates
// are 5 telephone entries and 4 cards.
TEST_F(ExchangeRoundTrip, TheSameFileImportedTwiceStoresEachEntryOnce) {
    export_both();
    ASSERT_EQ(test::run_cli(empty.path, {"--import", "vcard", out.file("all.vcf")}).exit_code, 0);
    ASSERT_EQ(test::run_cli(empty.path, {"--import", "ical", out.file("all.ics")}).exit_code, 0);
    const test::DirContents once = test::dir_contents(empty.path);
    test::FlowResult v = test::run_cli(empty.path, {"--import", "vcard", out.file("all.vcf")});
    EXPECT_EQ(v.exit_code, 0) << v.console;
    EXPECT_NE(v.console.find("0 imported, 9 duplicates skipped"), std::string::npos) << v.console;
    test::FlowResult c = test::run_cli(empty.path, {"--import", "ical", out.file("all.ics")});
    EXPECT_EQ(c.exit_code, 0) << c.console;
    EXPECT_NE(c.console.find("0 imported, 13 duplicates skipped"), std::string::npos) << c.console;
    EXPECT_EQ(test::dir_contents(empty.path), once);
    // Into the directory the entries came from: nothing new either.
    const test::DirContents original = test::dir_contents(dir.path);
    EXPECT_EQ(test::run_cli(dir.path, {"--import", "vcard", out.file("all.vcf")}).exit_code, 0);
    EXPECT_EQ(test::dir_contents(dir.path), original);
}

// An entry keeps its UID: the one it was imported with, through an edit,
// in every export; the same card imported again with a new number is that
// entry changed, not a second one.  An entry typed in keeps the UID it got
// in every export.
TEST(ExchangeUids, AnEntryKeepsItsUidThroughImportsEditsAndExports) {
    // The import file and the exports live in a directory of their own, so dir holds only what the
    // program stores there.
    TempDir dir, in;
    auto card = [](const std::string& number) {
        return "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:phone-contact-17\r\nFN:SMITH\r\nTEL:" + number +
               "\r\nEND:VCARD\r\n";
    };
    // The file is written anew under the same name each time. Only the number differs between two
    // calls, so the UID is what ties the second card to the first entry.
    auto import_card = [&](const std::string& number) {
        const std::string c = card(number);
        test::write_file_bytes(in.file("c.vcf"), std::vector<unsigned char>(c.begin(), c.end()));
        return test::run_cli(dir.path, {"--import", "vcard", in.file("c.vcf")});
    };
    // This uses EXPECT because ASSERT returns without a value and cannot stand in a function that
    // returns the text.
    auto exported = [&] {
        test::FlowResult r = test::run_cli(dir.path, {"--export", "vcard", "-o", in.file("out.vcf")});
        EXPECT_EQ(r.exit_code, 0) << r.console;
        return test::file_text(in.file("out.vcf"));
    };
    ASSERT_EQ(import_card("111").exit_code, 0);
    EXPECT_NE(exported().find("UID:phone-contact-17\r\n"), std::string::npos);
    test::FlowResult again = import_card("222");
    EXPECT_EQ(again.exit_code, 0) << again.console;
    // An entry changed through its UID has a count of its own: it is neither imported nor a
    // duplicate. Importing 222 once more below finds nothing to change and counts as a duplicate.
    EXPECT_NE(again.console.find("0 imported, 0 duplicates skipped, 0 refused, 1 updated"), std::string::npos)
        << again.console;
    EXPECT_EQ(test::book_entries(dir.path, KIND_TELEPHONE), std::vector<std::string>{"SMITH|222"});
    EXPECT_NE(import_card("222").console.find("0 imported, 1 duplicate skipped"), std::string::npos);
    // An edit on the screen: the name changes, the UID stays.
    test::run_keys(dir.path, "F1 S-Down S-Down F2 F6 4 'JOHN SMITH' F4 F10 F8");
    // The edited entry must be the only one in the list: the new name replaces SMITH and adds no
    // second entry.
    EXPECT_EQ(test::book_entries(dir.path, KIND_TELEPHONE), std::vector<std::string>{"JOHN SMITH|222"});
    std::string out = exported();
    EXPECT_NE(out.find("UID:phone-contact-17\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("FN:JOHN SMITH"), std::string::npos) << out;
    // An entry typed in gets a UID of its own, the same in every export.
    test::run_keys(dir.path, "F1 F2 'ADAMS' F3 '333' F4 F10 F8");
    out = exported();
    const size_t at = out.find("FN:ADAMS");
    ASSERT_NE(at, std::string::npos) << out;
    // The search goes backwards from the name, which relies on the export writing UID before FN
    // within a card. The value is then cut at the carriage return that ends the line.
    const size_t uid = out.rfind("UID:", at);
    const std::string adams = out.substr(uid, out.find('\r', uid) - uid);
    // Without a UID in the ADAMS card, the backward search could have run into the card before it
    // and found the imported UID.
    EXPECT_NE(adams, "UID:phone-contact-17");
    // The line end is part of what is searched for, so a longer UID that merely begins the same
    // does not pass.
    EXPECT_NE(exported().find(adams + "\r\n"), std::string::npos);
}

// The telephone export is judged by its report, which must not mention business cards. The card
// export is judged by importing it into an empty directory, where the cards must be equal and no
// telephone entry may appear.
TEST_F(ExchangeRoundTrip, KindChoosesWhatTheVcardExportHolds) {
    test::FlowResult t = test::run_cli(dir.path, {"--export", "vcard", "--kind", "tel", "-o", out.file("tel.vcf")});
    ASSERT_EQ(t.exit_code, 0) << t.console;
    EXPECT_EQ(t.console.find("business cards"), std::string::npos);
    test::FlowResult c = test::run_cli(dir.path, {"--export", "vcard", "--kind", "card", "-o", out.file("card.vcf")});
    ASSERT_EQ(c.exit_code, 0) << c.console;
    ASSERT_EQ(test::run_cli(empty.path, {"--import", "vcard", out.file("card.vcf")}).exit_code, 0);
    const test::DirContents got = test::dir_contents(empty.path);
    EXPECT_TRUE(got.telephone.empty());
    EXPECT_EQ(got.cards, test::dir_contents(dir.path).cards);
}

// An export changes nothing in the data directory: the kinds that have no
// files there are read as empty, and none of their files is made (not
// even for a moment).
TEST_F(ExchangeRoundTrip, AnExportOfKindsWithoutFilesMakesNoFile) {
    // Each format name serves both as the argument and as the ending of the output file.
    for (const std::string& format : {std::string("vcard"), std::string("ical")}) {
        SCOPED_TRACE(format);
        reset_fault_plan();
        test::FlowResult r = test::run_cli(empty.path, {"--export", format, "-o", out.file("empty." + format)});
        ASSERT_EQ(r.exit_code, 0) << r.console;
        // Listing the directory afterwards would miss a file that was made and removed again, so
        // the creations themselves are counted, from the reset above.
        EXPECT_EQ(fault_plan.create_calls, 0) << r.console;
        EXPECT_NE(r.console.find(format == "vcard" ? "business cards: 0 written" : "memos: 0 written"),
                  std::string::npos)
            << r.console;
    }
}

// ------------------------------------------------------- foreign parsers

TEST_F(ExchangeRoundTrip, Python3VobjectParsesEveryCard) {
    // An empty result means that no Python here can import the module. The test is then skipped,
    // since that says nothing about the export.
    const std::string python = test::python_with("vobject");
    if (python.empty()) GTEST_SKIP() << "python3-vobject is missing";
    export_both();
    // A card that fails validation or has an empty FN raises an exception, which ends Python with
    // a nonzero code; the exit code is therefore the verdict on every card. The names are printed
    // for the checks on the text.
    const std::string script =
        "import sys, vobject\n"
        "text = open(sys.argv[1], encoding='utf-8').read()\n"
        "n = 0\n"
        "for card in vobject.readComponents(text, validate=True):\n"
        "    assert card.fn.value, 'no FN'\n"
        "    n += 1\n"
        "print('cards', n)\n"
        "names = sorted(c.fn.value for c in vobject.readComponents(text))\n"
        "print('\\n'.join(names))\n";
    test::write_file_bytes(out.file("check.py"), std::vector<unsigned char>(script.begin(), script.end()));
    test::ProcessResult r = test::run_shell(python + " '" + out.file("check.py") + "' '" + out.file("all.vcf") + "'");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("cards 9"), std::string::npos) << r.output;
    // This name holds a semicolon, comma, backslash, quotes and colon. Reading it back literally
    // from another parser shows that the export escapes what vCard uses as separators.
    EXPECT_NE(r.output.find("SMITH; JOHN, JR. \\ \"Q\": X"), std::string::npos) << r.output;
}

TEST_F(ExchangeRoundTrip, KhardReadsTheExportedAddressBook) {
    if (!test::have_program("khard")) GTEST_SKIP() << "khard is missing";
    export_both();
    // khard reads a folder of cards, one file each.
    const std::string book = out.file("book");
    // The END line serves as awk's record separator, so it is stripped from each card and has to
    // be printed back. NF skips a blank rest after the last card, and close keeps the number of
    // open files down. Nine cards become 01.vcf to 09.vcf. A separator of several characters goes
    // beyond POSIX awk, though gawk and mawk take it.
    const std::string split =
        "mkdir -p '" + book + "' && awk 'BEGIN{RS=\"END:VCARD\\r\\n\"} NF{n++; f=sprintf(\"" + book +
        "/%02d.vcf\", n); printf \"%sEND:VCARD\\r\\n\", $0 > f; close(f)}' '" + out.file("all.vcf") + "'";
    ASSERT_EQ(test::run_shell(split).exit_code, 0);
    // With skip_unparsable off, a card that khard cannot read is an error and is not silently
    // dropped. The editor settings name the command true, so no real editor can open.
    const std::string config = "[addressbooks]\n[[diary]]\npath = " + book +
                               "\n[general]\ndebug = no\ndefault_action = list\neditor = true\nmerge_editor = true\n"
                               "[contact table]\nshow_uids = no\n[vcard]\nsearch_in_source_files = no\n"
                               "skip_unparsable = no\n";
    test::write_file_bytes(out.file("khard.conf"), std::vector<unsigned char>(config.begin(), config.end()));
    // HOME points into the test's directory, which keeps khard away from the files of the user who
    // runs the tests.
    test::ProcessResult r = test::run_shell("HOME='" + out.path + "' khard -c '" + out.file("khard.conf") + "' list");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("ADAMS"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("CAROL"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("ALAN"), std::string::npos) << r.output;
    // The list shows little more than names, so one card is opened in full to check that the job
    // title and a company name with a semicolon arrived.
    test::ProcessResult s = test::run_shell("HOME='" + out.path + "' khard -c '" + out.file("khard.conf") +
                                            "' show --format yaml ALAN");
    EXPECT_EQ(s.exit_code, 0) << s.output;
    EXPECT_NE(s.output.find("ENGINEER"), std::string::npos) << s.output;
    EXPECT_NE(s.output.find("ACME; LTD"), std::string::npos) << s.output;
}

TEST_F(ExchangeRoundTrip, Python3IcalendarReadsTheExportedCalendar) {
    const std::string python = test::python_with("icalendar");
    if (python.empty()) GTEST_SKIP() << "python3-icalendar is missing";
    export_both();
    // Each event or journal entry becomes one line: kind, summary, start, end and the alarm
    // triggers, with a dash for a missing date. The checks below can then compare whole lines.
    const std::string script =
        "import sys, icalendar\n"
        "cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
        "for c in cal.walk():\n"
        "    if c.name in ('VEVENT', 'VJOURNAL'):\n"
        "        s = c.get('dtstart')\n"
        "        e = c.get('dtend')\n"
        "        a = [str(x.get('trigger').dt) for x in c.subcomponents if x.name == 'VALARM']\n"
        "        print(c.name, str(c.get('summary')), s.dt if s else '-', e.dt if e else '-', a)\n";
    test::write_file_bytes(out.file("check.py"), std::vector<unsigned char>(script.begin(), script.end()));
    test::ProcessResult r = test::run_shell(python + " '" + out.file("check.py") + "' '" + out.file("all.ics") + "'");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    // The alarm at 08:55 is ten minutes before the start at 09:05, and Python prints minus ten
    // minutes as "-1 day, 23:50:00". The summary is only MEETING because the text breaks to a new
    // line after it.
    EXPECT_NE(r.output.find("VEVENT MEETING 1994-05-01 09:05:00 1994-05-01 10:30:00 ['-1 day, 23:50:00']"),
              std::string::npos)
        << r.output;
    // The stored end, 01:30, is earlier than the start, 22:00, so the export has to place it on 2
    // May.
    EXPECT_NE(r.output.find("VEVENT NIGHT SHIFT 1994-05-01 22:00:00 1994-05-02 01:30:00 []"), std::string::npos)
        << r.output;
    // The end date of a whole-day event is exclusive in iCalendar: the trip's last day, 2 June, is
    // written as 3 June, and the highlighted 31 May ends on 1 June.
    EXPECT_NE(r.output.find("1994-05-03 1994-06-03 []"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("VEVENT Highlighted day 1994-05-31 1994-06-01 []"), std::string::npos) << r.output;
    // A memo has no date, so both date columns are dashes; its first line is the summary.
    EXPECT_NE(r.output.find("VJOURNAL SHOPPING - - []"), std::string::npos) << r.output;
}

TEST_F(ExchangeRoundTrip, KhalReadsTheExportedCalendar) {
    if (!test::have_program("khal")) GTEST_SKIP() << "khal is missing";
    export_both();
    // The date and time formats are fixed here so that the listing does not depend on the locale
    // of the machine, and the database is kept in the test's directory.
    const std::string config = "[calendars]\n[[diary]]\npath = " + out.file("cal") +
                               "\ntype = calendar\n[locale]\ntimeformat = %H:%M\ndateformat = %Y-%m-%d\n"
                               "longdateformat = %Y-%m-%d\ndatetimeformat = %Y-%m-%d %H:%M\n"
                               "longdatetimeformat = %Y-%m-%d %H:%M\n[default]\ndefault_calendar = diary\n"
                               "[sqlite]\npath = " + out.file("khal.db") + "\n";
    test::write_file_bytes(out.file("khal.conf"), std::vector<unsigned char>(config.begin(), config.end()));
    ASSERT_EQ(test::run_shell("mkdir -p '" + out.file("cal") + "'").exit_code, 0);
    const std::string khal = "HOME='" + out.path + "' khal -c '" + out.file("khal.conf") + "' ";
    // The batch option keeps khal from asking about each event, which no one could answer here.
    test::ProcessResult imp = test::run_shell(khal + "import --batch -a diary '" + out.file("all.ics") + "'");
    ASSERT_EQ(imp.exit_code, 0) << imp.output;
    // Three days from 1 May cover both days with timed items as well as the item without times on
    // 2 May.
    test::ProcessResult r = test::run_shell(khal + "list 1994-05-01 3d");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("09:05-10:30 MEETING"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("NIGHT SHIFT"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("NO TIMES"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace kem

namespace kem {
namespace {

// What a receive run refuses or cuts is refused or cut on import too, and
// said so.
TEST(ExchangeImport, TheReceiveRulesHoldAndAreReported) {
    // Two files are imported into one directory: cards that break the length and name rules, then
    // events whose alarms collide. For each, the test checks the message, the counts and what was
    // really stored.
    test::TempDir dir, in;
    const std::string long_note(500, 'N');
    const std::string cards = "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:LONG\r\nNOTE:" + long_note +
                              "\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:4.0\r\nTEL:1\r\nEND:VCARD\r\n";
    test::write_file_bytes(in.file("c.vcf"), std::vector<unsigned char>(cards.begin(), cards.end()));
    test::FlowResult v = test::run_cli(dir.path, {"--import", "vcard", in.file("c.vcf")});
    // The import goes on after a problem and stores what it can; code 3 tells that apart from a
    // full success. The lost alarm further down is only a message and leaves the code at 0.
    EXPECT_EQ(v.exit_code, 3) << v.console;
    // The name LONG and the three separators before the note take 7 bytes, which leaves 376 of the
    // 383 for the note: 500 - 376 = 124 left out.
    EXPECT_NE(v.errors.find("kemtool: " + in.file("c.vcf") + ":1: NOTE cut to fit 383 bytes (124 bytes left out)"),
              std::string::npos)
        << v.errors;
    EXPECT_NE(v.errors.find("kemtool: " + in.file("c.vcf") + ":6: not imported: no name (FN or N)"), std::string::npos)
        << v.errors;
    EXPECT_NE(v.console.find("1 imported, 0 duplicates skipped, 1 refused, 1 cut at 383 bytes."), std::string::npos)
        << v.console;
    const std::vector<std::string> stored = test::book_entries(dir.path, KIND_TELEPHONE);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].size(), 383u);

    // Two items of one date ringing at one time: the second comes in
    // without its alarm, and so again is a duplicate.
    const std::string cal =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\n"
        "BEGIN:VEVENT\r\nUID:1\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20260105T100000\r\nSUMMARY:FIRST\r\n"
        "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:a\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:2\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20260105T110000\r\nSUMMARY:SECOND\r\n"
        "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:a\r\nTRIGGER:-PT75M\r\nEND:VALARM\r\nEND:VEVENT\r\n"
        "END:VCALENDAR\r\n";
    test::write_file_bytes(in.file("a.ics"), std::vector<unsigned char>(cal.begin(), cal.end()));
    test::FlowResult c = test::run_cli(dir.path, {"--import", "ical", in.file("a.ics")});
    EXPECT_EQ(c.exit_code, 0) << c.console;
    EXPECT_NE(c.errors.find(in.file("a.ics") + ":15: its alarm at 09:45 is left out: another item of the date rings then"),
              std::string::npos)
        << c.errors;
    const std::vector<std::string> items = test::schedule_entries(dir.path);
    ASSERT_EQ(items.size(), 2u);
    // The two items are joined before the search, so the test does not depend on their order in
    // the list.
    const std::string both = items[0] + "\n" + items[1];
    EXPECT_NE(both.find("FIRST"), std::string::npos) << both;
    EXPECT_NE(both.find("SECOND"), std::string::npos) << both;
    test::FlowResult again = test::run_cli(dir.path, {"--import", "ical", in.file("a.ics")});
    EXPECT_EQ(again.exit_code, 0) << again.errors;
    // SECOND is stored without the alarm that the file gives it, and it must still be recognised;
    // otherwise each new import would add it again.
    EXPECT_NE(again.console.find("0 imported, 2 duplicates skipped, 0 refused."), std::string::npos) << again.console;
}

}  // namespace
}  // namespace kem

namespace kem {
namespace {

// A disk that fills up in the middle of an import: the run stops with the
// notice's words, keeps what it stored, and the undo takes it back.
TEST(ExchangeImport, AFullDiskStopsTheImportWithTheNoticeAndTheUndoTakesItBack) {
    test::TempDir dir, in;
    test::write_transfer_data_set(dir.path);
    const test::DirContents before = test::dir_contents(dir.path);
    std::string cards;
    for (const char* n : {"ONE", "TWO", "THREE"})
        cards += std::string("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:") + n + "\r\nEND:VCARD\r\n";
    test::write_file_bytes(in.file("c.vcf"), std::vector<unsigned char>(cards.begin(), cards.end()));
    test::FlowResult r = test::run_program(dir.path, {"--import", "vcard", in.file("c.vcf")}, "",
                                           [] {
                                               // The write after the snapshot's list: the first record.
                                               fault_plan.short_write_at = 2;
                                           });
    EXPECT_EQ(r.exit_code, 1) << r.console;
    EXPECT_NE(r.console.find("0 imported"), std::string::npos) << r.console;
    // The fault hits the record of the first card, so ONE is not stored, and the stopped run never
    // gets to TWO and THREE.
    EXPECT_EQ(test::dir_contents(dir.path), before) << "a write that failed stored nothing";
    // The undo has to succeed even though no entry came in, and it must not take back anything
    // from before the import.
    ASSERT_EQ(test::run_cli(dir.path, {"--undo"}).exit_code, 0);
    EXPECT_EQ(test::dir_contents(dir.path), before);
}

}  // namespace
}  // namespace kem

namespace kem {
namespace {

// A telephone directory whose export is several pieces long: a fault can
// fall between two of them.
class StreamedExport : public ::testing::Test {
protected:
    test::TempDir dir, out;
    // A short, valid card that is not in the directory, so the old file can never be mistaken for
    // a piece of the new export.
    std::string before = "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:EARLIER EXPORT\r\nEND:VCARD\r\n";
    std::string whole;  // the export as it comes out without a fault

    // Builds 4000 numbered entries, exports them once to learn the faultless result, and then puts
    // the earlier file under the target name. The 786432 bytes asked for below need about 197
    // bytes per card, so fewer or shorter entries could make the export too short for these tests.
    void SetUp() override {
        std::vector<std::vector<std::string>> records;
        std::vector<unsigned> words;
        for (int i = 1; i <= 4000; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "NAME%05d", i);
            records.push_back({name, "0171 555 " + std::to_string(i), std::to_string(i) + " HIGH STREET, LONDON",
                               "FREE TEXT OF ENTRY " + std::to_string(i)});
            words.push_back(static_cast<unsigned>(i));
        }
        test::write_book(dir.path, "KEMTOOL.TEL", "KEMTOOL.TMK", records, words);
        // The first export gives the entries their UIDs for good.
        ASSERT_EQ(test::run_cli(dir.path, {"--export", "vcard", "-o", out.file("first.vcf")}).exit_code, 0);
        const std::vector<unsigned char> w = test::read_file_bytes(out.file("first.vcf"));
        whole.assign(w.begin(), w.end());
        ASSERT_GT(whole.size(), 3u * 256 * 1024) << "too short to come in several pieces";
        test::write_file_bytes(target(), std::vector<unsigned char>(before.begin(), before.end()));
    }
    std::string target() const { return out.file("cards.vcf"); }
    // Reads the file from disk at each call, so it shows what is under the name at that moment.
    std::string now() const {
        const std::vector<unsigned char> b = test::read_file_bytes(target());
        return std::string(b.begin(), b.end());
    }
};

// A write that fails after some pieces went out: the earlier export stays
// as it was, the new file is gone and the user is told why.
TEST_F(StreamedExport, AFailedWriteInTheMiddleKeepsTheEarlierFileAndRemovesTheNewOne) {
    struct Case {
        const char* what;
        std::function<void()> fault;
        const char* told;
    };
    // Each fault starts at the second or third write, after at least one piece has gone out. The
    // short write lets 100 bytes of its piece through and must be reported as a full disk, just
    // like the write that gets no room.
    const Case cases[] = {
        {"write error", [] { fault_plan.write_error_at = 2; }, "could not be written (access denied)"},
        {"short write", [] { fault_plan.short_write_at = 3; fault_plan.short_write_bytes = 100; },
         "could not be written (the disk is full)"},
        {"disk full", [] { fault_plan.disk_full_from = 2; }, "could not be written (the disk is full)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FlowResult r = test::run_program(dir.path, {"--export", "vcard", "-o", target()}, "", c.fault);
        // The counter has to be read before the reset. The reset itself must come before the
        // checks and the next run, or the fault would still be armed.
        const int writes = fault_plan.write_calls;
        reset_fault_plan();
        EXPECT_EQ(r.exit_code, 1) << r.console;
        EXPECT_GE(writes, 2) << "the fault fell in the middle";
        EXPECT_NE(r.errors.find(c.told), std::string::npos) << r.errors;
        EXPECT_EQ(r.console.find("Written to"), std::string::npos) << r.console;
        // The earlier file must be unchanged to the byte, and the .kemnew file beside it, which
        // takes the new export until it is complete, must be gone.
        EXPECT_EQ(now(), before);
        EXPECT_FALSE(host_exists(target() + ".kemnew"));
    }
    // And without a fault the file is the export, whole.
    ASSERT_EQ(test::run_cli(dir.path, {"--export", "vcard", "-o", target()}).exit_code, 0);
    // The same directory still exports the very same bytes after three failed runs, so the
    // failures left no trace in the data or the UIDs.
    EXPECT_EQ(now(), whole);
    EXPECT_FALSE(host_exists(target() + ".kemnew"));
}

// Killed at any change of the disk, the export leaves the earlier file or
// the whole new one under the name, never a part.
TEST_F(StreamedExport, AnExportKilledAtAnyChangeLeavesTheEarlierFileOrTheWholeNewOne) {
    // The crash point moves on by one change each round until a run gets through without reaching
    // it. The number of changes need not be known, and each of them is tried.
    int crash = 1;
    int earlier = 0, replaced = 0;
    for (;; ++crash) {
        SCOPED_TRACE("crash at change " + std::to_string(crash));
        // Each round starts with the earlier file again, since a round that crashed late may have
        // replaced it.
        test::write_file_bytes(target(), std::vector<unsigned char>(before.begin(), before.end()));
        test::run_program(dir.path, {"--export", "vcard", "-o", target()}, "", [&] {
            // The run is cut off at this change, with 1000 set as the part of a write that still
            // gets out, so a half-written piece is among the states tried.
            fault_plan.crash_at = crash;
            fault_plan.crash_part_bytes = 1000;
        });
        // Taken before the reset, because the loop's end depends on it.
        const bool crashed = fault_plan.crashed;
        reset_fault_plan();
        const std::string got = now();
        EXPECT_TRUE(got == before || got == whole) << got.size() << " bytes";
        // The check above allows only two contents, so whatever is not the earlier file counts as
        // replaced. The last round, which does not crash, is counted too.
        ++(got == before ? earlier : replaced);
        if (!crashed) break;
    }
    // The loop stops at the first number that was not reached, so more than 4 means at least four
    // changes. At least four rounds must also have kept the earlier file, which shows that crashes
    // fell before the new one took its name.
    EXPECT_GT(crash, 4) << "the pieces are changes of their own";
    EXPECT_GT(earlier, 3);
    EXPECT_GT(replaced, 0);
}

}  // namespace
}  // namespace kem
