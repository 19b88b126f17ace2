// SET HARDWARE PARAMETERS: the screen, its keys, and the line parameters
// the next opening of the port uses.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "link/hardware_params.h"
#include "link/link.h"
#include "link/serial_driver.h"
#include "platform/serial_line.h"
#include "screen/program_state.h"
#include "screen/screen.h"
#include "support/flow.h"

namespace kem {
namespace {

using test::is_reverse;
using test::row_text;

// Columns 42-74 of an options row with the texts at their columns.
std::string options_row(std::initializer_list<std::pair<int, std::string>> texts) {
    // The buffer stands for columns 42 to 74, so a column's index is col - 42: a text at column 60
    // goes to index 18. Each replace swaps as many blanks as the text has characters, which keeps
    // the row 33 wide as long as the text ends by column 74.
    std::string row(33, ' ');
    for (const auto& [col, text] : texts) row.replace(static_cast<size_t>(col - 42), text.size(), text);
    return row;
}

class HardwareParameters : public ::testing::Test {
protected:
    void SetUp() override {
        test::reset_for_test();
        prog.current_kind = KIND_TELEPHONE;
        // Starts at 2 so that the 1 expected after the key cases shows as a change.
        prog.key_bar_state = 2;
    }
    void TearDown() override { reset_serial_driver(); }

    // The keys are queued before the call, so the screen finds the whole script waiting; each
    // script ends with a key that leaves the screen.
    int run(const std::string& keys, bool data_box_open = false) {
        test::queue_keys(keys);
        return set_hardware_parameters(data_box_open);
    }
    // Opens the port on the scripted backend, which notes the parameter byte it was opened with.
    // The vectors are restored before returning, so a second call in the same test opens the port
    // afresh and sees the values set in between.
    uint8_t opened_with() {
        serial_line.backend = SerialBackend::SCRIPTED;
        EXPECT_EQ(open_comm_port(), 0);
        uint8_t p = serial_line.scripted.opened_line_param;
        restore_serial_vectors();
        return p;
    }
};

TEST_F(HardwareParameters, TheScreenShowsTheValuesAndTheOptionsOfTheHighlightedLine) {
    EXPECT_EQ(run("Esc"), -1);
    EXPECT_EQ(row_text(43, 5, 31), "*** SET HARDWARE PARAMETERS ***");
    EXPECT_EQ(row_text(44, 8, 26), " PARITY      : NON PARITY ");
    EXPECT_EQ(row_text(44, 11, 20), " BIT LENGTH  : 7 BIT");
    EXPECT_EQ(row_text(44, 14, 19), " B P S       : 9600");
    EXPECT_TRUE(is_reverse(45, 8));
    EXPECT_FALSE(is_reverse(45, 11));
    EXPECT_FALSE(is_reverse(45, 14));
    EXPECT_EQ(row_text(42, 18, 33), options_row({{44, "1: EVEN NUMBER"}, {60, "2: ODD NUMBER "}}));
    EXPECT_EQ(row_text(42, 19, 33), options_row({{44, "3: NON PARITY "}}));
}

TEST_F(HardwareParameters, DownMovesTheHighlightAndShowsThatLinesOptions) {
    EXPECT_EQ(run("Down Esc"), -1);
    EXPECT_FALSE(is_reverse(45, 8));
    EXPECT_TRUE(is_reverse(45, 11));
    EXPECT_EQ(row_text(42, 18, 33), options_row({{44, "1: 7 BIT"}, {60, "2: 8 BIT"}}));
    // PARITY has a third option in this row and BIT LENGTH has only two, so the old text must be
    // blanked.
    EXPECT_EQ(row_text(42, 19, 33), options_row({}));
    // Each run starts on PARITY again, so it takes two Downs to reach B P S here.
    EXPECT_EQ(run("Down Down Esc"), -1);
    EXPECT_EQ(row_text(42, 18, 33), options_row({{44, "1: 1200"}, {60, "2: 2400"}}));
    EXPECT_EQ(row_text(42, 19, 33), options_row({{44, "3: 4800"}, {60, "4: 9600"}}));
}

TEST_F(HardwareParameters, KeysAndWhatTheyLeave) {
    // Each digit sets the highlighted line and Down moves on, so "2 Down Down 1 F4" sets parity 2,
    // passes BIT LENGTH by and sets speed 1. Enter and F4 keep the values with result 0; Esc, F6
    // and F10 give -1 and leave the start values 3, 1, 4, whatever digits came before.
    const struct {
        const char* keys;
        int result;
        int parity, bits, speed;
    } cases[] = {
        {"1 Down 2 Down 3 Enter", 0, 1, 2, 3},
        {"2 Down Down 1 F4", 0, 2, 1, 1},
        {"4 Down 3 Enter", 0, 3, 1, 4},               // not among the line's options
        {"Up Up 1 Down Down Down Down 2 Enter", 0, 1, 1, 2},  // no line above PARITY or below B P S
        {"1 Down 2 Esc", -1, 3, 1, 4},
        {"1 F6", -1, 3, 1, 4},
        {"1 F10", -1, 3, 1, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // Without the reset a case would start from the values the one before it kept.
        reset_hardware_params();
        EXPECT_EQ(run(c.keys), c.result);
        EXPECT_EQ(hw_params.parity, c.parity);
        EXPECT_EQ(hw_params.bit_length, c.bits);
        EXPECT_EQ(hw_params.speed, c.speed);
    }
    // The mode key also puts up the mode selection bar.
    EXPECT_EQ(prog.key_bar_state, 1);
}

TEST_F(HardwareParameters, ADigitRewritesTheValueBehindItsLine) {
    EXPECT_EQ(run("1 Down 2 Down 2 Esc"), -1);
    // Column 59 is where the value begins: the label starts at column 44 and takes 15 characters.
    // The new texts are still on the screen although Esc dropped the values themselves.
    EXPECT_EQ(row_text(59, 8, 11), "EVEN NUMBER");
    EXPECT_EQ(row_text(59, 11, 5), "8 BIT");
    EXPECT_EQ(row_text(59, 14, 4), "2400");
}

TEST_F(HardwareParameters, TheDataBoxIsBlankedWhenItIsOpenAndTheCalendarLosesRowTwenty) {
    put_text(30, 10, "DATA", 1);
    put_text(50, 20, "ROW20", 1);
    run("Esc");
    EXPECT_EQ(row_text(30, 10, 4), "DATA");
    EXPECT_EQ(row_text(50, 20, 5), "ROW20");
    run("Esc", true);
    EXPECT_EQ(row_text(30, 10, 4), "    ");
    // The same call with the box closed left row 20 alone for the telephone kind, so only the kind
    // makes the difference here.
    prog.current_kind = KIND_CALENDAR;
    run("Esc");
    EXPECT_EQ(row_text(50, 20, 5), "     ");
}

TEST_F(HardwareParameters, ThePortOpensWithTheStartValuesAndThenWithWhatWasSet) {
    EXPECT_EQ(opened_with(), 0xE6);  // no parity, 7 bits, 2 stop bits, 9600
    run("1 Enter");
    // Only the parity changed, from none to even, which sets bits 3 and 4: 0xE6 becomes 0xFE.
    EXPECT_EQ(opened_with(), 0xFE);
    reset_hardware_params();
    EXPECT_EQ(opened_with(), 0xE6);
}

}  // namespace
}  // namespace kem
