// F9 in the modes: the first registration, entering with the password,
// leaving, the password change, and what wrong passwords, foreign secret
// files and damaged settings files get.
#include <gtest/gtest.h>

#include "screen/program_state.h"
#include "secret/password_record.h"
#include "secret/secret_support.h"
#include "support/book_files.h"
#include "support/fault_plan.h"

namespace kem {
namespace {

using namespace kem::test;

// The area key: it stands in the password record and scrambles the secret files. Files written
// under OTHER_KEY therefore look like those of another registration.
constexpr uint8_t KEY = 0x6B;
constexpr uint8_t OTHER_KEY = 0x2D;

// Column, row and text of boxes that come and go while keys are played. run_watching looks for
// them during the run and seen tells afterwards whether they turned up.
const Watch REGISTERED_BOX{19, 8, "REGISTERED !!"};
const Watch OK_BOX{23, 8, "OK !!"};
const Watch OK_LABEL{14, 8, "PASSWORD"};

// Compares the two words apart, so the column between them, 56 here and 53 in the next box, is
// left open.
bool mismatch_shown() { return row_text(48, 11, 8) == "PASSWORD" && row_text(57, 11, 11) == "MISMATCH !!"; }
bool not_registered_shown() { return row_text(45, 11, 8) == "PASSWORD" && row_text(54, 11, 17) == "NOT REGISTERED !!"; }
bool secret_box_shown() {
    return row_text(42, 4, 11) == "S E C R E T" && is_reverse(42, 4) && row_text(33, 5, 8) == "PASSWORD";
}
// Asks for both the tab and the state flag, since a tab drawn without the switch of files, or the
// reverse, would not be the secret area.
bool in_secret_area() { return tab_shown(KIND_SECRET) && kind_state.secret_set_active == 1; }

Bytes file(const TempDir& dir, const char* name) { return read_file_bytes(dir.file(name)); }

// Each run_keys starts the program again on the same directory. Files carry over from run to run,
// while the screen and mode begin afresh, so every key string leads in from the start. F1 opens
// the telephone mode and F2 changes between the OUT and IN bars.
TEST(SecretEntry, FirstF9WithTheOutBarAsksForTheInBar) {
    TempDir dir;
    run_keys(dir.path, "F1 F9 F9");
    EXPECT_TRUE(not_registered_shown()) << screen_dump();
    EXPECT_FALSE(secret_box_shown()) << "the OUT bar only tells, F9 again changes nothing";

    run_keys(dir.path, "F1 F9 F2");
    EXPECT_TRUE(secret_box_shown()) << screen_dump();
    EXPECT_TRUE(not_registered_shown());
    EXPECT_EQ(row_text(5, 21, 5), " I N ");

    // An empty entry takes neither Enter nor F9.
    run_keys(dir.path, "F1 F9 F2 Enter F9");
    EXPECT_TRUE(secret_box_shown()) << screen_dump();
    EXPECT_FALSE(file_exists(dir.file("KEM@SYS")));

    // Esc goes back to the mode, F10 and a mode on the bar to that mode.
    run_keys(dir.path, "F1 F9 F2 'AB' Esc");
    EXPECT_EQ(row_text(45, 4, 12), "D  A  T  A  ") << screen_dump();
    EXPECT_TRUE(tab_shown(KIND_TELEPHONE));
    run_keys(dir.path, "F1 F9 F10 F3");
    EXPECT_TRUE(tab_shown(KIND_MEMO)) << screen_dump();
    EXPECT_FALSE(tab_shown(KIND_TELEPHONE));
    EXPECT_FALSE(file_exists(dir.file("KEM@SYS")));
    EXPECT_EQ(kind_state.secret_set_active, 0);
}

const Watch EARLIER_FILES{45, 11, "EARLIER SECRET FILES EXIST."};
const Watch SET_ASIDE{45, 11, "SET ASIDE AS HKN@OSM.*"};
const char* const ASIDE = ".unregistered-20261222-1000";

// Registers over files left from an earlier registration, first refusing and then agreeing, and
// finally stores an entry to see that the new key is the one in use.
TEST(SecretEntry, RegistrationAsksBeforeItSetsEarlierSecretFilesAsideAndEntersTheArea) {
    TempDir dir;
    // KEM@SYS as keminst writes it when it makes the file anew: the
    // settings block, no password record.
    write_file_bytes(dir.file("KEM@SYS"), settings_block());
    // Makes the telephone pair; the loop below adds the other six names with filler, since they
    // need to be moved and not read.
    write_secret_telephone(dir, {"OLD ONE", "OLD TWO"}, OTHER_KEY);
    for (const char* n : {"HKN@OSM.BSI", "HKN@OSM.BMK", "HKN@OSM.MEM", "HKN@OSM.MMK", "HKN@OSM.SCH", "HKN@OSM.SMK"})
        write_file_bytes(dir.file(n), Bytes(20, 7));
    // Kept in the order of prog.secret_names, so the same index finds a file's name and its old
    // content later.
    std::vector<Bytes> before;
    for (const auto& n : prog.secret_names) before.push_back(file(dir, n.data()));
    const int files_before = files_in(dir.path);

    // No: everything stays as it was, and the area is not entered.
    for (const char* no : {"n", "Esc"}) {
        run_watching(dir, std::string("F1 F2 F9 'SESAME' Enter ") + no, {EARLIER_FILES});
        EXPECT_TRUE(seen(EARLIER_FILES.text)) << no;
        EXPECT_FALSE(in_secret_area()) << no;
        EXPECT_EQ(file(dir, "KEM@SYS"), settings_block()) << no;
        // The file count catches copies made under other names, which comparing the known files
        // would miss.
        EXPECT_EQ(files_in(dir.path), files_before) << no;
        for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(file(dir, prog.secret_names[i].data()), before[i]) << no;
    }

    // Yes: each file goes aside, the user is told where, then the area is
    // registered and entered, empty.
    run_watching(dir, "F1 F2 F9 'SESAME' Enter y Esc", {EARLIER_FILES, SET_ASIDE, {45, 12, ASIDE}, REGISTERED_BOX});
    EXPECT_TRUE(seen(SET_ASIDE.text));
    EXPECT_TRUE(seen(ASIDE));
    EXPECT_TRUE(seen("REGISTERED !!"));
    EXPECT_TRUE(in_secret_area()) << screen_dump();
    EXPECT_FALSE(tab_shown(KIND_TELEPHONE));
    EXPECT_EQ(row_text(26, 6, 5), "    0") << "the secret directory starts empty\n" << screen_dump();
    for (size_t i = 0; i < before.size(); ++i) {
        const std::string n = prog.secret_names[i].data();
        EXPECT_FALSE(file_exists(dir.file(n))) << n;
        // A file set aside must have its full content, not just exist under the new name.
        EXPECT_EQ(file(dir, (n + ASIDE).c_str()), before[i]) << n;
    }

    // The settings block stays as keminst wrote it; the record follows.
    const Bytes sys = file(dir, "KEM@SYS");
    ASSERT_GT(sys.size(), 14u);
    EXPECT_EQ(Bytes(sys.begin(), sys.begin() + 10), settings_block());
    EXPECT_EQ(sys[11], 0);
    // The length byte covers all that follows the 14 bytes of block, key word and length word.
    EXPECT_EQ(sys[12], sys.size() - 14);
    EXPECT_EQ(std::string(sys.begin() + 14, sys.begin() + 17), "$y$");
    // The key is chosen by the registration, so the test reads it from the record and uses it to
    // work out the expected telephone file.
    const uint8_t key = sys[10];

    // The entry stored inside is scrambled with the new key, which ends
    // its end slot.
    run_keys(dir.path, "F1 F9 'SESAME' Enter F2 'ANNA' F3 '0171' F4");
    EXPECT_TRUE(in_secret_area()) << screen_dump();
    const Bytes tel = file(dir, "HKN@OSM.TEL");
    EXPECT_EQ(tel, data_file_of({raw_text("ANNA|0171")}, true, key));
    // One entry makes two slots of 384 bytes, the entry itself and the end slot, whose last byte
    // is the area key.
    ASSERT_EQ(tel.size(), 768u);
    EXPECT_EQ(tel.back(), key);
    EXPECT_EQ(file(dir, "HKN@OSM.TMK"), index_file_of({1}));
    EXPECT_FALSE(file_exists(dir.file("KEMTOOL.TEL"))) << "nothing went to the open area";
}

TEST(SecretEntry, AWrongPasswordOrForeignFilesGetMismatch) {
    TempDir dir;
    write_file_bytes(dir.file("KEM@SYS"), legacy_settings("OPEN", KEY));
    // One letter off the right password.
    run_keys(dir.path, "F1 F9 'OPEM' Enter");
    EXPECT_TRUE(mismatch_shown()) << screen_dump();
    EXPECT_EQ(row_text(43, 5, 4), "    ") << "the entry starts again";
    // Typing takes the box away; the password shows as masks.
    run_keys(dir.path, "F1 F9 'OPEM' Enter 'OP'");
    EXPECT_FALSE(mismatch_shown());
    // Two masks and a blank: the mask shows how many characters were typed, and the rejected entry
    // is no longer counted.
    EXPECT_EQ(row_text(43, 5, 3), "** ");
    EXPECT_EQ(kind_state.secret_set_active, 0);

    // Secret files of another registration: the right password fails too,
    // and nothing of theirs changes.
    write_secret_telephone(dir, {"THEIRS"}, OTHER_KEY);
    const Bytes theirs = file(dir, "HKN@OSM.TEL");
    run_keys(dir.path, "F1 F9 'OPEN' Enter");
    EXPECT_TRUE(mismatch_shown()) << screen_dump();
    EXPECT_FALSE(in_secret_area());
    EXPECT_EQ(file(dir, "HKN@OSM.TEL"), theirs);

    // Without them the password opens the area.
    ::unlink(dir.file("HKN@OSM.TEL").c_str());
    ::unlink(dir.file("HKN@OSM.TMK").c_str());
    // The same password succeeds once those files are gone, so they alone caused the mismatch.
    run_watching(dir, "F1 F9 'OPEN' Enter", {OK_BOX, OK_LABEL});
    EXPECT_TRUE(seen("OK !!"));
    EXPECT_TRUE(seen("PASSWORD"));
    EXPECT_TRUE(in_secret_area()) << screen_dump();
}

TEST(SecretEntry, ADamagedSettingsFileIsAReadErrorAndANewRegistrationKeepsTheFilesAside) {
    const Bytes legacy = legacy_settings("OPEN", KEY);
    Bytes long_length = legacy;
    // The length byte says 200 and the file is extended to hold all 200 bytes, so the limit of 160
    // is what fails. The next record claims 30 bytes and has 4, which tests the end of the file.
    long_length[12] = 200;
    long_length.resize(14 + 200, 'A');
    Bytes past_end = legacy;
    past_end[12] = 30;
    struct Case {
        const char* what;
        Bytes sys;
    } cases[] = {
        {"a length above 160", long_length},
        {"a length past the end of the file", past_end},
        {"a hash method it does not know", settings_with_record(KEY, 11, {'$', '1', '$', 'a', 'b', 'c', '$', 'd', 'e', 'f', 'g'})},
        {"bytes of neither form", settings_with_record(KEY, 3, {0x0F, 0x0F, 0x01})},
        {"half a length word", Bytes{4, 0, 2, 0, 2, 0, 4, 0, 3, 0, KEY, 0, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file_bytes(dir.file("KEM@SYS"), c.sys);
        // These files fit the key in the settings file, so the error seen can only come from the
        // record itself.
        write_secret_telephone(dir, {"MINE"}, KEY);
        const Bytes mine = file(dir, "HKN@OSM.TEL");
        run_keys(dir.path, "F1 F9");
        EXPECT_EQ(row_text(45, 10, 27), "       READ ERROR !!       ") << screen_dump();
        // The password opens nothing; the registration asks, and without
        // a yes nothing changes.
        run_keys(dir.path, "F1 F9 Esc F2 'OPEN' Enter n");
        EXPECT_FALSE(in_secret_area());
        EXPECT_EQ(file(dir, "HKN@OSM.TEL"), mine);
        EXPECT_EQ(file(dir, "KEM@SYS"), c.sys);
        run_keys(dir.path, "F1 F9 Esc F2 'OPEN' Enter y Esc");
        EXPECT_TRUE(in_secret_area()) << screen_dump();
        // Even the user's own files go aside, whole, because a new registration does not take over
        // the damaged record's key.
        EXPECT_EQ(file(dir, (std::string("HKN@OSM.TEL") + ASIDE).c_str()), mine);
    }
}

TEST(SecretEntry, ACutSecretPairIsAReadErrorWithItsWholeEntriesAfterThePassword) {
    struct Case {
        const char* what;
        const char* name;
        // The number of bytes left of the named file; entries is the count the area must show
        // afterwards.
        size_t keep;
        const char* entries;
    } cases[] = {
        {"the index cut to nothing", "HKN@OSM.TMK", 0, "    3"},
        {"the index cut to one byte", "HKN@OSM.TMK", 1, "    3"},
        {"the data file cut inside its second record", "HKN@OSM.TEL", 384 + 100, "    1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file_bytes(dir.file("KEM@SYS"), legacy_settings("OPEN", KEY));
        write_secret_telephone(dir, {raw_text("ANNA|0171"), raw_text("BERT|0181"), raw_text("CARL|0191")}, KEY);
        Bytes b = file(dir, c.name);
        b.resize(c.keep);
        write_file_bytes(dir.file(c.name), b);
        run_keys(dir.path, "F1 F9 'OPEN' Enter");
        // Cutting the data file also loses its end slot and the key in it. That must count as
        // damage and not as a foreign file, or the owner would be locked out.
        EXPECT_FALSE(mismatch_shown()) << screen_dump();
        EXPECT_EQ(row_text(45, 10, 27), "       READ ERROR !!       ") << screen_dump();
        run_keys(dir.path, "F1 F9 'OPEN' Enter Esc");
        EXPECT_TRUE(in_secret_area()) << screen_dump();
        EXPECT_EQ(row_text(26, 6, 5), c.entries) << "every whole entry is taken back\n" << screen_dump();
    }
}

TEST(SecretEntry, ClearEmptiesTheEntryAndCodePutsACharacterIn) {
    TempDir dir;
    write_file_bytes(dir.file("KEM@SYS"), legacy_settings("OPEN", KEY));
    run_keys(dir.path, "F1 F9 'XYZ' F1 'OPEN' Enter");
    EXPECT_TRUE(in_secret_area()) << "CLEAR threw XYZ away\n" << screen_dump();
    // A character of the code table is part of the password.
    TempDir fresh;
    // F6 and 9 open the code table, and the first Enter picks a character from it. Three masks
    // show that it was added and that the Enter did not yet send the entry.
    run_keys(fresh.path, "F1 F2 F9 'AB' F6 9 Enter");
    EXPECT_EQ(row_text(43, 5, 4), "*** ") << screen_dump();
    // The second Enter sends the password, which registers the area.
    run_keys(fresh.path, "F1 F2 F9 'AB' F6 9 Enter Enter");
    ASSERT_TRUE(in_secret_area());
    // Leaving the picked character out must fail, which proves that it is part of what was hashed.
    run_keys(fresh.path, "F1 F9 'AB' Enter");
    EXPECT_TRUE(mismatch_shown());
    run_keys(fresh.path, "F1 F9 'AB' F6 9 Enter Enter");
    EXPECT_TRUE(in_secret_area()) << screen_dump();
}

TEST(SecretEntry, OneHundredAndSixtyCharactersAreTakenAndNotTheNext) {
    TempDir dir;
    const std::string longest(PASSWORD_MAX, 'K');
    run_keys(dir.path, "F1 F2 F9 '" + longest + "X'");
    // 160 masks fill five rows of 32 exactly, so a 161st would have no place in the box.
    for (int row = 5; row <= 9; ++row) EXPECT_EQ(row_text(43, row, 32), std::string(32, '*')) << row;
    run_keys(dir.path, "F1 F2 F9 '" + longest + "X' Enter");
    ASSERT_TRUE(in_secret_area()) << screen_dump();
    // If the X had been accepted at registration, 160 characters would now be a mismatch.
    run_keys(dir.path, "F1 F9 '" + longest + "' Enter");
    EXPECT_TRUE(in_secret_area()) << "the 161st character was not taken\n" << screen_dump();
}

TEST(SecretEntry, TheTypedPasswordIsNeverDrawn) {
    TempDir dir;
    bool drawn = false;
    // Called during the run, so it also sees screens that are gone by the end. It searches all 25
    // rows, since a password could show up outside its entry field.
    auto look = [&drawn] {
        for (int r = 0; r < 25; ++r)
            if (row_text(0, r, 80).find("ZY") != std::string::npos) drawn = true;
    };
    // Registration, a mismatch, entering, and the change inside.  Each
    // password holds "ZY-Z": the hash's letters (./0-9A-Za-z) have no "-",
    // so the stored hash cannot hold it by chance, as it now and then
    // held "ZY".
    run_watching(dir, "F1 F2 F9 'ZY-ZY-ZY' Enter", {}, look);
    // A shorter password is refused first, then the right one enters, and CLEAR with F9 leads to
    // the change, where a third password is typed.
    run_watching(dir, "F1 F9 'ZY-Z' Enter 'ZY-ZY-ZY' Enter F1 F9 F2 F6 4 'ZY-ZY' Enter", {}, look);
    EXPECT_TRUE(in_secret_area()) << screen_dump();
    EXPECT_FALSE(drawn);
    const Bytes sys = file(dir, "KEM@SYS");
    EXPECT_EQ(std::string(sys.begin(), sys.end()).find("ZY-Z"), std::string::npos);
}

TEST(SecretEntry, AnOlderRecordIsAcceptedAndReplacedByTheHashAtTheNextChange) {
    TempDir dir;
    write_file_bytes(dir.file("KEM@SYS"), legacy_settings("OPEN", KEY));
    // CLEAR then F9 inside the area: the change, not the way out.
    run_keys(dir.path, "F1 F9 'OPEN' Enter F1 F9");
    EXPECT_TRUE(secret_box_shown()) << screen_dump();
    EXPECT_TRUE(in_secret_area());
    // Given up, the record stays.
    run_keys(dir.path, "F1 F9 'OPEN' Enter F1 F9 Esc");
    EXPECT_TRUE(in_secret_area());
    // Opening the change and giving it up must not rewrite the older form as a hash; the file
    // stays byte for byte.
    EXPECT_EQ(file(dir, "KEM@SYS"), legacy_settings("OPEN", KEY));
    // With the IN bar, F6 and "4 DATA ITEM EDIT" take the new password.
    run_watching(dir, "F1 F9 'OPEN' Enter F1 F9 F2 F6 4 'NEWPW' Enter", {REGISTERED_BOX});
    EXPECT_TRUE(seen("REGISTERED !!"));
    EXPECT_TRUE(in_secret_area()) << screen_dump();
    const Bytes sys = file(dir, "KEM@SYS");
    ASSERT_GT(sys.size(), 14u);
    EXPECT_EQ(Bytes(sys.begin(), sys.begin() + 10), settings_block());
    // The secret files are scrambled with this key, so a password change that replaced it would
    // make them foreign to their own record.
    EXPECT_EQ(sys[10], KEY) << "the area keeps its key";
    EXPECT_EQ(std::string(sys.begin() + 14, sys.begin() + 17), "$y$");
    // The old password stops working at once, and the new one opens the same area.
    run_keys(dir.path, "F1 F9 'OPEN' Enter");
    EXPECT_TRUE(mismatch_shown());
    run_keys(dir.path, "F1 F9 'NEWPW' Enter");
    EXPECT_TRUE(in_secret_area());
}

TEST(SecretEntry, TheOlderFormsKeyIsASetting) {
    TempDir dir;
    // The third argument is the key that scrambles the password, here not the default. The area
    // key KEY stays the same.
    write_file_bytes(dir.file("KEM@SYS"), legacy_settings("OPEN", KEY, 0x21));
    run_keys(dir.path, "F1 F9 'OPEN' Enter");
    EXPECT_TRUE(mismatch_shown()) << "not under the default key";
    // Both spellings mean 33, so the setting is accepted in hex and in decimal. It is removed
    // right after each run, or the later runs would find it.
    for (const char* value : {"0x21", "33"}) {
        ::setenv("KEM_LEGACY_KEY", value, 1);
        run_keys(dir.path, "F1 F9 'OPEN' Enter");
        ::unsetenv("KEM_LEGACY_KEY");
        EXPECT_TRUE(in_secret_area()) << value;
    }
    ::setenv("KEM_LEGACY_KEY", "300", 1);
    // 300 does not fit in a byte. With the default key still in force, this record, made under
    // 0x21, cannot match.
    run_keys(dir.path, "F1 F9 'OPEN' Enter");
    ::unsetenv("KEM_LEGACY_KEY");
    EXPECT_TRUE(mismatch_shown()) << "no key byte: the default stays";
}

TEST(SecretEntry, F9InsideLeavesTheAreaForTheModeItCameFrom) {
    TempDir dir;
    write_file_bytes(dir.file("KEM@SYS"), legacy_settings("OPEN", KEY));
    write_secret_telephone(dir, {"HIDDEN"}, KEY);
    // Puts one entry into the open area, so each area has an entry of its own and the list shows
    // which one is in use.
    run_keys(dir.path, "F1 F2 'OUTSIDE' F4 F2");
    run_keys(dir.path, "F1 F9 'OPEN' Enter S-Down");
    EXPECT_EQ(list_row(1), "HIDDEN") << screen_dump();
    EXPECT_TRUE(in_secret_area());
    // F9 without a CLEAR before it leaves, and the list then shows the open area's entry.
    run_keys(dir.path, "F1 F9 'OPEN' Enter F9 S-Down");
    EXPECT_EQ(list_row(1), "OUTSIDE") << screen_dump();
    EXPECT_TRUE(tab_shown(KIND_TELEPHONE));
    EXPECT_FALSE(tab_shown(KIND_SECRET));
    EXPECT_EQ(row_text(49, 23, 7), " RANDOM") << "the OUT bar is up";
    // Another mode inside the area keeps the SECRET tab, and its F9 leaves
    // for that mode.
    run_keys(dir.path, "F1 F9 'OPEN' Enter F10 F3");
    EXPECT_TRUE(in_secret_area()) << screen_dump();
    EXPECT_FALSE(tab_shown(KIND_MEMO));
    run_keys(dir.path, "F1 F9 'OPEN' Enter F10 F3 F9");
    EXPECT_TRUE(tab_shown(KIND_MEMO)) << screen_dump();
    EXPECT_FALSE(tab_shown(KIND_SECRET));
    EXPECT_EQ(kind_state.secret_set_active, 0);
    // Moving in and out must not carry the hidden entry into the open telephone file.
    EXPECT_EQ(stored_texts(dir.path, KIND_TELEPHONE), std::vector<std::string>{"OUTSIDE"});
}

TEST(SecretEntry, TheScheduleEntersAndLeavesTheAreaToo) {
    TempDir dir;
    write_file_bytes(dir.file("KEM@SYS"), legacy_settings("OPEN", KEY));
    run_keys(dir.path, "F4 F9 'OPEN' Enter");
    EXPECT_TRUE(in_secret_area()) << screen_dump();
    // The SECRET tab is the same for every mode, so this heading shows that the schedule is still
    // the one on screen.
    EXPECT_EQ(row_text(13, 2, 16), "*** SCHEDULE ***");
    run_keys(dir.path, "F4 F9 'OPEN' Enter F9");
    EXPECT_TRUE(tab_shown(KIND_SCHEDULE)) << screen_dump();
    EXPECT_EQ(kind_state.secret_set_active, 0);
    // F1 here is CLEAR and not the telephone mode, because the program is already in the area.
    run_keys(dir.path, "F4 F9 'OPEN' Enter F1 F9");
    EXPECT_TRUE(secret_box_shown()) << "CLEAR then F9: the password change\n" << screen_dump();
}

// Registration must be all or nothing: if the disk fails at any of these points, the old files
// keep their names and content, no settings file appears and the user stays in the mode.
TEST(SecretEntry, ASettingsFileThatCannotBeWrittenChangesNothing) {
    struct Case {
        const char* what;
        bool earlier_files;
        // A pointer to the member of the fault plan to set, so one loop can arm either kind of
        // failure.
        int FaultPlan::*fault;
        const char* notice;
    } cases[] = {
        {"no secret files, the disk full", false, &FaultPlan::disk_full_from, "       DISK FULL !!        "},
        {"the copies aside find the disk full", true, &FaultPlan::disk_full_from, "       DISK FULL !!        "},
        {"KEM@SYS cannot be written after the copies", true, &FaultPlan::write_error_at, "      WRITE ERROR !!       "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (c.earlier_files) write_secret_telephone(dir, {"OLD"}, OTHER_KEY);
        const Bytes old = file(dir, "HKN@OSM.TEL");
        const int files_before = files_in(dir.path);
        // The callback below captures nothing, so it reaches these as statics. They outlive a
        // round and are therefore set again for each case.
        static bool armed;
        static int FaultPlan::*fault;
        armed = false;
        fault = c.fault;
        // The y is sent only where earlier files exist, as the question is asked only then. The
        // last Esc closes the error box.
        run_watching(dir, std::string("F1 F2 F9 'SESAME' Enter ") + (c.earlier_files ? "y " : "") + "Esc",
                     {{45, 10, c.notice}}, [] {
                         // The disk fails once the registration's entry is up.
                         if (!armed && not_registered_shown()) {
                             // The callback runs many times while the box is up. Arming once keeps
                             // the failing write fixed; setting it anew each time would push it
                             // ahead of the count. Arming this late also leaves writes at program
                             // start unharmed.
                             armed = true;
                             fault_plan.*fault = fault_plan.write_calls + 1;
                         }
                     });
        EXPECT_TRUE(seen(c.notice));
        EXPECT_FALSE(in_secret_area()) << screen_dump();
        EXPECT_TRUE(tab_shown(KIND_TELEPHONE));
        EXPECT_FALSE(file_exists(dir.file("KEM@SYS")));
        EXPECT_EQ(file(dir, "HKN@OSM.TEL"), old);
        // The count shows that copies already made for setting aside were removed again when a
        // later write failed.
        EXPECT_EQ(files_in(dir.path), files_before) << "no copy is left behind either";
    }
}

}  // namespace
}  // namespace kem
