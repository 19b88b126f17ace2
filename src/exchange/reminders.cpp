/*
 * Moves a window of time over the schedule's alarms and rings what falls inside it. run_reminders
 * keeps the window's lower end in handled, sleeps until the next alarm or a change of the files,
 * passes what lies between handled and the present to ring, then moves handled up. Reading the
 * schedule again replaces only the items, so handled alone remembers what has rung. The programs
 * started for alarms stay in running until the loop collects them.
 */
#include "exchange/reminders.h"

#include <algorithm>
#include <cstdio>

#include "platform/clock.h"
#include "platform/dir_watch.h"
#include "platform/dos_files.h"
#include "platform/processes.h"
#include "platform/system.h"
#include "screen/program_state.h"

namespace kem {

ReminderState reminder_state;

void reset_reminder_state() { reminder_state = ReminderState{}; }

namespace {

const char* const DEFAULT_COMMAND = "notify-send";

bool has_alarm(const AgendaItem& it) { return !it.term && it.alarm.present(); }

int64_t alarm_moment(const AgendaItem& it) { return local_ms_of(it.date, it.alarm.hour, it.alarm.minute); }

std::string moment_text(int64_t ms) {
    const Date d = date_of_local_ms(ms);
    // The minute of the day: 37,800,000 ms past midnight give 630, which prints as 10:30.
    const int minutes = static_cast<int>((ms / 60000) % 1440);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", d.year, d.month, d.day, minutes / 60, minutes % 60);
    return buf;
}

// Without a command of its own the alarm shows as a line with a bell on
// the terminal (or in the journal of a service).
void ring_on_terminal(const Alarm& a) {
    std::printf("%s%s %s\n", output_is_terminal() ? "\a" : "", a.time.c_str(), one_line(a.text).c_str());
    std::fflush(stdout);
}

// The commands started for alarms and not yet collected.
std::vector<int> running;

void ring(const std::vector<std::string>& command, const Alarm& a) {
    if (reminder_state.ring) {
        reminder_state.ring(a);
        return;
    }
    std::vector<std::string> argv = command;
    if (argv.empty()) {
        // Only the default is looked for beforehand; a given command that is missing shows as an
        // error of start_program below.
        if (!program_on_path(DEFAULT_COMMAND)) {
            ring_on_terminal(a);
            return;
        }
        argv.push_back(DEFAULT_COMMAND);
    }
    argv.push_back(a.time);
    argv.push_back(a.text);
    // Anything but 0 is an error number; the alarm then still shows on the terminal, so a wrong
    // command loses none.
    if (const int e = start_program(argv, running)) {
        std::fprintf(stderr, "kemtool: %s cannot be run (%s)\n", argv[0].c_str(), error_text(e).c_str());
        ring_on_terminal(a);
    }
}

// Reads the schedule again; a read that fails keeps the alarms known so
// far and says so (the next change tries again).
void reload(std::vector<AgendaItem>& items, int64_t after) {
    // Read into a list of its own, so that a failed read leaves items untouched.
    std::vector<AgendaItem> fresh;
    std::string why;
    if (read_agenda_items(fresh, why) != 0) {
        std::fprintf(stderr, "kemtool: the schedule %s; the alarms known stay\n", why.c_str());
        return;
    }
    items.swap(fresh);
    const int64_t next = next_alarm_after(items, after);
    int ahead = 0;
    for (const AgendaItem& it : items)
        if (has_alarm(it) && alarm_moment(it) > after) ++ahead;
    if (next < 0) std::fprintf(stderr, "kemtool: no alarm ahead\n");
    else std::fprintf(stderr, "kemtool: next alarm %s (%d ahead)\n", moment_text(next).c_str(), ahead);
}

}  // namespace

std::vector<Alarm> alarms_due(const std::vector<AgendaItem>& items, int64_t after, int64_t until) {
    std::vector<Alarm> due;
    for (const AgendaItem& it : items) {
        if (!has_alarm(it)) continue;
        const int64_t at = alarm_moment(it);
        // With after 1000 and until 2000 an alarm at 1000 is skipped and one at 2000 rings; the
        // next window starts after 2000, so it does not ring twice.
        if (at <= after || at > until) continue;
        due.push_back({at, clock_text(it.start.present() ? it.start : it.alarm), it.text});
    }
    // Stable, so alarms of the same moment ring in the schedule's order.
    std::stable_sort(due.begin(), due.end(), [](const Alarm& a, const Alarm& b) { return a.at < b.at; });
    return due;
}

int64_t next_alarm_after(const std::vector<AgendaItem>& items, int64_t after) {
    int64_t next = -1;
    for (const AgendaItem& it : items) {
        if (!has_alarm(it)) continue;
        const int64_t at = alarm_moment(it);
        if (at > after && (next < 0 || at < next)) next = at;
    }
    return next;
}

int run_reminders(const std::vector<std::string>& command) {
    std::string index;
    if (dos_host_path(prog.file_names[FILE_SMK].data(), index) != DOS_OK) {
        std::fprintf(stderr, "kemtool: the data directory cannot be reached\n");
        return 1;
    }
    const size_t slash = index.rfind('/');
    // "/a/b" gives "/a", "/b" gives "/", and a bare "b" gives ".".
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : index.substr(0, slash);
    const std::string data_name = prog.file_names[FILE_SCH].data(), index_name = prog.file_names[FILE_SMK].data();
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0: the whole name stays.
    auto base = [](const std::string& n) { return n.substr(n.find_last_of(":\\/") + 1); };
    DirWatch watch;
    // The watch starts before the first reading, so that a change between the two is not missed.
    if (!dir_watch_start(watch, dir, {base(data_name), base(index_name)})) {
        std::fprintf(stderr, "kemtool: the data directory %s cannot be watched for changes\n", dir.c_str());
        return 1;
    }
    install_signal_handlers();
    // Up to this moment every alarm has been dealt with.
    int64_t handled = local_clock_ms();
    std::vector<AgendaItem> items;
    reload(items, handled);
    while (!sys.pending_signal) {
        const WatchWake wake = dir_watch_wait(watch, next_alarm_after(items, handled));
        if (wake == WatchWake::SIGNAL) break;
        if (wake == WatchWake::CHANGE) reload(items, handled);
        // Taken after the reading, so alarms that came due meanwhile lie inside the window.
        const int64_t now = local_clock_ms();
        for (const Alarm& a : alarms_due(items, handled, now)) ring(command, a);
        // A clock set back must not pull handled back with it, or alarms already rung would ring
        // again.
        handled = std::max(handled, now);
        collect_ended_programs(running);
    }
    dir_watch_stop(watch);
    remove_signal_handlers();
    collect_ended_programs(running);
    return 0;
}

}  // namespace kem
