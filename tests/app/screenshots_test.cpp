// The README's pictures.  Disabled in normal runs; `make screenshots` runs
// them: it fills build/sample-data with a small data set of every kind,
// drives each mode's screen over it and writes docs/screenshots/.  The
// directory stays behind, so the same data can be tried by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "screen/png_writer.h"
#include "screen/program_state.h"
#include "storage/char_codes.h"
#include "storage/record_files.h"
#include "support/calendar_files.h"
#include "support/flow.h"
#include "support/schedule_files.h"
#include "support/transfer_data.h"

namespace kem {
namespace {

const std::string SAMPLE_DATA = std::string(KEM_BINARY_DIR) + "/sample-data";

void write_png(const char* name) {
    std::string path = std::string(KEM_SOURCE_DIR) + "/docs/screenshots/" + name;
    ASSERT_EQ(write_screen_png(path.c_str(), prog.display_type), 0) << path;
}

// Runs the keys on dir past the banner and keeps the screen they leave.
void shoot(const std::string& dir, const std::string& script, const char* name) {
    test::run_keys(dir, script);
    write_png(name);
}

// The fields of an entry as a person reads them, '/' for a line break,
// in the disk code the record files hold.
std::vector<std::string> fields(std::initializer_list<const char*> list) {
    const char line_break = static_cast<char>(memory_to_disk(LINE_BREAK));
    std::vector<std::string> v;
    for (const char* f : list) {
        std::string s(f);
        for (char& c : s)
            if (c == '/') c = line_break;
        v.push_back(s);
    }
    return v;
}

// A household's and an office's worth of entries of every kind, in the
// order each kind keeps them (by NAME, by EMPLOYER and NAME, memos as
// placed), around the harness's today, Tuesday 22 December 2026.
void write_sample_data(const std::string& dir) {
    test::write_book(dir, "KEMTOOL.TEL", "KEMTOOL.TMK",
                     {fields({"ADAMS, PETER", "0161 496 0213", "4 MILL LANE/MANCHESTER M4 1AA"}),
                      fields({"BAKER, JOHN", "030 1234 567"}),
                      fields({"CITY DENTAL PRACTICE", "0171 555 0142", "22 KING STREET"}),
                      fields({"GARCIA, LUIS", "+34 91 555 0178", "CALLE MAYOR 3/MADRID"}),
                      fields({"HOTEL ASTORIA", "0131 555 0160"}),
                      fields({"KOWALSKI, EWA", "022 555 0190"}),
                      fields({"MILLER, ANNA", "0171 555 0100", "12 HIGH STREET/LONDON N1 2AB", "BIRTHDAY 14 MAY",
                              "MOBILE 07700 900 123"}),
                      fields({"O'BRIEN, SEAN", "01 555 0123"}),
                      fields({"PATEL, RAVI", "0116 496 0155"}),
                      fields({"SMITH, CLARE", "089 98 76 54", "", "WORKS AT BETA GMBH"}),
                      fields({"TAXI RANK", "0171 555 0188"}),
                      fields({"YAMADA, KENJI", "03 5555 0101", "TOKYO"})},
                     {1, 2, 3, 4, 5, 6, 7 | mark_bit, 8, 9, 10 | mark_bit, 11, 12});
    test::write_book(
        dir, "KEMTOOL.BSI", "KEMTOOL.BMK",
        {fields({"ACME LTD", "JONES, MARY", "0171 555 0199", "BUYER", "PURCHASING"}),
         fields({"ACME LTD", "SMITH, JOHN", "0171 555 0198", "SALES MANAGER", "SALES", "PO BOX 17",
                 "1 RIVER ROAD/LONDON SE1 9AA", "", "0171 555 0197", "MET AT THE TRADE FAIR"}),
         fields({"ACME LTD", "WRIGHT, TOM", "0171 555 0196", "ENGINEER"}),
         fields({"BETA GMBH", "KLEIN, PETER", "089 555 0123", "PROJECT LEAD", "RESEARCH"}),
         fields({"BETA GMBH", "SMITH, CLARE", "089 98 76 54", "ANALYST"}),
         fields({"CITY BANK", "HUGHES, OWEN", "0171 555 0170", "ACCOUNT MANAGER"}),
         fields({"NORTH RAIL", "FOX, HELEN", "0191 555 0111", "DIRECTOR"}),
         fields({"ORION TRAVEL", "DIAZ, ROSA", "0171 555 0133", "BOOKINGS"})},
        {1 | group_head_bit, 2 | mark_bit, 3, 4 | group_head_bit, 5, 6 | group_head_bit, 7 | group_head_bit,
         8 | group_head_bit});
    test::write_book(dir, "KEMTOOL.MEM", "KEMTOOL.MMK",
                     {fields({"SHOPPING/BREAD, MILK, COFFEE/BATTERIES FOR THE DIARY"}),
                      fields({"CAR: MOT DUE 14 JANUARY/CALL THE GARAGE FIRST"}),
                      fields({"GIFT IDEAS/ANNA: A SCARF/JOHN: A BOOK ON TRAINS"}),
                      fields({"BOOKS TO READ/THE MOONSTONE/A TALE OF TWO CITIES"}),
                      fields({"BOILER SERVICE/EVERY YEAR IN MARCH"})},
                     {1, 2 | mark_bit, 3, 4, 5});

    test::TestItem meeting = test::timed({2026, 12, 22}, 14, 0, 16, 30, "TEAM MEETING|ROOM 4");
    meeting.alarm_hour = 13;
    meeting.alarm_minute = 45;
    meeting.mark = true;
    test::write_schedule(dir, {
                                  test::timed({2026, 12, 7}, 9, 0, 10, 0, "DENTIST"),
                                  test::timed({2026, 12, 9}, 14, 0, 15, 0, "REVIEW"),
                                  test::timed({2026, 12, 15}, 10, 0, 16, 0, "WORKSHOP"),
                                  test::timed({2026, 12, 21}, 9, 0, 11, 0, "PLANNING"),
                                  test::timed({2026, 12, 22}, 8, 30, 9, 0, "CALL GARCIA"),
                                  meeting,
                                  test::timed({2026, 12, 22}, 19, 0, -1, -1, "CHOIR"),
                                  test::timed({2026, 12, 23}, 10, 0, 12, 0, "LUNCH WITH ANNA"),
                                  test::timed({2026, 12, 23}, 15, 0, 17, 0, "CALLS"),
                                  test::timed({2026, 12, 24}, -1, -1, -1, -1, "BUY PRESENTS"),
                                  test::term_item({2026, 12, 28}, {2026, 12, 31}, "HOLIDAY"),
                                  test::timed({2027, 1, 11}, 8, 30, 9, 30, "BACK AT WORK"),
                              });
    // The Sundays of December and January, Christmas and the day after.
    test::write_file_bytes(dir + "/KEMTOOL.CAL",
                           test::calendar_file({{2026, 12, {6, 13, 20, 25, 26, 27}}, {2027, 1, {3, 10, 17, 24, 31}}}));
    // The secret area with its password and one entry, registered the way
    // a user does it the first time.
    test::run_keys(dir, "F1 F9 F2 'tiger7' Enter 'LEE, DR SUSAN' F3 '0171 555 0911' F4");
}

TEST(Screenshots, DISABLED_Write) {
    std::error_code ec;
    std::filesystem::remove_all(SAMPLE_DATA, ec);
    ASSERT_TRUE(std::filesystem::create_directories(SAMPLE_DATA)) << SAMPLE_DATA;
    write_sample_data(SAMPLE_DATA);

    test::run_program(SAMPLE_DATA, {}, "");
    write_png("banner.png");
    shoot(SAMPLE_DATA, "", "main-frame.png");
    // MILLER, ANNA, the seventh entry, in the data box.
    shoot(SAMPLE_DATA, "F1 S-Down S-Down S-Down S-Down S-Down S-Down S-Down S-Down", "telephone.png");
    shoot(SAMPLE_DATA, "F1 'SMITH' F3 '089'", "telephone-search.png");
    shoot(SAMPLE_DATA, "F1 '0171' F7", "search-results.png");
    // ACME's second card, found by stepping through the employer's cards.
    shoot(SAMPLE_DATA, "F2 S-Down S-Down Down", "business-cards.png");
    shoot(SAMPLE_DATA, "F3 S-Down S-Down", "memo.png");
    shoot(SAMPLE_DATA, "F4", "schedule.png");
    shoot(SAMPLE_DATA, "F5 Down '2' '2'", "calendar.png");
    shoot(SAMPLE_DATA, "F1 F9 'tiger7'", "secret.png");
    shoot(SAMPLE_DATA, "F1 F2 F6 3", "communication.png");
}

}  // namespace
}  // namespace kem
