// The secret area in a real terminal: a password registered, an entry
// stored inside, and after QUIT no file of the data directory holds the
// password or the entry in clear; a new start opens the area with the
// password and shows the entry again.
#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <vector>

#include "support/flow.h"
#include "support/kemtool_terminal.h"
#include "support/tmux_session.h"

namespace kem {
namespace {

using namespace kem::test;

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.emplace_back(e->d_name);
        closedir(d);
    }
    return out;
}

bool holds(const std::vector<unsigned char>& bytes, const std::string& text) {
    return std::string(bytes.begin(), bytes.end()).find(text) != std::string::npos;
}

using SecretTerminal = KemtoolInTmux;

TEST_F(SecretTerminal, NothingOnTheDiskHoldsThePasswordOrTheSecretEntryInClear) {
    const std::string password = "QUOKKA7";
    const std::string entry = "ZEBULON";
    {
        TmuxSession s;
        start(s);
        tmux_send_keys(s, "F1 F9");
        ASSERT_TRUE(tmux_wait_for_text(s, "NOT REGISTERED !!")) << tmux_screen_text(s);
        tmux_send_keys(s, "F2 '" + password + "'");
        ASSERT_TRUE(tmux_wait_for_text(s, "*******")) << tmux_screen_text(s);
        EXPECT_EQ(tmux_screen_text(s).find(password), std::string::npos) << "the password is shown masked";
        tmux_send_keys(s, "Enter");
        ASSERT_TRUE(tmux_wait_for_text(s, "PASSWORD REGISTERED !!")) << tmux_screen_text(s);
        ASSERT_TRUE(tmux_wait_for_text(s, "DATA ITEMS")) << tmux_screen_text(s);
        tmux_send_keys(s, "'" + entry + "' F3 '0171 555' F4");
        ASSERT_TRUE(tmux_wait_for_text(s, "0171 555")) << tmux_screen_text(s);
        tmux_send_keys(s, "F10 F8");
        EXPECT_EQ(tmux_wait_exit(s), 0);
    }
    const auto names = names_in(data.path);
    EXPECT_FALSE(names.empty());
    bool secret_pair = false;
    for (const std::string& n : names) {
        if (n == "HKN@OSM.TEL") secret_pair = true;
        const auto bytes = read_file_bytes(data.file(n));
        EXPECT_FALSE(holds(bytes, password)) << n;
        EXPECT_FALSE(holds(bytes, entry)) << n;
        EXPECT_FALSE(holds(bytes, "0171 555")) << n;
    }
    EXPECT_TRUE(secret_pair) << "the entry was stored in the secret area";
    {
        TmuxSession s;
        start(s);
        tmux_send_keys(s, "F1 F9 '" + password + "' Enter");
        ASSERT_TRUE(tmux_wait_for_text(s, "PASSWORD OK !!")) << tmux_screen_text(s);
        ASSERT_TRUE(tmux_wait_for_text(s, "DATA ITEMS")) << tmux_screen_text(s);
        tmux_send_keys(s, "S-Down S-Down");
        ASSERT_TRUE(tmux_wait_for_text(s, entry)) << tmux_screen_text(s);
        EXPECT_TRUE(tmux_wait_for_text(s, "0171 555")) << tmux_screen_text(s);
        tmux_send_keys(s, "F10 F8");
        EXPECT_EQ(tmux_wait_exit(s), 0);
    }
}

}  // namespace
}  // namespace kem
