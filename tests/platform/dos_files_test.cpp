// Files replaced whole: a crash at any point leaves the old content or the
// new one under the name, never a mixture, and nothing else behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_files.h"
#include "support/fault_plan.h"
#include "support/flow.h"

namespace kem {
namespace {

using Bytes = std::vector<unsigned char>;

class ReplaceFile : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string old_cwd;
    void SetUp() override {
        test::reset_for_test();
        char buf[4096];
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
        return r == DOS_OK && done == b.size() ? 0 : r == DOS_OK ? -1 : r;
    }
};

TEST_F(ReplaceFile, TheNameHoldsTheOldOrTheNewContent) {
    const Bytes old_bytes(1000, 'o'), new_bytes(3000, 'n');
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
        test::write_file_bytes(dir.file("KEM@SYS"), old_bytes);
        ::chmod(dir.file("KEM@SYS").c_str(), 0600);
        reset_fault_plan();
        c.set();
        EXPECT_EQ(replace(new_bytes), c.result);
        reset_fault_plan();
        EXPECT_EQ(test::read_file_bytes(dir.file("KEM@SYS")), c.is_new ? new_bytes : old_bytes);
        struct stat st {};
        ASSERT_EQ(::stat(dir.file("KEM@SYS").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file keeps its permissions";
        // A new file left over by a crash does no harm: the next replacement
        // goes through.
        EXPECT_EQ(replace(new_bytes), 0);
        EXPECT_EQ(test::read_file_bytes(dir.file("KEM@SYS")), new_bytes);
        EXPECT_EQ(test::files_in(dir.path), 1) << "nothing else is left in the directory";
    }
}

TEST_F(ReplaceFile, ALinkKeepsPointingAtTheFileItNames) {
    test::TempDir elsewhere;
    test::write_file_bytes(elsewhere.file("real"), Bytes{1, 2, 3});
    ASSERT_EQ(::symlink(elsewhere.file("real").c_str(), dir.file("KEM@SYS").c_str()), 0);
    EXPECT_EQ(replace(Bytes{4, 5}), 0);
    struct stat st {};
    ASSERT_EQ(::lstat(dir.file("KEM@SYS").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(test::read_file_bytes(elsewhere.file("real")), (Bytes{4, 5}));
}

}  // namespace
}  // namespace kem
