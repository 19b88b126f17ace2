// The texts of the exchange files: the diary's letters to UTF-8 and back,
// a PC's letters of every character code coming in as the keyboard gives
// them, folding and escaping of vCard lines, and what is read from files
// this program did not write.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <string>
#include <vector>

#include "exchange/content_lines.h"
#include "exchange/exchange_text.h"
#include "exchange/ical_format.h"
#include "exchange/vcard_format.h"
#include "platform/script_latin.h"
#include "exchange_fixture.h"
#include "screen/keys.h"
#include "screen/program_state.h"
#include "storage/line_checks.h"
#include "support/book_files.h"
#include "support/flow.h"

namespace kem {
namespace {

// Returns the UTF-8 form of one byte in a DOS code page. The result is empty when iconv does not
// know the code page or the byte has no character in it, and the caller passes over both cases.
std::string utf8_of_pc_byte(int code_page, uint8_t b) {
    std::string name = "CP" + std::to_string(code_page);
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    char in[1] = {static_cast<char>(b)};
    char out[8];
    // iconv moves these pointers on as it works, so it gets copies, and the distance from out to
    // op is afterwards the length of the result. The output has no terminating zero.
    char* ip = in;
    char* op = out;
    size_t il = 1, ol = sizeof out;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    return r == static_cast<size_t>(-1) ? std::string() : std::string(out, static_cast<size_t>(op - out));
}

TEST(ExchangeText, EveryLetterARecordCanKeepGoesOutAndComesBackItself) {
    test::reset_for_test();
    const std::vector<uint8_t> letters = test::storable_letters();
    ASSERT_GT(letters.size(), 60u);
    for (uint8_t c : letters) {
        const std::string u = codes_to_utf8(&c, 1);
        TextIn in;
        ASSERT_TRUE(utf8_to_codes(u, in));
        ASSERT_EQ(in.codes.size(), 1u) << std::hex << int(c);
        EXPECT_EQ(in.codes[0], c) << std::hex << int(c) << " " << u;
        EXPECT_EQ(in.transliterated + in.unknown, 0);
    }
}

// A letter from a PC of any code page is the same letter in the diary
// where the diary has it (even where the keyboard table of that code
// gives another one), and otherwise what typing it would give.
TEST(ExchangeText, ThePcsLettersOfEveryCharacterCodeComeInAsTheSameLetter) {
    const int pages[5] = {437, 850, 860, 863, 865};
    for (int code = 1; code <= 5; ++code) {
        test::reset_for_test();
        settings.char_code = static_cast<int16_t>(code);
        int same = 0, typed = 0;
        for (int b = 0x80; b < 0x100; ++b) {
            const std::string u = utf8_of_pc_byte(pages[code - 1], static_cast<uint8_t>(b));
            // The no-break space comes in as a space.
            if (u.empty() || u == "\xC2\xA0") continue;
            TextIn in;
            ASSERT_TRUE(utf8_to_codes(u, in));
            ASSERT_FALSE(in.codes.empty());
            const uint8_t got = in.codes[0];
            if (in.codes.size() == 1 && codes_to_utf8(&got, 1) == u) {
                ++same;
                continue;
            }
            const uint8_t k = keyboard_tables_ref[code - 1][b - 0x80];
            if (k != 32 && storable_code(k)) {
                EXPECT_EQ(got, k) << "char_code " << code << " byte " << std::hex << b << " " << u;
                ++typed;
            } else {
                // A character the keyboard table has no letter for comes as
                // its plain form or "?", never as a blank.
                EXPECT_NE(got, ' ') << "char_code " << code << " byte " << std::hex << b << " " << u;
            }
        }
        EXPECT_GT(same, 40) << code;
        RecordProperty("typed_" + std::to_string(code), typed);
    }
}

TEST(ExchangeText, ControlsUnderscoresAndBrokenUtf8) {
    test::reset_for_test();
    TextIn in;
    ASSERT_TRUE(utf8_to_codes("A\tB\r\nC_D`E\x01", in));
    // The diary has neither an underscore nor a grave accent, and iconv
    // and ICU keep them as they are: "?", never a blank that splits a word.
    EXPECT_EQ(std::string(in.codes.begin(), in.codes.end()), "A B\xF0" "C?D?E");
    EXPECT_EQ(in.unknown, 2);
    for (const char* bad : {"\xC3", "\xC3\x28", "\xE2\x82", "\xC0\xAF", "\xED\xA0\x80", "\xF8\x88\x80\x80\x80"}) {
        TextIn t;
        EXPECT_FALSE(utf8_to_codes(bad, t)) << testing::PrintToString(std::string(bad));
    }
}

// Every letter comes in as the closest thing the diary can show: its own
// letter, the letter typed on the PC, the plain form iconv knows, the
// Latin form ICU gives scripts without Latin letters (where the run
// allows ICU), else "?"; each counted.
TEST(ExchangeText, LettersTheDiaryLacksComeInAsTheirClosestForm) {
    test::reset_for_test();
    struct Case {
        const char* in;
        bool icu;
        const char* out;
        int transliterated, unknown;
    };
    const Case cases[] = {
        {"\xC5\x81ukasz \xC5\xBBo\xC5\x82\xC4\x87", false, "Lukasz Zolc", 4, 0},           // Łukasz Żołć
        {"O\xE2\x80\x99Neil \xE2\x80\x9Cthe\xE2\x80\x9D \xE2\x80\x93 5\xE2\x82\xAC", false,  // O’Neil “the” – 5€
         "O'Neil \"the\" - 5EUR", 5, 0},
        {"M\xC3\xBCller", false, "M\x81ller", 0, 0},                                  // the diary's own ü
        {"\xD0\x91\xD0\xBE\xD1\x80\xD0\xB8\xD1\x81", true, "Boris", 5, 0},             // Борис
        {"\xCE\x9D\xCE\xAF\xCE\xBA\xCE\xBF\xCF\x82", true, "Nikos", 5, 0},   // Νίκος (Greek)
        {"\xEA\xB9\x80\xEC\xB2\xA0\xEC\x88\x98", true, "gimcheolsu", 3, 0},         // 김철수
        {"\xD0\x91\xD0\xBE\xD1\x80\xD0\xB8\xD1\x81", false, "?????", 0, 5},            // no ICU: never blanks
    };
    for (const Case& c : cases) {
        script_latin_allow(c.icu);
        TextIn in;
        ASSERT_TRUE(utf8_to_codes(c.in, in));
        EXPECT_EQ(std::string(in.codes.begin(), in.codes.end()), c.out) << c.in;
        EXPECT_EQ(in.transliterated, c.transliterated) << c.in;
        EXPECT_EQ(in.unknown, c.unknown) << c.in;
    }
    reset_script_latin();
}

TEST(VcardLines, LongLinesAreFoldedAfter75OctetsBetweenCharacters) {
    test::reset_for_test();
    std::string name(70, 'A');
    name += "\x8E\x8E\x8E\x8E\x8E";  // letters of two UTF-8 bytes across the fold
    name += std::string(100, 'B');
    EntryText t = test::entry_text(name + "|1;2,3\\4");
    std::string out;
    ExchangeTitles titles;
    append_vcard(out, KIND_TELEPHONE, t.data(), false, titles, "uid-1");
    size_t at = 0;
    std::string unfolded;
    while (at < out.size()) {
        size_t end = out.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = out.substr(at, end - at);
        EXPECT_LE(line.size(), 75u) << line;
        ASSERT_FALSE(line.empty());
        // No line begins inside a UTF-8 sequence.
        EXPECT_NE(static_cast<uint8_t>(line[line[0] == ' ' ? 1 : 0]) & 0xC0, 0x80) << line;
        unfolded += line[0] == ' ' ? line.substr(1) : "\n" + line;
        at = end + 2;
    }
    EXPECT_NE(unfolded.find("\nTEL;VALUE=text;TYPE=voice:1\\;2\\,3\\\\4\n"), std::string::npos) << unfolded;
    std::vector<VcardCard> cards;
    std::vector<ExchangeError> errors;
    ASSERT_TRUE(parse_vcard_file(out, cards, errors));
    ImportedEntry e;
    std::string reason;
    ASSERT_TRUE(vcard_to_entry(cards[0], titles, e, reason)) << reason;
    EXPECT_EQ(test::shown_text(e.text.data()), test::shown_text(t.data()));
}

// A line of stray UTF-8 continuation bytes longer than a folded line (a
// damaged file, as a fuzzer found one) is still folded and read to its end.
TEST(IcalLines, ALongRunOfStrayContinuationBytesIsFoldedAndRead) {
    test::reset_for_test();
    const std::string stray(100, '\xA8');
    std::string folded;
    put_folded_line(folded, "SUMMARY:" + stray);
    EXPECT_GE(std::count(folded.begin(), folded.end(), '\n'), 2);
    std::string unfolded;
    for (size_t at = 0; at < folded.size();) {
        const size_t end = folded.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        EXPECT_LE(end - at, 75u);
        unfolded += folded.substr(at == 0 ? at : at + 1, end - (at == 0 ? at : at + 1));
        at = end + 2;
    }
    EXPECT_EQ(unfolded, "SUMMARY:" + stray);
    std::string text = "BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT" + stray +
                       "\nDTSTART:20050520T120000Z\nSUMMARY:" + stray +
                       "\nUID:u-1\nEND:VEVENT\nEND:VCALENDAR\n";
    CalendarIn in;
    std::vector<ExchangeError> errors;
    parse_calendar_text(text, in, errors);
    EXPECT_LE(in.items.size(), 1u);
}

// A full directory and a full card library with every kind of field the
// writer treats apart (escapes, line breaks, letters above ASCII, lines
// long enough to fold, free fields that go out as EMAIL, URL or BDAY or
// only look like one) must come out in exactly the bytes recorded from the
// first writer: address books that sync by content see no change.
std::string golden_export(bool one_writer) {
    static const char* const pieces[] = {
        "NAME", "A,B", "X;Y", "BACK\\SLASH", "TWO/LINES", "\x8E\x81\x99 \x84", "x@y.org", "EMAIL: me@here.net",
        "E-MAIL: a@b", "E-MAIL; HOME: x@y.org", "MAIL: not mail", "http://ex.org/a", "WWW.EX.ORG", "https://", "HTTPS://Q.R/S T", "1970-01-31",
        "--0131", "19700131T1200", "BDAY: 19700131", "BIRTHDAY: 1970-01-31T10", "URL: \"q\"", "WEB: a b",
        "HOME PAGE: www.x", "a: b", ": x", "@", "a@b@c", "1970-1-31", "", "",
        "0123456789012345678901234567890123456789012345678901234567890123456789012\x8E\x8E\x8E\x8E tail",
        "LONG, LONG; LONG\\ LONG, LONG; LONG\\ LONG, LONG; LONG\\ LONG, LONG; LONG\\ LONG, LONG; LONG\\"};
    constexpr size_t PIECES = sizeof pieces / sizeof pieces[0];
    ExchangeTitles titles;
    titles.telephone = {"E-MAIL", "", "BIRTHDAY", "FREE 4", "WEB, SITE;X", "NOTES"};
    titles.card = {"FREE 1", "HOMEPAGE", "", "MAIL", "BDAY", "X:Y"};
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    std::string out;
    VcardWriter writer(titles);
    for (int i = 0; i < 15000; ++i) {
        const int kind = i % 3 == 0 ? KIND_BUSINESS_CARD : KIND_TELEPHONE;
        const int fields = 1 + static_cast<int>(next() % (kind == KIND_BUSINESS_CARD ? 15 : 9));
        std::string text;
        for (int f = 0; f < fields && text.size() < 300; ++f) {
            if (f > 0) text += '|';
            if (next() % 5 == 0) {
                // Any byte a record holds, the separators aside.
                for (int k = 0, n = static_cast<int>(next() % 12); k < n; ++k) {
                    const char c = static_cast<char>(0x20 + next() % 0xDF);
                    text += c == '|' || c == '/' ? '.' : c;
                }
            } else {
                text += pieces[next() % PIECES];
            }
        }
        const EntryText t = test::entry_text(text);
        const std::string uid = i % 50 == 0 ? "odd uid, " + std::to_string(i) + ";\\" : "uid-" + std::to_string(i);
        if (one_writer) writer.append(out, kind, t.data(), i % 7 == 0, uid);
        else {
            std::string card;
            append_vcard(card, kind, t.data(), i % 7 == 0, titles, uid);
            out += card;
        }
    }
    return out;
}

TEST(VcardLines, AFullExportOfEveryKindOfFieldComesOutInTheRecordedBytes) {
    test::reset_for_test();
    for (bool one_writer : {true, false}) {
        const std::string out = golden_export(one_writer);
        EXPECT_EQ(out.size(), 3846706u);
        EXPECT_EQ(crc32_of(out.data(), out.size()), 4179651741u);
        // The cards hold every form the writer tells apart.
        for (const char* form : {"EMAIL;X-KEMTOOL-FIELD=", ";X-KEMTOOL-HEAD=\"", ";X-KEMTOOL-HEAD=", "URL;", "BDAY;",
                                 "NOTE:", "ORG:", "ADR;TYPE=work:", "ADR;TYPE=home:", "\r\n ", "\\n", "\\,",
                                 "\\;", "\\\\", "CATEGORIES:MARKED", "\xC3", "\xE2"})
            EXPECT_NE(out.find(form), std::string::npos) << form;
    }
}

// Cards as other address books write them.
TEST(VcardLines, ForeignCardsFindTheirFields) {
    test::reset_for_test();
    const std::string file =
        "BEGIN:VCARD\nVERSION:3.0\nN:Doe;Jane;;;\nitem1.TEL;TYPE=WORK,FAX:+44 1\nTEL;TYPE=CELL:+44 2\n"
        "EMAIL;TYPE=INTERNET:jane@example.org\nADR;TYPE=HOME:;;Main St 1;Town;;12345;UK\nNOTE:likes tea\n"
        "CATEGORIES:friends,marked\nEND:VCARD\n"
        "BEGIN:VCARD\nVERSION:4.0\nFN:Bob\nORG:Big Co;Sales;North\nROLE:Buyer\nTEL;TYPE=fax:9\n"
        "TEL;TYPE=x-telex:8\nTEL;VALUE=uri:tel:+1-555\nEND:VCARD\n"
        "BEGIN:VCARD\nVERSION:4.0\nORG:Nameless\nEND:VCARD\n";
    std::vector<VcardCard> cards;
    std::vector<ExchangeError> errors;
    ASSERT_TRUE(parse_vcard_file(file, cards, errors));
    ASSERT_EQ(cards.size(), 3u);
    ExchangeTitles titles;
    titles.telephone = {"FREE 1", "FREE 2", "FREE 3", "FREE 4", "FREE 5", "FREE 6"};
    titles.card = titles.telephone;
    ImportedEntry e;
    std::string reason;
    ASSERT_TRUE(vcard_to_entry(cards[0], titles, e, reason)) << reason;
    EXPECT_EQ(e.kind, KIND_TELEPHONE);
    EXPECT_TRUE(e.marked);
    EXPECT_EQ(test::shown_text(e.text.data()),
              "Jane Doe|+44 2/+44 1|Main St 1/Town/12345/UK|EMAIL: jane@example.org|likes tea");
    ASSERT_TRUE(vcard_to_entry(cards[1], titles, e, reason)) << reason;
    EXPECT_EQ(e.kind, KIND_BUSINESS_CARD);
    EXPECT_EQ(test::shown_text(e.text.data()), "Big Co|Bob|+1-555|Buyer|Sales/North|||8|9");
    EXPECT_FALSE(vcard_to_entry(cards[2], titles, e, reason));
    EXPECT_EQ(reason, "no name (FN or N)");
    EXPECT_EQ(e.line, 20);
}

TEST(VcardLines, QuotedPrintableValuesOfOlderCardsAreDecoded) {
    test::reset_for_test();
    const std::string file =
        "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=\r\n"
        "=C3=BCrgen;;;\r\nTEL;WORK;FAX:5\r\nEND:VCARD\r\n";
    std::vector<VcardCard> cards;
    std::vector<ExchangeError> errors;
    ASSERT_TRUE(parse_vcard_file(file, cards, errors));
    ExchangeTitles titles;
    ImportedEntry e;
    std::string reason;
    ASSERT_TRUE(vcard_to_entry(cards[0], titles, e, reason)) << reason;
    // The equals sign at the end of the line is a soft break, so the given name goes on in the
    // next line. Both octets of the umlaut must be decoded before the text is read as UTF-8. The
    // given name is then put before the family name.
    EXPECT_EQ(test::shown_text(e.text.data()), "J\x81rgen M\x81ller|5");
}

// A file without a card is refused whole; a damaged line is told by its
// line and the cards around it are read all the same.
TEST(VcardLines, DamagedFilesAreToldLineByLine) {
    struct Case {
        const char* file;
        size_t cards;
        int line;
        const char* error;
    };
    const Case cases[] = {
        {"", 0, 0, "no BEGIN:VCARD in the file"},
        {"hello\n", 0, 1, "no BEGIN:VCARD in the file"},
        {"BEGIN:VCALENDAR\nEND:VCALENDAR\n", 0, 1, "an iCalendar file, not vCard (kemtool --import ical reads it)"},
        {"FN:x\nBEGIN:VCARD\nFN:a\nEND:VCARD\n", 1, 1, "a line outside BEGIN ... END"},
        {"BEGIN:VCARD\nFN:a\nnonsense\nEND:VCARD\n", 1, 3, "a line without \":\""},
        {"END:VCARD\nBEGIN:VCARD\nFN:a\nEND:VCARD\n", 1, 1, "END:VCARD without its BEGIN:VCARD"},
        {"BEGIN:VCARD\nFN:a\n", 1, 1, "the card has no END:VCARD (the file is cut short?): read as far as it goes"},
    };
    for (const Case& c : cases) {
        std::vector<VcardCard> cards;
        std::vector<ExchangeError> errors;
        EXPECT_EQ(parse_vcard_file(c.file, cards, errors), c.cards > 0) << c.file;
        EXPECT_EQ(cards.size(), c.cards) << c.file;
        ASSERT_FALSE(errors.empty()) << c.file;
        EXPECT_EQ(errors[0].line, c.line) << c.file;
        EXPECT_EQ(errors[0].text, c.error) << c.file;
    }
}

// Line ends of every kind: LF, CR LF, a lone CR, and the CR CR LF one
// phone writes; the line numbers count them as one line end each.
TEST(VcardLines, EveryKindOfLineEndIsRead) {
    test::reset_for_test();
    ExchangeTitles titles;
    for (const char* end : {"\n", "\r\n", "\r", "\r\r\n"}) {
        const std::string e = end;
        const std::string file = "BEGIN:VCARD" + e + "VERSION:3.0" + e + "FN:Ann" + e + " e Lee" + e + "TEL:12" + e +
                                 "X-THING:1" + e + "END:VCARD" + e;
        std::vector<VcardCard> cards;
        std::vector<ExchangeError> errors;
        ASSERT_TRUE(parse_vcard_file(file, cards, errors)) << testing::PrintToString(e);
        EXPECT_TRUE(errors.empty()) << testing::PrintToString(e);
        ASSERT_EQ(cards.size(), 1u);
        EXPECT_EQ(cards[0].end_line, 7) << testing::PrintToString(e);
        ImportedEntry entry;
        std::string reason;
        ASSERT_TRUE(vcard_to_entry(cards[0], titles, entry, reason)) << reason;
        EXPECT_EQ(test::shown_text(entry.text.data()), "Anne Lee|12") << testing::PrintToString(e);
        // What the diary has no field for is named, and kept for a caller.
        ASSERT_EQ(entry.unused.size(), 1u);
        EXPECT_EQ(cards[0].properties[entry.unused[0]].name, "X-THING");
    }
}

// Calendars as other programs write them.
TEST(IcalLines, ForeignEventsAreTakenAsTheDiaryCanKeepThem) {
    test::reset_for_test();
    const std::string file =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//y//EN\r\n"
        "BEGIN:VEVENT\r\nUID:a\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20260105T100000\r\nDURATION:PT90M\r\n"
        "SUMMARY:Weekly\r\nDESCRIPTION:Room 5\r\nRRULE:FREQ=WEEKLY\r\n"
        "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\nTRIGGER;RELATED=END:-PT10M\r\nEND:VALARM\r\nEND:VEVENT\r\n"
        "BEGIN:VTODO\r\nUID:b\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:todo\r\nEND:VTODO\r\n"
        "BEGIN:VEVENT\r\nUID:c\r\nDTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:21000101\r\nSUMMARY:late\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:d\r\nDTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:20260301\r\n"
        "DTEND;VALUE=DATE:20260304\r\nSUMMARY:Holiday\r\nEND:VEVENT\r\n"
        "END:VCALENDAR\r\n";
    CalendarIn in;
    std::vector<ExchangeError> errors;
    ASSERT_TRUE(parse_calendar_text(file, in, errors)) << errors[0].text;
    ASSERT_EQ(in.items.size(), 2u);
    const ScheduleItem& weekly = in.items[0].item;
    EXPECT_EQ(in.items[0].line, 4);
    ASSERT_EQ(in.items[0].notes.size(), 1u);
    EXPECT_EQ(in.items[0].notes[0], "a repeating event without end: only its first date was taken");
    EXPECT_EQ(weekly.date, (Date{2026, 1, 5}));
    EXPECT_EQ(weekly.start.minutes(), 600);
    EXPECT_EQ(weekly.end.minutes(), 690);
    EXPECT_EQ(weekly.alarm.minutes(), 680);
    EXPECT_EQ(test::shown_text(weekly.text.data()), "Weekly/Room 5");
    const ScheduleItem& holiday = in.items[1].item;
    EXPECT_TRUE(holiday.term);
    EXPECT_EQ(holiday.from, (Date{2026, 3, 1}));
    EXPECT_EQ(holiday.to, (Date{2026, 3, 3}));
    ASSERT_EQ(in.refused.size(), 1u);
    EXPECT_EQ(in.refused[0].line, 23);
    EXPECT_EQ(in.refused[0].text, "a date outside 1901-2099");
    // The to-do is a memo.
    ASSERT_EQ(in.memos.size(), 1u);
    EXPECT_EQ(in.memos[0].line, 18);
    EXPECT_EQ(test::shown_text(in.memos[0].text.data()), "todo");

}

// Each item and memo goes out with the UID it is given, a highlighted day
// with the one its date makes (or the one named for it), whatever the time
// of the export.
TEST(IcalLines, EachComponentCarriesTheUidItIsGiven) {
    CalendarOut out;
    CalendarItemOut item;
    item.entry = {0x07, 0xCA, 12, 24, 9, 0, 10, 0, 0xFF, 0xFF, 0, 0};
    const std::string text = "XMAS";
    std::copy(text.begin(), text.end(), item.text.begin());
    item.text[text.size()] = TEXT_END;
    out.items = {item, item};
    out.items[0].uid = "first@x";
    out.items[1].uid = "second;with,marks";
    CalendarMemoOut memo;
    memo.text = item.text;
    memo.uid = "memo-1";
    out.memos = {memo};
    out.months = {{2026, 12, 0xC0000000u, {"", "named-day"}}};
    auto uids = [&](int hour) {
        std::string t;
        std::string error;
        EXPECT_TRUE(build_calendar_text(out, DosDate{2026, 12, 25, 5}, DosTime{hour, 0, 0, 0}, t, error)) << error;
        std::vector<std::string> v;
        for (size_t at = t.find("\nUID:"); at != std::string::npos; at = t.find("\nUID:", at + 1))
            v.push_back(t.substr(at + 5, t.find('\r', at) - at - 5));
        return v;
    };
    // (a UID is text: its separators are escaped)
    const std::vector<std::string> want = {"first@x", "second\\;with\\,marks", "memo-1", "highlight-20261201@kemtool",
                                           "named-day"};
    EXPECT_EQ(uids(9), want);
    EXPECT_EQ(uids(17), want);
}

// Only a file that is no calendar at all is refused whole; a damaged
// property is left out and named by its line, and its component goes on.
TEST(IcalLines, DamagedCalendarsAreToldByLine) {
    struct Case {
        const char* file;
        bool whole;  // refused whole
        int line;
        const char* message;
    };
    const Case cases[] = {
        {"this is no calendar\n", true, 1, "not an iCalendar file (no BEGIN:VCALENDAR)"},
        {"BEGIN:VCARD\nFN:x\nEND:VCARD\n", true, 1, "a vCard file, not iCalendar (kemtool --import vcard reads it)"},
        {"BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nDTSTART:20200101T100000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         true, 2, "vCalendar 1.0 is not iCalendar; export the calendar again as iCalendar (version 2.0, .ics) and import that"},
        {"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nDTSTART:20200101\r\nSUMMARY:x\r\n", false, 1,
         "BEGIN:VCALENDAR has no END:VCALENDAR (the file is cut short?): read as far as it goes"},
        {"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:1\r\nSUMMARY:a\r\n"
         "DTSTART:20200101T100000\r\nDTEND:garbage\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         false, 8, "property left out: DTEND (Can't parse as DATE-TIME value)"},
        {"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nDTSTART:20200101T100000\r\nRRULE:FREQ=WEEKLY\\;COUNT=2\r\n"
         "SUMMARY:a\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         false, 5, "property left out: RRULE (Can't parse as RECUR value)"},
    };
    for (const Case& c : cases) {
        CalendarIn in;
        std::vector<ExchangeError> errors;
        EXPECT_EQ(parse_calendar_text(c.file, in, errors), !c.whole) << c.file;
        const std::vector<ExchangeError>& told = c.whole ? errors : in.notes;
        ASSERT_FALSE(told.empty()) << c.file;
        EXPECT_EQ(told[0].line, c.line) << c.file;
        EXPECT_EQ(told[0].text, c.message) << c.file;
        if (!c.whole) {
            EXPECT_EQ(in.items.size(), 1u) << c.file;
        }
    }
}

TEST(IcalLines, AZonedTimeIsTakenAsTheLocalTime) {
    test::reset_for_test();
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    // July lies in summer time, so Berlin is two hours ahead of UTC; a date in winter would give
    // one hour.
    const std::string file =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//y//EN\r\nBEGIN:VEVENT\r\nUID:a\r\nDTSTAMP:20260101T000000Z\r\n"
        "DTSTART:20260701T080000Z\r\nDTEND:20260701T093000Z\r\nSUMMARY:utc\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    CalendarIn in;
    std::vector<ExchangeError> errors;
    // The result is kept and checked only after the time zone has been put back, because a failed
    // ASSERT returns at once and would leave the zone set for the tests that follow.
    const bool ok = parse_calendar_text(file, in, errors);
    ::unsetenv("TZ");
    ::tzset();
    ASSERT_TRUE(ok);
    ASSERT_EQ(in.items.size(), 1u);
    EXPECT_EQ(in.items[0].item.start.minutes(), 10 * 60) << "08:00 UTC is 10:00 in Berlin's summer";
    // 9:30 UTC becomes 11:30, so the end is shifted by the same two hours as the start.
    EXPECT_EQ(in.items[0].item.end.minutes(), 11 * 60 + 30);
}

}  // namespace
}  // namespace kem
