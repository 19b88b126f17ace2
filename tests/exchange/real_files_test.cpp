// Real vCard and iCalendar files, gathered from other projects' test
// suites (tests/data/exchange/PROVENANCE names each one's source): each is
// imported into an empty directory, the directory exported again, and
// what must survive (names, numbers, e-mail addresses, organisations,
// summaries, local times, alarms) looked for in that export; what the
// import said is checked too.  The machine's zone is taken as UTC.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "exchange_fixture.h"
#include "support/flow.h"

namespace kem {
namespace {

// One row of the table drives one run of the test: the file goes in, the exit code is compared,
// and the two lists are searched for as plain substrings, said in the import's error output and
// kept in the later export. Neither list is exhaustive: whatever else the import says or the
// export holds passes unnoticed, and an empty list asks for nothing.
struct Sample {
    // Relative to tests/data/exchange, with "derived/" in front for files of that subfolder. It
    // must be spelt as the directory listing gives it, since the last test compares the two as
    // text.
    const char* file;
    // Handed to --import and --export alike, so a file comes back in the format it was read in.
    const char* kind;  // vcard or ical
    // In the table, 1 stands on rows that keep nothing, and 3 on rows where at least one record is
    // reported as not imported but the run still prints its count. Losing single properties or
    // later dates leaves it at 0.
    int exit;
    // Matched byte for byte against the raw export, so a text must carry the export's own escapes
    // (a line break in an address is "\\n" here) and its UTF-8 bytes. A bare "FN:" asks only that
    // some name line is there.
    std::vector<std::string> kept;  // in the export afterwards
    // The test puts "kemtool: ", the path and ":" in front, so "1: NOTE left out" has to follow
    // the path directly. The end is open: "28: a repeating event" also matches a longer message
    // that starts that way.
    std::vector<std::string> said;  // "LINE: text" on standard error
};

// The order of rows is free, but each file may stand here only once. Texts are split after some
// hex escapes ("\xB6" "der") because an escape swallows every hex digit that follows, and d and e
// are such digits. A DTEND with VALUE=DATE names the day after the last: the event running to
// 2014-04-12 is expected with 20140413.
const Sample SAMPLES[] = {
    // ------------------------------------------------------------ vCard
    {"android-v21_sip.vcf", "vcard", 0, {"FN:Android"}, {"1: left out (no field for them): X-SIP"}},
    {"android-v30_comma_separated.vcf", "vcard", 0, {"FN:G M F", "TYPE=voice:1"}, {}},
    {"ezvcard-gmail-single.vcf", "vcard", 0,
     {"FN:Greg Dartmouth", "ORG:TheCompany", "TITLE:TheJobTitle", "555 555 1111", "EMAIL:gdartmouth@hotmail.com",
      "BDAY:1960-09-10", "URL:http://TheProfile.com", "NICKNAME: Gman"},
     {}},
    {"derived/cr-only-ezvcard-gmail-single.vcf", "vcard", 0,
     {"FN:Greg Dartmouth", "ORG:TheCompany", "EMAIL:gdartmouth@hotmail.com"}, {}},
    // Five e-mail addresses kept before the notes and the addresses.
    {"ezvcard-gmail-single2.vcf", "vcard", 0,
     {"FN:VCard Test", "ORG:TheCompany", "5555551111", "EMAIL:email@example.com", "EMAIL:homeemail@example.com",
      "EMAIL:workemail@example.com", "EMAIL:otheremail@example.com", "EMAIL:customcategory@example.com"},
     {"1: NOTE left out: every free field is taken", "1: ADR cut to fit 383 bytes"}},
    {"ezvcard-john_doe_android.vcf", "vcard", 3,
     {"TEL;VALUE=text;TYPE=voice:123456789", "EMAIL:henry@company.com", "EMAIL:bob@company.com",
      "URL:http://www.company.com", "FN:\xC3\x91\xC3\x91\xC3\x91\xC3\x91"},
     {"1: not imported: no name (FN or N)", "70: ORG not UTF-8 throughout: 1 stray byte came in as \"?\""}},
    {"ezvcard-john_doe_black_berry.vcf", "vcard", 0, {"FN:John Doe", "ORG:Acme Solutions", "+96123456789"}, {}},
    {"ezvcard-john_doe_evolution.vcf", "vcard", 0,
     {"ORG:IBM;Accounting", "TITLE:Money Counter", "905-666-1234", "EMAIL:john.doe@ibm.com", "URL:http://www.ibm.com"},
     {"1: NOTE cut to fit 383 bytes", "1: BDAY left out: no room in the 383 bytes"}},
    {"horde-vcard4.0.vcs", "vcard", 0, {"FN:"}, {}},
    {"kcontacts-vcard10.vcf.ref", "vcard", 3, {}, {"1: not imported: no name (FN or N)"}},
    {"kcontacts-vcard13.vcf", "vcard", 0, {"FN:Test User", "EMAIL:thejoe@abc.com", "EMAIL:johndoe@abc.com"}, {}},
    {"khard-contact_with_multiple_values.vcf", "vcard", 0,
     {"Schr\xC3\xB6" "der", "ORG:Company1", "0161 99999999", "EMAIL:mark@example.com", "EMAIL:mark@example.org",
      "BDAY:19921221"},
     {"1: NOTE left out: every free field is taken"}},
    // Hangul names in Latin letters, never blank, never taken for each other.
    {"khard-korean-c.vcf", "vcard", 0, {"FN:choeyulim"}, {"1: 3 characters came in as their plain Latin form"}},
    {"khard-korean-j.vcf", "vcard", 0, {"FN:jeondohun"}, {}},
    {"khard-photov3.vcf", "vcard", 0, {"FN:with photo v3"}, {"1: left out (no field for them): PHOTO"}},
    {"nextcloud-forrest_gump.vcf", "vcard", 0,
     {"FN:Forrest Gump", "ORG:Bubba Gump Shrimp Co.", "TITLE:Shrimp Man", "(111) 555-12121",
      "EMAIL:forrestgump@example.com"},
     {}},
    {"radicale-broken-vcard.vcf", "vcard", 1, {}, {"1: not imported: no name (FN or N)"}},
    {"radicale-contact4-with-bday-no-year.vcf", "vcard", 0, {"FN:Test bday without year"}, {}},
    {"radicale-vcard-quoted-printable1.vcf", "vcard", 0, {"FN:huang shi yong"}, {}},
    {"rcmcarddav-im-emclient.vcf", "vcard", 0, {"FN:EMClient Testkontakt", "IMPP: xmpp:jabber@example.com"},
     {"1: IMPP left out: every free field is taken"}},
    {"rcmcarddav-im-ios.vcf", "vcard", 0, {"FN:Test IosIMKontakt"}, {}},
    {"vobject-vcard40_multilang.vcf", "vcard", 0, {"FN:Yamada Taro"}, {}},
    {"own-names-greek-polish-cyrillic.vcf", "vcard", 0,
     {"FN:Nikos Papadopoulos", "EMAIL:nikos@example.gr", "FN:Lukasz Z\xC3\xB3lc", "EMAIL:lukasz.zolc@example.pl",
      "FN:Boris Petrov", "+7 495 123-45-67", "FN:Anna Petrova", "FN:Se\xC3\xA1n O'Neil",
      "Says \"call after six\" - not before"},
     {}},
    {"own-phone-v21-8bit-charsets.vcf", "vcard", 0,
     {"FN:J\xC3\xBCrgen M\xC3\xBCller", "EMAIL:juergen@example.de", "Stra\xC3\x9F" "e 5\\nK\xC3\xB6ln",
      "FN:Lucja W\xC3\xB3jcik", "FN:Bj\xC3\xB6rn \xC3\x85str\xC3\xB6m", "FN:Ivan Ivanov", "+7 903 555 07 08"},
     {}},
    // ------------------------------------------------------------ iCalendar
    {"calcurse-ical-001.ical", "ical", 0, {"SUMMARY:00:01-09:18 Calibrator's", "DTSTART;VALUE=DATE:19020101"},
     {"3: runs from 1902-01-01 00:01 to 1902-01-02 09:18", "8: a to-do: kept as a memo"}},
    {"calcurse-ical-006.ical", "ical", 0, {"DTSTART:20120601T150000", "SUMMARY:5 hours and 30 minutes"}, {}},
    {"calcurse-ical-008.ical", "ical", 0, {"DTSTART;VALUE=DATE:19800101"}, {}},
    {"calcurse-ical-009.ical", "ical", 3, {"SUMMARY:A simple appointment", "SUMMARY:finally"},
     {"12: not imported: an event without a date (no DTSTART)", "26: a line without \":\"",
      "66: BEGIN:VTODO has no END:VTODO"}},
    // Empty DESCRIPTION: lines are empty values, not faults.
    {"calcurse-ical-014.ical", "ical", 0, {"SUMMARY:Empty description", "DTSTART:20200404T204500", "SUMMARY:Five days"},
     {}},
    {"calcurse-ical-015.ical", "ical", 0, {"SUMMARY:event with same start/end date"}, {}},
    {"calcurse-rfc5545.ical", "ical", 0, {"DTSTART:19970902T130000", "SUMMARY:Daily for 10 occurrences"},
     {"4: a repeating event: only its first date was taken (24 later dates left out)",
      "46: a repeating event without end: only its first date was taken"}},
    {"horde-duration8d.ics", "ical", 0, {"SUMMARY:Testevent", "DTSTART;VALUE=DATE:20150701"},
     {"8: property left out: DTSTAMP", "11: property left out: TRIGGER"}},
    {"horde-multiple-categoryv1.ics", "ical", 1, {}, {"2: vCalendar 1.0 is not iCalendar"}},
    // Outlook's empty LOCATION: no longer refuses the file.
    {"icalendar-alarm_outlook_closed.ics", "ical", 0, {"SUMMARY:outlook event with alarm", "DTSTART:20241004T173000"},
     {}},
    {"icalendar-created_calendar_with_unicode_fields.ics", "ical", 3,
     {"SUMMARY:\xC3\xA5\xC3\xA4\xC3\xB6", "SUMMARY:Non-ASCII Test: \xC3\x84\xC3\x96\xC3\x9C \xC3\xA4\xC3\xB6\xC3\xBC EUR"},
     {"20: not imported: an event without a date (no DTSTART)"}},
    {"icalendar-encoding.ics", "ical", 0, {"DTSTART:20101010T100000"}, {}},
    {"icalendar-issue_1050_calendar_with_events_and_todos.ics", "ical", 0,
     {"SUMMARY:Test Event 1", "DTSTART:20250116T150000", "SUMMARY:Test Todo 1", "SUMMARY:Test Journal 1"}, {}},
    // Google's empty X-WR-CALDESC: neither.
    {"icalendar-issue_112_missing_tzinfo_on_exdate.ics", "ical", 0,
     {"SUMMARY:Market East Live!", "DTSTART:20130907T160000"}, {"28: a repeating event"}},
    {"icalendar-issue_53_parsing_failure.ics", "ical", 0, {"DTSTART:20121113T233000", "SUMMARY:DevOps DC Meetup"}, {}},
    {"icalendar-journals-example.ics", "ical", 0, {"SUMMARY:Staff meeting minutes"}, {}},
    {"icalendar-multiple.ics", "ical", 0, {"SUMMARY:Christmas again!", "DTSTART;VALUE=DATE:20031225"}, {}},
    {"icalendar-pacific_fiji.ics", "ical", 0, {"DTSTART:20140828T200000"}, {}},
    {"icalendar-recurrence.ics", "ical", 0, {"DTSTART:19960401T010000"},
     {"5: a repeating event: only its first date was taken (96 later dates left out)"}},
    {"icalendar-x_location.ics", "ical", 0, {"SUMMARY:Daily Sync", "DTSTART:20161028T120000"}, {}},
    {"kcalendarcore-korganizer_vcaltestcase02.ics.vcal.ref", "ical", 1, {}, {"3: vCalendar 1.0 is not iCalendar"}},
    {"kcalendarcore-korganizer_vcaltestcase05.ics", "ical", 0, {"DTSTART:20050520T120000"}, {}},
    {"kcalendarcore-korganizer_vcaltestcase05.ics.vcal.ref", "ical", 1, {}, {"3: vCalendar 1.0 is not iCalendar"}},
    {"kcalendarcore-korganizer_vcaltestcase08.ics", "ical", 0, {"DTSTART:20050520T210000"}, {}},
    {"kcalendarcore-korganizer_vcaltestcase10.ics.vcal.ref", "ical", 1, {}, {"3: vCalendar 1.0 is not iCalendar"}},
    {"kcalendarcore-korganizer_vcaltestcase13.ics", "ical", 0, {"DTSTART:20050520T180000"}, {}},
    // Bare events without a calendar around them.
    {"khal-event_d_long.ics", "ical", 0, {"SUMMARY:Another Event", "DTSTART;VALUE=DATE:20140409"}, {}},
    {"khal-event_d_rr.ics", "ical", 0, {"SUMMARY:Another Event"}, {}},
    {"khal-event_dt_duration.ics", "ical", 0, {"SUMMARY:An Event", "DTSTART:20140409T073000"}, {}},
    {"khal-event_dt_folded.ics", "ical", 0, {"DTSTART:20140101T100000"}, {}},
    {"khal-event_dt_long.ics", "ical", 0,
     {"SUMMARY:09:30-10:30 An Event", "DTSTART;VALUE=DATE:20140409", "DTEND;VALUE=DATE:20140413"},
     {"1: runs from 2014-04-09 09:30 to 2014-04-12 10:30: kept as a term item with its times at the head of its text"}},
    {"khal-event_dtr_exdatez.ics", "ical", 0, {"DTSTART:20140630T053000"}, {}},
    {"khal-event_rrule_recuid_cancelled.ics", "ical", 0, {"DTSTART:20140707T070000", "SUMMARY:Arbeit"},
     {"18: a cancelled event: left out"}},
    {"khal-tz_windows_format.ics", "ical", 0, {"DTSTART:20191120T120000"}, {}},
    {"libical-calendar.ics", "ical", 0, {"SUMMARY:Phone Conference", "DTSTART:19970701T180000"},
     {"16: property left out: DTEND (Can't parse as DATE-TIME value)"}},
    {"radicale-broken-vevent.ics", "ical", 0,
     {"SUMMARY:Broken ICS END of VEVENT missing by accident", "DTSTART:20160727T150000"},
     {"4: BEGIN:VEVENT has no END:VEVENT"}},
    {"radicale-event_full_day_rrule.ics", "ical", 0, {"SUMMARY:Recurring event", "DTSTART;VALUE=DATE:20060102"}, {}},
    {"radicale-event_vjournal_vevent.ics", "ical", 0, {"SUMMARY:Coffee with Jason", "SUMMARY:Staff meeting minutes"},
     {"21: its alarm is not on the item's date: taken without it"}},
    {"radicale-todo1.ics", "ical", 0, {"SUMMARY:Todo"}, {"22: a to-do: kept as a memo"}},
    {"radicale-todo8.ics", "ical", 1, {}, {"22: not imported: a to-do without text"}},
    {"radicale-tzid_8bit.ics", "ical", 0, {"DTSTART:20080530T090000"}, {}},
    // A year-long timed event: a term item, not one hour on its first day.
    {"radicale-valarm1.ics", "ical", 0,
     {"SUMMARY:06:00-07:00 This is a test event", "DTSTART;VALUE=DATE:20151010", "DTEND;VALUE=DATE:20161011"},
     {"4: its alarm is left out: a term item has none"}},
    {"derived/crcrlf-radicale-valarm1.ics", "ical", 0, {"SUMMARY:06:00-07:00 This is a test event"}, {}},
    {"radicale-valarm3.ics", "ical", 0, {"DTSTART:20151010T060000", "TRIGGER:PT0S"}, {}},
    {"syncevolution-google_event.ics", "ical", 0,
     {"SUMMARY:phone meeting", "DTSTART:20060406T140000", "SUMMARY:all fields", "TRIGGER:-PT1H",
      "SUMMARY:Recurring: Modified", "DTSTART:20080413T090000"},
     {"99: a repeating event without end: only its first date was taken"}},
    {"syncevolution-imemo20.ics", "ical", 0, {"SUMMARY:Only Summary", "SUMMARY:Umlaute"}, {}},
    {"syncevolution-itodo20.ics", "ical", 0, {"SUMMARY:test task with plenty of fields"}, {}},
    {"thunderbird-event.ics", "ical", 0, {"SUMMARY:An Event", "DTSTART:20210325T110000"}, {}},
    {"thunderbird-import.ics", "ical", 0, {"SUMMARY:Event Four", "DTSTART:20190101T180000"}, {}},
    // Latin-1 without a word about it.
    {"thunderbird-importlatin1.ics", "ical", 0, {"SUMMARY:Event Tv\xC3\xA5", "DTSTART:20190101T160000"},
     {"20: SUMMARY not UTF-8: read as Windows-1252 (Latin-1)"}},
    {"vobject-simple_2_0_test.ics", "ical", 0, {"SUMMARY:Test event", "DTSTART:20060509T000000"}, {}},
    {"vobject-utf8_test.ics", "ical", 0, {"DTSTART:20060922T000100"}, {"7: cut at 383 bytes"}},
    {"own-meetings-alarms-scripts.ics", "ical", 0,
     {"SUMMARY:Team meeting", "TRIGGER:-PT10M", "SUMMARY:Call with the bank", "SUMMARY:09:00-17:00 Trade fair",
      "DTEND;VALUE=DATE:20240516", "SUMMARY:Vstreca s Borisom", "Moskva", "SUMMARY:\"Budget\" - Q3 review",
      "DTSTART:20240512T070000", "SUMMARY:Dentist", "TRIGGER:-PT5M"},
     {"18: its alarm at 09:50 is left out: another item of the date rings then", "37: a cancelled event: left out",
      "44: a repeating event: only its first date was taken (4 later dates left out)",
      "56: property left out: RRULE (Can't parse as RECUR value)"}},
};

// Sets the zone around each row's run. The plain TEST further down shares only the name: it does
// not use this class, so it runs without the zone being set, which it has no need of.
class RealFiles : public testing::TestWithParam<Sample> {
protected:
    // The local times in the table hold for UTC only; in another zone, times given in UTC or with
    // a zone of their own would come out shifted. Setting the variable is not enough by itself:
    // tzset makes the C library read it again.
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    // Runs even when a fatal assertion ended the test body, so the forced zone does not leak into
    // later tests of the same process. TZ is unset afterwards, whatever it held before.
    void TearDown() override {
        ::unsetenv("TZ");
        ::tzset();
    }
};

// Import, checks on what was said, export, checks on what was kept, in that order, as the export
// reads what the import stored. Nearly all checks are EXPECT, so one run of a row shows all its
// mismatches together.
TEST_P(RealFiles, WhatMattersIsKeptAndWhatIsLostIsSaid) {
    const Sample& s = GetParam();
    // A directory for each row, so that nothing found in the export can stem from another sample.
    test::TempDir dir;
    // The messages quote the path as it was given on the command line, so this same string serves
    // for the call and for the search.
    const std::string path = std::string(KEM_SOURCE_DIR) + "/tests/data/exchange/" + s.file;
    test::FlowResult in = test::run_cli(dir.path, {"--import", s.kind, path});
    EXPECT_EQ(in.exit_code, s.exit) << in.errors << in.console;
    // Each search starts at the beginning of the output, so the order of the messages does not
    // matter.
    for (const std::string& said : s.said)
        EXPECT_NE(in.errors.find("kemtool: " + path + ":" + said), std::string::npos) << said << "\n" << in.errors;
    // The library's own words never reach the terminal as they are.
    size_t at = 0;
    // Goes through the error output line by line; with no output at all there is nothing to check.
    while (at < in.errors.size()) {
        const size_t end = in.errors.find('\n', at);
        // If the last line has no newline, end is npos and the length becomes huge; substr cuts it
        // to what is left. For "ab\ncd" the second round has at = 3 and yields "cd".
        const std::string line = in.errors.substr(at, end - at);
        // 9 is the length of "kemtool: ". A shorter line, even an empty one, compares unequal and
        // fails as well.
        EXPECT_EQ(line.compare(0, 9, "kemtool: "), 0) << line;
        // The case for npos is needed: npos + 1 wraps to 0 and the loop would start over without
        // end. After a final newline, at equals the size and no empty line is made up.
        at = end == std::string::npos ? in.errors.size() : end + 1;
    }
    // Every exit but 1 must print the count, including a 3 where the row expects nothing in the
    // export.
    if (s.exit != 1) {
        EXPECT_NE(in.console.find(" imported, "), std::string::npos) << in.console;
    }
    // Done for the rows that exit with 1 too: exporting a directory into which nothing was
    // imported must still succeed.
    test::FlowResult out = test::run_cli(dir.path, {"--export", s.kind, "-o", dir.file("out")});
    // Fatal, unlike the checks before it: without an export the searches below would only pile up
    // failures.
    ASSERT_EQ(out.exit_code, 0) << out.errors;
    const std::string exported = test::file_text(dir.file("out"));
    for (const std::string& k : s.kept) EXPECT_NE(exported.find(k), std::string::npos) << k << "\n" << exported;
    // No name is blank.
    EXPECT_EQ(exported.find("\r\nFN:\r\n"), std::string::npos) << exported;
    // Catches a name that begins with a space, which the check for an empty one lets through. The
    // leading line break ties the match to the start of a line.
    EXPECT_EQ(exported.find("\r\nFN: "), std::string::npos) << exported;
}

// The function names each test after its file, so a failure shows which sample it was. GoogleTest
// wants these names unique: two files that differ only in punctuation would clash.
INSTANTIATE_TEST_SUITE_P(Samples, RealFiles, testing::ValuesIn(SAMPLES), [](const testing::TestParamInfo<Sample>& i) {
    std::string n;
    // Only letters, digits and underscores are allowed: "derived/cr-only-ezvcard-gmail-single.vcf"
    // becomes "derived_cr_only_ezvcard_gmail_single_vcf". The cast matters because isalnum is
    // undefined for negative char values.
    for (const char* c = i.param.file; *c; ++c) n.push_back(std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_');
    return n;
});

// Every file of the folder is in the table (PROVENANCE and the derived
// folder aside).
TEST(RealFiles, TheTableHoldsEveryFile) {
    const std::string dir = std::string(KEM_SOURCE_DIR) + "/tests/data/exchange";
    // Two listings in one output: the folder without the two names, which grep drops only as whole
    // lines, then the subfolder with "derived/" put in front, to match the spelling in the table.
    test::ProcessResult ls = test::run_shell("cd '" + dir + "' && ls -1 | grep -v -e '^PROVENANCE$' -e '^derived$'; ls -1 derived | sed 's|^|derived/|'");
    ASSERT_EQ(ls.exit_code, 0);
    size_t at = 0, files = 0;
    while (at < ls.output.size()) {
        const size_t end = ls.output.find('\n', at);
        const std::string f = ls.output.substr(at, end - at);
        at = end == std::string::npos ? ls.output.size() : end + 1;
        // A blank line is no file and must not enter the count.
        if (f.empty()) continue;
        ++files;
        bool found = false;
        // f is a std::string, so this compares the characters and not the pointers.
        for (const Sample& s : SAMPLES) found = found || f == s.file;
        EXPECT_TRUE(found) << f;
    }
    // The loop proves that every file has a row; equal counts prove the reverse, that no row is
    // doubled or lacks its file. With 3 files and 4 rows, one of them a repeat, the loop passes
    // and this fails.
    EXPECT_EQ(files, std::size(SAMPLES));
}

}  // namespace
}  // namespace kem
