// The schedule screen on the headless grid with a fake clock: the program
// run past its banner into the schedule with a key script, on a data
// directory of schedule files built from the formats, and the readers of
// the right pane.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "schedule/dates.h"
#include "screen/program_state.h"
#include "support/flow.h"
#include "support/schedule_files.h"

namespace kem::test {

using Bytes = std::vector<unsigned char>;

// Wednesday 15 May 2024 is today unless a test says otherwise.
const Date WED{2024, 5, 15};

class ScheduleScreen : public ::testing::Test {
protected:
    TempDir dir;
    Date today = WED;
    int frame = 1;
    std::vector<std::string> notices;

    // Past the banner, into the schedule, then the keys.
    FlowResult run(const std::string& keys) {
        return run_program(dir.path, {}, "Enter F10 F4 " + keys, [this] {
            use_fake_clock(today.year, today.month, today.day, 10, 0, 0);
            settings.time_frame = static_cast<int16_t>(frame);
        });
    }
    void items(const std::vector<TestItem>& list, std::vector<int> order = {}) { write_schedule(dir.path, list, order); }
    // The data directory emptied, for a run that starts without files.
    void no_files() {
        for (const auto& f : std::filesystem::directory_iterator(dir.path)) std::filesystem::remove_all(f.path());
    }

    static int row_of(int weekday) { return 7 + 2 * weekday; }
    static std::string trimmed_row(int col, int row, int count) {
        std::string s = row_text(col, row, count);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    // The text columns of a list row.
    static std::string list_text(int row) { return trimmed_row(49, row, 26); }
    std::string date_line() { return row_text(54, 5, 20); }
};

// The count and the entries of an index file; behind them lies the room
// kept for more, which a save never gives up.
inline Bytes used_index(const Bytes& file) {
    if (file.size() < 2) return file;
    size_t n = static_cast<size_t>(file[0] | (file[1] << 8));
    return Bytes(file.begin(), file.begin() + static_cast<long>(std::min(file.size(), 2 + n * 12)));
}

}  // namespace kem::test
