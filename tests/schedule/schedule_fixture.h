// A schedule pair on a temporary data drive, opened the way the schedule
// mode opens it, with notices answered and remembered.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "platform/keyboard.h"
#include "platform/system.h"
#include "schedule/schedule_items.h"
#include "storage/record_files.h"
#include "support/flow.h"
#include "support/schedule_files.h"

namespace kem::test {

// Notices shown (their text, trimmed); each one is answered with Esc.
inline std::vector<std::string>& schedule_notices() {
    static std::vector<std::string> shown;
    return shown;
}

// Meant to run as sys.pump_hook. It takes any text in the 27 cells from column 45 of row 10 as a
// notice.
inline void answer_schedule_notice() {
    // A queued key may be the Esc already pushed for this notice; going on would record it twice
    // and push a second Esc.
    if (bios_keys_waiting() > 0) return;
    std::string t = row_text(45, 10, 27);
    size_t a = t.find_first_not_of(' ');
    if (a == std::string::npos) return;
    // With the first letter at 2 and the last at 6, the length is 6 - 2 + 1 = 5.
    schedule_notices().push_back(t.substr(a, t.find_last_not_of(' ') - a + 1));
    push_bios_key(BiosKey{27, SCAN_ESC, 0});
}

class SchedulePair : public ::testing::Test {
protected:
    TempDir dir;
    std::string old_cwd;

    void SetUp() override {
        reset_for_test();
        schedule_notices().clear();
        sys.pump_hook = answer_schedule_notice;
        char buf[4096];
        old_cwd = ::getcwd(buf, sizeof buf) ? buf : ".";
        ASSERT_EQ(::chdir(dir.path.c_str()), 0);
        prog.current_kind = KIND_SCHEDULE;
        prog.key_bar_state = 2;
    }
    // Runs before the members are destroyed, so the process has left the temporary directory by
    // the time dir goes away.
    void TearDown() override {
        reset_kind_state();
        sys.pump_hook = nullptr;
        if (::chdir(old_cwd.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << old_cwd;
    }

    // SetUp does not call this, so a test can put files in place first.
    void open() {
        init_kind_state();
        select_kind_files(KIND_SCHEDULE);
        open_kind_files();
        load_index();
    }
    void open_with(const std::vector<TestItem>& items, std::vector<int> order = {}) {
        write_schedule(dir.path, items, std::move(order));
        open();
    }

    // The texts of the open index in its order.
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (int i = 0; i < kind_state.entry_count; ++i) {
            // Goes from index position to slot to record. A null record gives an empty string, so
            // positions still match the index.
            const uint8_t* r = record_ptr(entry_slot(schedule_entry(i)));
            std::string s;
            for (int k = 0; r && k < RECORD_SIZE && r[k] != TEXT_END && r[k] != 0; ++k)
                s.push_back(r[k] == LINE_BREAK ? '|' : static_cast<char>(r[k]));
            out.push_back(s);
        }
        return out;
    }

    // A negative hour leaves that time at its default, whatever the minute. '|' becomes a line
    // break, the reverse of texts(), and counts in the length: "A|B" gives 3. The text must fit
    // the item's buffer.
    static ScheduleItem item(const Date& d, int sh, int sm, int eh, int em, const std::string& text) {
        ScheduleItem it;
        it.date = d;
        if (sh >= 0) it.start = ClockTime{static_cast<int16_t>(sh), static_cast<int16_t>(sm)};
        if (eh >= 0) it.end = ClockTime{static_cast<int16_t>(eh), static_cast<int16_t>(em)};
        for (size_t i = 0; i < text.size(); ++i)
            it.text[i] = text[i] == '|' ? LINE_BREAK : static_cast<uint8_t>(text[i]);
        it.length = static_cast<int16_t>(text.size());
        return it;
    }
    static ScheduleItem with_alarm(ScheduleItem it, int h, int m) {
        it.alarm = ClockTime{static_cast<int16_t>(h), static_cast<int16_t>(m)};
        it.alarm_set = true;
        return it;
    }
    // The dates are not compared, so a range that ends before it begins can be built.
    static ScheduleItem term(const Date& from, const Date& to, const std::string& text) {
        ScheduleItem it = item(from, -1, -1, -1, -1, text);
        it.term = true;
        it.to = to;
        return it;
    }

    int store(ScheduleItem it) {
        // The position is dropped; callers get only the result.
        int pos = -1;
        return store_schedule_item(it, pos);
    }
    // Reads the disk, so changes still held in memory do not show.
    std::vector<unsigned char> file(const std::string& name) { return read_file_bytes(dir.file(name)); }
};

}  // namespace kem::test
