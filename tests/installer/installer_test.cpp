// keminst on the headless backend: keys from the BIOS queue, the screen as
// the exact escape sequences it writes, the settings file on a temporary
// data drive "T:".
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/settings_file.h"
#include "installer/installer.h"
#include "platform/dos_files.h"
#include "platform/keyboard.h"
#include "platform/system.h"
#include "screen/program_state.h"
#include "support/fault_plan.h"
#include "support/flow.h"

namespace kem {
namespace {

using Bytes = std::vector<unsigned char>;

// Installed as sys.exit_handler, so an exit asked for deep inside the program unwinds to run() as
// an exception instead of ending the test process. The flag is false here and true in
// script_ended(), which lets a test tell a real exit from a program still waiting when its keys
// ran out.
void throw_exit(int code) { throw test::ProgramExit{code, false}; }
void script_ended() { throw test::ProgramExit{-1, true}; }

// The signal the pump hook of a test raises once the keys are used up.
int pending = 0;

// A code of 0 or more comes from the program itself, -1 means the key script ran out, and -2 is
// the value before either has happened. Tests that expect a finished run also check script_ended.
struct RunResult {
    int code = -2;
    bool script_ended = false;
    std::string out;
};

// In order: attributes off, cursor to the top left, cursor shown. CLEAR erases without moving the
// cursor, so the cursor only gets home through RESTORE.
const std::string RESTORE = "\033[m\033[1;1H\033[?25h";
const std::string CLEAR = "\033[2J";

// The program under test keeps its state in globals (inst, dos, sys, the fault plan, the key
// queue), so the fixture has to put them into a known state around a test. A test that runs the
// program several times must reset inst itself between the runs.
class Installer : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so the directory starts empty. SetUp
    // maps it to drive T: through the environment.
    test::TempDir dir;

    void SetUp() override {
        reset_installer_state();
        reset_fault_plan();
        dos = DosState{};
        clear_bios_keys();
        // The headless backend gathers the output in inst.output, which run() hands to the test.
        // The two hooks below turn both ways of stopping early into exceptions that run() catches.
        sys.backend = Backend::HEADLESS;
        sys.exit_handler = throw_exit;
        sys.script_end_hook = script_ended;
        sys.shutdown_hook = nullptr;
        sys.pending_signal = 0;
        sys.shutting_down = false;
        ::setenv("KEM_DRIVE_T", dir.path.c_str(), 1);
        ::unsetenv("KEM_DRIVE_Q");
        ::unsetenv("KEM_DISKETTE_DRIVES");
        ::unsetenv("KEM_DISKETTE_MAP");
        ::unsetenv("KEM_DEFAULT_DRIVE");
    }

    void TearDown() override {
        // A run cut off by the end of its script leaves keminst_run through an exception and may
        // not have reached its own clean-up, so the hooks are taken out here in any case.
        remove_installer_hooks();
        clear_bios_keys();
        reset_fault_plan();
        sys.exit_handler = nullptr;
        sys.script_end_hook = nullptr;
        sys.shutdown_hook = nullptr;
        sys.pending_signal = 0;
        sys.shutting_down = false;
        ::unsetenv("KEM_DRIVE_T");
        ::unsetenv("KEM_DISKETTE_DRIVES");
        ::unsetenv("KEM_DISKETTE_MAP");
        ::unsetenv("KEM_DEFAULT_DRIVE");
    }

    // Runs the program with the arguments; the script starts at the
    // "insert data disk" prompt.
    RunResult run(const std::string& script, std::vector<std::string> args = {"T:"}) {
        test::queue_keys(script);
        std::vector<std::string> store{"/usr/bin/keminst"};
        store.insert(store.end(), args.begin(), args.end());
        // The pointers lead into the strings of store, so they are taken only after store has its
        // final size; a later insert could move the strings. The closing null is there as in a
        // real argv but is not counted in argc.
        std::vector<char*> argv;
        for (auto& s : store) argv.push_back(s.data());
        argv.push_back(nullptr);
        RunResult r;
        try {
            r.code = keminst_run(static_cast<int>(store.size()), argv.data());
        } catch (const test::ProgramExit& e) {
            // Reached when the program exits or runs out of keys instead of returning. Any other
            // exception passes through and fails the test.
            r.code = e.code;
            r.script_ended = e.script_ended;
        }
        // Read after both ways of ending, so a run that was cut off still shows what it had drawn
        // up to then.
        r.out = inst.output;
        return r;
    }

    std::string settings_path() const { return dir.file("KEM@SYS"); }
    Bytes settings_bytes() const { return test::read_file_bytes(settings_path()); }
};

// The ten bytes the installer writes: five 16-bit values, low byte first, of which the second,
// fourth and fifth vary. block(2, 4, 3) gives 4 0 2 0 2 0 4 0 3 0. The frame is the stored value,
// not the menu number: option 1 is stored as 1, option 2 as 4.
Bytes block(int port, int frame, int code) {
    return {4, 0, static_cast<unsigned char>(port), 0, 2, 0, static_cast<unsigned char>(frame), 0,
            static_cast<unsigned char>(code), 0};
}

TEST_F(Installer, FirstScreenIsWrittenWithTheExactSequences) {
    // With nothing behind Space the menu is left waiting, so the output ends exactly where the
    // first screen is complete and can be compared as a whole.
    RunResult r = run("Space");
    ASSERT_TRUE(r.script_ended);
    const std::string expected =
        CLEAR + "\033[?25l" + "\033[13;20HPress any key after inserting data disk." + CLEAR +
        "\033[1;10H---------- Installation Program ----------"
        "\033[3;10HSelect menu using cursor"
        "\033[6;12H\033[0;7m Data communication   \033[m\033[6;35H:\033[6;38H1. Port 1 (COM 1)"
        "\033[8;12H Schedule time frame  \033[8;35H:\033[8;38H1. 0 - 24:00"
        "\033[10;12H Character code       \033[10;35H:\033[10;38H1. United States  "
        "\033[17;10HEnter number to select"
        "\033[19;12H1. Port 1 (COM 1)\033[20;12H2. Port 2 (COM 2)"
        "\033[17;33H";
    EXPECT_EQ(r.out, expected);
    // The disk test leaves nothing behind, and nothing is written before the confirmation.
    EXPECT_FALSE(test::file_exists(dir.file("@@@@0")));
    EXPECT_FALSE(test::file_exists(settings_path()));
}

// The cases share one pattern: keys after the disk prompt, then the whole file expected. In "Down
// 2 Esc Enter", Down goes from the port to the time frame, 2 picks "8 - 20:00", Esc opens the
// confirmation and Enter accepts, which stores port 1, frame 4, code 1.
TEST_F(Installer, ConfirmingWritesTheChosenBlockAndGivesTheTerminalBack) {
    struct Case {
        const char* keys;
        Bytes expected;
    } cases[] = {
        {"Esc Enter", block(1, 1, 1)},
        {"Down 2 Esc Enter", block(1, 4, 1)},
        {"2 Down 2 Down 5 Esc Enter", block(2, 4, 5)},
        // Digits that are no option of the line change nothing.
        {"3 4 5 0 Down 3 Down 6 9 Esc Enter", block(1, 1, 1)},
        // Up on the first line and Down on the last stay where they are.
        {"Up 2 Down Down Down Down 4 Up Up Up 2 Esc Enter", block(2, 1, 4)},
        // Esc in the confirmation goes back to the menu; Enter there is ignored.
        {"2 Esc Esc Enter 1 Down 2 Esc x Esc Esc Enter", block(1, 4, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ::unlink(settings_path().c_str());
        // The choices live in inst, and an existing settings file presets the menu. Both the file
        // and the state must go, or a case would start from the choices of the one before it.
        reset_installer_state();
        RunResult r = run(std::string("Space ") + c.keys);
        EXPECT_EQ(r.code, 0);
        EXPECT_FALSE(r.script_ended);
        EXPECT_EQ(settings_bytes(), c.expected);
        std::string tail = CLEAR + RESTORE;
        // The size is asserted first because the subtraction below is unsigned: with a shorter
        // output it would wrap round and substr would throw.
        ASSERT_GE(r.out.size(), tail.size());
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
        EXPECT_FALSE(inst.hooks_installed);
    }
}

// Calls the menu steps directly, without the main loop, so the output of a single step can be
// compared. inst.output only grows, hence the clear() before the next step.
TEST_F(Installer, MenuStepsDrawWhatChanged) {
    inst.menu_line = 3;
    set_choice('5');
    // Only the value on row 10 is redrawn. Its text is padded with blanks so that a shorter name
    // covers what a longer one left behind.
    EXPECT_EQ(inst.output, "\033[10;38H5. Norway         ");
    EXPECT_EQ(inst.code_choice, 5);

    inst.output.clear();
    inst.menu_line = 1;
    // The port has two options, so 3 must neither draw nor change the choice.
    set_choice('3');
    EXPECT_EQ(inst.output, "");
    EXPECT_EQ(inst.port_choice, 1);

    inst.output.clear();
    // The first argument is the line to highlight, the second the line to leave: row 8 is redrawn
    // plain, then row 10 in reverse. The option rows are wiped before the new list because the
    // lists differ in length, from two entries to five.
    move_highlight(3, 2);
    std::string clear;
    for (int row = 19; row <= 23; ++row) clear += "\033[" + std::to_string(row) + ";1H\033[2K";
    EXPECT_EQ(inst.output, "\033[8;12H Schedule time frame  \033[10;12H\033[0;7m Character code       \033[m" + clear +
                               "\033[19;12H1. United States  \033[20;12H2. Multilingual   \033[21;12H3. Portugal       "
                               "\033[22;12H4. Canada-French  \033[23;12H5. Norway         ");

    inst.output.clear();
    // The x must be passed over without any output; Enter then accepts, which is the result 0.
    test::queue_keys("x Enter");
    EXPECT_EQ(confirm_install(), 0);
    std::string confirm;
    // Starts at row 17, two rows above the option list, because the "Enter number to select"
    // prompt has to go as well.
    for (int row = 17; row <= 23; ++row) confirm += "\033[" + std::to_string(row) + ";1H\033[2K";
    EXPECT_EQ(inst.output, confirm + "\033[19;12HInstallation complete.  OK?  YES[ENTER]/NO[ESC]");
}

TEST_F(Installer, ExistingFileIsShownAndRewrittenWithoutTouchingThePassword) {
    // Stands for whatever follows the first ten bytes of the file. The installer must carry it
    // over byte for byte while it rewrites the block in front.
    const Bytes password_part = {0x5A, 0, 6, 0, 'S', 'E', 'C', 'R', 'E', 'T'};
    // Accepting the menu unchanged writes back what was shown, not what was read: a stored frame
    // of 3 appears as option 1 and is saved as 1. In the seven-byte file the port is complete and
    // kept, but the frame has only its low byte 4, so it falls back to 1 like the missing code.
    struct Case {
        const char* name;
        Bytes before;
        const char* port_text;
        const char* frame_text;
        const char* code_text;
        Bytes after;
    } cases[] = {
        {"valid", block(2, 4, 3), "2. Port 2 (COM 2)", "2. 8 - 20:00", "3. Portugal       ", block(2, 4, 3)},
        {"frame 3 is shown as 0-24", block(2, 3, 5), "2. Port 2 (COM 2)", "1. 0 - 24:00", "5. Norway         ",
         block(2, 1, 5)},
        {"out of range", {9, 9, 7, 0, 9, 9, 2, 0, 6, 0}, "1. Port 1 (COM 1)", "1. 0 - 24:00", "1. United States  ",
         block(1, 1, 1)},
        {"high bytes ignored", {4, 0, 2, 1, 2, 0, 4, 1, 4, 1}, "2. Port 2 (COM 2)", "2. 8 - 20:00",
         "4. Canada-French  ", block(2, 4, 4)},
        {"shorter than ten bytes", {4, 0, 2, 0, 2, 0, 4}, "2. Port 2 (COM 2)", "1. 0 - 24:00",
         "1. United States  ", block(2, 1, 1)},
        {"empty", {}, "1. Port 1 (COM 1)", "1. 0 - 24:00", "1. United States  ", block(1, 1, 1)},
    };
    for (const Case& c : cases) {
        for (bool with_password : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (with_password ? " with password" : ""));
            Bytes before = c.before;
            Bytes after = c.after;
            // Only a full block can have a password behind it. Added to a shorter file, these
            // bytes would be taken for the missing settings, so that combination is left out.
            if (with_password && before.size() == 10) {
                before.insert(before.end(), password_part.begin(), password_part.end());
                after.insert(after.end(), password_part.begin(), password_part.end());
            } else if (with_password) {
                continue;
            }
            test::write_file_bytes(settings_path(), before);
            reset_installer_state();
            RunResult r = run("Space Esc Enter");
            EXPECT_EQ(r.code, 0);
            // The cursor sequence is part of the searched text, so the value must stand in its own
            // menu row; the same words in the option list do not count.
            EXPECT_NE(r.out.find(std::string("\033[6;38H") + c.port_text), std::string::npos);
            EXPECT_NE(r.out.find(std::string("\033[8;38H") + c.frame_text), std::string::npos);
            EXPECT_NE(r.out.find(std::string("\033[10;38H") + c.code_text), std::string::npos);
            EXPECT_EQ(settings_bytes(), after);
        }
    }
}

TEST_F(Installer, KemtoolReadsWhatTheInstallerWrote) {
    // Port option 2, frame option 2 and code option 4, so the program should read 2, 4 and 4. The
    // values differ from the installer's defaults, so a file left at the defaults would not pass.
    RunResult r = run("Space 2 Down 2 Down 4 Esc Enter");
    ASSERT_EQ(r.code, 0);
    // Clears the program's settings first, so the values checked below can only come from
    // load_settings(). The second reset keeps them from reaching later tests.
    reset_program_state();
    std::snprintf(prog.settings_name.data(), SHORT_NAME_SIZE, "T:KEM@SYS");
    load_settings();
    EXPECT_EQ(settings.com_port, 2);
    EXPECT_EQ(settings.time_frame, 4);
    EXPECT_EQ(settings.char_code, 4);
    reset_program_state();
}

// The message depends on three things: the result, the kind of access (1 reports open errors, 3
// write errors) and the last critical error. A path not found, for example, becomes a drive name,
// not ready or damaged disk message by the critical code alone, and write protection is reported
// even with result 0. A message of -1 means there is nothing to report.
TEST_F(Installer, FileResultsMapToTheirMessages) {
    struct Case {
        int result;
        int kind;
        int16_t crit;
        int message;
    } cases[] = {
        {0, 1, CRIT_NONE, -1},
        {0, 3, CRIT_NONE, -1},
        {0, 1, CRIT_WRITE_PROTECT, INST_MSG_WRITE_PROTECT},
        {0, 3, CRIT_WRITE_PROTECT, INST_MSG_WRITE_PROTECT},
        {DOS_PATH_NOT_FOUND, 1, CRIT_NONE, INST_MSG_DRIVE_NAME},
        {DOS_PATH_NOT_FOUND, 1, CRIT_UNKNOWN_UNIT, INST_MSG_DRIVE_NAME},
        {DOS_PATH_NOT_FOUND, 1, CRIT_NOT_READY, INST_MSG_NOT_READY},
        {DOS_PATH_NOT_FOUND, 1, CRIT_WRITE_PROTECT, INST_MSG_DISK_DAMAGED},
        {DOS_PATH_NOT_FOUND, 1, 7, INST_MSG_DISK_DAMAGED},
        {DOS_ACCESS_DENIED, 1, CRIT_WRITE_PROTECT, INST_MSG_WRITE_PROTECT},
        {DOS_ACCESS_DENIED, 1, CRIT_NONE, INST_MSG_OPEN_ERROR},
        {DOS_TOO_MANY_FILES, 1, CRIT_NONE, 7},
        {DOS_FILE_NOT_FOUND, 1, CRIT_NONE, 7},
        {-1, 3, CRIT_NONE, INST_MSG_DISK_FULL},
        {-1, 3, CRIT_WRITE_PROTECT, INST_MSG_DISK_FULL},
        {DOS_ACCESS_DENIED, 3, CRIT_WRITE_PROTECT, INST_MSG_WRITE_PROTECT},
        {DOS_ACCESS_DENIED, 3, CRIT_NONE, INST_MSG_WRITE_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "result " << c.result << " kind " << c.kind << " crit " << c.crit);
        // The critical error is not an argument; file_result_message reads it from the global DOS
        // state, so it has to be set before the call.
        dos.critical_error_code = c.crit;
        EXPECT_EQ(file_result_message(c.result, c.kind), c.message);
    }
}

TEST_F(Installer, DiskErrorsEndWithTheirMessageAndTheTerminalRestored) {
    // The setup functions arm the fault plan for one run. They are lambdas without captures, as
    // only those convert to a plain function pointer.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        void (*setup)();
        const char* message;
        bool file_remains;
    } cases[] = {
        {"unmapped drive", {"Q:"}, [] {}, "DRIVE NAME SPECIFICATION ERROR.", false},
        {"write-protected disk test",
         {"T:"},
         [] {
             fault_plan.create_error_at = 1;
             fault_plan.create_critical = CRIT_WRITE_PROTECT;
         },
         "WRITE PROTECT ERROR !!", false},
        {"disk test drive not ready",
         {"T:"},
         [] {
             fault_plan.create_error_at = 1;
             fault_plan.create_error = DOS_PATH_NOT_FOUND;
             fault_plan.create_critical = CRIT_NOT_READY;
         },
         "NOT READY ERROR !!    ", false},
        {"error outside the table",
         {"T:"},
         [] {
             fault_plan.create_error_at = 1;
             fault_plan.create_error = DOS_TOO_MANY_FILES;
         },
         "DISK ACCESS ERROR !! (DOS ERROR 4)", false},
        {"settings file refused",
         {"T:"},
         [] { fault_plan.open_error_at = 1; },
         "OPEN ERROR !!         ", false},
        {"short first write",
         {"T:"},
         [] {
             fault_plan.short_write_at = 1;
             fault_plan.short_write_bytes = 1;
         },
         "DISK FULL !!          ", false},
        // The file is written whole or not at all: a failed write leaves
        // no half-made file behind.
        {"write that stops part way",
         {"T:"},
         [] {
             fault_plan.short_write_at = 1;
             fault_plan.short_write_bytes = 5;
         },
         "DISK FULL !!          ", false},
        {"write protect on write", {"T:"}, [] { fault_plan.write_protect_at = 1; }, "WRITE PROTECT ERROR !!", false},
        {"write error", {"T:"}, [] { fault_plan.write_error_at = 1; }, "WRITE ERROR !!        ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(settings_path().c_str());
        reset_installer_state();
        // Must come before setup(), or it would wipe the fault just armed; without it a fault of
        // the previous case could strike in this one.
        reset_fault_plan();
        c.setup();
        RunResult r = run("Space 2 Esc Enter", c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_FALSE(r.script_ended);
        // The message comes after the terminal is restored, so it stands at the top left of the
        // cleared screen and is not erased by the clean-up.
        std::string tail = CLEAR + RESTORE + c.message + "\n";
        ASSERT_GE(r.out.size(), tail.size());
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
        EXPECT_FALSE(inst.hooks_installed);
        // The probe file of the disk test must be gone even when the run fails at or after that
        // test.
        EXPECT_FALSE(test::file_exists(dir.file("@@@@0")));
        EXPECT_EQ(test::file_exists(settings_path()), c.file_remains);
    }
}

TEST_F(Installer, ALinkAtAnyNameItWritesIsNeverFollowed) {
    // The probe file and the new file are the installer's own to replace, so a link there is
    // removed and the run succeeds. At the settings and lock names the run stops with the given
    // text instead.
    struct Case {
        const char* name;
        const char* refusal;  // nullptr: written, the link removed
    } cases[] = {
        {"@@@@0", nullptr},
        {"KEM@SYS.kemnew", nullptr},
        {"KEM@SYS", "OPEN ERROR !!"},
        {"KEMTOOL.LCK", INSTALLER_BAD_LOCK},
    };
    for (const Case& c : cases) {
        // Both targets are tried because they would fail differently: a followed link to a file
        // would change its contents, one to a folder could leave new files inside it.
        for (bool to_folder : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (to_folder ? ", a link to a folder" : ", a link to a file"));
            test::TempDir outside;
            test::write_file_bytes(outside.file("victim"), Bytes{'k', 'e', 'e', 'p'});
            ASSERT_EQ(::mkdir(outside.file("folder").c_str(), 0755), 0);
            const std::string link = dir.file(c.name);
            ::unlink(link.c_str());
            ::unlink(settings_path().c_str());
            ASSERT_EQ(::symlink(to_folder ? outside.file("folder").c_str() : outside.file("victim").c_str(), link.c_str()), 0);
            reset_installer_state();
            RunResult r = run("Space Esc Enter");
            EXPECT_EQ(test::read_file_bytes(outside.file("victim")), (Bytes{'k', 'e', 'e', 'p'}));
            EXPECT_EQ(test::files_in(outside.file("folder")), 0);
            struct stat st {};
            // lstat looks at the link itself; stat would follow it and report the target.
            const bool still_link = ::lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
            if (c.refusal) {
                EXPECT_EQ(r.code, 1);
                EXPECT_NE(r.out.find(c.refusal), std::string::npos) << r.out;
            } else {
                EXPECT_EQ(r.code, 0) << r.out;
                EXPECT_FALSE(still_link);
                EXPECT_EQ(settings_bytes(), block(1, 1, 1));
            }
            ::unlink(link.c_str());
        }
    }
}

TEST_F(Installer, ReadOnlyDataDirectoryIsAWriteProtectedDisk) {
    // Permission bits do not stop root, so the directory would not be read-only for it.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes to read-only directories (the terminal test covers it)";
    // The mode is put back straight after the run and before the checks, so that the directory can
    // be emptied again whatever they find.
    ASSERT_EQ(::chmod(dir.path.c_str(), 0555), 0);
    RunResult r = run("Space Esc Enter");
    ::chmod(dir.path.c_str(), 0755);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find(RESTORE + "WRITE PROTECT ERROR !!\n"), std::string::npos);
}

TEST_F(Installer, CommandLine) {
    // A drive is exactly one letter and a colon, in either case; "b:" is stored as "B:KEM@SYS".
    // With no argument the name has no drive, so the file belongs to the current directory.
    struct Case {
        std::vector<std::string> args;
        const char* diskettes;  // KEM_DISKETTE_DRIVES, nullptr unset
        const char* map;        // KEM_DISKETTE_MAP
        const char* settings_name;  // nullptr: refused
    } cases[] = {
        {{}, nullptr, nullptr, "KEM@SYS"},
        {{"b:"}, nullptr, nullptr, "B:KEM@SYS"},
        {{"T:"}, nullptr, nullptr, "T:KEM@SYS"},
        {{"b"}, nullptr, nullptr, nullptr},
        {{"b:x"}, nullptr, nullptr, nullptr},
        {{"1:"}, nullptr, nullptr, nullptr},
        {{"bb"}, nullptr, nullptr, nullptr},
        {{"T:", "T:"}, nullptr, nullptr, nullptr},
        // One diskette drive, seen as A: B: is refused, A: and hard disks pass.
        {{"B:"}, "1", "A", nullptr},
        {{"A:"}, "1", "A", "A:KEM@SYS"},
        {{"B:"}, "1", "B", "B:KEM@SYS"},
        {{"C:"}, "1", "A", "C:KEM@SYS"},
        {{"B:"}, "2", "A", "B:KEM@SYS"},
    };
    for (const Case& c : cases) {
        std::string all;
        for (const auto& a : c.args) all += a + " ";
        SCOPED_TRACE(all + (c.diskettes ? c.diskettes : "-"));
        reset_installer_state();
        if (c.diskettes) ::setenv("KEM_DISKETTE_DRIVES", c.diskettes, 1); else ::unsetenv("KEM_DISKETTE_DRIVES");
        if (c.map) ::setenv("KEM_DISKETTE_MAP", c.map, 1); else ::unsetenv("KEM_DISKETTE_MAP");
        // Called after the variables are set, so that the values of this case are the ones in
        // force when the command line is checked.
        load_diskette_facts();
        std::vector<std::string> store{"/usr/bin/keminst"};
        store.insert(store.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (auto& s : store) argv.push_back(s.data());
        int r = check_installer_command_line(static_cast<int>(store.size()), argv.data());
        if (c.settings_name) {
            EXPECT_EQ(r, 0);
            EXPECT_STREQ(inst.settings_name.data(), c.settings_name);
        } else {
            EXPECT_EQ(r, -1);
        }
    }
}

TEST_F(Installer, RefusedCommandLineTouchesNothing) {
    RunResult r = run("Space Esc Enter", {"T"});
    EXPECT_EQ(r.code, 1);
    // Compared as a whole: no escape sequence may appear, because the argument is refused before
    // the screen is taken over.
    EXPECT_EQ(r.out, "DRIVE NAME SPECIFICATION ERROR.\n");
    // Space, Esc and Enter are still queued, so no key was read either.
    EXPECT_EQ(bios_keys_waiting(), 3u);
    EXPECT_FALSE(test::file_exists(settings_path()));
}

TEST_F(Installer, NoArgumentUsesTheCurrentDirectory) {
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(::chdir(dir.path.c_str()), 0);
    RunResult r = run("Space Down 2 Esc Enter", {});
    // Goes back before the results are checked, so that later tests run in their usual directory.
    // The working directory belongs to the whole process.
    EXPECT_EQ(::chdir(old), 0);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(settings_bytes(), block(1, 4, 1));
}

TEST_F(Installer, DataDirNamesTheDirectoryOfTheSettings) {
    // A second, empty directory, so that a file written to the working directory instead of the
    // named one is noticed.
    test::TempDir cwd;
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(::chdir(cwd.path.c_str()), 0);
    RunResult r = run("Space Down 2 Esc Enter", {"--data-dir=" + dir.path});
    EXPECT_EQ(::chdir(old), 0);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(settings_bytes(), block(1, 4, 1));
    EXPECT_EQ(test::files_in(cwd.path), 0) << "nothing in the working directory, the probe file included";
}

TEST_F(Installer, TerminationSignalRestoresTheTerminalAndWritesNothing) {
    test::write_file_bytes(settings_path(), block(2, 4, 3));
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        reset_installer_state();
        sys.shutting_down = false;
        // Arrives while the menu waits.
        test::queue_keys("Space 1");
        // Raises the signal only once the keys are used up, that is, after port 1 has been chosen
        // and the menu waits again. The test of shutting_down keeps it from being raised anew
        // while the program is already ending.
        sys.pump_hook = [] {
            if (bios_keys_waiting() == 0 && !sys.shutting_down) sys.pending_signal = pending;
        };
        pending = sig;
        RunResult r = run("");
        // Taken out as soon as the run is over, so that no later run gets a signal from it.
        sys.pump_hook = nullptr;
        sys.pending_signal = 0;
        EXPECT_EQ(r.code, 1);
        EXPECT_FALSE(r.script_ended);
        EXPECT_FALSE(inst.hooks_installed);
        EXPECT_FALSE(inst.screen_taken);
        // SIGHUP stands for a terminal that has gone away, so the closing sequences are asked for
        // only after SIGTERM.
        if (sig == SIGTERM) {
            std::string tail = CLEAR + RESTORE;
            ASSERT_GE(r.out.size(), tail.size());
            EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
        }
        // Port 1 was chosen on the screen but never confirmed, so the file must still hold port 2.
        EXPECT_EQ(settings_bytes(), block(2, 4, 3));
    }
}

}  // namespace
}  // namespace kem
