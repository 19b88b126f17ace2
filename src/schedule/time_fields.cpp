/*
 * Edits the start and end time of a schedule item on the screen, one two-digit field at a time.
 * time_fields loops over the current field: two_digit_field collects the digits and writes the
 * value into the item when a key ends the field, and the loop then moves to another field, clears
 * fields or hands the key back to the caller. An hour or minute of -1 means none, and moves and
 * drawing read the item itself, so there is no second copy to keep in step. Times may be half
 * filled during editing; normalise_times settles such halves on the exits that go through finish.
 */
#include "schedule/time_fields.h"

#include <cstddef>

#include "schedule/schedule_screen.h"
#include "screen/mode_bar.h"
#include "screen/program_state.h"
#include "screen/screen.h"

namespace kem {

constexpr uint8_t CH_MARK = 16;
constexpr uint8_t CH_CONNECT = 221;

int TimeDigits::value() const {
    if (count == 0) return -1;
    int v = 0;
    for (int i = 0; i < count; ++i) v = v * 10 + (d[static_cast<std::size_t>(i)] - '0');
    return v;
}

TimeDigits time_digits_of(int value) {
    TimeDigits t;
    // A value outside 0-99 gives an empty field; 7 becomes the digits 0 and 7, with both cells
    // counted as filled.
    if (value < 0 || value > 99) return t;
    t.d = {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
    t.count = 2;
    return t;
}

void time_field_digit(bool hour, TimeDigits& t, char digit) {
    if (digit < '0' || digit > '9') return;
    const int limit = hour ? 23 : 59;
    if (t.count == 0) {
        // A first hour digit waits for its second; a minute shows two at once.
        t.d = hour ? std::array<char, 2>{digit, 0} : std::array<char, 2>{'0', digit};
        t.count = hour ? 1 : 2;
        return;
    }
    // prev is the last digit shown, so the field rolls: hour digits 1 and 9 give 19, and a further
    // 5 would make 95, past 23, so the field restarts as 05. In a minute field 4, 5, 7 show 04, 45
    // and 57 in turn.
    const char prev = t.d[static_cast<std::size_t>(t.count - 1)];
    const int both = (prev - '0') * 10 + (digit - '0');
    t.d = {both <= limit ? prev : '0', digit};
    t.count = 2;
}

namespace {

void show_digits(int col, int row, const TimeDigits& t) {
    // Both cells are written each time, a blank for a digit that is not there, so nothing of the
    // former value stays on the screen.
    for (int i = 0; i < 2; ++i) put_char(col + i, row, i < t.count ? static_cast<uint8_t>(t.d[static_cast<std::size_t>(i)]) : ' ', 1);
}

// The keys that end a two-digit field; F10 and the rest do not.
bool ends_field(int16_t key) {
    switch (key) {
    case KEY_ENTER: case KEY_ESC: case KEY_DEL:
    case KEY_LEFT: case KEY_RIGHT: case KEY_UP: case KEY_DOWN:
    case KEY_SHIFT_UP: case KEY_SHIFT_DOWN: case KEY_SHIFT_PGUP: case KEY_SHIFT_PGDN:
    case KEY_SHIFT_F1:
        return true;
    default:
        return key >= KEY_F1 && key <= KEY_F9;
    }
}

}  // namespace

int16_t two_digit_field(int col, int row, bool hour, int16_t& value, Command& cmd) {
    TimeDigits t = time_digits_of(value);
    show_digits(col, row, t);
    cursor_enable(1);
    while (true) {
        place_cursor(col + (t.count == 0 ? 0 : 1), row);
        const int16_t key = wait_command(cmd);
        if (key >= '0' && key <= '9') {
            time_field_digit(hour, t, static_cast<char>(key));
            show_digits(col, row, t);
        } else if (key == KEY_F10) {
            mode_bar_key(key);
        } else if (ends_field(key)) {
            // The value is written only here; until an ending key comes, the typed digits live in
            // t alone. A single hour digit counts as it stands, so 7 gives hour 7.
            value = static_cast<int16_t>(t.value());
            return key;
        }
    }
}

void draw_item_times(const ScheduleItem& it) {
    // Blanking comes first because the parts that are none are simply not drawn and would
    // otherwise leave the former time standing.
    fill_area(43, LIST_TOP, 47, LIST_TOP + 2, 0);
    if (it.start.hour >= 0) {
        put_number(43, LIST_TOP, "%02d", it.start.hour, 1);
        put_char(45, LIST_TOP, ':', 1);
    }
    if (it.start.minute >= 0 && it.start.hour >= 0) put_number(46, LIST_TOP, "%02d", it.start.minute, 1);
    if (it.start.present()) put_char(45, LIST_TOP + 1, CH_CONNECT, 1);
    if (it.end.hour >= 0) {
        put_number(43, LIST_TOP + 2, "%02d", it.end.hour, 1);
        put_char(45, LIST_TOP + 2, ':', 1);
    }
    if (it.end.minute >= 0 && it.end.hour >= 0) put_number(46, LIST_TOP + 2, "%02d", it.end.minute, 1);
}

void normalise_times(ScheduleItem& it) {
    for (ClockTime* t : {&it.start, &it.end}) {
        // An hour of 9 with no minute becomes 9:00; start and end are settled independently of
        // each other.
        if (t->hour >= 0 && t->minute < 0) t->minute = 0;
        if (t->hour < 0) t->minute = -1;
    }
}

void clear_item_times(ScheduleItem& it) { it.start = it.end = it.alarm = ClockTime{}; }

namespace {

int16_t& field_value(ScheduleItem& it, int field) {
    // The result is a reference into the item, so what two_digit_field stores is at once the
    // item's time.
    switch (field) {
    case START_HOUR: return it.start.hour;
    case START_MINUTE: return it.start.minute;
    case END_HOUR: return it.end.hour;
    default: return it.end.minute;
    }
}

bool reachable(const ScheduleItem& it, int field) {
    // A field opens only when what it depends on is there: a minute needs its hour, the end hour a
    // present start.
    switch (field) {
    case START_HOUR: return true;
    case START_MINUTE: return it.start.hour >= 0;
    case END_HOUR: return it.start.present();
    default: return it.end.hour >= 0;
    }
}

// Del: the field and every field after it.
void clear_from(ScheduleItem& it, int field) {
    // Item and screen are cleared together. Clearing from the start minute keeps the hour and its
    // colon in columns 43-45 but takes the connector and the end away. The alarm is not touched
    // here; time_fields calls alarm_off for it.
    switch (field) {
    case START_HOUR:
        it.start = it.end = ClockTime{};
        fill_area(43, 6, 47, 8, 0);
        break;
    case START_MINUTE:
        it.start.minute = -1;
        it.end = ClockTime{};
        fill_area(46, 6, 47, 6, 0);
        fill_area(42, 7, 47, 8, 0);
        break;
    case END_HOUR:
        it.end = ClockTime{};
        fill_area(42, 8, 47, 8, 0);
        break;
    default:
        it.end.minute = -1;
        fill_area(46, 8, 47, 8, 0);
        break;
    }
}

// DATE/TIME: an hour with a value is complete, the input goes to its
// minute; from the start minute it goes on to the end hour.
void complete_field(ScheduleItem& it, int& field) {
    const int row = field <= START_MINUTE ? LIST_TOP : LIST_TOP + 2;
    if ((field == START_HOUR || field == END_HOUR) && field_value(it, field) >= 0) {
        put_number(43, row, "%02d", field_value(it, field), 1);
        put_char(45, row, ':', 1);
        ++field;
    } else if (field == START_MINUTE && it.start.hour >= 0) {
        // The start minute may still be empty here; finish later makes it 0. In the end minute
        // neither branch applies and the field stays.
        put_char(45, LIST_TOP + 1, CH_CONNECT, 1);
        field = END_HOUR;
    }
}

}  // namespace

int16_t time_fields(int& field, ScheduleItem& it, bool changing, Command& cmd, void (*alarm_off)()) {
    const bool in = prog.in_flag != 0;
    while (true) {
        const bool hour = field == START_HOUR || field == END_HOUR;
        const int col = hour ? 43 : 46;
        const int row = field <= START_MINUTE ? LIST_TOP : LIST_TOP + 2;
        int16_t& value = field_value(it, field);
        int16_t key = two_digit_field(col, row, hour, value, cmd);
        // What ends the fields, with the times as the key leaves them.
        auto finish = [&](bool complete) {
            normalise_times(it);
            if (complete && in) draw_item_times(it);
            return key;
        };
        // Only start and end are emptied; the item's alarm and mark stay as they are.
        auto drop = [&] {
            it.start = it.end = ClockTime{};
            fill_area(43, 6, 47, 8, 0);
            return key;
        };
        switch (key) {
        case KEY_DEL:
            clear_from(it, field);
            if (field == START_HOUR && in && alarm_off) alarm_off();
            continue;
        case KEY_LEFT:
            if (field > START_HOUR) --field;
            continue;
        case KEY_RIGHT:
            // Right ends the input in the end hour as well as in the end minute, so from the end
            // hour DATE/TIME leads on to its minute. finish reads key by reference, so key and cmd
            // are changed first and the caller sees a plain Enter.
            if (field >= END_HOUR || (field == START_HOUR && it.start.hour < 0)) {
                key = KEY_ENTER;
                cmd = Command{MODE_NONE, CMD_ENTER, MOVE_NONE};
                return finish(true);
            }
            if (reachable(it, field + 1)) ++field;
            continue;
        case KEY_UP:
            // Fields two apart are the same part of start and end: 3 goes to 1, 4 to 2.
            if (field >= END_HOUR) field -= 2;
            continue;
        case KEY_DOWN:
            if (field <= START_MINUTE && reachable(it, field + 2)) field += 2;
            continue;
        case KEY_ENTER:
            return finish(true);
        default:
            break;
        }
        // Esc is tested before the other modes because it keeps the times, while any other mode
        // request drops them.
        if (cmd.mode == MODE_ESC) return finish(false);
        if (cmd.mode != MODE_NONE || (cmd.move >= MOVE_PREV_PAGE && cmd.move <= MOVE_NEXT_PAGE)) return drop();
        // A command that does not return from here leads back into the loop, and the values typed
        // so far are kept.
        switch (cmd.bar) {
        case CMD_DATE_TIME: complete_field(it, field); break;
        case CMD_MARK:
            if (in) {
                it.mark = !it.mark;
                put_char(42, LIST_TOP, it.mark ? CH_MARK : ' ', 1);
            }
            break;
        case CMD_NEXT:
            if (in) return finish(true);
            break;
        case CMD_SET:
            if (in) return finish(false);
            break;
        case CMD_IN_OUT:
            // The IN state is not left while a start time is being entered.
            if (!in) return key;
            break;
        case CMD_SCH_ALARM:
            if (in && it.start.present()) return key;
            break;
        case CMD_SEARCH:
        case CMD_RANDOM_SEARCH:
            if (!changing) return finish(false);
            break;
        case CMD_CLEAR: return drop();
        case CMD_FUNCTION:
            // The menu (CODE only while a time is typed) belongs to the text.
            return key;
        default: break;
        }
    }
}

}  // namespace kem
