// The real program killed with SIGKILL at random moments after SET, again
// and again on the same files: every entry the screen showed as stored is
// there after the next start, the one under way at most once, and the pair
// opens without "READ ERROR !!".  The same for the command line's import,
// whose entries are committed in groups: every group committed before the
// kill is there.  KEM_KILL_ROUNDS sets the number of kills of each test (a
// few by default; 50 or more for a thorough local run), KEM_KILL_SEED the
// random moments.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <fcntl.h>
#include <sys/wait.h>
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

// The first field of each telephone entry in dir, in index order, as the
// next start opens the files: they must open without a notice.  With
// write_back what the opening made of them (a group taken in) is written,
// so that a next round starts from it.
void names_as_opened(const std::string& dir, bool write_back, std::vector<std::string>& names) {
    names.clear();
    reset_for_test();
    char cwd[4096];
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    notices().clear();
    sys.pump_hook = answer_notice;
    prog.current_kind = KIND_TELEPHONE;
    init_kind_state();
    select_kind_files(KIND_TELEPHONE);
    open_kind_files();
    load_index();
    EXPECT_TRUE(notices().empty()) << "opens without a notice";
    for (int i = 0; i < kind_state.entry_count; ++i) {
        const uint8_t* r = record_ptr(entry_record_number(i) - 1);
        std::string n;
        for (int k = 0; k < RECORD_SIZE && r[k] != FIELD_END && r[k] != TEXT_END; ++k) n.push_back(static_cast<char>(r[k]));
        names.push_back(n);
    }
    if (write_back) {
        flush_kind();
        close_kind_files();
    } else {
        reset_kind_state();
    }
    sys.pump_hook = nullptr;
    ASSERT_EQ(::chdir(cwd), 0);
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
    std::vector<std::string> order;
    names_as_opened(data.path, false, order);
    if (HasFatalFailure()) return;
    std::map<std::string, int> found;
    for (const std::string& n : order) ++found[n];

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

// The count word of the index file as it stands: the entries of the
// groups committed so far.
int index_count(const std::string& path) {
    Bytes b = read_file_bytes(path);
    return b.size() >= 2 ? b[0] | (b[1] << 8) : 0;
}

// Each round imports a file of telephone entries R<round>-<k> and is killed
// at a random moment: what the next opening finds of a round is the file's
// first entries, at least as many as the index file named just before the
// kill, each once.
TEST(KillTest, AnImportKilledKeepsEveryGroupItCommitted) {
    const int rounds = env_number("KEM_KILL_ROUNDS", 3);
    const unsigned seed = static_cast<unsigned>(env_number("KEM_KILL_SEED", static_cast<int>(std::random_device{}())));
    std::mt19937 random(seed);
    constexpr int CARDS = 3000;
    TempDir data;
    std::vector<int> committed(static_cast<size_t>(rounds), 0);
    int before = 0;  // entries of the rounds before
    int finished = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("kill " + std::to_string(round + 1) + ", seed " + std::to_string(seed));
        std::string cards;
        for (int k = 0; k < CARDS; ++k) {
            char card[96];
            std::snprintf(card, sizeof card, "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:R%03d-%05d\r\nTEL:%d\r\nEND:VCARD\r\n", round,
                          k, k);
            cards += card;
        }
        const std::string file = data.file("in.vcf");
        write_file_bytes(file, Bytes(cards.begin(), cards.end()));
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            if (::chdir(data.path.c_str()) == 0)
                ::execl(KEMTOOL.c_str(), KEMTOOL.c_str(), "--import", "vcard", file.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 120000));
        const int on_disk = index_count(data.file("KEMTOOL.TMK"));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        if (WIFEXITED(status)) ++finished;
        committed[static_cast<size_t>(round)] = std::max(0, on_disk - before);
        before = std::max(before, on_disk);
        // The next round starts from what an opening makes of the files.
        std::vector<std::string> order;
        names_as_opened(data.path, true, order);
        if (HasFatalFailure()) return;
        std::map<int, std::vector<int>> of_round;
        for (const std::string& n : order) {
            int rr = -1, kk = -1;
            if (std::sscanf(n.c_str(), "R%d-%d", &rr, &kk) == 2) of_round[rr].push_back(kk);
        }
        before = static_cast<int>(order.size());
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << "the index is in name order";
        for (int r = 0; r <= round; ++r) {
            std::vector<int> got = of_round[r];
            std::sort(got.begin(), got.end());
            std::vector<int> prefix(got.size());
            std::iota(prefix.begin(), prefix.end(), 0);
            EXPECT_EQ(got, prefix) << "round " << r << ": the file's first entries, each once";
            EXPECT_GE(static_cast<int>(got.size()), committed[static_cast<size_t>(r)]) << "round " << r;
        }
    }
    std::cout << "[ kills ] " << rounds << " imports killed (" << finished << " had finished), "
              << std::accumulate(committed.begin(), committed.end(), 0) << " entries of committed groups, all kept"
              << " (seed " << seed << ")\n";
}

}  // namespace
}  // namespace kem::test
