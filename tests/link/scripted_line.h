// The serial driver on the scripted line under the fake clock: the test
// plays the far end character by character and reads what was sent.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/serial_driver.h"
#include "platform/clock.h"
#include "platform/serial_line.h"
#include "platform/system.h"
#include "support/diary_peer.h"
#include "support/flow.h"

namespace kem::test {

class ScriptedLink : public ::testing::Test {
protected:
    void SetUp() override {
        reset_for_test();
        serial_line.backend = SerialBackend::SCRIPTED;
        open_line(0xE6);
    }
    void TearDown() override { reset_serial_driver(); }

    void open_line(uint8_t line_param) {
        serial.line_param = line_param;
        ASSERT_EQ(serial_open(1), 0);
        serial_line.scripted.sent.clear();
    }

    // The far end sends text; the pump takes it (one interrupt per
    // character, then the transmitter's turn).
    void far_end(const std::string& text, bool line_error = false) {
        for (char c : text) serial_line.scripted.incoming.push_back(LineChar{static_cast<uint8_t>(c), line_error});
        pump();
    }
    void far_end(uint8_t c) { far_end(std::string(1, static_cast<char>(c))); }

    // What the program sent since the last call.
    std::string sent() {
        std::vector<uint8_t>& v = serial_line.scripted.sent;
        std::string s(v.begin(), v.end());
        v.clear();
        return s;
    }

    void pump_rounds(int n) {
        for (int i = 0; i < n; ++i) pump();
    }
    // Pumps until the transmitter has nothing left (bounded).
    void pump_out() {
        for (int i = 0; i < 5000 && serial.tx_count > 0; ++i) pump();
    }

    // Lets n ticks of the clock pass, each one seen by the pump.
    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            int64_t next = clock_ticks() + 1;
            while (clock_ticks() < next) advance_fake_clock(1);
            pump();
        }
    }

    // Puts a block into tx_source, closed by 0xFF, and starts a mode.
    void start(uint16_t mode, const std::string& block = {}) {
        serial.tx_source.fill(0xFF);
        for (size_t i = 0; i < block.size(); ++i) serial.tx_source[i] = static_cast<uint8_t>(block[i]);
        if (block.size() < serial.tx_source.size()) serial.tx_source[block.size()] = 0xFF;
        serial.link_status = LINK_DONE;
        serial.link_mode = mode;
        serial_start();
    }

    // Puts the driver into receiving, as the foreground does before each
    // block.
    void receive_next() {
        serial.link_status = LINK_DONE;
        serial.link_mode = LINK_SEND_BLOCK;
        serial_receive_next();
    }

    std::string block_text() const {
        return std::string(serial.rx_block.begin(), serial.rx_block.begin() + serial.rx_block_size);
    }
    std::string collected() const {
        return std::string(serial.rx_collect.begin() + serial.collect_start,
                           serial.rx_collect.begin() + serial.collect_end);
    }
};

// An item block as the diary writes it: its text records and end record.
inline std::string item_block(const std::string& text, bool marked = false) {
    std::string s;
    for (const std::string& r : peer_text_records(text)) s += r;
    return s + peer_end_of_item(marked);
}

}  // namespace kem::test
