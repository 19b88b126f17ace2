// What an import makes of files that are not what it expects: empty,
// binary, broken UTF-8, huge, unreadable halfway, stopped with Esc or by a
// crash.  Nothing crashes, every entry stored before the trouble stays and
// the pair opens clean afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "convert/convert_run.h"
#include "platform/dos_files.h"
#include "platform/system.h"
#include "screen/program_state.h"
#include "storage/record_files.h"
#include "support/book_files.h"
#include "support/fault_plan.h"
#include "support/flow.h"
#include "support/transfer_data.h"

namespace kem {
namespace {

using test::TempDir;

ConvertSettings format2(int kind = 1) {
    ConvertSettings s;
    s.kind = kind;
    s.format = 2;
    return s;
}

// The reads of the disk the last run on a pair made.
int last_read_calls = 0;

// Runs body over the open pair of kind in dir (made on the first store);
// keys answer the messages.  setup runs once the pair is open (fault
// plans).  False when the pair did not open.
bool on_open_pair(const TempDir& dir, int kind, const std::string& keys, const std::function<void()>& setup,
                  const std::function<void()>& body) {
    test::reset_for_test();
    ::setenv("KEM_DRIVE_T", dir.path.c_str(), 1);
    prog.current_kind = static_cast<int16_t>(kind);
    static const char* const names[3][2] = {
        {"T:KEMTOOL.TEL", "T:KEMTOOL.TMK"}, {"T:KEMTOOL.BSI", "T:KEMTOOL.BMK"}, {"T:KEMTOOL.MEM", "T:KEMTOOL.MMK"}};
    init_kind_state();
    set_kind_files(kind, names[kind - 1][0], names[kind - 1][1]);
    bool opened = open_kind_files() >= 0 && load_index() == 0;
    if (opened) {
        if (setup) setup();
        if (!keys.empty()) test::queue_keys(keys);
        test::runs_to_end(body);
    }
    close_kind_files();
    last_read_calls = fault_plan.read_calls;
    reset_fault_plan();
    ::unsetenv("KEM_DRIVE_T");
    return opened;
}

// import_file of IN.TXT over the pair: its result, or 99 when it waited
// for a key the script did not have.
int import_into(const TempDir& dir, const ConvertSettings& s, const std::string& keys = "",
                const std::function<void()>& setup = {}, int* stored = nullptr) {
    int result = 99;
    on_open_pair(dir, s.kind, keys, setup, [&] { result = import_file(s, "T:IN.TXT", stored); });
    return result;
}

void write_text(const TempDir& dir, const std::string& text) {
    test::write_file_bytes(dir.file("IN.TXT"), std::vector<unsigned char>(text.begin(), text.end()));
}

TEST(ImportInput, OddFilesStoreWhatTheyHoldAndNoMore) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> stored;
    };
    std::string binary;
    std::mt19937 rng(7);
    for (int i = 0; i < 5000; ++i) binary += static_cast<char>(rng() % 255 + 1);  // no NUL: all of it is read
    const Case cases[] = {
        {"empty", "", {}},
        {"only line ends", "\r\n\r\n\n\r\n", {}},
        {"no NAME", ",555\r\n  ,1\r\n", {}},
        {"no line end at all", "LAST,1", {"LAST|1"}},
        {"lone CRs", "A\rB,1\rC\r\n", {"AB|1C"}},
        {"invalid UTF-8", "CAF\xC3(,1\r\nNEXT\xE9,2\r\n", {"CAF(|1", "NEXT|2"}},
        {"Cyrillic and Polish", "\xD0\x91\xD0\xBE\xD1\x80\xD0\xB8\xD1\x81,1\r\n\xC5\x81ukasz \xC5\xBBo\xC5\x82\xC4\x87,2\r\n",
         {"Boris|1", "Lukasz Zolc|2"}},
        {"binary", binary, {}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_text(dir, c.file);
        int stored = -1;
        EXPECT_EQ(import_into(dir, format2(), "", {}, &stored), RUN_DONE) << c.what;
        if (c.what != std::string("binary")) {
            EXPECT_EQ(test::stored_texts(dir.path, 1), c.stored) << c.what;
        } else {
            // Whatever a binary file gives, each entry is a sound text with
            // a NAME, and the pair holds exactly those stored.
            auto texts = test::stored_texts(dir.path, 1);
            EXPECT_EQ(static_cast<int>(texts.size()), stored);
            for (const auto& t : texts) EXPECT_FALSE(t.empty() || t[0] == '|') << t;
        }
    }
}

TEST(ImportInput, HundredMegabytesAreStreamed) {
    TempDir dir;
    {
        FILE* f = std::fopen(dir.file("IN.TXT").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("FIRST,1\r\n", f);
        // One line of 100 MB: its first columns are taken, the rest is lost.
        std::string block(1 << 20, 'X');
        block[10] = ',';
        std::fwrite(block.data(), 1, block.size(), f);
        block[10] = 'X';
        for (int i = 1; i < 100; ++i) std::fwrite(block.data(), 1, block.size(), f);
        std::fputs("\r\nLAST,2\r\n", f);
        std::fclose(f);
    }
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    EXPECT_EQ(import_into(dir, format2()), RUN_DONE);
    getrusage(RUSAGE_SELF, &after);
    // Read in small blocks: the file never comes into memory whole.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 20 * 1024);
    auto texts = test::stored_texts(dir.path, 1);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "FIRST|1");
    EXPECT_EQ(texts[1], "LAST|2");
    EXPECT_EQ(texts[2], std::string(10, 'X') + "|" + std::string(ENTRY_LIMIT - 11, 'X'));
}

TEST(ImportInput, ReadErrorKeepsWhatWasStored) {
    TempDir dir;
    // Ten entries, then 200 kB of blank lines: the last reads of a run
    // are the file's own, 16 kB each.
    std::string file;
    for (int i = 0; i < 10; ++i) file += "N" + std::to_string(10 + i) + ",1\r\n";
    for (int i = 0; i < 100000; ++i) file += "\r\n";
    write_text(dir, file);
    TempDir failing;
    write_text(failing, file);
    int stored = 0;
    // A run without the fault counts the reads.
    {
        TempDir probe;
        write_text(probe, file);
        import_into(probe, format2(), "", [] { fault_plan.read_calls = 0; });
    }
    const int fail_at = last_read_calls - 4;
    // No key waits, so the message is still up when the run is cut off
    // there (an Esc typed ahead would stop the import between lines).
    int r = import_into(failing, format2(), "", [fail_at] {
        fault_plan.read_calls = 0;
        // One of the last blocks of blank lines cannot be read.
        fault_plan.read_error_at = fail_at;
    }, &stored);
    EXPECT_EQ(r, 99);
    EXPECT_EQ(test::row_text(45, 10, 27), "       READ ERROR !!       ");
    EXPECT_EQ(stored, 10);
    auto texts = test::stored_texts(failing.path, 1);
    ASSERT_EQ(texts.size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(texts[static_cast<size_t>(i)], "N" + std::to_string(10 + i) + "|1");
}

// The read of the file at which Esc is pressed (0: never).
int esc_at_read = 0;

TEST(ImportInput, EscStopsBeforeTheNextBlockOfTheFileEvenInsideOneLine) {
    TempDir dir;
    // Typed before the import began: nothing is stored.
    write_text(dir, "A,1\r\nB,2\r\nC,3\r\n");
    EXPECT_EQ(import_into(dir, format2(), "Esc"), RUN_STOPPED);
    EXPECT_TRUE(test::stored_texts(dir.path, 1).empty());

    // A line of 8 MB, and Esc while it is read (the reads of the first pass
    // over the file, which tells its code, come first: 513 of them).
    std::string file = "A,1\r\nB,2\r\n" + std::string(8 << 20, 'X') + "\r\nC,3\r\n";
    for (int when : {100, 513 + 20}) {
        SCOPED_TRACE(when);
        TempDir big;
        write_text(big, file);
        esc_at_read = when;
        EXPECT_EQ(import_into(big, format2(), "",
                              [] {
                                  fault_plan.read_calls = 0;
                                  sys.pump_hook = [] {
                                      if (esc_at_read && fault_plan.read_calls >= esc_at_read) {
                                          esc_at_read = 0;
                                          test::queue_keys("Esc");
                                      }
                                  };
                              }),
                  RUN_STOPPED);
        sys.pump_hook = nullptr;
        EXPECT_LE(last_read_calls, when + 2) << "the rest of the file is not read";
        // Before the line: the first pass is stopped and nothing stored;
        // inside it: what came before stays, and the cut line is not stored.
        const std::vector<std::string> kept =
            when < 513 ? std::vector<std::string>{} : std::vector<std::string>{"A|1", "B|2"};
        EXPECT_EQ(test::stored_texts(big.path, 1), kept);
    }
}

TEST(ImportInput, AFifoADeviceOrAFolderIsRefusedAtOnce) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("IN.TXT").c_str(), 0644), 0);
    EXPECT_EQ(import_into(dir, format2(), ""), 99) << "the message waits for its key";
    EXPECT_EQ(test::row_text(45, 10, 27), "       READ ERROR !!       ");
    for (const std::string& target : {std::string("/dev/zero"), dir.path}) {
        TempDir other;
        ASSERT_EQ(::symlink(target.c_str(), other.file("IN.TXT").c_str()), 0);
        EXPECT_EQ(import_into(other, format2(), "Esc"), RUN_FAILED) << target;
        EXPECT_TRUE(test::stored_texts(other.path, 1).empty());
    }
}

// A crash at any change of the disk during an import: the pair opens clean
// afterwards and holds the first entries of the file, in order, each one
// whole; none stored before the crash is lost.
TEST(ImportInput, CrashAnywhereKeepsTheEntriesBeforeIt) {
    const std::vector<std::string> all = {"A|1", "B|2", "C|3", "D|4"};
    size_t most = 0;
    for (int at = 1; at <= 60; ++at) {
        TempDir dir;
        write_text(dir, "A,1\r\nB,2\r\nC,3\r\nD,4\r\n");
        int stored = 0;
        import_into(dir, format2(), "", [at] { fault_plan.changes = 0, fault_plan.crash_at = at; }, &stored);
        auto texts = test::stored_texts(dir.path, 1);
        ASSERT_LE(texts.size(), all.size()) << at;
        for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], all[i]) << at;
        // A later crash never keeps fewer entries.
        EXPECT_GE(texts.size(), most) << at;
        most = std::max(most, texts.size());
    }
    EXPECT_EQ(most, all.size());
}

TEST(ImportInput, BusinessCardsAndMemos) {
    TempDir dir;
    // Cards keep their EMPLOYER groups; one without NAME is left out.
    write_text(dir, "BETA,CAROL\r\nACME,ALAN\r\nACME\r\nACME,BOB\r\n");
    EXPECT_EQ(import_into(dir, format2(2)), RUN_DONE);
    EXPECT_EQ(test::stored_texts(dir.path, 2, true),
              (std::vector<std::string>{"*ACME|ALAN", "ACME|BOB", "*BETA|CAROL"}));
    // Memos go behind the last, in file order.
    ConvertSettings memo = format2(3);
    memo.titles = true;
    write_text(dir, "WHEN,WHAT\r\n1994-5-1,LUNCH\r\nTODAY\r\n");
    EXPECT_EQ(import_into(dir, memo), RUN_DONE);
    EXPECT_EQ(test::stored_texts(dir.path, 3), (std::vector<std::string>{"WHEN:1994-5-1/WHAT:LUNCH", "WHEN:TODAY/WHAT:"}));
}

// A file that comes to stand under the name after it was checked (another
// program wrote it meanwhile) is not replaced unless the user said so.
TEST(ExportRun, LeavesAFileNobodyConfirmedAlone) {
    TempDir dir;
    test::write_book(dir.path, "KEMTOOL.TEL", "KEMTOOL.TMK", {{"SMITH", "1"}}, {1});
    test::write_file_bytes(dir.file("OUT.TXT"), {'O', 'L', 'D'});
    ConvertSettings s = format2();
    int result = 99;
    on_open_pair(dir, 1, "", {}, [&] { result = export_entries(s, "T:OUT.TXT", false, false); });
    EXPECT_EQ(test::row_text(45, 10, 27), "INVALID DRIVE OR FILE NAME.");
    EXPECT_EQ(test::read_file_bytes(dir.file("OUT.TXT")), (std::vector<unsigned char>{'O', 'L', 'D'}));
    on_open_pair(dir, 1, "", {}, [&] { result = export_entries(s, "T:OUT.TXT", false, true); });
    EXPECT_EQ(result, RUN_DONE);
    auto bytes = test::read_file_bytes(dir.file("OUT.TXT"));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "SMITH,1\r\n");
}

}  // namespace
}  // namespace kem
