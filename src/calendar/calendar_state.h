// The state of the calendar mode: the pair it shows with its cursor, the
// highlights and marks of that pair, and the hooks through which the
// subsystems its FUNCTION menu leads to join it.
#pragma once

#include "calendar/calendar_moves.h"
#include "schedule/calendar_data.h"

namespace kem {

struct CalendarRun {
    bool running = false;    // the calendar driver owns the screen
    bool screen_up = false;  // its panes and months are drawn
    bool drawing = false;    // the months are being drawn: a notice in between redraws nothing
    bool leave = false;
    CalendarPosition pos{};
    // The highlights and the schedule marks of the pair shown.
    MonthPairDays pair{};
};

struct CalendarState {
    CalendarRun run{};
};
extern CalendarState calendar;
void reset_calendar_state();

// Registered by the subsystems the FUNCTION menu leads to; while a hook is
// null its item does nothing.
struct CalendarHooks {
    // The communication menu: 1 all-data transmit, 2 receive, 0 nothing.
    int (*communication_menu)(int kind) = nullptr;
};
extern CalendarHooks calendar_hooks;

// Drawing is under way while one of these lives.
struct CalendarDrawing {
    bool before = calendar.run.drawing;
    CalendarDrawing() { calendar.run.drawing = true; }
    ~CalendarDrawing() { calendar.run.drawing = before; }
    CalendarDrawing(const CalendarDrawing&) = delete;
    CalendarDrawing& operator=(const CalendarDrawing&) = delete;
};

}  // namespace kem
