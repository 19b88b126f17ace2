// kemtool --remind: on the fake clock, which alarms ring and when, as the
// schedule changes under the run; and the built program on the real clock
// with alarms a few seconds ahead: the command it runs, a changed file
// picked up, no alarm doubled, no CPU while it waits, the end on SIGTERM.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "exchange/agenda.h"
#include "exchange/reminders.h"
#include "exchange_fixture.h"
#include "platform/clock.h"
#include "platform/dir_watch.h"
#include "platform/system.h"
#include "support/flow.h"
#include "support/kemtool_terminal.h"
#include "support/schedule_files.h"
#include "support/tmux_session.h"

extern char** environ;

namespace kem {
namespace {

using test::TempDir;
using test::TestItem;

TestItem alarmed(const Date& d, int sh, int sm, int ah, int am, const std::string& text) {
    TestItem t = test::timed(d, sh, sm, -1, -1, text);
    t.alarm_hour = ah;
    t.alarm_minute = am;
    return t;
}

// The pair as kemtool writes it: the data file, then the index under
// another name renamed over the old one.
void write_pair(const std::string& dir, const std::vector<TestItem>& items) {
    std::vector<int> order;
    for (size_t i = 0; i < items.size(); ++i) order.push_back(static_cast<int>(i));
    test::write_file_bytes(dir + "/KEMTOOL.SCH", test::schedule_data_file(items));
    test::write_file_bytes(dir + "/KEMTOOL.SMK.new", test::schedule_index_file(items, order));
    ASSERT_EQ(std::rename((dir + "/KEMTOOL.SMK.new").c_str(), (dir + "/KEMTOOL.SMK").c_str()), 0);
}

// ------------------------------------------------------------ fake clock

const Date TODAY{2026, 12, 22};  // the flows' fake clock: 10:00:00
const Date TOMORROW{2026, 12, 23};

int64_t at(const Date& d, int h, int m, int s = 0) { return local_ms_of(d, h, m) + s * 1000; }

struct Rang {
    int64_t when;
    std::string time, text;
    bool operator==(const Rang&) const = default;
};

struct Script {
    struct Event {
        int64_t when;
        std::function<void()> change;  // empty: the machine sleeps until then
    };
    std::vector<Event> events;
    size_t next = 0;
    int64_t end = 0;
    std::vector<Rang> rang;
};
Script script;

// What happens while the run waits: the next event of the script if it
// comes before the moment the run waits for, else the moment itself; past
// the end, SIGTERM.
WatchWake scripted_wait(int64_t until) {
    const int64_t now = local_clock_ms();
    if (script.next < script.events.size()) {
        const Script::Event& e = script.events[script.next];
        // A sleep of the machine oversleeps whatever moment the run waits for.
        if (!e.change) {
            ++script.next;
            advance_fake_clock(e.when - now);
            return WatchWake::TIME;
        }
        if (until < 0 || e.when <= until) {
            ++script.next;
            advance_fake_clock(e.when - now);
            e.change();
            return WatchWake::CHANGE;
        }
    }
    if (until < 0 || until > script.end) {
        sys.pending_signal = SIGTERM;
        return WatchWake::SIGNAL;
    }
    advance_fake_clock(until - now);
    return WatchWake::TIME;
}

TEST(Reminders, EachAlarmRingsOnceAtItsMomentWhateverTheFilesDoMeanwhile) {
    TempDir dir;
    const std::vector<TestItem> first = {
        alarmed(TODAY, -1, -1, 9, 0, "BEFORE THE START"),
        alarmed(TODAY, -1, -1, 10, 5, "A"),
        alarmed(TODAY, 10, 30, 10, 10, "B"),
        alarmed(TODAY, -1, -1, 11, 0, "C"),
        alarmed(TODAY, 10, 30, 10, 20, "E|SECOND LINE"),
        test::term_item(TODAY, TOMORROW, "A TERM HAS NO ALARM"),
        alarmed(TOMORROW, -1, -1, 9, 0, "D"),
        alarmed(TOMORROW, -1, -1, 9, 30, "D2"),
    };
    // At 10:07 B's text changes, C goes and an alarm at 10:08 comes.
    std::vector<TestItem> second = first;
    second[2].text = "B2";
    second.erase(second.begin() + 3);
    second.push_back(alarmed(TODAY, 10, 15, 10, 8, "NEW"));
    write_pair(dir.path, first);
    script = Script{};
    script.events = {
        {at(TODAY, 10, 7), [&] { write_pair(dir.path, second); }},
        // The same files again just after B2 rang: it does not ring twice.
        {at(TODAY, 10, 10, 30), [&] { write_pair(dir.path, second); }},
        // A change at the very moment E comes due: E rings, once.
        {at(TODAY, 10, 20), [&] { write_pair(dir.path, second); }},
        // Then the machine sleeps through tomorrow's alarms and wakes at noon.
        {at(TOMORROW, 12, 0), {}},
    };
    script.end = at(TOMORROW, 23, 0);
    test::FlowResult r = test::run_program(dir.path, {"--remind"}, "", [] {
        dir_watch_hooks.fake_wait = scripted_wait;
        reminder_state.ring = [](const Alarm& a) { script.rang.push_back({local_clock_ms(), a.time, a.text}); };
    });
    EXPECT_EQ(r.exit_code, 0);
    const std::vector<Rang> want = {
        {at(TODAY, 10, 5), "10:05", "A"},
        {at(TODAY, 10, 8), "10:15", "NEW"},
        {at(TODAY, 10, 10), "10:30", "B2"},
        {at(TODAY, 10, 20), "10:30", "E\nSECOND LINE"},
        {at(TOMORROW, 12, 0), "09:00", "D"},
        {at(TOMORROW, 12, 0), "09:30", "D2"},
    };
    ASSERT_EQ(script.rang.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(script.rang[i].time, want[i].time) << i;
        EXPECT_EQ(script.rang[i].text, want[i].text) << i;
        EXPECT_EQ(script.rang[i].when, want[i].when) << i << " rang " << (script.rang[i].when - want[i].when) << " ms off";
    }
}

TEST(Reminders, TheAlarmsDueLieAfterTheLastMomentAndNotAfterNow) {
    const std::vector<AgendaItem> none;
    EXPECT_EQ(next_alarm_after(none, 0), -1);
    AgendaItem it;
    it.date = it.to = TODAY;
    it.alarm = ClockTime{10, 0};
    const int64_t ten = at(TODAY, 10, 0);
    EXPECT_EQ(alarms_due({it}, ten - 1, ten).size(), 1u);
    EXPECT_EQ(alarms_due({it}, ten, ten + 60000).size(), 0u) << "rang already";
    EXPECT_EQ(alarms_due({it}, ten - 60000, ten - 1).size(), 0u) << "not yet";
    EXPECT_EQ(next_alarm_after({it}, ten - 1), ten);
    EXPECT_EQ(next_alarm_after({it}, ten), -1);
}

// ------------------------------------------------------------ real clock

const std::string KEMTOOL = KEM_BINARY_DIR "/kemtool";

// A zone whose clock shows 10:00:48 now, so that an alarm at 10:01 comes
// in twelve seconds: time enough, even on a loaded machine, to see the
// program start and read a changed file before it rings.  And the date
// it shows.
struct Zone {
    std::string tz;
    Date today;
};
Zone zone_just_before_ten_one() {
    const long target = 10 * 3600 + 48;
    const std::time_t now = std::time(nullptr);
    long offset = (target - static_cast<long>(now % 86400) + 2 * 86400) % 86400;
    if (offset > 43200) offset -= 86400;
    const long a = offset < 0 ? -offset : offset;
    char tz[48];
    // POSIX counts the offset westward: "KEM-02" is two hours ahead of UTC.
    std::snprintf(tz, sizeof tz, "KEM%c%02ld:%02ld:%02ld", offset >= 0 ? '-' : '+', a / 3600, a / 60 % 60, a % 60);
    const std::time_t shifted = now + offset;
    std::tm tm{};
    gmtime_r(&shifted, &tm);
    return {tz, Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday}};
}

struct Reminder {
    pid_t pid = -1;
    std::string out, err;  // the files its streams go to
    ~Reminder() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// kemtool --remind on dir in the zone, its streams into files of io.
void start_reminder(Reminder& r, const TempDir& io, const std::string& dir, const Zone& zone,
                    const std::vector<std::string>& more, const std::string& path) {
    r.out = io.file("out");
    r.err = io.file("err");
    std::vector<std::string> args = {KEMTOOL, "--data-dir", dir, "--remind"};
    args.insert(args.end(), more.begin(), more.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"TZ=" + zone.tz, "PATH=" + path, "HOME=" + io.path};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, r.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, r.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_EQ(posix_spawn(&r.pid, argv[0], &fa, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// Waits until the file holds the text count times (the program's own
// reports, or what the command it ran wrote).
bool wait_for(const std::string& file, const std::string& text, int count = 1, int timeout_ms = 40000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        if (test::file_exists(file) && count_of(test::file_text(file), text) >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string date_text(const Date& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

// A command that writes its arguments as one line, "|" between them.
std::string recorder(const TempDir& io, const std::string& name, const std::string& into) {
    const std::string path = io.file(name);
    test::write_file_bytes(path, {});
    const std::string body = "#!/bin/sh\nIFS='|'\nprintf '%s\\n' \"$*\" >> " + test::shell_quote(into) + "\n";
    test::write_file_bytes(path, std::vector<unsigned char>(body.begin(), body.end()));
    ::chmod(path.c_str(), 0755);
    return path;
}

TEST(RemindProgram, RunsTheCommandAtTheAlarmWithTheChangedTextOnceAndSleepsMeanwhile) {
    TempDir data, io;
    const Zone zone = zone_just_before_ten_one();
    const std::string rang = io.file("rang");
    write_pair(data.path, {alarmed(zone.today, 10, 30, 10, 1, "OLD TEXT"),
                           alarmed(zone.today, -1, -1, 9, 0, "LONG PAST")});
    Reminder r;
    // The command's own words come first; the text is never read by a shell.
    start_reminder(r, io, data.path, zone, {"--exec", recorder(io, "rec", rang) + " FIRST-WORD"}, "/usr/bin:/bin");
    const std::string next = "kemtool: next alarm " + date_text(zone.today) + " 10:01";
    ASSERT_TRUE(wait_for(r.err, next + " (1 ahead)")) << test::file_text(r.err);

    // kemtool changes the item and stores one for tomorrow at the same time.
    write_pair(data.path, {alarmed(zone.today, 10, 30, 10, 1, "NEW $(touch pwned); touch pwned|LINE 2"),
                           alarmed(zone.today, -1, -1, 9, 0, "LONG PAST"),
                           alarmed(next_day(zone.today), 10, 30, 10, 1, "TOMORROW")});
    ASSERT_TRUE(wait_for(r.err, next + " (2 ahead)")) << test::file_text(r.err);
    const long cpu_before = test::cpu_ticks(r.pid);

    ASSERT_TRUE(wait_for(rang, "\n")) << test::file_text(r.err);
    const long cpu_after = test::cpu_ticks(r.pid);
    const std::string ring = "FIRST-WORD|10:30|NEW $(touch pwned); touch pwned\nLINE 2\n";
    EXPECT_EQ(test::file_text(rang), ring);
    EXPECT_FALSE(test::file_exists(data.file("pwned")));
    EXPECT_FALSE(test::file_exists(io.file("pwned")));
    // Seconds of waiting and one alarm: no more than a tick of CPU.
    EXPECT_LE(cpu_after - cpu_before, 1) << "CPU ticks while it waited for the alarm";

    // The files written again, the item that rang still there: read again
    // (the one more item tells the last read from those on the way), and
    // nothing rings twice.
    write_pair(data.path, {alarmed(zone.today, 10, 30, 10, 1, "NEW $(touch pwned); touch pwned|LINE 2"),
                           alarmed(next_day(zone.today), 10, 30, 10, 1, "TOMORROW"),
                           alarmed(next_day(next_day(zone.today)), 10, 30, 10, 1, "LATER")});
    const std::string tomorrow = "kemtool: next alarm " + date_text(next_day(zone.today)) + " 10:01 (2 ahead)";
    ASSERT_TRUE(wait_for(r.err, tomorrow)) << test::file_text(r.err);
    EXPECT_EQ(test::file_text(rang), ring);

    ASSERT_EQ(::kill(r.pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(r.pid, &status, 0), r.pid);
    r.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(test::files_in(data.path), 2) << "it left no file behind";
}

TEST(RemindProgram, WithoutExecNotifySendWhenItIsThereElseALineOnStandardOutput) {
    TempDir with_data, without_data, with_io, without_io, bin, empty_bin;
    const Zone zone = zone_just_before_ten_one();
    for (const TempDir* d : {&with_data, &without_data})
        write_pair(d->path, {alarmed(zone.today, -1, -1, 10, 1, "CALL THE BANK")});
    const std::string notified = with_io.file("notified");
    recorder(bin, "notify-send", notified);
    // Both at once: they wait for the same minute.
    Reminder with, without;
    start_reminder(with, with_io, with_data.path, zone, {}, bin.path);
    start_reminder(without, without_io, without_data.path, zone, {}, empty_bin.path);
    EXPECT_TRUE(wait_for(notified, "10:01|CALL THE BANK\n")) << test::file_text(with.err);
    EXPECT_TRUE(wait_for(without.out, "10:01 CALL THE BANK\n")) << test::file_text(without.err);
    EXPECT_EQ(test::file_text(without.out), "10:01 CALL THE BANK\n") << "no bell where the output is no terminal";
    for (Reminder* r : {&with, &without}) {
        ASSERT_EQ(::kill(r->pid, SIGTERM), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(r->pid, &status, 0), r->pid);
        r->pid = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

}  // namespace
}  // namespace kem
