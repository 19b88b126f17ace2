// The telephone directory in a real terminal (tmux): entries typed in,
// QUIT from the mode bar, the two files on the disk as their formats say,
// and the entries found again in sorted order after a new start.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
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

class TelephoneTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    }
    TempDir data;
    void start(TmuxSession& s) {
        TmuxOptions o;
        o.cwd = data.path;
        ASSERT_EQ(tmux_start(s, shell_quote(KEMTOOL), o), 0);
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

}  // namespace
}  // namespace kem
