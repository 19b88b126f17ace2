// kemtool's command line as the built program answers it: the forms of
// the options, what goes to standard output and what to standard error,
// and the exit codes; the streams "-", /dev/stdout and a FIFO; --data-dir.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/flow.h"
#include "support/tmux_session.h"

namespace kem::test {
namespace {

// The literals join at compile time, which works only while KEM_BINARY_DIR is a macro for a string
// literal. The tests start the built programs through the shell, so both must be built before the
// tests run.
const std::string KEMTOOL = KEM_BINARY_DIR "/kemtool";
const std::string KEMINST = KEM_BINARY_DIR "/keminst";

struct Ran {
    // Stays -1 unless the shell ended with an exit status of its own, and no test expects -1.
    int code = -1;
    std::string out, err;
};

// Binary mode keeps the bytes as written, CR LF included. A file that cannot be opened gives an
// empty string and no error, just as an empty file does.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The program in cwd with the arguments, standard input from the text
// (empty: /dev/null), its two output streams kept apart.
Ran run(const std::string& program, const std::string& cwd, const std::vector<std::string>& args,
        const std::string& input = "", const std::string& env = "") {
    // The captured streams get a directory of their own: tests count the files in cwd, so "in",
    // "out" and "err" must not turn up there.
    TempDir io;
    // env goes in unquoted before the program, so that the shell takes NAME=value words as
    // variables for this one run; a value with blanks must be quoted by the caller. If cd fails,
    // the program does not start and no output files are made, so out and err come back empty.
    std::string cmd = "cd " + shell_quote(cwd) + " && " + env + " " + shell_quote(program);
    for (const std::string& a : args) cmd += " " + shell_quote(a);
    if (!input.empty()) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the command reads it.
        std::ofstream(io.file("in"), std::ios::binary) << input;
        cmd += " <" + shell_quote(io.file("in"));
    } else {
        // A program that reads its input meets the end of file at once instead of waiting on the
        // terminal the tests run in.
        cmd += " </dev/null";
    }
    cmd += " >" + shell_quote(io.file("out")) + " 2>" + shell_quote(io.file("err"));
    Ran r;
    const int status = std::system(cmd.c_str());
    // system() returns a wait status, not the exit code: WEXITSTATUS takes the 2 out of it for a
    // program that ended with exit 2. WIFEXITED has to be asked first, since the code means
    // nothing for a shell ended by a signal.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(io.file("out"));
    r.err = slurp(io.file("err"));
    return r;
}

Ran kemtool(const std::string& cwd, const std::vector<std::string>& args, const std::string& input = "") {
    return run(KEMTOOL, cwd, args, input);
}

// For failure messages only: the words are joined without quoting, so the result must not be run
// as a command.
std::string describe(const std::vector<std::string>& args) {
    std::string s = "kemtool";
    for (const std::string& a : args) s += " " + a;
    return s;
}

// One line of a table of answers: the arguments, the exit code, the whole
// of standard output ("*" for anything) and how standard error begins
// (empty: nothing at all); a usage fault is followed by the usage.
struct Answer {
    std::vector<std::string> args;
    int code;
    // Compared as a whole, so an empty string demands that nothing was written.
    std::string out;
    std::string err;
};

void expect_answers(const std::string& program, const std::string& cwd, const std::string& usage,
                    const std::vector<Answer>& answers) {
    for (const Answer& c : answers) {
        // Cuts the directory off: ".../kemtool" becomes "kemtool". Without a slash rfind gives
        // npos, and npos + 1 wraps to 0, which keeps the whole name.
        std::string typed = program.substr(program.rfind('/') + 1);
        for (const std::string& a : c.args) typed += " " + a;
        // The checks below are the same lines for each row; the trace tells which command a
        // failure belongs to.
        SCOPED_TRACE(typed);
        // Each row is a new process in the same cwd, so a file left by one row would be there for
        // the next.
        const Ran r = run(program, cwd, c.args);
        EXPECT_EQ(r.code, c.code);
        if (c.out != "*") {
            EXPECT_EQ(r.out, c.out);
        }
        // Only as much of standard error as the row gives is compared. An empty prefix matches
        // whatever was written, which is why the next check asks for real silence.
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << r.err;
        if (c.err.empty()) {
            EXPECT_EQ(r.err, "");
        }
        // The usage is searched for anywhere, since a row may stop in the middle of the message,
        // as "both name" does. Rows with code 1 are not held to it.
        if (c.code == 2) {
            EXPECT_NE(r.err.find(usage), std::string::npos) << "the usage follows the fault";
        }
    }
}

const std::string CARDS =
    "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:JOHN SMITH\r\nTEL:0171 123\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:MARY JONES\r\nORG:ACME\r\nEND:VCARD\r\n";

TEST(CommandLineProgram, EveryFormAnswersWithItsStreamsAndExitCode) {
    TempDir dir, other;
    const std::string USAGE = "Usage: kemtool [DRIVE: | --data-dir=DIR]\n";
    // Code 2 answers a command line that is badly put together, code 1 a drive or directory that
    // is refused. Where the refusal goes depends on the action: "foo" alone gets it on standard
    // output, "1:" with --agenda on standard error. Rows ending in USAGE also pin that it comes
    // straight after the message.
    expect_answers(KEMTOOL, dir.path, USAGE, {
        {{"--version"}, 0, "kemtool 1.10\n", ""},
        {{"-V"}, 0, "kemtool 1.10\n", ""},
        {{"--help"}, 0, "*", ""},
        {{"-h"}, 0, "*", ""},
        {{"--export", "vcard", "--help"}, 0, "*", ""},
        {{"--foo"}, 2, "", "kemtool: unknown option '--foo'\n" + USAGE},
        {{"--foo=bar"}, 2, "", "kemtool: unknown option '--foo'\n" + USAGE},
        {{"-x"}, 2, "", "kemtool: unknown option '-x'\n" + USAGE},
        {{"-Vx"}, 2, "", "kemtool: unknown option '-Vx'\n" + USAGE},
        {{"--version=2"}, 2, "", "kemtool: option '--version' takes no value\n"},
        {{"--kind"}, 2, "", "kemtool: option '--kind' needs a value (KIND)\n"},
        {{"--export", "pdf"}, 2, "", "kemtool: --export takes vcard or ical, not 'pdf'\n"},
        {{"--export=ical", "--kind=tel"}, 2, "", "kemtool: --kind goes with --export vcard and --sync vcard only\n"},
        {{"--secret"}, 2, "", "kemtool: --secret goes with --export, --import, --sync and --agenda only\n"},
        {{"-o", "x.vcf"}, 2, "", "kemtool: -o goes with --export only\n"},
        {{"--undo", "--agenda"}, 2, "", "kemtool: --undo and --agenda cannot go together: one action at a time\n"},
        {{"--agenda", "--days=1000"}, 2, "", "kemtool: --days takes a number of days from 0 to 999\n"},
        {{"--agenda", "--days", "-1"}, 2, "", "kemtool: --days takes a number of days from 0 to 999\n"},
        {{"--remind", "--exec="}, 2, "", "kemtool: --exec needs the command to run\n"},
        {{"--import", "vcard"}, 2, "", "kemtool: --import needs the file to read (or - for standard input)\n"},
        {{"--sync", "ical"}, 2, "", "kemtool: --sync needs the folder to sync with\n"},
        {{"--sync", "ical", "-"}, 2, "", "kemtool: --sync needs a folder, not standard input\n"},
        {{"--sync", "ical", "d", "--kind=tel"}, 2, "", "kemtool: --kind goes with --export vcard and --sync vcard only\n"},
        {{"--data-dir", other.path, "B:"}, 2, "", "kemtool: a drive argument and --data-dir both name"},
        // The drive argument the program refuses: its message, and a failure.
        {{"foo"}, 1, "\nDRIVE NAME SPECIFICATION ERROR.\n\n", ""},
        {{"B:", "C:"}, 1, "\nDRIVE NAME SPECIFICATION ERROR.\n\n", ""},
        {{"1:", "--agenda"}, 1, "", "kemtool: DRIVE NAME SPECIFICATION ERROR. ('1:' is no drive letter"},
        {{"Q:", "--agenda"}, 1, "", "kemtool: DRIVE NAME SPECIFICATION ERROR. (Q: stands for no directory"},
        {{"--data-dir", other.file("none"), "--agenda"}, 1, "", "kemtool: the data directory " + other.file("none") +
                                                                    " does not exist\n"},
        // Nothing to export is said, and the empty export still goes out.
        {{"--export=vcard"}, 0, "", "telephone entries: 0 written\nbusiness cards: 0 written\n"
                                    "kemtool: nothing to export: the open area of "},
    });
    EXPECT_EQ(files_in(dir.path), 0) << "no run left a file behind";
}

// The options --help lists, the long ones.
std::set<std::string> help_options(const std::string& help) {
    // A set drops repeats and keeps the names sorted, and the completion test below relies on that
    // order when it compares them with the output of sort.
    std::set<std::string> names;
    std::istringstream lines(help);
    // Two layouts are taken. A long option alone, after six blanks, lands in group 2; "  -o,
    // --output=FILE" lands in group 3 as "--output", since the name stops at "=". The anchor at
    // the line start leaves out options merely mentioned in running text.
    const std::regex form("^  (-[a-zA-Z], )?    (--[a-z-]+)|^  -[a-zA-Z], (--[a-z-]+)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, form)) names.insert(m[2].matched ? m[2].str() : m[3].str());
    }
    return names;
}

TEST(CommandLineProgram, HelpTellsEveryOptionTheExitCodesAndTheEnvironmentInEightyColumns) {
    TempDir dir;
    const Ran r = kemtool(dir.path, {"--help"});
    ASSERT_EQ(r.code, 0);
    // Compared as equal sets, so an option added to the help or dropped from it fails here until
    // this list follows. The same list then checks the manual page.
    const std::set<std::string> want = {"--export", "--import", "--sync", "--undo",   "--agenda", "--remind", "--help",
                                        "--version", "--data-dir", "--kind", "--secret", "--output", "--days",
                                        "--exec"};
    EXPECT_EQ(help_options(r.out), want) << r.out;
    for (const char* part : {"Without an action kemtool runs full-screen", "Exit status:", "Environment:",
                             "KEM_DRIVE_A", "KEM_PRINTER", "KEM_COM1", "KEM_LEGACY_KEY", "128+N"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part;
    std::istringstream lines(r.out);
    // 79 and not 80, so that a full line leaves the last column free and does not make a terminal
    // wrap. The size counts bytes.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;

    // The manual page names each of them too.
    const std::string page = slurp(std::string(KEM_SOURCE_DIR) + "/docs/kemtool.1");
    for (const std::string& o : want) {
        std::string roff;
        // The page is searched in its roff form, where each dash is escaped: "--data-dir" is
        // looked up as "\-\-data\-dir".
        for (char c : o) roff += c == '-' ? "\\-" : std::string(1, c);
        EXPECT_NE(page.find(roff), std::string::npos) << o << " is missing from the manual page";
    }
}

TEST(CommandLineProgram, DashIsStandardInputForAnImportAndStandardOutputForAnExport) {
    TempDir dir;
    // These two cards stay in dir: the exports below read them, and the last import finds them as
    // duplicates.
    const Ran in = kemtool(dir.path, {"--import", "vcard", "-"}, CARDS);
    ASSERT_EQ(in.code, 0) << in.err;
    EXPECT_NE(in.out.find("2 imported"), std::string::npos) << in.out;
    EXPECT_FALSE(file_exists(dir.file("-")));

    // Four ways to name standard output: no -o, "-" as its own word, "-" joined to the option, and
    // the device path. The first list spells out its type because bare braces alone would give the
    // loop nothing to deduce it from.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--export", "vcard"}, {"--export=vcard", "-o", "-"}, {"--export", "vcard", "-o-"},
          {"--export", "vcard", "--output=/dev/stdout"}}) {
        SCOPED_TRACE(describe(args));
        const Ran out = kemtool(dir.path, args);
        EXPECT_EQ(out.code, 0) << out.err;
        EXPECT_NE(out.out.find("FN:JOHN SMITH"), std::string::npos) << out.out;
        EXPECT_NE(out.out.find("FN:MARY JONES"), std::string::npos) << out.out;
        // The report goes beside the data, not into it.
        EXPECT_EQ(out.out.find("written"), std::string::npos);
        EXPECT_NE(out.err.find("telephone entries: 1 written"), std::string::npos) << out.err;
    }
    EXPECT_FALSE(file_exists(dir.file("-")));

    // A faulty file on standard input is named as such.
    const Ran bad = kemtool(dir.path, {"--import", "vcard", "-"}, "BEGIN:VCARD\r\nVERSION:4.0\r\nno colon\r\n");
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("(standard input):3:"), std::string::npos) << bad.err;
    // "--" lets a file's name begin with a dash.
    std::ofstream(dir.file("-cards.vcf"), std::ios::binary) << CARDS;
    const Ran dashed = kemtool(dir.path, {"--import", "vcard", "--", "-cards.vcf"});
    EXPECT_EQ(dashed.code, 0) << dashed.err;
    // The file holds the same two cards imported at the start, so two duplicates show that it was
    // found and read to its end.
    EXPECT_NE(dashed.out.find("2 duplicates skipped"), std::string::npos) << dashed.out;
}

TEST(CommandLineProgram, AnExportIntoAFifoIsWrittenIntoItNotReplacedBesideIt) {
    TempDir dir;
    ASSERT_EQ(kemtool(dir.path, {"--import", "vcard", "-"}, CARDS).code, 0);
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    // Opening a FIFO waits for the other end, so the reader needs its own thread, started before
    // the program; otherwise the program would wait in its open while the test waits for the
    // program.
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        got = ss.str();
    });
    const Ran r = kemtool(dir.path, {"--export", "vcard", "-o", fifo});
    // The reader ends when the writer closes the FIFO. got belongs to that thread until the join,
    // so it must not be looked at earlier.
    reader.join();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(got.find("FN:JOHN SMITH"), std::string::npos) << got;
    struct stat st {};
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    // An export written to a new file and then renamed over the path would leave a regular file
    // here.
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is still there";
}

TEST(CommandLineProgram, DataDirNamesTheDataWhileFileNamesStayWithTheWorkingDirectory) {
    TempDir data, cwd;
    std::ofstream(cwd.file("in.vcf"), std::ios::binary) << CARDS;
    // "in.vcf" exists in cwd alone, so success shows that the relative name was not looked up in
    // the data directory.
    const Ran in = kemtool(cwd.path, {"--data-dir", data.path, "--import", "vcard", "in.vcf"});
    ASSERT_EQ(in.code, 0) << in.err;
    EXPECT_TRUE(file_exists(data.file("KEMTOOL.TEL")));
    EXPECT_TRUE(file_exists(data.file("KEMTOOL.BSI")));
    const Ran out = kemtool(cwd.path, {"--data-dir=" + data.path, "--export", "vcard", "-o", "out.vcf"});
    ASSERT_EQ(out.code, 0) << out.err;
    EXPECT_NE(slurp(cwd.file("out.vcf")).find("FN:MARY JONES"), std::string::npos);
    EXPECT_FALSE(file_exists(data.file("out.vcf")));
    EXPECT_FALSE(file_exists(cwd.file("KEMTOOL.TEL")));
    // An empty directory is said to hold nothing, by its name.
    const Ran empty = kemtool(data.path, {"--data-dir", cwd.path, "--export", "ical"});
    EXPECT_EQ(empty.code, 0);
    EXPECT_NE(empty.err.find("nothing to export: the open area of " + cwd.path + " holds no schedule items"),
              std::string::npos)
        << empty.err;
}

TEST(CommandLineProgram, KeminstAnswersTheSameWay) {
    TempDir dir;
    const std::string USAGE = "Usage: keminst [DRIVE: | --data-dir=DIR]\n";
    // The last row gets past the options, but run() gives it /dev/null as its input, so it stops
    // with code 1 before the menu.
    expect_answers(KEMINST, dir.path, USAGE, {
        {{"--version"}, 0, "keminst 1.10\n", ""},
        {{"-V"}, 0, "keminst 1.10\n", ""},
        {{"--help"}, 0, "*", ""},
        {{"--bar"}, 2, "", "keminst: unknown option '--bar'\n" + USAGE},
        {{"--data-dir"}, 2, "", "keminst: option '--data-dir' needs a value (DIR)\n" + USAGE},
        {{"--data-dir", dir.path, "B:"}, 2, "", "keminst: a drive argument and --data-dir both name"},
        {{"foo"}, 1, "DRIVE NAME SPECIFICATION ERROR.\n", ""},
        {{"A:", "B:"}, 1, "DRIVE NAME SPECIFICATION ERROR.\n", ""},
        {{"--data-dir", dir.file("none")}, 1, "", "keminst: the data directory " + dir.file("none") + " does not exist\n"},
        // Accepted, and then the menu needs its terminal.
        {{"--data-dir=" + dir.path}, 1, "THIS PROGRAM NEEDS A TERMINAL AS ITS KEYBOARD.\n", ""},
    });
    const Ran help = run(KEMINST, dir.path, {"--help"});
    for (const char* part : {"--data-dir=DIR", "--help", "--version", "Exit status:", "Environment:", "KEM_DRIVE_A"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    // This covers the run that named dir as its data directory too: refused for want of a
    // terminal, it wrote nothing.
    EXPECT_EQ(files_in(dir.path), 0);
}

// What the bash completion offers for the words typed so far (the last one
// being completed), one offer a line, sorted.
std::string completions(const std::string& cwd, const std::vector<std::string>& words) {
    std::string array;
    for (const std::string& w : words) array += " " + shell_quote(w);
    // Sets by hand what bash sets at a Tab key, then calls the function and prints its COMPREPLY.
    // COMP_CWORD is the index of the last word: for "kemtool", "--export", "" it is 2, so the
    // empty word must stay an element of the array. words must hold at least one entry, or size()
    // - 1 wraps.
    const std::string script = "source " + shell_quote(std::string(KEM_SOURCE_DIR) + "/completions/kemtool") +
                               "; COMP_WORDS=(" + array + "); COMP_CWORD=" + std::to_string(words.size() - 1) +
                               "; _kemtool; for w in \"${COMPREPLY[@]}\"; do echo \"$w\"; done | sort";
    TempDir io;
    // The script is quoted once more as a whole, because system() hands the line to sh first; bash
    // is named since the script uses arrays.
    const std::string cmd = "cd " + shell_quote(cwd) + " && bash -c " + shell_quote(script) + " >" +
                            shell_quote(io.file("out")) + " 2>/dev/null";
    // The status is that of sort, the last command of the pipe, so no offers at all still counts
    // as success and gives an empty string, as the "--days" case expects.
    if (std::system(cmd.c_str()) != 0) return "(bash failed)";
    return slurp(io.file("out"));
}

TEST(CommandLineProgram, TheBashCompletionOffersWhatTheProgramsTake) {
    TempDir dir;
    // One file and one folder let the cases tell the offers apart: --import takes both, --data-dir
    // and --sync only "backup".
    std::ofstream(dir.file("cards.vcf")) << CARDS;
    ASSERT_EQ(::mkdir(dir.file("backup").c_str(), 0700), 0);
    // Every long option --help lists, and no other.
    const Ran help = kemtool(dir.path, {"--help"});
    std::string listed;
    for (const std::string& o : help_options(help.out)) listed += o + "\n";
    EXPECT_EQ(completions(dir.path, {"kemtool", "-"}), listed);
    // "=" stands as a word of its own in some cases because bash by default splits the typed line
    // there: "--kind=c" reaches the function as "--kind", "=", "c".
    struct Case {
        std::vector<std::string> words;
        std::string offers;
    } cases[] = {
        {{"kemtool", "--ex"}, "--exec\n--export\n"},
        {{"kemtool", "--export", ""}, "ical\nvcard\n"},
        {{"kemtool", "--export", "=", ""}, "ical\nvcard\n"},
        {{"kemtool", "--export", "vcard", "--kind", ""}, "both\ncard\ntel\n"},
        {{"kemtool", "--kind", "=", "c"}, "card\n"},
        {{"kemtool", "--import", "vcard", "c"}, "cards.vcf\n"},
        {{"kemtool", "--import", "vcard", ""}, "-\nbackup\ncards.vcf\n"},
        {{"kemtool", "--data-dir", ""}, "backup\n"},
        {{"kemtool", "--sync", ""}, "ical\nvcard\n"},
        {{"kemtool", "--sync", "vcard", ""}, "backup\n"},
        {{"kemtool", "--export", "ical", "-o", "ca"}, "cards.vcf\n"},
        {{"kemtool", "--agenda", "--days", ""}, ""},
        {{"keminst", "-"}, "--data-dir\n--help\n--version\n"},
    };
    for (const Case& c : cases) {
        std::string typed;
        for (const std::string& w : c.words) typed += w + " ";
        SCOPED_TRACE(typed);
        EXPECT_EQ(completions(dir.path, c.words), c.offers);
    }
}

TEST(CommandLineProgram, InstallingPutsTheCompletionsBesideTheProgramsAndPages) {
    TempDir prefix;
    // Installs from the finished build tree into a temporary prefix, so nothing on the system is
    // touched. The output is dropped; only the exit code tells of a failure.
    const std::string cmd = "cmake --install " + shell_quote(KEM_BINARY_DIR) + " --prefix " + shell_quote(prefix.path) +
                            " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The completion is expected under both names, since bash-completion looks for a file called
    // like the command being typed.
    for (const char* f : {"bin/kemtool", "bin/keminst", "share/man/man1/kemtool.1", "share/man/man1/keminst.1",
                          "share/bash-completion/completions/kemtool", "share/bash-completion/completions/keminst"})
        EXPECT_TRUE(file_exists(prefix.file(f))) << f;
}

}  // namespace
}  // namespace kem::test
