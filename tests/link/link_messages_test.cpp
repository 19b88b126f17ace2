// The link's panel: the three messages, the transmit box, and the key
// waits that Esc takes away.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "link/link.h"
#include "link/serial_driver.h"
#include "platform/keyboard.h"
#include "platform/serial_line.h"
#include "screen/screen.h"
#include "support/flow.h"

namespace kem {
namespace {

using test::row_text;

class LinkPanel : public ::testing::Test {
protected:
    void SetUp() override { test::reset_for_test(); }
    void TearDown() override { clear_bios_keys(); }
};

TEST_F(LinkPanel, MessagesStandInAFrameOnTheBlankedPanelAndWaitForAKey) {
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        // Fills the whole screen, so the blank rows checked below can only come from the message's
        // own clearing.
        fill_area(0, 0, 79, 24, 1);  // something under the panel
        test::queue_keys("x");
        show_link_message(n);
        // An empty queue shows that the message took the "x", that is, that it waited for a key.
        EXPECT_EQ(bios_keys_waiting(), 0u);
        EXPECT_EQ(row_text(50, 10, 16), link_message_texts[n]);
        // 0xDA and 0xD9 are the upper left and lower right corners of a single-line frame in the
        // PC character set.
        EXPECT_EQ(read_cell(47, 8), 0xDA);
        EXPECT_EQ(read_cell(68, 12), 0xD9);
        EXPECT_EQ(row_text(42, 6, 33), std::string(33, ' '));
        EXPECT_EQ(row_text(42, 19, 33), std::string(33, ' '));
        EXPECT_FALSE(test::is_reverse(50, 10));
    }
    // The text is padded to 16 characters, the width at which the row is read back above.
    EXPECT_EQ(std::string(link_message_texts[1]), "RECEIVE ERROR ! ");
}

// The escape flag carries the state between these calls: poll_escape sets it, show_link_message
// then leaves the keys alone, wait_key_after_escape takes one key, and begin_link_run clears the
// flag so that a later wait takes none. Of "x y", the closing wait takes "x" and the last poll
// takes "y".
TEST_F(LinkPanel, AfterEscMessagesDoNotWaitAndTheRunWaitsOnceAtItsEnd) {
    test::queue_keys("Esc");
    EXPECT_EQ(poll_escape(), 0x80);
    EXPECT_TRUE(link_state.escape);
    test::queue_keys("x y");
    show_link_message(MSG_STOP);
    EXPECT_EQ(bios_keys_waiting(), 2u);
    wait_key_after_escape();
    EXPECT_EQ(bios_keys_waiting(), 1u);
    begin_link_run();
    EXPECT_FALSE(link_state.escape);
    wait_key_after_escape();
    EXPECT_EQ(bios_keys_waiting(), 1u);
    // A key other than Esc is taken by the poll and does nothing.
    EXPECT_EQ(poll_escape(), 0);
    EXPECT_FALSE(link_state.escape);
}

TEST_F(LinkPanel, TheTransmitBox) {
    fill_area(0, 0, 79, 24, 1);
    show_transmit_box();
    EXPECT_EQ(row_text(50, 10, 15), "T R A N S M I T");
    EXPECT_EQ(row_text(47, 19, 25), "PRESS [ESC] KEY TO CANCEL");
    EXPECT_EQ(read_cell(47, 8), 0xDA);
    // Row 15 was filled before the call, so blanks here show that the panel was cleared around the
    // box.
    EXPECT_EQ(row_text(42, 15, 33), std::string(33, ' '));
}

TEST(SerialPorts, EachPortHasItsDevice) {
    ::unsetenv("KEM_COM1");
    ::unsetenv("KEM_COM2");
    // The variables are removed first because a set one replaces the default path, as the second
    // half of the test shows.
    EXPECT_EQ(serial_device_path(1), "/dev/ttyS0");
    EXPECT_EQ(serial_device_path(2), "/dev/ttyS1");
    EXPECT_EQ(serial_device_path(3), "/dev/ttyS0");  // any other value is COM1
    ::setenv("KEM_COM1", "/dev/ttyUSB0", 1);
    ::setenv("KEM_COM2", "/dev/ttyUSB1", 1);
    EXPECT_EQ(serial_device_path(1), "/dev/ttyUSB0");
    EXPECT_EQ(serial_device_path(2), "/dev/ttyUSB1");
    ::unsetenv("KEM_COM1");
    ::unsetenv("KEM_COM2");
}

}  // namespace
}  // namespace kem
