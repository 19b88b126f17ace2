// Files replaced whole: a crash at any point leaves the old content or the
// new one under the name, never a mixture, and nothing else behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/dos_files.h"
#include "support/fault_plan.h"
#include "support/flow.h"

namespace kem {
namespace {

using Bytes = std::vector<unsigned char>;

// Runs each test in a temporary directory of its own, made the working directory because the dos_
// calls are given bare names. The tests plant files, links or faults there, call the replace,
// open, create or copy functions, and then look at the result by full path through dir.file() with
// plain system calls. TearDown() clears the fault plan, which is global, and goes back to the old
// directory before the member dir is destroyed. It also runs when an ASSERT ends a test early, so
// no fault reaches the next one.
class ReplaceFile : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string old_cwd;
    void SetUp() override {
        test::reset_for_test();
        char buf[4096];
        // If getcwd() fails, "." stands in, and the chdir in TearDown() then changes nothing.
        old_cwd = ::getcwd(buf, sizeof buf) ? buf : ".";
        ASSERT_EQ(::chdir(dir.path.c_str()), 0);
    }
    void TearDown() override {
        reset_fault_plan();
        if (::chdir(old_cwd.c_str()) != 0) ADD_FAILURE() << "chdir back";
    }
    int replace(const Bytes& b) {
        unsigned done = 0;
        int r = dos_replace_file("KEM@SYS", b.data(), static_cast<unsigned>(b.size()), done);
        // Zero means success with the full count. A call that reports DOS_OK but wrote less, such
        // as 10 of 3000 bytes, gives -1, and a real error gives its own code.
        return r == DOS_OK && done == b.size() ? 0 : r == DOS_OK ? -1 : r;
    }
};

TEST_F(ReplaceFile, TheNameHoldsTheOldOrTheNewContent) {
    // The sizes and letters differ, so a file cut at 1500 bytes or a mixture of both equals
    // neither.
    const Bytes old_bytes(1000, 'o'), new_bytes(3000, 'n');
    // The set function arms one fault. The crash cases expect 0 because the simulated crash does
    // not end the process: the call returns as if it had succeeded, and only the content under the
    // name shows that it did not take effect.
    struct Case {
        const char* what;
        void (*set)();
        bool is_new;
        int result;
    } cases[] = {
        {"nothing goes wrong", [] {}, true, 0},
        {"killed while the new file is written", [] { fault_plan.crash_at = 1; }, false, 0},
        {"killed half way through the new file", [] { fault_plan.crash_at = 1, fault_plan.crash_part_bytes = 1500; }, false, 0},
        {"killed before the rename", [] { fault_plan.crash_at = 2; }, false, 0},
        {"the disk is full", [] { fault_plan.disk_full_from = 1; }, false, -1},
        {"the disk takes part of it", [] { fault_plan.short_write_at = 1, fault_plan.short_write_bytes = 10; }, false, -1},
        {"a write error", [] { fault_plan.write_error_at = 1; }, false, DOS_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before ended with the new content, so the old one is put back first.
        test::write_file_bytes(dir.file("KEM@SYS"), old_bytes);
        ::chmod(dir.file("KEM@SYS").c_str(), 0600);
        reset_fault_plan();
        c.set();
        EXPECT_EQ(replace(new_bytes), c.result);
        // The faults end here, so that the reading and the second replacement run undisturbed.
        reset_fault_plan();
        EXPECT_EQ(test::read_file_bytes(dir.file("KEM@SYS")), c.is_new ? new_bytes : old_bytes);
        struct stat st {};
        ASSERT_EQ(::stat(dir.file("KEM@SYS").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file keeps its permissions";
        // A new file left over by a crash does no harm: the next replacement
        // goes through.
        EXPECT_EQ(replace(new_bytes), 0);
        EXPECT_EQ(test::read_file_bytes(dir.file("KEM@SYS")), new_bytes);
        // A count of one also proves that the unfinished new file of a crashed case is gone after
        // the next replacement.
        EXPECT_EQ(test::files_in(dir.path), 1) << "nothing else is left in the directory";
    }
}

// What a link someone planted in the data directory points to (a file of
// its own, or a folder) stays as it was.
struct Outside {
    test::TempDir place;
    std::string file() const { return place.file("victim"); }
    Outside() { test::write_file_bytes(place.file("victim"), Bytes{'k', 'e', 'e', 'p'}); }
    bool untouched() const {
        // The count matters when the link points to the folder: a file created inside it would
        // leave the victim's content intact.
        return test::read_file_bytes(file()) == Bytes{'k', 'e', 'e', 'p'} && test::files_in(place.path) == 1;
    }
};

TEST_F(ReplaceFile, ALinkAtAFileOfTheDataDirectoryIsNeverWrittenThrough) {
    for (bool to_folder : {false, true}) {
        SCOPED_TRACE(to_folder ? "a link to a folder" : "a link to a file");
        Outside out;
        const std::string target = to_folder ? out.place.path : out.file();
        const std::string link = dir.file("KEMTOOL.TMK");
        // symlink() fails if the name exists, so the link is removed again at the end of each
        // round.
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        const Bytes b{4, 5};
        unsigned done = 0;
        EXPECT_EQ(dos_replace_file("KEMTOOL.TMK", b.data(), 2, done), DOS_ACCESS_DENIED);
        int h = -1;
        EXPECT_EQ(dos_open("KEMTOOL.TMK", OPEN_READ_WRITE, h), DOS_ACCESS_DENIED);
        EXPECT_EQ(dos_create("KEMTOOL.TMK", h), DOS_ACCESS_DENIED);
        // One handle variable serves both calls, so this shows that neither a refused open nor a
        // refused create sets it.
        EXPECT_EQ(h, -1);
        EXPECT_TRUE(out.untouched());
        struct stat st {};
        // lstat() looks at the link itself, where stat() would report on its target.
        ASSERT_EQ(::lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays for the user to see";
        ::unlink(link.c_str());
    }
}

TEST_F(ReplaceFile, ALinkAtTheNewFilesNameOrAProbesNameIsRemovedNotFollowed) {
    for (const char* name : {"KEMTOOL.TMK.kemnew", "@dmmy"}) {
        SCOPED_TRACE(name);
        Outside out;
        ASSERT_EQ(::symlink(out.file().c_str(), dir.file(name).c_str()), 0);
        if (std::string(name) == "@dmmy") {
            int h = -1;
            // The call succeeds although the name is taken by a link: the link gives way to a
            // regular file, and its target is not opened.
            ASSERT_EQ(dos_create_new(name, h), DOS_OK);
            dos_close(h);
            struct stat st {};
            ASSERT_EQ(::lstat(dir.file(name).c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            dos_delete(name);
        } else {
            const Bytes b{4, 5};
            unsigned done = 0;
            // A link at the name of the temporary new file does not stop the replacement, unlike a
            // link at the final name, which is refused in the test above.
            ASSERT_EQ(dos_replace_file("KEMTOOL.TMK", b.data(), 2, done), DOS_OK);
            EXPECT_EQ(test::read_file_bytes(dir.file("KEMTOOL.TMK")), b);
            dos_delete("KEMTOOL.TMK");
        }
        EXPECT_TRUE(out.untouched());
        EXPECT_EQ(test::files_in(dir.path), 0);
    }
}

TEST_F(ReplaceFile, AFileTheUserNamedIsReplacedThroughItsLink) {
    Outside out;
    const std::string link = dir.file("contacts.vcf");
    ASSERT_EQ(::symlink(out.file().c_str(), link.c_str()), 0);
    const Bytes b{4, 5};
    unsigned done = 0;
    // Here the link is followed, where dos_replace_file() would refuse it. The new content goes to
    // the target, and the link must not be replaced by a regular file.
    ASSERT_EQ(host_replace_file(link, b.data(), 2, done), DOS_OK);
    EXPECT_EQ(test::read_file_bytes(out.file()), b);
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(ReplaceFile, NothingButARegularFileIsOpenedAndAFifoHoldsNothingUp) {
    ASSERT_EQ(::mkfifo(dir.file("IN.TXT").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir(dir.file("SUB.TXT").c_str(), 0755), 0);
    for (const char* name : {"IN.TXT", "SUB.TXT"}) {
        SCOPED_TRACE(name);
        for (int mode : {OPEN_READ, OPEN_READ_WRITE}) {
            int h = -1;
            // A blocking open of a FIFO with no writer would never return.
            EXPECT_EQ(dos_open(name, mode, h), DOS_ACCESS_DENIED);
            EXPECT_EQ(h, -1);
        }
    }
    // Reading through a link the user made is fine, but only to a file.
    ASSERT_EQ(::symlink("/dev/zero", dir.file("ZERO.TXT").c_str()), 0);
    // Reading /dev/zero never reaches an end, so the check has to look at what the link leads to
    // and not just at the link.
    int h = -1;
    EXPECT_EQ(dos_open("ZERO.TXT", OPEN_READ, h), DOS_ACCESS_DENIED);
    test::write_file_bytes(dir.file("REAL.TXT"), Bytes{1});
    ASSERT_EQ(::symlink(dir.file("REAL.TXT").c_str(), dir.file("LINK.TXT").c_str()), 0);
    // Opening for reading goes through a link to a regular file. Opening one for reading and
    // writing is refused in the link test above.
    ASSERT_EQ(dos_open("LINK.TXT", OPEN_READ, h), DOS_OK);
    dos_close(h);
}

TEST_F(ReplaceFile, PrivateFilesAndTheirCopiesAreForTheOwnerWhateverTheUmask) {
    // The umask belongs to the whole process, so the old one is kept and restored at the end. With
    // 022 a file created with 0666 comes out as 0644.
    const mode_t old_mask = ::umask(022);
    auto mode_of = [&](const std::string& name) {
        struct stat st {};
        // A failed stat() gives 07777, which no mode masked with 0777 can equal, so a missing file
        // fails the comparison.
        return ::stat(dir.file(name).c_str(), &st) == 0 ? st.st_mode & 0777 : 07777u;
    };
    const Bytes b{1, 2, 3};
    unsigned done = 0;
    int h = -1;
    ASSERT_EQ(dos_replace_file("KEM@SYS", b.data(), 3, done, nullptr, nullptr, 0600), DOS_OK);
    ASSERT_EQ(dos_create("HKN@OSM.TEL", h, 0600), DOS_OK);
    dos_close(h);
    ASSERT_EQ(dos_create("KEMTOOL.TEL", h), DOS_OK);
    dos_close(h);
    EXPECT_EQ(mode_of("KEM@SYS"), 0600u);
    EXPECT_EQ(mode_of("HKN@OSM.TEL"), 0600u);
    EXPECT_EQ(mode_of("KEMTOOL.TEL"), 0644u) << "an open file follows the umask";
    // A private file that an older program left readable is made private
    // when it is replaced; any other file keeps its bits.
    ::chmod(dir.file("KEM@SYS").c_str(), 0644);
    // The mode given in the call wins over the 0644 the file has now. Without one, as in the next
    // replacement, the existing bits are kept.
    ASSERT_EQ(dos_replace_file("KEM@SYS", b.data(), 3, done, nullptr, nullptr, 0600), DOS_OK);
    EXPECT_EQ(mode_of("KEM@SYS"), 0600u);
    ::chmod(dir.file("KEMTOOL.TEL").c_str(), 0640);
    ASSERT_EQ(dos_replace_file("KEMTOOL.TEL", b.data(), 3, done), DOS_OK);
    EXPECT_EQ(mode_of("KEMTOOL.TEL"), 0640u);
    // A copy is exactly as readable as its original.
    ASSERT_EQ(host_copy_file(dir.file("HKN@OSM.TEL"), dir.file("copy1")), DOS_OK);
    ASSERT_EQ(host_copy_file(dir.file("KEMTOOL.TEL"), dir.file("copy2")), DOS_OK);
    EXPECT_EQ(mode_of("copy1"), 0600u);
    // A new file under this umask would get 0644, so 0640 can only come from the original.
    EXPECT_EQ(mode_of("copy2"), 0640u);
    ::umask(old_mask);
}

}  // namespace
}  // namespace kem
