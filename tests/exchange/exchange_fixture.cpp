/*
 * Fills data directories for the exchange tests, reads them back as comparable values and runs
 * commands on them. Entries go in through the store_received_ functions, one commit after each
 * entry or item, so a written set has passed the rules of a receive run. The storage calls take no
 * directory, so the functions that write change into the target directory and back again at the
 * end. That makes the working directory and the program state shared: both writers reset the state
 * before they open anything.
 */
#include "exchange_fixture.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "addressbook/entry_text.h"
#include "app/mode_loop.h"
#include "comm/receive_run.h"
#include "comm/received_store.h"
#include "comm/run_kinds.h"
#include "exchange/exchange_text.h"
#include "schedule/schedule_items.h"
#include "secret/password_form.h"
#include "secret/password_record.h"
#include "screen/program_state.h"
#include "storage/record_files.h"
#include "support/book_files.h"
#include "support/transfer_data.h"

namespace kem::test {

namespace {

// The letters, a few at a time, for the fields that carry them.
struct LetterFeed {
    // The position counts every letter handed out and is never wrapped itself; only the index is
    // taken modulo the size. So next >= letters.size() later proves that each letter was used at
    // least once.
    std::vector<uint8_t> letters = storable_letters();
    size_t next = 0;
    std::string take(size_t n) {
        std::string s;
        // Round again once every letter had its turn.
        for (size_t i = 0; i < n && !letters.empty(); ++i)
            s.push_back(static_cast<char>(letters[next++ % letters.size()]));
        return s;
    }
};

// Each pair holds an entry's text, with | between fields, and whether it is marked. The kind stays
// open over the whole list, and each entry is committed before the next is stored.
void store_book(int kind, const std::vector<std::pair<std::string, bool>>& entries) {
    ASSERT_EQ(open_run_kind(kind, true), 0);
    for (const auto& [text, marked] : entries) {
        EntryText t = entry_text(text);
        int pos = -1;
        ASSERT_EQ(store_received_entry(kind, t.data(), marked ? mark_bit : 0, pos), 0) << text;
        commit_open_pair();
    }
    close_run_kind(kind, true);
}

// An hour of -1 stands for a time that is not given. Start and end are copied even then, but the
// alarm is set only for ah >= 0, so alarm_set stays in step with the alarm time.
ScheduleItem item_of(const Date& d, int sh, int sm, int eh, int em, int ah, int am, const std::string& text,
                     bool mark = false) {
    ScheduleItem it;
    it.date = d;
    it.start = ClockTime{static_cast<int16_t>(sh), static_cast<int16_t>(sm)};
    it.end = ClockTime{static_cast<int16_t>(eh), static_cast<int16_t>(em)};
    if (ah >= 0) {
        it.alarm = ClockTime{static_cast<int16_t>(ah), static_cast<int16_t>(am)};
        it.alarm_set = true;
    }
    it.mark = mark;
    EntryText t = entry_text(text);
    std::memcpy(it.text.data(), t.data(), RECORD_SIZE);
    return it;
}

}  // namespace

// The loop ends before FFh, so at most 127 codes (80h to FEh) come back, in rising order.
std::vector<uint8_t> storable_letters() {
    std::vector<uint8_t> v;
    for (int c = 0x80; c < 0xFF; ++c)
        if (storable_code(static_cast<uint8_t>(c))) v.push_back(static_cast<uint8_t>(c));
    return v;
}

void write_exchange_set(const std::string& dir) {
    reset_for_test();
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    register_mode_drivers();
    LetterFeed f;
    // The longest entry here, "zeta", takes 5+12+1+60+1+150+1+20 = 250 bytes. That stays under the
    // 383 bytes at which an import cuts, so it can come back unchanged.
    store_book(KIND_TELEPHONE,
               {{"SMITH; JOHN, JR. \\ \"Q\": X|0171 123/0171 124|HIGH ST 1/LONDON|one|two|three|four|five|six", true},
                {"ADAMS||ONLY AN ADDRESS", false},
                {"ADAMS|555||||FREE FOUR ONLY", false},
                {f.take(20) + "|" + f.take(10) + "|" + f.take(20), false},
                {"zeta " + f.take(12) + "|" + std::string(60, '7') + "|" + std::string(150, 'a') + "/" + f.take(20), true}});
    store_book(KIND_BUSINESS_CARD,
               {{"ACME; LTD|ALAN|0171 1|ENGINEER|RESEARCH|P.O.BOX 12|1 LONG ROAD/TOWN|TX 55|FAX 66|f1|f2|f3|f4|f5|f6", true},
                {"ACME; LTD|BETTY|||SALES", false},
                {"BETA|" + f.take(20) + "|" + f.take(10) + "|" + f.take(20) + "||||||||||" + f.take(10), false},
                {f.take(15) + "|CAROL||" + f.take(30), true}});
    // The last memo takes 200 letters, more than the 127 codes there can be, so it alone carries
    // every letter.
    store_book(KIND_MEMO, {{"SHOPPING/MILK/BREAD, EGGS; TEA", false},
                           {"IDEA " + f.take(40), true},
                           {f.take(200), false}});
    ASSERT_EQ(open_run_kind(KIND_SCHEDULE, true), 0);
    const Date may1{1994, 5, 1}, may2{1994, 5, 2};
    // The items of 1 May are stored out of time order, and NIGHT SHIFT ends at 01:30, before its
    // start at 22:00, which means the next morning.
    std::vector<ScheduleItem> items = {
        item_of(may1, 9, 5, 10, 30, 8, 55, "MEETING/ROOM 4; " + f.take(10), true),
        item_of(may1, 22, 0, 1, 30, -1, -1, "NIGHT SHIFT"),
        item_of(may1, 14, 0, -1, -1, 14, 0, "START ALONE " + f.take(10)),
        item_of(may2, -1, -1, -1, -1, -1, -1, "NO TIMES"),
        item_of(may2, -1, -1, 17, 0, -1, -1, "END ALONE"),
        item_of(may2, -1, -1, -1, -1, 7, 15, "ALARM ALONE " + f.take(20)),
        item_of(Date{2099, 12, 31}, 23, 59, -1, -1, -1, -1, "LAST MINUTE " + f.take(40)),
    };
    ScheduleItem trip = item_of(Date{1994, 5, 3}, -1, -1, -1, -1, -1, -1, "TRIP " + f.take(20), true);
    trip.term = true;
    trip.from = Date{1994, 5, 3};
    trip.from_entered = true;
    trip.to = Date{1994, 6, 2};
    items.push_back(trip);
    for (ScheduleItem& it : items) {
        int pos = -1;
        ASSERT_EQ(store_received_schedule_item(it, 0, pos), RECEIVED_STORED);
        commit_open_pair();
    }
    close_run_kind(KIND_SCHEDULE, true);
    ASSERT_EQ(open_run_kind(KIND_CALENDAR, true), 0);
    // The highest bit is day 1, so 0x2 is day 31: this marks 1 and 31 May. Below, the top bit
    // moved down by 13 is 14 February, which makes three highlighted days in two months.
    ASSERT_EQ(store_received_month(1994, 5, 0x80000000u | 0x2u), MONTH_STORED);
    ASSERT_EQ(store_received_month(2001, 2, 0x80000000u >> 13), MONTH_STORED);
    close_run_kind(KIND_CALENDAR, true);
    // Every letter is in some text.
    ASSERT_GE(f.next, f.letters.size()) << "the set leaves letters out";
    ASSERT_EQ(::chdir(old), 0);
}

// A missing calendar file leaves the calendar empty instead of failing, so directories without one
// compare equal.
DirContents dir_contents(const std::string& dir) {
    DirContents c;
    c.telephone = book_entries(dir, KIND_TELEPHONE);
    c.cards = book_entries(dir, KIND_BUSINESS_CARD);
    c.memos = book_entries(dir, KIND_MEMO);
    c.schedule = schedule_entries(dir);
    if (file_exists(dir + "/KEMTOOL.CAL")) c.calendar = read_file_bytes(dir + "/KEMTOOL.CAL");
    return c;
}

// Only the size of the calendar is printed. Two contents that differ just in calendar bytes
// compare unequal and still read the same here.
std::string describe(const DirContents& c) {
    std::string s;
    auto list = [&](const char* what, const std::vector<std::string>& v) {
        s += std::string(what) + ":\n";
        for (const std::string& e : v) s += "  " + e + "\n";
    };
    list("telephone", c.telephone);
    list("cards", c.cards);
    list("memos", c.memos);
    list("schedule", c.schedule);
    s += "calendar: " + std::to_string(c.calendar.size()) + " bytes\n";
    return s;
}

FlowResult run_cli(const std::string& dir, const std::vector<std::string>& args) {
    return run_program(dir, args, "");
}

// Directory, arguments and input are put between single quotes, so none of them may contain one.
// With input, the command sits in parentheses so that the pipe feeds kemtool and not just the cd
// before it; without input, it reads end of file at once.
ProcessResult run_binary(const std::string& dir, const std::vector<std::string>& args, const std::string& input) {
    std::string cmd = "cd '" + dir + "' && '" KEM_BINARY_DIR "/kemtool'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    if (!input.empty()) cmd = "printf '%s' '" + input + "' | (" + cmd + ")";
    else cmd += " </dev/null";
    return run_shell(cmd);
}

// The parentheses send the error output of the whole command, pipes included, into the same
// stream. The exit code is -1 when the shell cannot be started or does not end normally.
ProcessResult run_shell(const std::string& command) {
    ProcessResult r;
    const std::string full = "(" + command + ") 2>&1";
    FILE* p = ::popen(full.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    const int status = ::pclose(p);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// A file that cannot be opened gives an empty string, so a caller's search for text fails instead
// of the read.
std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A missing interpreter and a missing module both give a nonzero exit code, so either one moves on
// to the next candidate.
std::string python_with(const char* module) {
    for (const char* p : {"/usr/bin/python3", "python3"})
        if (run_shell(std::string(p) + " -c 'import " + module + "'").exit_code == 0) return p;
    return {};
}

bool have_program(const char* name) { return run_shell(std::string("command -v ") + name + " >/dev/null").exit_code == 0; }

// The password is hashed by its length without the terminating zero, and case is kept as given.
// The record lands in dir because the working directory is changed before it is written.
void register_password(const std::string& dir, const char* password) {
    reset_for_test();
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    StoredPassword form;
    ASSERT_EQ(hash_password(reinterpret_cast<const uint8_t*>(password), static_cast<int>(std::strlen(password)), form), 0);
    ASSERT_EQ(write_password_record(SECRET_AREA_KEY, form), 0);
    ASSERT_EQ(::chdir(old), 0);
}

}  // namespace kem::test
