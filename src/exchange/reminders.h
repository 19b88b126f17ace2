// The PC rings the schedule's alarms: kemtool --remind.  It reads the open
// area's schedule as the agenda does, sleeps until the next alarm or until
// the schedule's files change, and at each alarm runs a command with the
// item's time and text.  An alarm rings once: every alarm whose moment lies
// after the last moment looked at and not later than now rings, so one that
// falls while the files are read again, or while the machine sleeps, is not
// lost, and one that has rung never rings again, whatever the files say
// afterwards.  Alarms that were due before the run started do not ring.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "exchange/agenda.h"

namespace kem {

struct Alarm {
    int64_t at = 0;    // local_clock_ms scale
    std::string time;  // the item's start time, or the alarm's when it has none ("10:30")
    std::string text;  // the item's text, its lines joined by "\n"
};

// The alarms of the items whose moment lies in (after, until], in order.
std::vector<Alarm> alarms_due(const std::vector<AgendaItem>& items, int64_t after, int64_t until);
// The first alarm moment after the moment, -1 when there is none.
int64_t next_alarm_after(const std::vector<AgendaItem>& items, int64_t after);

struct ReminderState {
    // How an alarm rings; tests put their own in its place.  Null: the
    // command of --exec, else notify-send, else a line and a bell on
    // standard output.
    void (*ring)(const Alarm& alarm) = nullptr;
};
extern ReminderState reminder_state;
void reset_reminder_state();

// Runs until SIGTERM, SIGINT or SIGHUP: 0, or 1 when the data directory
// cannot be watched.  command: the program and its own arguments (empty
// for the default); the time and the text are added to them.
int run_reminders(const std::vector<std::string>& command);

}  // namespace kem
