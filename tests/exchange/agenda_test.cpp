// kemtool --agenda over schedule files built from their formats: the lines
// of each kind of item, the days it covers, the secret area only with its
// password, and a pair read as one while it is being rewritten.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "exchange_fixture.h"
#include "platform/dir_lock.h"
#include "storage/pair_snapshot.h"
#include "storage/record_files.h"
#include "support/flow.h"
#include "support/schedule_files.h"

namespace kem {
namespace {

using test::register_password;
using test::TempDir;
using test::TestItem;

// The fake clock of the flows stands on Tuesday, 22 December 2026.
const Date TODAY{2026, 12, 22};

Date day(int offset) {
    Date d = TODAY;
    for (int i = 0; i < offset; ++i) d = next_day(d);
    return d;
}

TestItem with_alarm(TestItem t, int h, int m) {
    t.alarm_hour = h;
    t.alarm_minute = m;
    return t;
}

// Both files of a pair the way kemtool leaves them: the data file, then the
// index written under another name and renamed over the old one.
void replace_pair(const std::string& dir, const std::string& base, const std::vector<unsigned char>& data,
                  const std::vector<unsigned char>& index) {
    test::write_file_bytes(dir + "/" + base + ".SCH", data);
    test::write_file_bytes(dir + "/" + base + ".SMK.new", index);
    ASSERT_EQ(std::rename((dir + "/" + base + ".SMK.new").c_str(), (dir + "/" + base + ".SMK").c_str()), 0);
}

void write_pair(const std::string& dir, const std::vector<TestItem>& items) {
    std::vector<int> order;
    for (size_t i = 0; i < items.size(); ++i) order.push_back(static_cast<int>(i));
    replace_pair(dir, "KEMTOOL", test::schedule_data_file(items), test::schedule_index_file(items, order));
}

test::FlowResult agenda(const std::string& dir, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--agenda"};
    args.insert(args.end(), more.begin(), more.end());
    return test::run_cli(dir, args);
}

TEST(Agenda, TheReadmeExample) {
    TempDir dir;
    write_pair(dir.path, {
                             test::term_item(day(0), day(1), "Trip to Paris"),
                             with_alarm(test::timed(day(0), 10, 30, 11, 0, "Dentist"), 10, 15),
                             test::timed(day(0), 14, 0, -1, -1, "Call Bob|bring the contract"),
                             test::timed(prev_day(day(0)), 9, 0, -1, -1, "Yesterday"),
                             test::timed(day(2), 9, 0, -1, -1, "The day after tomorrow"),
                         });
    const test::FlowResult r = agenda(dir.path, {"--days", "1"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.console,
              "Today, 2026-12-22\n"
              "\u21A6 Trip to Paris\n"
              "10:30-11:00 Dentist \u23F0 10:15\n"
              "14:00 Call Bob / bring the contract\n"
              "Tomorrow, 2026-12-23\n"
              "\u21E5 Trip to Paris\n");
    // The README shows the same lines.
    const std::string readme = test::file_text(std::string(KEM_SOURCE_DIR) + "/README.md");
    EXPECT_NE(readme.find(r.console), std::string::npos) << "README.md shows another agenda";
}

TEST(Agenda, EachFormOfItemHasItsLineAndEmptyDaysAreLeftOut) {
    TempDir dir;
    TestItem unsound = test::timed(day(0), 8, 0, -1, -1, "UNSOUND");
    unsound.start_hour = 25;
    write_pair(dir.path, {
                             test::term_item(prev_day(day(0)), day(4), "LONG TERM"),
                             test::term_item(day(3), day(3), "ONE DAY TERM"),
                             test::timed(day(0), -1, -1, -1, -1, "NO TIMES"),
                             test::timed(day(0), -1, -1, 11, 0, "END ALONE"),
                             test::timed(day(0), 23, 0, 1, 0, "OVER MIDNIGHT"),
                             with_alarm(test::timed(day(0), -1, -1, -1, -1, "ALARM ALONE"), 7, 5),
                             unsound,
                             test::timed(day(3), 9, 5, -1, -1, "FRIDAY ITEM  |  "),
                             test::timed(day(5), 9, 0, -1, -1, "PAST THE RANGE"),
                         });
    const test::FlowResult r = agenda(dir.path, {"--days=3"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.console,
              "Today, 2026-12-22\n"
              "\u2194 LONG TERM\n"
              "NO TIMES\n"
              "..:..-11:00 END ALONE\n"
              "23:00-01:00 OVER MIDNIGHT\n"
              "ALARM ALONE \u23F0 07:05\n"
              "Tomorrow, 2026-12-23\n"
              "\u2194 LONG TERM\n"
              "Thursday, 2026-12-24\n"
              "\u2194 LONG TERM\n"
              "Friday, 2026-12-25\n"
              "\u2194 LONG TERM\n"
              "\u2194 ONE DAY TERM\n"
              "09:05 FRIDAY ITEM\n");
}

TEST(Agenda, NothingToShowPrintsNothingAndTheRunChangesAndLocksNothing) {
    TempDir empty;
    test::FlowResult r = agenda(empty.path);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.console, "");
    EXPECT_EQ(test::files_in(empty.path), 0) << "no file was made";

    TempDir dir;
    // The program on its own runs on the real clock: the item is of its today.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const Date real_today{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
    write_pair(dir.path, {test::timed(real_today, 9, 0, -1, -1, "SOMETHING")});
    const auto sch = test::read_file_bytes(dir.file("KEMTOOL.SCH"));
    const auto smk = test::read_file_bytes(dir.file("KEMTOOL.SMK"));
    // A kemtool holds the directory (this test, for the program it runs):
    // the agenda reads it all the same.
    test::reset_for_test();
    int other = 0;
    std::string locked;
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(::chdir(dir.path.c_str()), 0);
    ASSERT_EQ(lock_data_dir("KEM@SYS", other, locked), DirLock::TAKEN);
    ASSERT_EQ(::chdir(old), 0);
    const test::ProcessResult p = test::run_binary(dir.path, {"--agenda"});
    unlock_data_dir();
    EXPECT_EQ(p.exit_code, 0) << p.output;
    EXPECT_NE(p.output.find("Today, "), std::string::npos) << p.output;
    EXPECT_NE(p.output.find("\n09:00 SOMETHING\n"), std::string::npos) << p.output;
    EXPECT_EQ(test::read_file_bytes(dir.file("KEMTOOL.SCH")), sch);
    EXPECT_EQ(test::read_file_bytes(dir.file("KEMTOOL.SMK")), smk);
    EXPECT_EQ(test::files_in(dir.path), 2) << "no lock file, no probe file, no undo snapshot";
}

constexpr uint8_t AREA_KEY = test::SECRET_AREA_KEY;

// The secret pair as kemtool writes it: each record in the disk code
// scrambled with the area's key, the end marker with the key last.
void write_secret_pair(const std::string& dir, const std::vector<TestItem>& items) {
    std::vector<unsigned char> data = test::schedule_data_file(items);
    for (size_t slot = 0; slot < items.size(); ++slot) scramble_bytes(data.data() + slot * RECORD_SIZE, RECORD_SIZE, AREA_KEY);
    data.back() = AREA_KEY;
    std::vector<int> order;
    for (size_t i = 0; i < items.size(); ++i) order.push_back(static_cast<int>(i));
    replace_pair(dir, "HKN@OSM", data, test::schedule_index_file(items, order));
}

const char* typed_password = "";

test::FlowResult secret_agenda(const std::string& dir, const char* password) {
    typed_password = password;
    return test::run_program(dir, {"--agenda", "--secret"}, "", [] {
        command_line.read_password = [](const char*, std::string& typed) {
            typed = typed_password;
            return 0;
        };
    });
}

TEST(Agenda, TheSecretScheduleOnlyWithItsPassword) {
    TempDir dir;
    register_password(dir.path, "OPEN SESAME");
    write_pair(dir.path, {test::timed(day(0), 9, 0, -1, -1, "OPEN ITEM")});
    write_secret_pair(dir.path, {test::timed(day(0), 10, 0, -1, -1, "HIDDEN ITEM|SECOND LINE")});

    test::FlowResult r = agenda(dir.path);
    EXPECT_EQ(r.console, "Today, 2026-12-22\n09:00 OPEN ITEM\n");
    r = secret_agenda(dir.path, "OPEN SESAME");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.console, "Today, 2026-12-22\n10:00 HIDDEN ITEM / SECOND LINE\n");
    r = secret_agenda(dir.path, "open sesame");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.console, "");
}

// The pair as kemtool leaves it after a change: the first item's record is
// moved (its slot now holds another text) and the new index names the
// other slot.  A read that took the old index with the new data file would
// show "GAMMA" at 10:00, which never was.
struct Rewrite {
    std::string dir;
    int calls = 0;
};
Rewrite rewrite;

void write_new_state() {
    const TestItem beta = test::timed(day(0), 11, 0, -1, -1, "BETA");
    const TestItem gamma = test::timed(day(0), 12, 0, -1, -1, "GAMMA");
    // Slot 0 "GAMMA", slot 1 "BETA"; the index names only slot 1.
    replace_pair(rewrite.dir, "KEMTOOL", test::schedule_data_file({gamma, beta}),
                 test::schedule_index_file({gamma, beta}, {1}));
}

TEST(Agenda, APairRewrittenWhileItIsReadIsReadAgainAsAWhole) {
    TempDir dir;
    write_pair(dir.path, {test::timed(day(0), 10, 0, -1, -1, "ALPHA")});
    rewrite = Rewrite{dir.path};
    test::FlowResult r = test::run_program(dir.path, {"--agenda"}, "", [] {
        pair_snapshot_hooks.between_files = [] {
            if (rewrite.calls++ == 0) write_new_state();
        };
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.console, "Today, 2026-12-22\n11:00 BETA\n");
    EXPECT_EQ(rewrite.calls, 2) << "read once more after the change";

    // A pair that never holds still is not shown half old and half new.
    rewrite = Rewrite{dir.path, 0};
    r = test::run_program(dir.path, {"--agenda"}, "", [] {
        pair_snapshot_hooks.between_files = [] {
            ++rewrite.calls;
            write_new_state();
        };
    });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.console, "");
    EXPECT_GT(rewrite.calls, 5) << "tried more than once before giving up";
}

}  // namespace
}  // namespace kem
