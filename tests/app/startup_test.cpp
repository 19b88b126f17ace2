/*
 * Takes the program from its command line to the mode bar and checks what is left behind: exit
 * code, console text, screen, settings and files. Most tests give run_program or run_keys a
 * directory and a script of keys, then read the FlowResult and the globals prog and settings,
 * which still hold the state of the last run, so checks must come before the next run.
 * script_ended is true when the program still wanted a key after the script, and false when it
 * ended by itself. The other tests call mode_loop, write_settings_block or check_single_drive
 * directly after reset_for_test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include "app/mode_loop.h"
#include "function_menu/function_menu.h"
#include "platform/dos_files.h"
#include "platform/settings_block.h"
#include "screen/editor.h"
#include "screen/messages.h"
#include "screen/mode_bar.h"
#include "screen/program_state.h"
#include "support/fault_plan.h"
#include "support/flow.h"

namespace kem {
namespace {

using test::files_in;
using test::FlowResult;
using test::is_reverse;
using test::row_text;
using test::run_keys;
using test::run_program;
using test::TempDir;

const char* const DRIVE_ERROR = "\nDRIVE NAME SPECIFICATION ERROR.\n\n";

// Sets an environment variable for the length of a scope. The destructor also runs when an ASSERT
// leaves the test early, so a drive mapping does not leak into the next test. It unsets the name
// whatever it held before.
struct EnvVar {
    std::string name;
    EnvVar(const char* n, const std::string& v) : name(n) { setenv(n, v.c_str(), 1); }
    ~EnvVar() { unsetenv(name.c_str()); }
};

// Drive B is mapped to a real directory here, so a refusal comes from the form of the arguments
// and not from a missing drive.
TEST(CommandLine, RefusedDriveArgumentsPrintTheirMessageAndExitOne) {
    TempDir dir;
    EnvVar b("KEM_DRIVE_B", dir.path);
    // In turn: no colon, two letters, something after the colon, a digit for the letter, and two
    // lists with more than one argument.
    const std::vector<std::vector<std::string>> refused = {
        {"b"}, {"BC"}, {"b:\\"}, {"1:"}, {"B:", "C:"}, {"b", "c:"},
    };
    for (const auto& args : refused) {
        FlowResult r = run_program(dir.path, args, "");
        EXPECT_EQ(r.exit_code, 1) << args[0];
        EXPECT_EQ(r.console, DRIVE_ERROR) << args[0];
        EXPECT_FALSE(r.script_ended) << "the screen was never set up for " << args[0];
    }
    EXPECT_EQ(files_in(dir.path), 0);
}

// The mapped directory and the working directory differ, so the names must carry the drive: "b:"
// has to come out as "B:" in front of the record, settings and secret file names.
TEST(CommandLine, LowerCaseDriveWorksLikeUpperCase) {
    TempDir dir;
    TempDir cwd;
    EnvVar b("KEM_DRIVE_B", dir.path);
    FlowResult r = run_program(cwd.path, {"b:"}, "Enter");
    EXPECT_TRUE(r.script_ended) << r.console;
    EXPECT_STREQ(prog.file_names[FILE_TEL].data(), "B:KEMTOOL.TEL");
    EXPECT_STREQ(prog.file_names[FILE_CDM].data(), "B:KEMTOOL.CDM");
    EXPECT_STREQ(prog.settings_name.data(), "B:KEM@SYS");
    EXPECT_STREQ(prog.secret_names[7].data(), "B:HKN@OSM.SMK");
    EXPECT_EQ(files_in(dir.path), 0) << "probe files are removed again";
}

TEST(CommandLine, DataDirHoldsTheFilesOfTheScreenProgram) {
    TempDir data;
    TempDir cwd;
    // Both spellings of the option, as two arguments and joined by an equals sign. The second run
    // opens the files the first one saved in the same directory.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--data-dir", data.path}, std::vector<std::string>{"--data-dir=" + data.path}}) {
        FlowResult r = run_program(cwd.path, args, "Enter F1 F2 'SMITH' F4 F2 F10 F8");
        EXPECT_EQ(r.exit_code, 0) << r.console;
    }
    EXPECT_TRUE(test::file_exists(data.file("KEMTOOL.TEL")));
    EXPECT_TRUE(test::file_exists(data.file("KEMTOOL.TMK")));
    EXPECT_EQ(files_in(cwd.path), 0) << "nothing in the working directory, probe files included";
    EXPECT_STREQ(prog.file_names[FILE_TEL].data(), "KEMTOOL.TEL") << "the names stay bare, as without an argument";
}

// Drive B is mapped and correctly written, so the refusal comes from the count of one diskette
// drive alone.
TEST(CommandLine, SingleDisketteMismatchIsFatalBeforeTheScreen) {
    TempDir dir;
    EnvVar drives("KEM_DISKETTE_DRIVES", "1");
    EnvVar b("KEM_DRIVE_B", dir.path);
    FlowResult r = run_program(dir.path, {"B:"}, "");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.console, DRIVE_ERROR);
    EXPECT_FALSE(r.script_ended);
}

// Each case breaks the start in one way and expects its own text. The create_error_at cases let
// the earlier creations succeed: with 6, five files have been made when the sixth fails, and those
// must be removed again.
TEST(DataDisk, FailuresEndWithTheirFatalError) {
    TempDir dir;
    TempDir plain;
    std::string file = plain.file("notadir");
    test::write_file_bytes(file, {1, 2, 3});
    EnvVar f("KEM_DRIVE_F", file);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::function<void()> setup;
        const char* text;
    };
    const Case cases[] = {
        {"unmapped drive", {"Q:"}, {}, "DRIVE NAME SPECIFICATION ERROR."},
        {"drive that is a file", {"F:"}, {}, "DRIVE NAME SPECIFICATION ERROR."},
        {"read-only directory", {}, [] { fault_plan.create_error_at = 3; }, "WRITE PROTECT ERROR !"},
        {"write-protected disk", {}, [] {
             fault_plan.create_error_at = 1;
             fault_plan.create_critical = CRIT_WRITE_PROTECT;
         }, "WRITE PROTECT ERROR !"},
        {"drive not ready", {}, [] {
             fault_plan.create_error_at = 2;
             fault_plan.create_error = DOS_PATH_NOT_FOUND;
             fault_plan.create_critical = CRIT_NOT_READY;
         }, "NOT READY ERROR !!"},
        {"damaged disk", {}, [] {
             // The same critical code as in the write-protected case, but with a path error beside
             // it, gives a different message. The choice depends on both values.
             fault_plan.create_error_at = 1;
             fault_plan.create_error = DOS_PATH_NOT_FOUND;
             fault_plan.create_critical = CRIT_WRITE_PROTECT;
         }, "DISK IS DAMAGED ! USE ANOTHER DISK."},
        {"too many files", {}, [] {
             fault_plan.create_error_at = 6;
             fault_plan.create_error = DOS_TOO_MANY_FILES;
         }, "CHANGE BUFFERS AND FILES VALUES IN CONFIG.SYS FILE."},
    };
    for (const Case& c : cases) {
        FlowResult r = run_program(dir.path, c.args, "Enter", c.setup);
        EXPECT_EQ(r.exit_code, 1) << c.what;
        // The same framing as DRIVE_ERROR: one line break before the text and two after it.
        EXPECT_EQ(r.console, std::string("\n") + c.text + "\n\n") << c.what;
        EXPECT_EQ(files_in(dir.path), 0) << c.what << ": no probe file stays";
    }
}

// The time frame is read from byte 6 and the character code from byte 8. A value the file does not
// supply stays at its default of 1.
TEST(Settings, ReadFromKemSys) {
    struct Case {
        std::vector<unsigned char> bytes;
        int com, frame, code;
    };
    const Case cases[] = {
        {{}, 1, 1, 1},  // no file
        {{4, 0, 2, 0, 2, 0, 4, 0, 3, 0}, 2, 4, 3},
        {{4, 0, 2, 0, 2, 0, 3, 0, 9, 1}, 2, 3, 9},  // low bytes, no range check
        {{4, 0, 2, 0, 2}, 2, 1, 1},                  // short file: what is there
        {{4, 0, 2, 0, 2, 0, 4, 0, 5, 0, 0x5A, 0, 200, 0}, 2, 4, 5},
    };
    for (const Case& c : cases) {
        TempDir dir;
        if (!c.bytes.empty()) test::write_file_bytes(dir.file("KEM@SYS"), c.bytes);
        FlowResult r = run_keys(dir.path, "");
        EXPECT_TRUE(r.script_ended);
        EXPECT_EQ(settings.com_port, c.com);
        EXPECT_EQ(settings.time_frame, c.frame);
        EXPECT_EQ(settings.char_code, c.code);
        EXPECT_EQ(test::read_file_bytes(dir.file("KEM@SYS")), c.bytes) << "reading never changes the file";
    }
}

TEST(Screens, BannerThenMainFrame) {
    TempDir dir;
    run_program(dir.path, {}, "");
    // row_text takes column, row and width. The text starts at column 20 with four blanks, so the
    // left bar stands in column 24 and the right one in column 53, in line with the two corners
    // checked below.
    EXPECT_EQ(row_text(20, 11, 35), "    \xB3  KEM TOOL-C  Version 1.10  \xB3 ");
    EXPECT_EQ(row_text(24, 10, 1), "\xDA");
    EXPECT_EQ(row_text(53, 15, 1), "\xD9");
    EXPECT_EQ(row_text(20, 18, 40), "Press any key after inserting data disk.");
    run_keys(dir.path, "");
    EXPECT_EQ(row_text(4, 0, 30), " K  E  M     T  O  O  L  -  C ");
    // The main frame must wipe the banner: the same 35 cells are blank now.
    EXPECT_EQ(row_text(20, 11, 35), std::string(35, ' '));
    EXPECT_EQ(row_text(1, 23, 7), " TEL   ");
    EXPECT_EQ(files_in(dir.path), 0);
}

TEST(ModeLoop, QuitFromTheModeBar) {
    TempDir dir;
    FlowResult r = run_keys(dir.path, "F8");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(r.script_ended);
    EXPECT_EQ(files_in(dir.path), 0);
    // F6, F9 and Esc do nothing on the bar, F2 enters a mode, F10 comes back to the bar and F8
    // quits.
    r = run_keys(dir.path, "F6 F9 Esc F2 F10 F8");
    EXPECT_EQ(r.exit_code, 0) << "keys that are no mode choice are ignored on the mode bar";
    EXPECT_FALSE(r.script_ended);
}

TEST(ModeLoop, ChoosingModesMovesTheTab) {
    TempDir dir;
    run_keys(dir.path, "F2");
    EXPECT_TRUE(is_reverse(48, 1));
    EXPECT_EQ(row_text(17, 23, 7), "COMBINE");
    EXPECT_EQ(prog.key_bar_state, 2);
    // Changes modes within one run, so the old tab at column 48 has to lose its highlight when the
    // one at column 60 gets it.
    run_keys(dir.path, "F2 F10 F4");
    EXPECT_FALSE(is_reverse(48, 1));
    EXPECT_TRUE(is_reverse(60, 1));
    EXPECT_EQ(row_text(33, 23, 7), " DATE  ");
    FlowResult r = run_keys(dir.path, "F5 F10 F8");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(r.script_ended);
}

TEST(ModeLoop, ANewModeLeavesNothingOfTheModeBefore) {
    TempDir dir;
    // The calendar entered from the telephone directory shows what it shows
    // when it is the first mode chosen.
    auto work_area = [] {
        std::string rows;
        for (int row = 4; row <= 21; ++row) rows += row_text(0, row, 80) + "\n";
        return rows;
    };
    // The reference picture: rows 4 to 21 with the calendar as the first mode entered.
    run_keys(dir.path, "F10 F5");
    const std::string alone = work_area();
    run_keys(dir.path, "F1 F10 F5");
    EXPECT_TRUE(is_reverse(66, 1));
    EXPECT_EQ(work_area(), alone) << test::screen_dump();
    EXPECT_EQ(row_text(33, 23, 7), " DATE  ");

    // The search indicator of the results left behind goes; the IN
    // indicator stays with the IN bar.
    run_keys(dir.path, "F1 F2 'SMITH' F4 F2 'SM' F8 F2 F10 F5");
    // Five blanks, the five cells of the indicator and 28 blanks make up the 38 columns, so a
    // leftover search indicator among them would show.
    EXPECT_EQ(row_text(0, 21, 38), std::string(5, ' ') + " I N " + std::string(28, ' ')) << test::screen_dump();
    EXPECT_TRUE(is_reverse(5, 21));
    EXPECT_EQ(prog.search_flag, 0);
}

// A mode's table stands in the hooks of the layers below while its driver
// runs, and what stood there before is back when the driver returns: a
// table entry that the loop forgot to trade would leave one mode's redraw
// behind for the next.
TEST(ModeLoop, AModesTableIsInTheHooksOnlyWhileItsDriverRuns) {
    // One flag for each hook, filled in while the driver runs, because the loop has put the old
    // hooks back by the time the test can look.
    struct Seen {
        bool notice_closed, notice_left, row_20, redraw, titles, card, view;
    };
    // Static, because the driver below is a lambda without captures and can reach no ordinary
    // local variable.
    static Seen seen;
    static const ModeTable* table;
    static const ModeTable memo{
        .run = [](int) {
            seen = Seen{message_hooks.notice_closed == table->notice_closed,
                        message_hooks.redraw_mode == table->notice_left,
                        message_hooks.notice_reaches_row_20 == table->notice_reaches_row_20,
                        function_menu_hooks.redraw_mode_screen == table->redraw_screen,
                        function_menu_hooks.titles_changed == table->titles_changed,
                        function_menu_hooks.draw_card_screen == table->draw_card_screen,
                        editor_hooks.describe_view == table->editor_view};
            // Choosing to quit makes mode_loop return after this one driver, since no further key
            // is queued.
            take_mode_choice(KIND_QUIT);
            return 0;
        },
        .notice_closed = [] {},
        .notice_left = [] {},
        .notice_reaches_row_20 = [] { return true; },
        .redraw_screen = [] {},
        .titles_changed = [] {},
        .draw_card_screen = [] {},
        .editor_view = [](EditorView&) {},
    };
    table = &memo;
    // A recognisable function placed in two of the hooks. The others start out null, so the checks
    // after the loop cover putting back both a real function and a null.
    void (*before)() = [] {};
    test::reset_for_test();
    mode_loop_state.modes[KIND_MEMO] = &memo;
    message_hooks.notice_closed = before;
    function_menu_hooks.redraw_mode_screen = before;
    test::queue_keys("F3");
    // Starts with every flag false, so the test also fails if the driver is not run at all.
    seen = Seen{};
    mode_loop();
    EXPECT_TRUE(seen.notice_closed && seen.notice_left && seen.row_20);
    EXPECT_TRUE(seen.redraw && seen.titles && seen.card);
    EXPECT_TRUE(seen.view);
    EXPECT_EQ(message_hooks.notice_closed, before);
    EXPECT_EQ(message_hooks.redraw_mode, nullptr);
    EXPECT_EQ(message_hooks.notice_reaches_row_20, nullptr);
    EXPECT_EQ(function_menu_hooks.redraw_mode_screen, before);
    EXPECT_EQ(function_menu_hooks.titles_changed, nullptr);
    EXPECT_EQ(function_menu_hooks.draw_card_screen, nullptr);
    EXPECT_EQ(editor_hooks.describe_view, nullptr);
}

}  // namespace
}  // namespace kem

namespace kem {
namespace {

TEST(SettingsBlock, ShortFirstWriteKeepsAnExistingFile) {
    test::reset_for_test();
    test::TempDir dir;
    // Ten bytes of settings, then the password record with its three characters. A write that
    // replaced the file with the settings alone would lose that record.
    std::vector<unsigned char> with_password = {4, 0, 1, 0, 2, 0, 1, 0, 1, 0, 0x5A, 0, 3, 0, 'a', 'b', 'c'};
    test::write_file_bytes(dir.file("KEM@SYS"), with_password);
    fault_plan.short_write_at = 1;
    SettingsWrite w;
    // DOS names are relative to the current directory, as without a drive letter.
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    std::string name = "KEM@SYS";
    EXPECT_EQ(write_settings_block(name.c_str(), 2, 4, 3, w), -1);
    EXPECT_EQ(w.status, -1);
    EXPECT_EQ(test::read_file_bytes(name), with_password) << "the password record is not lost";
    // Killed while the new file is written or before it is renamed: the old
    // file is there whole.
    for (int at : {1, 2}) {
        // Clears the short write planned above, so that the crash is the one fault in effect.
        reset_fault_plan();
        fault_plan.crash_at = at;
        // The first crash leaves three bytes of the new file written. The second comes after the
        // writing, so it has no partial count.
        fault_plan.crash_part_bytes = at == 1 ? 3 : 0;
        write_settings_block(name.c_str(), 2, 4, 3, w);
        EXPECT_EQ(test::read_file_bytes(name), with_password) << "crash at " << at;
    }
    // A file created by the same call goes again.
    test::TempDir empty;
    ASSERT_EQ(chdir(empty.path.c_str()), 0);
    reset_fault_plan();
    fault_plan.short_write_at = 1;
    EXPECT_EQ(write_settings_block(name.c_str(), 2, 4, 3, w), -1);
    EXPECT_FALSE(test::file_exists(name));
    reset_fault_plan();
    EXPECT_EQ(write_settings_block(name.c_str(), 2, 4, 3, w), 0);
    // Port 2, time frame 4 and code 3 give the same ten bytes that the Settings test reads back as
    // 2, 4 and 3.
    EXPECT_EQ(test::read_file_bytes(name), (std::vector<unsigned char>{4, 0, 2, 0, 2, 0, 4, 0, 3, 0}));
    // Leaves the temporary directory before it goes out of scope, so later relative names do not
    // depend on it.
    ASSERT_EQ(chdir("/"), 0);
}

// "bin/kemtool" begins with a b but has no colon after it, so it does not count as drive B. With
// one drive and the map at 0, "A:" passes and "B:" is refused; a second drive makes "B:" valid.
TEST(SingleDrive, OnlyDriveLettersWithAColonCount) {
    test::reset_for_test();
    dos.diskette_drives = 1;
    dos.single_drive_map = 0;
    EXPECT_EQ(check_single_drive("bin/kemtool"), 0);
    EXPECT_EQ(check_single_drive("A:"), 0);
    EXPECT_EQ(check_single_drive("B:"), -1);
    dos.diskette_drives = 2;
    EXPECT_EQ(check_single_drive("B:"), 0);
}

}  // namespace
}  // namespace kem
