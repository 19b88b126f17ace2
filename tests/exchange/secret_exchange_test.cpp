// The secret area from the command line: the password asked with echo off
// and checked as the screen checks it, the secret set imported scrambled
// and exported in clear only into the file the user named.
#include <gtest/gtest.h>
#include <pty.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "exchange_fixture.h"
#include "support/flow.h"

namespace kem {
namespace {

using test::register_password;
using test::TempDir;

// Runs the secret area's import, export and sync against throwaway data directories and judges
// them by exit code, console words and the files left behind. Three of the tests go through
// run_secret, which swaps the password prompt for a hook that answers from typed_password and
// counts its calls in asked, so both hold values of the latest run only. The echo test instead
// starts the built program on a pseudo-terminal, because echo can only be seen there. In each test
// the password has to be registered before a secret command can succeed, and the clear card files
// are kept outside the data directory so that they do not disturb the checks on it.
const std::string CARDS =
    "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:HIDDEN PERSON\r\nTEL:999\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:HIDDEN BOSS\r\nORG:HIDDEN CO\r\nEND:VCARD\r\n";

// The prompt hook captures nothing, so its answer and its call count have to live at file scope.
const char* typed_password = "";
int asked = 0;

// Sets the answer and clears the count before the program starts, so asked tells how often this
// one run prompted. Only the pointer to the password is kept, so the text has to outlive the run;
// the callers pass string literals.
test::FlowResult run_secret(const std::string& dir, std::vector<std::string> args, const char* password) {
    typed_password = password;
    asked = 0;
    return test::run_program(dir, args, "", [] {
        command_line.read_password = [](const char*, std::string& typed) {
            ++asked;
            typed = typed_password;
            return 0;
        };
    });
}

// A file that does not exist counts as not holding the text.
bool holds(const std::string& path, const std::string& text) {
    return test::file_exists(path) && test::file_text(path).find(text) != std::string::npos;
}

TEST(SecretExchange, TheSecretSetComesInScrambledAndGoesOutInClearOnlyIntoTheNamedFile) {
    TempDir dir, out;
    register_password(dir.path, "OPEN SESAME");
    test::write_file_bytes(out.file("in.vcf"), std::vector<unsigned char>(CARDS.begin(), CARDS.end()));
    test::FlowResult i = run_secret(dir.path, {"--import", "vcard", "--secret", out.file("in.vcf")}, "OPEN SESAME");
    ASSERT_EQ(i.exit_code, 0) << i.console;
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(test::file_exists(dir.file("KEMTOOL.TEL"))) << "nothing went into the open area";
    ASSERT_TRUE(test::file_exists(dir.file("HKN@OSM.TEL")));
    ASSERT_TRUE(test::file_exists(dir.file("HKN@OSM.BSI")));
    // Nothing in the data directory holds the entries in clear, the undo
    // snapshot included.
    test::ProcessResult grep = test::run_shell("grep -rl 'HIDDEN' '" + dir.path + "'");
    // grep ends with 0 as soon as one file matches, so any other code is wanted here. The search
    // is recursive and takes in the undo folder; in.vcf with its clear text lies in out, beyond
    // the searched tree.
    EXPECT_NE(grep.exit_code, 0) << grep.output;

    test::FlowResult e = run_secret(dir.path, {"--export", "vcard", "--secret", "-o", out.file("secret.vcf")}, "OPEN SESAME");
    ASSERT_EQ(e.exit_code, 0) << e.console;
    EXPECT_NE(e.console.find("The secret entries are in clear in " + out.file("secret.vcf")), std::string::npos)
        << e.console;
    EXPECT_TRUE(holds(out.file("secret.vcf"), "FN:HIDDEN PERSON"));
    EXPECT_TRUE(holds(out.file("secret.vcf"), "ORG:HIDDEN CO"));
    struct stat st {};
    ASSERT_EQ(::stat(out.file("secret.vcf").c_str(), &st), 0);
    // The mask drops the file type bits that stat returns along with the permissions; 0600 leaves
    // group and others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "only its owner may read the secret set";
    // The open set's export does not hold them.
    test::FlowResult o = test::run_cli(dir.path, {"--export", "vcard", "-o", out.file("open.vcf")});
    ASSERT_EQ(o.exit_code, 0);
    EXPECT_FALSE(holds(out.file("open.vcf"), "HIDDEN"));
}

TEST(SecretExchange, AWrongPasswordOrNoneRegisteredDoesNothing) {
    TempDir dir, out;
    test::write_file_bytes(out.file("in.vcf"), std::vector<unsigned char>(CARDS.begin(), CARDS.end()));
    test::FlowResult none = run_secret(dir.path, {"--import", "vcard", "--secret", out.file("in.vcf")}, "ANY");
    EXPECT_EQ(none.exit_code, 1);
    // With no password registered the run has to end before the prompt, so the hook is never
    // reached.
    EXPECT_EQ(asked, 0) << "no password to check against";
    register_password(dir.path, "RIGHT");
    // Two of these differ from RIGHT in letter case or by one trailing blank, so the comparison
    // has to be exact; the empty one shows that just pressing Enter does not get in.
    for (const char* wrong : {"WRONG", "right", "", "RIGHT "}) {
        test::FlowResult r = run_secret(dir.path, {"--import", "vcard", "--secret", out.file("in.vcf")}, wrong);
        EXPECT_EQ(r.exit_code, 1) << wrong;
        // The one file is the settings file that register_password left, so the refused import has
        // written no secret file beside it.
        EXPECT_EQ(test::files_in(dir.path), 1) << "only the settings file: " << wrong;
        test::FlowResult x = run_secret(dir.path, {"--export", "ical", "--secret", "-o", out.file("x.ics")}, wrong);
        EXPECT_EQ(x.exit_code, 1) << wrong;
        EXPECT_FALSE(test::file_exists(out.file("x.ics")));
    }
}

// The password on a real terminal: asked with echo off, the terminal's
// modes back afterwards, and the typed password nowhere in what it shows.
TEST(SecretExchange, TheRealProgramAsksForThePasswordWithEchoOff) {
    TempDir dir, out;
    register_password(dir.path, "PTY PASS");
    int master = -1;
    // The child gets the slave side as its controlling terminal and as standard input, output and
    // error; the parent talks to it through master. No modes are passed, so the terminal starts
    // with its defaults, echo included.
    pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The codes 99 and 98 tell a failed chdir from a failed exec in the status checked below.
        // _exit leaves without running the destructors of the test objects that the fork copied.
        if (::chdir(dir.path.c_str()) != 0) ::_exit(99);
        const std::string target = out.file("s.ics");
        ::execl(KEM_BINARY_DIR "/kemtool", "kemtool", "--export", "ical", "--secret", "-o", target.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(98);
    }
    std::string shown;
    // Collects output in shown until the wanted words turn up anywhere in it, also when they
    // arrive split over several reads. A silent program is given up after 200 waits of 50 ms,
    // about ten seconds.
    auto read_until = [&](const std::string& what) {
        char buf[512];
        for (int tries = 0; tries < 200 && shown.find(what) == std::string::npos; ++tries) {
            fd_set set;
            // select overwrites the set, and on Linux the timeout too, so both are built anew each
            // turn.
            FD_ZERO(&set);
            FD_SET(master, &set);
            timeval tv{0, 50000};
            if (::select(master + 1, &set, nullptr, nullptr, &tv) <= 0) continue;
            ssize_t n = ::read(master, buf, sizeof buf);
            // Once the program has closed its side the read yields no more data, and waiting
            // longer would be pointless.
            if (n <= 0) break;
            shown.append(buf, static_cast<size_t>(n));
        }
        return shown.find(what) != std::string::npos;
    };
    ASSERT_TRUE(read_until("Password of the secret area: ")) << shown;
    termios while_asking{};
    // Both ends of a pseudo-terminal share one set of modes, so the master shows what the program
    // has set. The prompt was awaited first, so echo has to be off by the time the question is
    // visible.
    ASSERT_EQ(::tcgetattr(master, &while_asking), 0);
    EXPECT_EQ(while_asking.c_lflag & ECHO, 0u) << "echo is off while the password is typed";
    // Eight characters and the newline that hands the line to the program make the 9 bytes.
    ASSERT_EQ(::write(master, "PTY PASS\n", 9), 9);
    EXPECT_TRUE(read_until("Written to")) << shown;
    termios after{};
    if (::tcgetattr(master, &after) == 0) {
        EXPECT_NE(after.c_lflag & ECHO, 0u) << "echo is back";
    }
    int status = 0;
    // The wait comes before the master is closed, since closing it would hang up the terminal of a
    // program still running.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    // This covers everything read from the start on, so an echo of the typed line before or after
    // the answer would show up here.
    EXPECT_EQ(shown.find("PTY PASS"), std::string::npos) << shown;
    EXPECT_TRUE(test::file_exists(out.file("s.ics")));
}

}  // namespace
}  // namespace kem

namespace kem {
namespace {

// A sync of the secret area: after its password, with the secret pairs,
// into files that only their owner can read, its state beside the secret
// files; the open area's entries stay out of it.
TEST(SecretExchange, TheSecretAreaSyncsWithItsOwnFolderAfterItsPassword) {
    TempDir dir, in, folder;
    register_password(dir.path, "SESAME");
    test::write_file_bytes(in.file("c.vcf"), std::vector<unsigned char>(CARDS.begin(), CARDS.end()));
    ASSERT_EQ(run_secret(dir.path, {"--import", "vcard", "--secret", in.file("c.vcf")}, "SESAME").exit_code, 0);
    const std::string open = "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:OPEN PERSON\r\nEND:VCARD\r\n";
    test::write_file_bytes(in.file("o.vcf"), std::vector<unsigned char>(open.begin(), open.end()));
    // The open entry goes into the same data directory, so its absence from the folder later shows
    // that the two areas are kept apart.
    ASSERT_EQ(test::run_cli(dir.path, {"--import", "vcard", in.file("o.vcf")}).exit_code, 0);
    EXPECT_NE(run_secret(dir.path, {"--sync", "vcard", "--secret", folder.path}, "WRONG").exit_code, 0);
    EXPECT_EQ(test::files_in(folder.path), 0) << "nothing without the password";
    const test::FlowResult r = run_secret(dir.path, {"--sync", "vcard", "--secret", folder.path}, "SESAME");
    ASSERT_EQ(r.exit_code, 0) << r.console << r.errors;
    EXPECT_EQ(asked, 1);
    EXPECT_NE(r.console.find("The secret entries are in clear in"), std::string::npos) << r.console;
    std::string all;
    int files = 0;
    if (DIR* d = ::opendir(folder.path.c_str())) {
        while (dirent* e = ::readdir(d)) {
            // Skips the entries "." and ".." and other dot names, so that files counts only the
            // items of the folder.
            if (e->d_name[0] == '.') continue;
            ++files;
            struct stat st;
            ASSERT_EQ(::stat(folder.file(e->d_name).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u) << e->d_name;
            all += test::file_text(folder.file(e->d_name));
        }
        ::closedir(d);
    }
    // One file for each of the two cards in CARDS; a third would mean that the open entry had come
    // along.
    EXPECT_EQ(files, 2);
    EXPECT_NE(all.find("HIDDEN PERSON"), std::string::npos);
    EXPECT_EQ(all.find("OPEN PERSON"), std::string::npos);
    EXPECT_TRUE(test::file_exists(dir.file("HKN@OSM.VSY")));
    // The open area was never synced here, so it must have no sync state of its own.
    EXPECT_FALSE(test::file_exists(dir.file("KEMTOOL.VSY")));
}

}  // namespace
}  // namespace kem
