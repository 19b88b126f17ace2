/*
 * Starts the program in a tmux pane through a shell that records its own process id, finds the
 * program as that shell's child and follows it through /proc. The pid file lies in one temporary
 * directory and the program's data in another, so it is not counted among the data files. The
 * process readers take the id read_pid gives, and the waits poll until a condition holds or the
 * time is up. Separately, the byte images of the data and index files are built here from plain
 * fields and words.
 */
#include "support/kemtool_terminal.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "platform/clock.h"
#include "support/proc_files.h"

namespace kem::test {

namespace {

constexpr size_t SLOT = 384;
constexpr uint8_t DISK_FIELD_END = 0x8E;  // FIELD_END in the diary's code
constexpr uint8_t DISK_TEXT_END = 0xFF;
constexpr size_t INDEX_WORDS = 15000;

// Low byte first: 15000, which is 0x3A98, goes in as 98 3A. The caller provides the room for both
// bytes.
void put_word(std::vector<unsigned char>& v, size_t at, unsigned w) {
    v[at] = static_cast<unsigned char>(w & 0xFF);
    v[at + 1] = static_cast<unsigned char>(w >> 8);
}

// One record slot in the disk form.
std::vector<unsigned char> disk_slot(const std::vector<std::string>& fields) {
    std::vector<unsigned char> s;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) s.push_back(DISK_FIELD_END);
        s.insert(s.end(), fields[i].begin(), fields[i].end());
    }
    s.push_back(DISK_TEXT_END);
    // Fills up to the fixed slot size: the fields AB and C give 41 42 8E 43 FF and 379 zeros.
    // Fields and marks must fit in 384 bytes, as resize would also cut a longer slot.
    s.resize(SLOT, 0);
    return s;
}

}  // namespace

Date today_utc() {
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    // The zone and the clock are set before the date is read, and both stay so after the return.
    use_real_clock();
    DosDate d;
    get_dos_date(d);
    return Date{d.year, d.month, d.day};
}

std::string start_command(const TempDir& pid_dir, const std::string& program) {
    return "echo $$ > " + shell_quote(pid_dir.file("pid")) + "; " + shell_quote(program);
}

int read_pid(const TempDir& pid_dir) {
    std::ifstream in(pid_dir.file("pid"));
    int shell = 0;
    in >> shell;
    FILE* p = popen(("pgrep -P " + std::to_string(shell)).c_str(), "r");
    if (!p) return 0;
    int pid = 0;
    // No child means no output from pgrep, so the scan fails and the result is 0.
    if (fscanf(p, "%d", &pid) != 1) pid = 0;
    pclose(p);
    return pid;
}

bool listed(const std::vector<std::string>& rows, const std::string& text) {
    // Only rows 3 to 20 count, so the same text above or below the list is no match.
    for (size_t r = 3; r < rows.size() && r < 21; ++r)
        if (rows[r].substr(0, 40).find(text) != std::string::npos) return true;
    return false;
}

bool wait_listed(TmuxSession& s, const std::string& text) {
    return tmux_wait_for(s, [&](const std::vector<std::string>& rows) { return listed(rows, text); });
}

bool process_gone(int pid, int timeout_ms) {
    for (int waited = 0; waited < timeout_ms; waited += 20) {
        const char state = proc_state(pid);
        if (state == 0 || state == 'Z') return true;
        ::usleep(20000);
    }
    return false;
}

long cpu_ticks(int pid) {
    const std::string s = proc_text(pid, "stat");
    // The command name in parentheses may hold blanks; the fields are
    // counted from behind it.
    size_t p = s.rfind(')');
    if (p == std::string::npos) return -1;
    std::istringstream rest(s.substr(p + 2));
    std::string field;
    long ticks = 0;
    // What is left starts at field 3, the state, so the count starts there too; 14 and 15 are user
    // and system time.
    for (int i = 3; i <= 15 && rest >> field; ++i)
        if (i == 14 || i == 15) ticks += std::stol(field);
    return ticks;
}

long bytes_read(int pid) {
    std::istringstream in(proc_text(pid, "io"));
    std::string key;
    long value = 0;
    while (in >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

bool wait_bytes_read(int pid, long before, long count, int timeout_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < until) {
        const long now = bytes_read(pid);
        // The process can no longer be read, so waiting out the limit would be pointless.
        if (now < 0) return false;
        if (now - before >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

::testing::AssertionResult pass_banner(TmuxSession& s) {
    if (!tmux_wait_for_text(s, "Press any key after inserting data disk."))
        return ::testing::AssertionFailure() << "no banner\n" << tmux_screen_text(s);
    tmux_send_keys(s, "Enter");
    if (!tmux_wait_for_text(s, "QUIT")) return ::testing::AssertionFailure() << "no mode bar\n" << tmux_screen_text(s);
    return ::testing::AssertionSuccess();
}

std::string built_kemtool() { return std::string(KEM_BINARY_DIR) + "/kemtool"; }

::testing::AssertionResult start_past_banner(TmuxSession& s, const TempDir& data, const TempDir& aside,
                                             const std::string& program) {
    TmuxOptions o;
    o.cwd = data.path;
    // The working directory is data, while the shell writes its id into aside.
    if (tmux_start(s, start_command(aside, program), o) != 0) return ::testing::AssertionFailure() << "tmux did not start";
    return pass_banner(s);
}

std::vector<unsigned char> disk_data_file(const std::vector<std::vector<std::string>>& records) {
    std::vector<unsigned char> f;
    for (const auto& fields : records) {
        std::vector<unsigned char> s = disk_slot(fields);
        f.insert(f.end(), s.begin(), s.end());
    }
    f.insert(f.end(), SLOT, 0xFF);
    return f;
}

std::vector<unsigned char> disk_index_file(const std::vector<unsigned>& words) {
    // Always 30002 bytes, however few words are used. There must be no more than 15000 words,
    // since put_word does not check the size; word 3 lands at offset 8.
    std::vector<unsigned char> f(2 + 2 * INDEX_WORDS, 0);
    put_word(f, 0, static_cast<unsigned>(words.size()));
    for (size_t i = 0; i < words.size(); ++i) put_word(f, 2 + 2 * i, words[i]);
    return f;
}

}  // namespace kem::test
