// The secret area in a real terminal: a password registered, an entry
// stored inside, and after QUIT no file of the data directory holds the
// password or the entry in clear; a new start opens the area with the
// password and shows the entry again.  With KEM@SYS deleted and written
// anew by keminst, nothing secret goes without the question, and every
// file made under umask 022 has the bits it should.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/flow.h"
#include "support/kemtool_terminal.h"
#include "support/tmux_session.h"

namespace kem {
namespace {

using namespace kem::test;

// Drives the built programs through tmux and judges a run by the screen, the exit status, and the
// bytes and permission bits left in the data directory. Keys go out in batches, mostly with a wait
// for a text in between, so that the next batch meets the box it is meant for. The directory
// outlives the sessions, which is how a later start meets the files of an earlier one. names_in
// lists it in whatever order readdir gives, without the two dot entries, and returns an empty list
// when it cannot be opened; holds and mode_of then look at single files.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.emplace_back(e->d_name);
        closedir(d);
    }
    return out;
}

// The string is built from both iterators, so zero bytes in a binary file do not end the search
// early. A match is the plain byte sequence at any offset; text stored in an encoded form does not
// match, which is what the callers rely on.
bool holds(const std::vector<unsigned char>& bytes, const std::string& text) {
    return std::string(bytes.begin(), bytes.end()).find(text) != std::string::npos;
}

using SecretTerminal = KemtoolInTmux;

// Two sessions share one directory. The files are read between them, after the first program has
// exited, and the second session shows that the entry is still readable with the password and was
// not simply lost.
TEST_F(SecretTerminal, NothingOnTheDiskHoldsThePasswordOrTheSecretEntryInClear) {
    const std::string password = "QUOKKA7";
    const std::string entry = "ZEBULON";
    {
        TmuxSession s;
        start(s);
        tmux_send_keys(s, "F1 F9");
        ASSERT_TRUE(tmux_wait_for_text(s, "NOT REGISTERED !!")) << tmux_screen_text(s);
        tmux_send_keys(s, "F2 '" + password + "'");
        ASSERT_TRUE(tmux_wait_for_text(s, "*******")) << tmux_screen_text(s);
        // The wait above has seen seven asterisks, one for each letter of QUOKKA7, so the field is
        // already drawn when the clear text is looked for.
        EXPECT_EQ(tmux_screen_text(s).find(password), std::string::npos) << "the password is shown masked";
        tmux_send_keys(s, "Enter");
        ASSERT_TRUE(tmux_wait_for_text(s, "PASSWORD REGISTERED !!")) << tmux_screen_text(s);
        ASSERT_TRUE(tmux_wait_for_text(s, "DATA ITEMS")) << tmux_screen_text(s);
        tmux_send_keys(s, "'" + entry + "' F3 '0171 555' F4");
        ASSERT_TRUE(tmux_wait_for_text(s, "0171 555")) << tmux_screen_text(s);
        tmux_send_keys(s, "F10 F8");
        EXPECT_EQ(tmux_wait_exit(s), 0);
    }
    const auto names = names_in(data.path);
    // An unreadable or empty directory would let the loop below pass without looking at one file.
    EXPECT_FALSE(names.empty());
    bool secret_pair = false;
    for (const std::string& n : names) {
        // Finding no clear text proves little if the entry was not saved, so the presence of the
        // secret data file is noted as well.
        if (n == "HKN@OSM.TEL") secret_pair = true;
        const auto bytes = read_file_bytes(data.file(n));
        EXPECT_FALSE(holds(bytes, password)) << n;
        EXPECT_FALSE(holds(bytes, entry)) << n;
        EXPECT_FALSE(holds(bytes, "0171 555")) << n;
    }
    EXPECT_TRUE(secret_pair) << "the entry was stored in the secret area";
    {
        TmuxSession s;
        start(s);
        // No F2 this time: with a record in KEM@SYS the password is typed straight away, where the
        // first session had to register it.
        tmux_send_keys(s, "F1 F9 '" + password + "' Enter");
        ASSERT_TRUE(tmux_wait_for_text(s, "PASSWORD OK !!")) << tmux_screen_text(s);
        ASSERT_TRUE(tmux_wait_for_text(s, "DATA ITEMS")) << tmux_screen_text(s);
        tmux_send_keys(s, "S-Down S-Down");
        ASSERT_TRUE(tmux_wait_for_text(s, entry)) << tmux_screen_text(s);
        EXPECT_TRUE(tmux_wait_for_text(s, "0171 555")) << tmux_screen_text(s);
        tmux_send_keys(s, "F10 F8");
        EXPECT_EQ(tmux_wait_exit(s), 0);
    }
}

// lstat looks at the name itself and does not follow a symbolic link. The mask 07777 keeps the
// permission bits with setuid, setgid and sticky, and drops the file type. When the call fails the
// result is 07777, which matches neither 0600 nor 0644, so a missing file fails the comparison.
unsigned mode_of(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777u;
}

// The steps build on each other: files are made with a password, the settings are replaced by ones
// without it, and a new registration is then answered first with n and afterwards with y. The
// bytes of the old secret data file are the yardstick throughout.
TEST_F(SecretTerminal, AfterKeminstRewritesADeletedSettingsFileNothingSecretGoesWithoutTheQuestion) {
    // The umask is set in the command itself, so the result does not depend on the shell that runs
    // the tests. Under 022 a file asked for with 0666 comes out as 0644, while 0600 loses nothing.
    const std::string kemtool = "umask 022; " + start_command(aside, built_kemtool());
    TmuxOptions o;
    o.cwd = data.path;
    {
        TmuxSession s;
        ASSERT_EQ(tmux_start(s, kemtool, o), 0);
        ASSERT_TRUE(pass_banner(s));
        tmux_send_keys(s, "F1 F9 F2 'QUOKKA7' Enter");
        ASSERT_TRUE(tmux_wait_for_text(s, "DATA ITEMS")) << tmux_screen_text(s);
        tmux_send_keys(s, "'ZEBULON' F3 '0171 555' F4");
        ASSERT_TRUE(tmux_wait_for_text(s, "0171 555")) << tmux_screen_text(s);
        // Out of the area, still with the IN bar.
        tmux_send_keys(s, "F9 'OPEN ONE' F3 '0181' F4");
        ASSERT_TRUE(wait_listed(s, "OPEN ONE")) << tmux_screen_text(s);
        tmux_send_keys(s, "F10 F8");
        ASSERT_EQ(tmux_wait_exit(s), 0);
    }
    // The secret files and KEM@SYS are their owner's alone; the others
    // follow the umask.
    for (const char* n : {"HKN@OSM.TEL", "HKN@OSM.TMK", "HKN@OSM.TID", "KEM@SYS"}) EXPECT_EQ(mode_of(data.file(n)), 0600u) << n;
    for (const char* n : {"KEMTOOL.TEL", "KEMTOOL.TMK", "KEMTOOL.TID"}) EXPECT_EQ(mode_of(data.file(n)), 0644u) << n;
    // Kept as the reference for the checks after n and for the copy made after y.
    const std::vector<unsigned char> secret = read_file_bytes(data.file("HKN@OSM.TEL"));

    // KEM@SYS deleted, and made anew by keminst: the settings block alone.
    ASSERT_EQ(::unlink(data.file("KEM@SYS").c_str()), 0);
    {
        TmuxSession s;
        // KEM_DRIVE_T maps the drive T: named on the command line to the data directory, so
        // keminst writes its settings file beside the secret files that are still there.
        ASSERT_EQ(tmux_start(s, "umask 022; KEM_DRIVE_T=" + shell_quote(data.path) + " " +
                                    shell_quote(std::string(KEM_BINARY_DIR) + "/keminst") + " T:"),
                  0);
        ASSERT_TRUE(tmux_wait_for_text(s, "Press any key after inserting data disk."));
        tmux_send_keys(s, "Space");
        ASSERT_TRUE(tmux_wait_for_text(s, "Installation Program"));
        tmux_send_keys(s, "2 Escape");
        ASSERT_TRUE(tmux_wait_for_text(s, "Installation complete."));
        tmux_send_keys(s, "Enter");
        ASSERT_EQ(tmux_wait_exit(s), 0);
    }
    // Ten bytes are the settings block without a password record, which is why the next start
    // reports NOT REGISTERED.
    ASSERT_EQ(read_file_bytes(data.file("KEM@SYS")).size(), 10u);
    EXPECT_EQ(mode_of(data.file("KEM@SYS")), 0600u);

    TmuxSession s;
    ASSERT_EQ(tmux_start(s, kemtool, o), 0);
    ASSERT_TRUE(pass_banner(s));
    tmux_send_keys(s, "F1 F9");
    ASSERT_TRUE(tmux_wait_for_text(s, "NOT REGISTERED !!")) << tmux_screen_text(s);
    tmux_send_keys(s, "F2 'NEWPASS' Enter");
    ASSERT_TRUE(tmux_wait_for_text(s, "EARLIER SECRET FILES EXIST.")) << tmux_screen_text(s);
    EXPECT_EQ(read_file_bytes(data.file("HKN@OSM.TEL")), secret) << "nothing went before the answer";
    tmux_send_keys(s, "n");
    ASSERT_TRUE(tmux_wait_for_text(s, "DATA ITEMS")) << tmux_screen_text(s);
    EXPECT_EQ(read_file_bytes(data.file("HKN@OSM.TEL")), secret);
    // Still ten bytes: answering n has not added a record for NEWPASS either, so the question must
    // come again below.
    EXPECT_EQ(read_file_bytes(data.file("KEM@SYS")).size(), 10u);

    tmux_send_keys(s, "F1 F9 F2 'NEWPASS' Enter");
    ASSERT_TRUE(tmux_wait_for_text(s, "EARLIER SECRET FILES EXIST.")) << tmux_screen_text(s);
    tmux_send_keys(s, "y");
    ASSERT_TRUE(tmux_wait_for_text(s, "SET ASIDE AS HKN@OSM.*")) << tmux_screen_text(s);
    std::string copy;
    for (const std::string& n : names_in(data.path))
        if (n.rfind("HKN@OSM.TEL.unregistered-", 0) == 0) copy = n;
    ASSERT_FALSE(copy.empty());
    // The name after its first eleven characters, from .unregistered- on, is what must appear on
    // the screen, because the box gives the common part as HKN@OSM.*.
    EXPECT_NE(tmux_screen_text(s).find(copy.substr(std::string("HKN@OSM.TEL").size())), std::string::npos)
        << "the box says where\n" << tmux_screen_text(s);
    EXPECT_EQ(read_file_bytes(data.file(copy)), secret);
    EXPECT_EQ(mode_of(data.file(copy)), 0600u) << "a copy is as private as its original";
    tmux_send_keys(s, "Escape");
    ASSERT_TRUE(tmux_wait_for_text(s, "PASSWORD REGISTERED !!")) << tmux_screen_text(s);
    ASSERT_TRUE(tmux_wait_for_text(s, "DATA ITEMS")) << tmux_screen_text(s);
    tmux_send_keys(s, "F10 F8");
    EXPECT_EQ(tmux_wait_exit(s), 0);
    EXPECT_EQ(mode_of(data.file("KEM@SYS")), 0600u);
}

}  // namespace
}  // namespace kem
