// The real program killed with SIGKILL at random moments after SET, again
// and again on the same files: every entry the screen showed as stored is
// there after the next start, the one under way at most once, and the pair
// opens without "READ ERROR !!".  KEM_KILL_ROUNDS sets the number of kills
// (a few by default; 50 or more for a thorough local run), KEM_KILL_SEED
// the random moments.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

#include "../storage/storage_support.h"
#include "support/kemtool_terminal.h"
#include "support/tmux_session.h"

namespace kem::test {
namespace {

const std::string KEMTOOL = std::string(KEM_BINARY_DIR) + "/kemtool";

int env_number(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

TEST(KillTest, EveryEntryTheScreenShowedAsStoredSurvivesSigkill) {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    const int rounds = env_number("KEM_KILL_ROUNDS", 3);
    const unsigned seed = static_cast<unsigned>(env_number("KEM_KILL_SEED", static_cast<int>(std::random_device{}())));
    std::mt19937 random(seed);
    TempDir data, aside;
    std::map<std::string, bool> shown;  // name -> the screen showed it stored
    std::vector<std::string> under_way;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("kill " + std::to_string(round + 1) + ", seed " + std::to_string(seed));
        TmuxSession s;
        ASSERT_TRUE(start_past_banner(s, data, aside, KEMTOOL));
        tmux_send_keys(s, "F1 F2");
        ASSERT_TRUE(tmux_wait_for_text(s, "*** TELEPHONE DIRECTORY ***")) << tmux_screen_text(s);
        int pid = read_pid(aside);
        ASSERT_GT(pid, 0);
        int confirmed = static_cast<int>(random() % 4);
        for (int i = 0; i <= confirmed; ++i) {
            char name[24];
            std::snprintf(name, sizeof name, "K%03d-%d", round, i);
            tmux_send_keys(s, std::string("'") + name + "' F3 '" + std::to_string(round * 10 + i) + "' F4");
            if (i < confirmed) {
                ASSERT_TRUE(wait_listed(s, name)) << tmux_screen_text(s);
                shown[name] = true;
            } else {
                // The last SET: the process dies at some moment after it;
                // what its screen showed then is what the user saw.
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 6000));
                ASSERT_EQ(::kill(pid, SIGKILL), 0);
                ASSERT_TRUE(process_gone(pid));
                if (listed(tmux_capture(s), name)) shown[name] = true;
                else under_way.push_back(name);
            }
        }
        tmux_kill(s);
    }

    // What the files hold, opened as the next start opens them.
    reset_for_test();
    char cwd[4096];
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    ASSERT_EQ(::chdir(data.path.c_str()), 0);
    notices().clear();
    sys.pump_hook = answer_notice;
    prog.current_kind = KIND_TELEPHONE;
    init_kind_state();
    select_kind_files(KIND_TELEPHONE);
    open_kind_files();
    load_index();
    EXPECT_TRUE(notices().empty()) << "opens without a notice";
    std::map<std::string, int> found;
    std::vector<std::string> order;
    for (int i = 0; i < kind_state.entry_count; ++i) {
        const uint8_t* r = record_ptr(entry_record_number(i) - 1);
        std::string n;
        for (int k = 0; k < RECORD_SIZE && r[k] != FIELD_END && r[k] != TEXT_END; ++k) n.push_back(static_cast<char>(r[k]));
        ++found[n];
        order.push_back(n);
    }
    reset_kind_state();
    sys.pump_hook = nullptr;
    ASSERT_EQ(::chdir(cwd), 0);

    int lost = 0;
    for (const auto& [name, yes] : shown)
        if (found[name] != 1) ++lost;
    for (const auto& [name, count] : found) {
        EXPECT_EQ(count, 1) << name << " is there once";
        EXPECT_TRUE(shown.count(name) || std::find(under_way.begin(), under_way.end(), name) != under_way.end())
            << name << " was never typed";
    }
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << "the index is in name order";
    EXPECT_EQ(lost, 0);
    std::cout << "[ kills ] " << rounds << " kills, " << shown.size() << " entries shown as stored, " << lost
              << " lost; " << under_way.size() << " cut off under way, " << (found.size() - shown.size() + lost)
              << " of them kept (seed " << seed << ")\n";
}

}  // namespace
}  // namespace kem::test
