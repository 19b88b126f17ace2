// The built kemtool in a real terminal (tmux) against the diary peer on a
// pty: every kind transmitted with ALL DATA ITEMS, then the diary's items
// received into an empty data directory over a line that spoils a record
// and loses an acknowledgement, and the files of both directories compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "screen/program_state.h"
#include "support/diary_peer.h"
#include "support/kemtool_terminal.h"
#include "support/tmux_session.h"
#include "support/transfer_data.h"

namespace kem {
namespace {

using namespace kem::test;

const std::string KEMTOOL = std::string(KEM_BINARY_DIR) + "/kemtool";

std::string command_on(const DiaryPeer& peer, const TempDir& aside) {
    return "KEM_COM1=" + shell_quote(peer.slave_path) + "; export KEM_COM1; " + start_command(aside, KEMTOOL);
}

TEST(TransferTerminal, EveryKindGoesToTheDiaryAndComesBackIntoAnEmptyDirectoryOnce) {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    TempDir data, empty, aside;
    write_transfer_data_set(data.path);
    TmuxOptions o;

    DiaryPeer diary;
    ASSERT_TRUE(peer_open_pty(diary));
    peer_start(diary);
    std::vector<PeerItem> items;
    {
        o.cwd = data.path;
        TmuxSession s;
        ASSERT_EQ(tmux_start(s, command_on(diary, aside), o), 0);
        ASSERT_TRUE(pass_banner(s));
        tmux_send_keys(s, "F1");
        ASSERT_TRUE(tmux_wait_for_text(s, "*** TELEPHONE DIRECTORY ***")) << tmux_screen_text(s);
        tmux_send_keys(s, "F6 3 1 3");
        ASSERT_TRUE(tmux_wait_for_text(s, "ALL DATA TRANSMIT")) << tmux_screen_text(s);
        tmux_send_keys(s, "Enter");
        ASSERT_TRUE(peer_wait(diary, [](const PeerLog& l) { return l.end_of_transmission; }, 20000))
            << tmux_screen_text(s);
        items = peer_log(diary).items;
        // Back in the telephone directory, where it began (its heading
        // stayed beside the transmit box).
        ASSERT_TRUE(tmux_wait_for(s, [](const std::vector<std::string>& rows) {
            return screen_has(rows, "*** TELEPHONE DIRECTORY ***") && !screen_has(rows, "ALL DATA TRANSMIT") &&
                   !screen_has(rows, "T R A N S M I T");
        })) << tmux_screen_text(s);
        tmux_send_keys(s, "F10 F8");
        ASSERT_EQ(tmux_wait_exit(s), 0) << tmux_screen_text(s);
    }
    EXPECT_EQ(item_texts(items), TRANSFER_SET_SENT);
    peer_stop(diary);

    // The diary sends them back over a line that spoils a character of the
    // first item and loses the program's "#" for the second.
    DiaryPeer back;
    ASSERT_TRUE(peer_open_pty(back));
    back.script.lost_answer_wait_ms = 300;
    back.script.faults.push_back({true, PeerFault::SPOIL, 2 + 15 + 12, 0});
    back.script.faults.push_back({false, PeerFault::DROP, 8, 0});
    peer_start(back);
    {
        o.cwd = empty.path;
        TmuxSession s;
        ASSERT_EQ(tmux_start(s, command_on(back, aside), o), 0);
        ASSERT_TRUE(pass_banner(s));
        tmux_send_keys(s, "F1 F2 F6 3 2");
        ASSERT_TRUE(tmux_wait_for_text(s, "R E C E I V E")) << tmux_screen_text(s);
        peer_send(back, items);
        ASSERT_TRUE(peer_wait(back, [](const PeerLog& l) { return l.sessions_done >= 1; }, 30000))
            << tmux_screen_text(s);
        EXPECT_EQ(peer_log(back).last_session, 0);
        EXPECT_EQ(peer_log(back).items_sent, static_cast<int>(items.size()));
        // Both faults came: the program asked for the spoiled record again,
        // and answered four wake-ups (the first, after its "?" and the
        // repeat, after the lost "#").
        const std::string heard = peer_log(back).received;
        EXPECT_NE(heard.find('?'), std::string::npos);
        EXPECT_GE(std::count(heard.begin(), heard.end(), '\x11'), 4);
        // The run ends in the kind it received last.
        ASSERT_TRUE(tmux_wait_for_text(s, "*** CALENDAR ***")) << tmux_screen_text(s);
        tmux_send_keys(s, "F10 F8");
        ASSERT_EQ(tmux_wait_exit(s), 0) << tmux_screen_text(s);
    }
    peer_stop(back);
    for (int kind = KIND_TELEPHONE; kind <= KIND_MEMO; ++kind)
        EXPECT_EQ(book_entries(empty.path, kind), book_entries(data.path, kind)) << kind;
    EXPECT_EQ(schedule_entries(empty.path), schedule_entries(data.path));
    EXPECT_EQ(read_file_bytes(empty.file("KEMTOOL.CAL")), read_file_bytes(data.file("KEMTOOL.CAL")));
}

}  // namespace
}  // namespace kem
