// The telephone directory in a real terminal (tmux): entries typed in,
// QUIT from the mode bar, the two files on the disk as their formats say,
// and the entries found again in sorted order after a new start.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/flow.h"
#include "support/tmux_session.h"

namespace kem {
namespace {

using namespace kem::test;

const std::string KEMTOOL = std::string(KEM_BINARY_DIR) + "/kemtool";

constexpr int SLOT = 384;
constexpr uint8_t DISK_FIELD_END = 0x8E;  // FIELD_END in the diary's code
constexpr uint8_t DISK_TEXT_END = 0xFF;

// One record slot in the disk form: the fields (plain ASCII, which the
// diary's code keeps as it is) joined by the field end, closed by the text
// end, zeros behind.
std::vector<unsigned char> slot_of(const std::vector<std::string>& fields) {
    std::vector<unsigned char> s;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) s.push_back(DISK_FIELD_END);
        s.insert(s.end(), fields[i].begin(), fields[i].end());
    }
    s.push_back(DISK_TEXT_END);
    s.resize(SLOT, 0);
    return s;
}

void put_word(std::vector<unsigned char>& v, size_t at, unsigned w) {
    v[at] = static_cast<unsigned char>(w & 0xFF);
    v[at + 1] = static_cast<unsigned char>(w >> 8);
}

// CPU time (user + system, in clock ticks) of the process with that id.
long cpu_ticks(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t p = s.rfind(')');
    if (p == std::string::npos) return -1;
    std::istringstream rest(s.substr(p + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i)
        if (i == 14 || i == 15) ticks += std::stol(field);
    return ticks;
}

// The id of the only child of a shell whose own id is in a file.
int child_of_shell(const std::string& pid_file) {
    std::ifstream in(pid_file);
    int shell = 0;
    in >> shell;
    FILE* p = popen(("pgrep -P " + std::to_string(shell)).c_str(), "r");
    if (!p) return 0;
    int pid = 0;
    if (fscanf(p, "%d", &pid) != 1) pid = 0;
    pclose(p);
    return pid;
}

class TelephoneTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    }
    TempDir data;
    TempDir aside;
    void start(TmuxSession& s) {
        TmuxOptions o;
        o.cwd = data.path;
        ASSERT_EQ(tmux_start(s, "echo $$ > " + shell_quote(aside.file("pid")) + "; " + shell_quote(KEMTOOL), o), 0);
        ASSERT_TRUE(tmux_wait_for_text(s, "Press any key after inserting data disk.")) << tmux_screen_text(s);
        tmux_send_keys(s, "Enter");
        ASSERT_TRUE(tmux_wait_for_text(s, "QUIT")) << tmux_screen_text(s);
    }
};

TEST_F(TelephoneTerminal, StoredEntriesSurviveQuitAndComeBackSorted) {
    {
        TmuxSession s;
        start(s);
        tmux_send_keys(s, "F1");
        ASSERT_TRUE(tmux_wait_for_text(s, "*** TELEPHONE DIRECTORY ***")) << tmux_screen_text(s);
        // Typed out of order; JONES is marked.
        tmux_send_keys(s, "F2 'SMITH' F3 '0171 123' F4");
        ASSERT_TRUE(tmux_wait_for_text(s, "0171 123")) << tmux_screen_text(s);
        tmux_send_keys(s, "'ADAMS' F3 '555' F4 'JONES' F7 F4");
        ASSERT_TRUE(tmux_wait_for_text(s, "JONES")) << tmux_screen_text(s);
        ASSERT_TRUE(tmux_wait_for(s, [](const std::vector<std::string>& rows) {
            return rows.size() > 5 && rows[3].find("ADAMS") != std::string::npos &&
                   rows[4].find("JONES") != std::string::npos;
        })) << tmux_screen_text(s);
        tmux_send_keys(s, "F10 F8");
        ASSERT_EQ(tmux_wait_exit(s), 0) << tmux_screen_text(s);
    }

    // The data file: the records in the order they came, the end marker
    // behind them.
    std::vector<unsigned char> tel;
    for (const auto& r : {slot_of({"SMITH", "0171 123"}), slot_of({"ADAMS", "555"}), slot_of({"JONES"})})
        tel.insert(tel.end(), r.begin(), r.end());
    tel.insert(tel.end(), SLOT, 0xFF);
    EXPECT_EQ(read_file_bytes(data.file("KEMTOOL.TEL")), tel);

    // The index file: the count, the record numbers in NAME order (JONES
    // with the mark bit), and the room kept for 15000 words.
    std::vector<unsigned char> tmk(2 + 30000, 0);
    put_word(tmk, 0, 3);
    put_word(tmk, 2, 2);
    put_word(tmk, 4, 3 | 0x8000);
    put_word(tmk, 6, 1);
    EXPECT_EQ(read_file_bytes(data.file("KEMTOOL.TMK")), tmk);

    TmuxSession s;
    start(s);
    tmux_send_keys(s, "F1 S-Down");
    ASSERT_TRUE(tmux_wait_for_text(s, "SMITH")) << tmux_screen_text(s);
    auto rows = tmux_capture(s);
    ASSERT_GT(rows.size(), 6u);
    EXPECT_NE(rows[3].find("ADAMS"), std::string::npos) << tmux_screen_text(s);
    EXPECT_NE(rows[3].find("555"), std::string::npos);
    EXPECT_NE(rows[4].find("JONES"), std::string::npos);
    EXPECT_NE(rows[4].find("\u25BA"), std::string::npos) << "JONES carries its mark";
    EXPECT_NE(rows[5].find("SMITH"), std::string::npos);
    EXPECT_NE(rows[5].find("0171 123"), std::string::npos);
    // The data box of the first entry.
    tmux_send_keys(s, "S-Down");
    ASSERT_TRUE(tmux_wait_for_text(s, "NUMBER")) << tmux_screen_text(s);
    rows = tmux_capture(s);
    EXPECT_NE(rows[5].find("NAME"), std::string::npos);
    EXPECT_NE(rows[5].find("ADAMS"), std::string::npos);
    EXPECT_NE(rows[6].find("555"), std::string::npos);
    tmux_send_keys(s, "F10 F8");
    EXPECT_EQ(tmux_wait_exit(s), 0);
}

TEST_F(TelephoneTerminal, RestsWithoutCpuWhileEditingOrBrowsing) {
    TmuxSession s;
    start(s);
    int pid = child_of_shell(aside.file("pid"));
    ASSERT_GT(pid, 0);
    tmux_send_keys(s, "F1 F2 'ADAMS' F4");
    ASSERT_TRUE(tmux_wait_for_text(s, "NAME")) << tmux_screen_text(s);
    // The data box of a stored entry, then the search text editor of INDEX.
    for (const char* keys : {"", "F2 F1"}) {
        tmux_send_keys(s, keys);
        if (*keys) ASSERT_TRUE(tmux_wait_for_text(s, "SEARCH FOR ?")) << tmux_screen_text(s);
        long before = cpu_ticks(pid);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        long after = cpu_ticks(pid);
        EXPECT_LE(after - before, 1) << "waiting for a key costs no CPU (" << keys << ")";
    }
    tmux_send_keys(s, "F10 F8");
    EXPECT_EQ(tmux_wait_exit(s), 0);
}

}  // namespace
}  // namespace kem
