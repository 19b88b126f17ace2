// FILE CONVERT in a real terminal (tmux): a UTF-8 file written by an editor
// here (LF line ends, accented letters) imported into an empty directory,
// the entries exported again in format 1, and after QUIT both the pair and
// the exported file as they must be.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/book_files.h"
#include "support/flow.h"
#include "support/kemtool_terminal.h"
#include "support/tmux_session.h"

namespace kem {
namespace {

using namespace kem::test;

const std::string KEMTOOL = std::string(KEM_BINARY_DIR) + "/kemtool";

// The INDEX screen's count of entries reads count.
bool counted(const std::vector<std::string>& rows, const std::string& count) {
    for (const auto& r : rows) {
        size_t at = r.find("DATA ITEMS");
        if (at != std::string::npos && r.find(" " + count + " ", at) != std::string::npos) return true;
    }
    return false;
}

TEST(ConvertTerminal, Utf8FileInAndFormat1Out) {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    TempDir data, aside;
    const std::string in = "M\xC3\xBCller,+49 30\nCaf\xC3\xA9 \xC3\x9Cnal,1\n";
    write_file_bytes(data.file("IN.TXT"), std::vector<unsigned char>(in.begin(), in.end()));
    {
        TmuxSession s;
        ASSERT_TRUE(start_past_banner(s, data, aside, KEMTOOL));
        tmux_send_keys(s, "F1");
        ASSERT_TRUE(tmux_wait_for_text(s, "*** TELEPHONE DIRECTORY ***")) << tmux_screen_text(s);
        tmux_send_keys(s, "F2 F6 8");
        ASSERT_TRUE(tmux_wait_for_text(s, "1 TO KEM")) << tmux_screen_text(s);
        tmux_send_keys(s, "1 2 'in.txt' Enter");
        ASSERT_TRUE(tmux_wait_for_text(s, "FILE CONVERT  YES[ENTER]/NO[ESC]")) << tmux_screen_text(s);
        tmux_send_keys(s, "Enter");
        ASSERT_TRUE(tmux_wait_for(s, [](const std::vector<std::string>& rows) { return counted(rows, "2"); }))
            << tmux_screen_text(s);
        tmux_send_keys(s, "F6 8 2 1 2 'OUT.TXT' Enter");
        ASSERT_TRUE(tmux_wait_for_text(s, "FILE CONVERT  YES[ENTER]/NO[ESC]")) << tmux_screen_text(s);
        tmux_send_keys(s, "Enter");
        ASSERT_TRUE(tmux_wait_for_text(s, "D  A  T  A")) << tmux_screen_text(s);
        tmux_send_keys(s, "F10 F8");
        ASSERT_EQ(tmux_wait_exit(s), 0) << tmux_screen_text(s);
    }
    // The letters in the code page 437 form the character code 1 names.
    EXPECT_EQ(stored_texts(data.path, 1), (std::vector<std::string>{"Caf\x82 \x9Anal|1", "M\x81ller|+49 30"}));
    auto out = read_file_bytes(data.file("OUT.TXT"));
    EXPECT_EQ(std::string(out.begin(), out.end()), "\"Cafe Unal\",\"1\"\r\n\"Muller\",\"+49 30\"\r\n");
}

}  // namespace
}  // namespace kem
