/*
 * Runs the notices and the fatal error exit on the headless grid and checks their text, their
 * place, the keys that end them and the value returned. Each case resets the shared program state,
 * sets the fields and hooks it needs, queues a key script and calls the function. Where the box
 * itself is to be read, no key that ends it is queued, so the call stops while waiting and the
 * screen still shows the box. A fatal error arrives as a ProgramExit exception that carries the
 * exit code.
 */
#include <gtest/gtest.h>

#include "platform/dos_files.h"
#include "screen/keys.h"
#include "screen/messages.h"
#include "screen/program_state.h"
#include "screen/screen.h"
#include "support/flow.h"

namespace kem {
namespace {

using test::reset_for_test;
using test::row_text;

// The notice text that report_file_result put up, read while it waits:
// the key script ends at the notice, so the screen still shows it.
std::string notice_of(int status, int kind, int16_t critical) {
    reset_for_test();
    dos.critical_error_code = critical;
    int result = 0;
    // True means the script ran out while a notice still waited for a key; false means the call
    // came back by itself.
    bool ended = test::runs_to_end([&] { result = report_file_result(status, kind); });
    // A nonzero result without a notice gets a text that no case expects, so it fails the
    // comparison.
    if (!ended) return result == 0 ? "(none)" : "(returned without waiting)";
    return row_text(45, 10, 27);
}

// The critical code counts even when the status is 0, and decides the notice for a denied access,
// but a file or path not found keeps its own text whatever the code. With no critical code, a
// denied access is a read error for kind 2 and a write error for kind 3.
TEST(ReportFileResult, StatusKindAndCriticalCode) {
    const struct {
        int status, kind;
        int16_t critical;
        const char* notice;
    } cases[] = {
        {0, 3, CRIT_NONE, "(none)"},
        {0, 3, CRIT_WRITE_PROTECT, "  WRITE PROTECT ERROR !!   "},
        {DOS_FILE_NOT_FOUND, 1, CRIT_NONE, "INVALID DRIVE OR FILE NAME."},
        {DOS_PATH_NOT_FOUND, 1, CRIT_NOT_READY, "INVALID DRIVE OR FILE NAME."},
        {DOS_ACCESS_DENIED, 1, CRIT_NOT_READY, "    NOT READY ERROR !!     "},
        {DOS_ACCESS_DENIED, 1, CRIT_WRITE_PROTECT, "  WRITE PROTECT ERROR !!   "},
        {DOS_ACCESS_DENIED, 2, CRIT_NONE, "       READ ERROR !!       "},
        {-1, 3, CRIT_NONE, "       DISK FULL !!        "},
        {DOS_ACCESS_DENIED, 3, CRIT_NONE, "      WRITE ERROR !!       "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(notice_of(c.status, c.kind, c.critical), c.notice) << c.status << "/" << c.kind << "/" << c.critical;
}

TEST(ReportFileResult, OtherOpenErrorsAreFatal) {
    reset_for_test();
    // Starts at a value other than the expected 1, so a call that returns without exiting fails
    // the test.
    int code = -1;
    try {
        report_file_result(DOS_ACCESS_DENIED, FILE_OP_OPEN);
    } catch (const test::ProgramExit& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 1);
}

TEST(NoticeBox, WaitsForEscOnlyAndErases) {
    reset_for_test();
    prog.key_bar_state = 2;
    prog.current_kind = 1;
    int closed = 0;
    // The hook captures nothing, so it reaches the local counter through a static pointer, set
    // anew on each run of the test.
    static int* closed_ptr;
    closed_ptr = &closed;
    message_hooks.notice_closed = [] { ++*closed_ptr; };
    test::queue_keys("'x' Enter F1 Esc");
    notice_box(NOTICE_DATA_FULL);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(bios_keys_waiting(), 0u) << "every key before Esc is taken and ignored";
    EXPECT_EQ(row_text(42, 5, 33), std::string(33, ' '));
    EXPECT_EQ(row_text(45, 10, 27), std::string(27, ' '));
}

TEST(NoticeBox, LayoutAndCalendarDiskFull) {
    reset_for_test();
    EXPECT_TRUE(test::runs_to_end([] { notice_box(NOTICE_OPEN_ERROR); }));
    EXPECT_EQ(row_text(45, 10, 27), "       OPEN ERROR !!       ");
    EXPECT_EQ(row_text(48, 19, 23), "PLEASE PRESS [ESC] KEY.");
    // The corners lie just outside the 27 text columns, 45 to 71. The calendar's text takes three
    // rows, 10 to 12, which moves the lower corner from row 11 to row 13.
    EXPECT_EQ(read_cell(44, 9), 218);
    EXPECT_EQ(read_cell(72, 11), 217);
    reset_for_test();
    prog.current_kind = KIND_CALENDAR;
    EXPECT_TRUE(test::runs_to_end([] { notice_box(NOTICE_DISK_FULL); }));
    EXPECT_EQ(row_text(45, 10, 27), "CANNOT RESERVE             ");
    EXPECT_EQ(row_text(45, 11, 27), "   HIGHLIGHTED DATE AREA   ");
    EXPECT_EQ(row_text(45, 12, 27), "       FOR CALENDAR DATA !!");
    EXPECT_EQ(read_cell(72, 13), 217);
}

// A key the notice does not take is skipped and the wait goes on: F4 before 'a' leaves 'a' as the
// result. F3 gives 0xB2 for kind 1 but is passed over in memo, where the 'q' after it is returned.
TEST(SearchNotice, KeysGiveResults) {
    const struct {
        int kind;
        const char* keys;
        int result;
    } cases[] = {
        {1, "F4 'a'", 'a'}, {1, "Enter", 0xF0}, {1, "F3", 0xB2}, {3, "F3 'q'", 'q'},  // no COMBINE in memo
        {1, "F1", 0},       {1, "Right", -1},   {1, "Esc", MODE_ESC}, {1, "F10 F4", 4},
        {1, "F9", MODE_SECRET},
    };
    for (const auto& c : cases) {
        reset_for_test();
        prog.current_kind = static_cast<int16_t>(c.kind);
        prog.key_bar_state = 2;
        test::queue_keys(c.keys);
        EXPECT_EQ(search_notice(SEARCH_NOT_FOUND), c.result) << c.keys;
    }
}

// An entry on its way to the other area has that area's pair open: while a
// QuietNotices lives (however many), a notice leaves the mode's screen
// alone, and afterwards it gives it back again.
TEST(QuietNotices, NoticesGiveTheScreenBackToNoModeWhileOneLives) {
    // Static so that the hooks, which capture nothing, can count in them; they are zeroed here
    // because statics keep their values between runs.
    static int closed, redrawn;
    closed = redrawn = 0;
    reset_for_test();
    prog.key_bar_state = 2;
    prog.current_kind = KIND_TELEPHONE;
    message_hooks.notice_closed = [] { ++closed; };
    message_hooks.redraw_mode = [] { ++redrawn; };
    {
        QuietNotices outer;
        {
            QuietNotices inner;
            test::queue_keys("Esc");
            notice_box(NOTICE_WRITE_ERROR);
        }
        // The inner object is gone but the outer one still lives, so this notice must stay quiet
        // too; a plain flag cleared by the inner one would fail here.
        test::queue_keys("Right");
        EXPECT_EQ(search_notice(SEARCH_NOT_FOUND), -1);
    }
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(redrawn, 0);
    // One script serves both calls: Esc ends the notice box and Right the search notice. With no
    // QuietNotices left, each hook must run exactly once over the two.
    test::queue_keys("Esc Right");
    notice_box(NOTICE_WRITE_ERROR);
    EXPECT_EQ(search_notice(SEARCH_NOT_FOUND), -1);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(redrawn, 1);
}

TEST(SearchNotice, Layout) {
    reset_for_test();
    prog.current_kind = 1;
    EXPECT_TRUE(test::runs_to_end([] { search_notice(SEARCH_NO_RECORD); }));
    EXPECT_EQ(row_text(43, 9, 31), "DATA ITEM NOT FOUND NO RECORD !");
    EXPECT_EQ(read_cell(42, 8), 218);
    reset_for_test();
    prog.current_kind = KIND_SCHEDULE;
    EXPECT_TRUE(test::runs_to_end([] { search_notice(SEARCH_ALARM_CLASH); }));
    EXPECT_EQ(row_text(46, 10, 24), "THAT TIME ALREADY       ");
    EXPECT_EQ(row_text(46, 11, 24), "SET FOR SCHEDULE ALARM !");
    // The corner is one column left of the text and one row above it, as in the one-line box.
    EXPECT_EQ(read_cell(45, 9), 218);
}

TEST(FatalError, NumberWithoutTextPrintsNothingAndExitsOne) {
    reset_for_test();
    int code = -1;
    try {
        fatal_error(1);
    } catch (const test::ProgramExit& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 1);
    reset_for_test();
    // Called outside a try, so an exit here would escape as an exception and fail the test; 0
    // stands for no error.
    fatal_error(0);  // returns
    SUCCEED();
}

}  // namespace
}  // namespace kem
