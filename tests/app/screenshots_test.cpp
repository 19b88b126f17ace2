// The README's pictures.  Disabled in normal runs; `make screenshots` runs
// them and writes docs/screenshots/.
#include <gtest/gtest.h>

#include <string>

#include "screen/png_writer.h"
#include "screen/program_state.h"
#include "support/flow.h"
#include "support/schedule_files.h"

namespace kem {
namespace {

void shoot(const std::string& script, const char* name, bool pass_banner = true,
           const std::vector<test::TestItem>& items = {}) {
    test::TempDir dir;
    if (!items.empty()) test::write_schedule(dir.path, items);
    if (pass_banner)
        test::run_keys(dir.path, script);
    else
        test::run_program(dir.path, {}, script);
    std::string path = std::string(KEM_SOURCE_DIR) + "/docs/screenshots/" + name;
    ASSERT_EQ(write_screen_png(path.c_str(), prog.display_type), 0) << path;
}

TEST(Screenshots, DISABLED_Write) {
    shoot("", "banner.png", false);
    shoot("", "main-frame.png");
    const std::string three = "F1 F2 'MILLER, ANNA' F3 '0171 555 0100' F4 'BAKER, JOHN' F3 '030 1234 567' F4 "
                              "'SMITH, CLARE' F3 '089 98 76 54' F4 F2";
    shoot(three + " S-Down", "telephone.png");
    shoot(three + " 'B'", "telephone-search.png");

    // December 2026 with the Sundays of December and January, Christmas and
    // the day after highlighted, and the cursor on today, the 22nd.
    const std::vector<test::TestItem> december = {
        test::timed({2026, 12, 7}, 9, 0, 10, 0, "DENTIST"),
        test::timed({2026, 12, 9}, 14, 0, 15, 0, "REVIEW"),
        test::timed({2026, 12, 15}, 10, 0, 16, 0, "WORKSHOP"),
        test::timed({2026, 12, 21}, 9, 0, 11, 0, "PLANNING"),
        test::timed({2026, 12, 22}, 14, 0, 16, 30, "TEAM MEETING"),
        test::timed({2026, 12, 23}, 10, 0, 12, 0, "LUNCH WITH ANNA"),
        test::timed({2026, 12, 23}, 15, 0, 17, 0, "CALLS"),
        test::timed({2026, 12, 24}, -1, -1, -1, -1, "BUY PRESENTS"),
        test::term_item({2026, 12, 28}, {2026, 12, 31}, "HOLIDAY"),
        test::timed({2027, 1, 11}, 8, 30, 9, 30, "BACK AT WORK"),
    };
    shoot("F10 F5 F2 F6 1 '2027' F5 '1' F5 Enter F4 '2' '5' F4 '2' '6' F4 '2' '2'", "calendar.png", true, december);
}

}  // namespace
}  // namespace kem
