// The link operations against the diary peer over a real pty pair: the
// device is opened by its path through termios, as a serial port is, and
// the peer answers from its own thread.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "app/startup.h"
#include "link/link.h"
#include "link/link_records.h"
#include "link/serial_driver.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/serial_line.h"
#include "platform/system.h"
#include "screen/messages.h"
#include "screen/program_state.h"
#include "support/diary_peer.h"
#include "support/flow.h"

namespace kem {
namespace {

using test::DiaryPeer;
using test::PeerItem;
using test::PeerLog;

// The item that build_test_item puts into tx_source.
struct TestItem {
    std::string text;
    bool marked = false;
};
// build_test_item takes no arguments, so the item reaches it through this variable, which must be
// set before each link_send_item call.
TestItem current_item;
int messages_waited = 0;

// Cuts the text into data records of at most 64 bytes, each addressed 0x8000 plus its offset in
// the text, then adds the end record. 150 characters give records of 64, 64 and 22 bytes at
// 0x8000, 0x8040 and 0x8080; an empty text gives the end record alone.
void build_test_item() {
    uint8_t* out = serial.tx_source.data();
    size_t at = 0;
    for (size_t done = 0; done < current_item.text.size(); done += 64) {
        size_t n = std::min<size_t>(64, current_item.text.size() - done);
        at += static_cast<size_t>(put_record(out + at, static_cast<uint16_t>(0x8000 + done), REC_DATA,
                                             reinterpret_cast<const uint8_t*>(current_item.text.data() + done),
                                             static_cast<int>(n)));
    }
    at += static_cast<size_t>(build_end_record(out + at, current_item.marked));
    // 0xFF marks the end of what is to be sent and is not itself part of a record.
    out[at] = 0xFF;
}

PeerItem peer_item(uint16_t kind, const std::string& text, bool marked = false) {
    return PeerItem{kind, marked, test::peer_text_records(text)};
}

// One item with a single record, one marked item with three, and one with no data record at all.
// The first text is split into two literals because the digits after \xE0 would otherwise be read
// as part of the hex escape.
const std::vector<TestItem> THREE = {{"SMITH\xE0" "0171 123", false}, {std::string(150, 'W'), true}, {"", false}};

class PtyLink : public ::testing::Test {
protected:
    DiaryPeer peer;

    void SetUp() override {
        test::reset_for_test();
        // The pty must exist before KEM_COM1 is set, since the peer's slave path becomes the
        // program's COM1.
        ASSERT_TRUE(test::peer_open_pty(peer));
        ::setenv("KEM_COM1", peer.slave_path.c_str(), 1);
        // The current kind decides the word in the header: telephone gives 0x9000, which
        // expected() uses as its default.
        prog.current_kind = KIND_TELEPHONE;
        // Each message is answered with Enter; messages_waited counts them.
        messages_waited = 0;
        // Queues the key at the moment a message waits, so a failing run goes on without a key
        // script, and the tests can tell a message that waited from one only shown.
        link_hooks.message_wait = [] {
            ++messages_waited;
            test::queue_keys("Enter");
        };
    }
    void TearDown() override {
        reset_serial_driver();
        test::peer_stop(peer);
        ::unsetenv("KEM_COM1");
        clear_bios_keys();
    }

    // A sending run as the transmit runs make it: connect, the header, the
    // items, the end record.  Result of the first step that failed, else 0.
    int send_run(const std::vector<TestItem>& items) {
        // Clears an escape left by an earlier run; otherwise messages would be shown without
        // waiting.
        begin_link_run();
        // -10 keeps a port that did not open apart from the -1 of a failed link step.
        if (open_comm_port() != 0) return -10;
        if (link_connect(1) != 0) return -1;
        // Anything but 0 ends the run here, including the 0x82 that a refused kind gives in a run
        // over all kinds.
        int h = link_send_header();
        if (h != 0) return h;
        for (const TestItem& it : items) {
            // Must come before the call below, which builds its records from current_item.
            current_item = it;
            int r = link_send_item(build_test_item);
            if (r != 0) return r;
        }
        return link_send_end();
    }

    std::vector<PeerItem> expected(const std::vector<TestItem>& items, uint16_t kind = 0x9000) {
        std::vector<PeerItem> out;
        for (const TestItem& it : items) out.push_back(peer_item(kind, it.text, it.marked));
        return out;
    }

    // The data records of the item the last walk found, from rx_block.
    PeerItem received_item() {
        PeerItem item;
        item.kind = kind_word(link_state.received.kind);
        item.marked = link_state.received.marked;
        // item_data is an offset into rx_block, and a negative one leaves the item without
        // records.
        int p = link_state.received.item_data;
        // 11 characters is the shortest record: the colon, two length digits, four address digits,
        // two type digits and two checksum digits. The test keeps the reads below inside the
        // received block.
        while (p >= 0 && p + 11 <= serial.rx_block_size && serial.rx_block[static_cast<size_t>(p)] == ':') {
            // The length digits follow the colon. A length of 7 makes a record of 11 + 14 = 25
            // characters, which is also the step to the next one.
            int n = record_chars(hex_byte(&serial.rx_block[static_cast<size_t>(p) + 1]));
            // The type digits stand at offset 7. The item's end record has another type, so the
            // walk stops there without adding it.
            if (hex_byte(&serial.rx_block[static_cast<size_t>(p) + 7]) != REC_DATA) break;
            item.records.emplace_back(serial.rx_block.begin() + p, serial.rx_block.begin() + p + n);
            p += n;
        }
        return item;
    }

    // A receiving run as the receive run makes it: wait for the wake-up,
    // take the blocks, acknowledge each item, start over after a spoiled
    // record.  Result: 0 at the end of transmission, else what ended it.
    int receive_run(std::vector<PeerItem>& items, int& restarts) {
        begin_link_run();
        if (open_comm_port() != 0) return -10;
        if (link_await_peer() != 0) return -1;
        // The bound turns a link that never finishes into the result -2 instead of a test that
        // hangs.
        for (int guard = 0; guard < 200; ++guard) {
            int r = link_receive_block();
            if (r == 1) return 0;
            // A spoiled record means a fresh start: the port is closed and opened and the peer's
            // next wake-up awaited. Nothing is acknowledged, and items already collected stay in
            // the list, so the caller's comparison also shows whether one came twice or got lost.
            if (r == 0x83) {
                ++restarts;
                serial_close();
                open_comm_port();
                if (link_await_peer() != 0) return -1;
                continue;
            }
            // A refused kind is passed over without an acknowledgement from here; the next header
            // comes on the same connection.
            if (r == 0x82) continue;
            if (r == 0 || r == 3) {
                // Only a block that completes an item of an accepted kind adds to the list; a
                // block without an item end is acknowledged all the same.
                if (link_state.received.item_end && link_state.received.accepting) items.push_back(received_item());
                serial_send_ack();
                continue;
            }
            return r;
        }
        return -2;
    }

    std::string message_shown() { return test::row_text(50, 10, 16); }
};

TEST_F(PtyLink, AHeaderAndItemsAreSentAndAcknowledged) {
    test::peer_start(peer);
    ASSERT_EQ(send_run(THREE), 0);
    serial_close();
    restore_serial_vectors();
    // The peer reads on its own thread and may still be behind when the run returns, so the log is
    // copied only after it has seen the end of transmission.
    ASSERT_TRUE(test::peer_wait(peer, [](const PeerLog& l) { return l.end_of_transmission; }));
    PeerLog log = test::peer_log(peer);
    EXPECT_EQ(log.items, expected(THREE));
    EXPECT_EQ(log.headers_accepted, 1);
    // A peer slowed down past two ticks would see the wake-up repeated.
    EXPECT_GE(log.wakeups, 1);
    EXPECT_EQ(log.repeats_asked, 0);
}

TEST_F(PtyLink, ASpoiledRecordIsAnsweredWithARepeatAndSentAgain) {
    // Wake-up (2) and header (15), then a digit inside the first record.
    peer.script.faults.push_back({false, test::PeerFault::SPOIL, 2 + 15 + 12, 0});
    test::peer_start(peer);
    ASSERT_EQ(send_run(THREE), 0);
    ASSERT_TRUE(test::peer_wait(peer, [](const PeerLog& l) { return l.end_of_transmission; }));
    PeerLog log = test::peer_log(peer);
    EXPECT_EQ(log.items, expected(THREE));
    // One repeat costs a whole new start: the program wakes the peer again and sends the header a
    // second time. The item list still matches, so the spoiled item was entered once.
    EXPECT_EQ(log.repeats_asked, 1);
    EXPECT_GE(log.wakeups, 2);
    EXPECT_EQ(log.headers_accepted, 2);
}

TEST_F(PtyLink, ARefusedKindIsSkippedInARunOverAllKindsAndEndsAnyOtherRun) {
    peer.script.refused_kinds = {0x9000};
    test::peer_start(peer);
    // This flag decides what a refusal means: 0x82 and no message when set, an error message and
    // -1 when not.
    link_state.all_kinds_run = true;
    begin_link_run();
    ASSERT_EQ(open_comm_port(), 0);
    ASSERT_EQ(link_connect(1), 0);
    EXPECT_EQ(link_send_header(), 0x82);
    // The refusal leaves the connection usable, so the next header goes out without another
    // link_connect.
    prog.current_kind = KIND_MEMO;
    ASSERT_EQ(link_send_header(), 0);
    current_item = {"MEMO TEXT", false};
    ASSERT_EQ(link_send_item(build_test_item), 0);
    ASSERT_EQ(link_send_end(), 0);
    ASSERT_TRUE(test::peer_wait(peer, [](const PeerLog& l) { return l.end_of_transmission; }));
    PeerLog log = test::peer_log(peer);
    EXPECT_EQ(log.headers_refused, 1);
    // The telephone items were not sent, so the log holds the memo alone, under the memo's word
    // 0xA000.
    EXPECT_EQ(log.items, expected({{"MEMO TEXT", false}}, 0xA000));

    // Not over all kinds: "TRANSMIT ERROR !", and the peer is told with the
    // double quote.
    restore_serial_vectors();
    link_state.all_kinds_run = false;
    prog.current_kind = KIND_TELEPHONE;
    EXPECT_EQ(send_run(THREE), -1);
    EXPECT_EQ(message_shown(), "TRANSMIT ERROR !");
    EXPECT_EQ(messages_waited, 1);
    EXPECT_TRUE(test::peer_wait(peer, [](const PeerLog& l) { return l.aborted; }));
}

TEST_F(PtyLink, AStopFromThePeerEndsTheRunWithTheStopMessage) {
    peer.script.stop_at_item = 2;
    test::peer_start(peer);
    EXPECT_EQ(send_run(THREE), -1);
    EXPECT_EQ(message_shown(), "   S T O P !    ");
    EXPECT_EQ(messages_waited, 1);
    // The item at which the peer stops is logged too; the third one is not.
    EXPECT_EQ(test::peer_log(peer).items.size(), 2u);
}

TEST_F(PtyLink, EscFromTheKeyboardStopsTheRunAndTellsThePeer) {
    test::peer_start(peer);
    begin_link_run();
    ASSERT_EQ(open_comm_port(), 0);
    ASSERT_EQ(link_connect(1), 0);
    ASSERT_EQ(link_send_header(), 0);
    // Queued only now, so that the wake-up and the header pass and the Esc is met while the item
    // is being sent.
    test::queue_keys("Esc");
    current_item = THREE[1];
    EXPECT_EQ(link_send_item(build_test_item), -1);
    EXPECT_TRUE(link_state.escape);
    EXPECT_EQ(message_shown(), "   S T O P !    ");
    EXPECT_EQ(messages_waited, 0);  // shown without waiting
    EXPECT_TRUE(test::peer_wait(peer, [](const PeerLog& l) { return l.stopped; }));

    // Esc during a reconnect tells the peer; during the first wake-up of a
    // run there is nobody to tell.
    restore_serial_vectors();
    ASSERT_EQ(open_comm_port(), 0);
    test::queue_keys("Esc");
    // The argument tells a reconnect (0) from the first wake-up of a run (1), which decides
    // whether Esc sends the peer a "!".
    EXPECT_EQ(link_connect(0), -1);
    restore_serial_vectors();
    ASSERT_EQ(open_comm_port(), 0);
    test::queue_keys("Esc");
    EXPECT_EQ(link_connect(1), -1);
    EXPECT_FALSE(serial.port_open);
    // A mark behind everything the program sent shows what came last.
    ASSERT_EQ(::write(peer.slave_keep, "Z", 1), 1);
    // The tail shows both cases: the "!" of the reconnect, then the bare wake-up of the first
    // connect with no "!" behind it, then the mark. The tail is 6 characters long, and the size
    // test keeps the substr position from wrapping below zero.
    EXPECT_TRUE(test::peer_wait(peer, [](const PeerLog& l) {
        return l.received.size() >= 7 && l.received.substr(l.received.size() - 6) == "\r\n!\r\nZ";
    }));
}

TEST_F(PtyLink, APeerThatNeverAnswersTheWakeUpFailsAfterAboutTwoSeconds) {
    peer.script.silent = true;
    test::peer_start(peer);
    ASSERT_EQ(open_comm_port(), 0);
    // Taken after the port is open, so only the wake-up attempts are timed.
    int64_t t0 = clock_ms();
    EXPECT_EQ(link_connect(1), -1);
    EXPECT_NEAR(static_cast<double>(clock_ms() - t0), 1820.0, 120.0);
    EXPECT_EQ(message_shown(), "TRANSMIT ERROR !");
    EXPECT_FALSE(serial.port_open);
    std::string wakeups;
    // Sixteen wake-ups and nothing else: the comparison is with everything the peer received, so a
    // cancel character after them would fail it.
    for (int i = 0; i < 16; ++i) wakeups += "\r\n";
    EXPECT_TRUE(test::peer_wait(peer, [&](const PeerLog& l) { return l.received == wakeups; }));
}

TEST_F(PtyLink, XoffFromThePeerHoldsAnItemWhichArrivesOnce) {
    // The first item's record takes 39 characters (11 + 2 * 14), so the hold comes at about the
    // start of its end record, with the other items still to send.
    peer.script.xoff_at = 2 + 15 + 40;
    test::peer_start(peer);
    ASSERT_EQ(send_run(THREE), 0);
    ASSERT_TRUE(test::peer_wait(peer, [](const PeerLog& l) { return l.end_of_transmission; }));
    PeerLog log = test::peer_log(peer);
    EXPECT_EQ(log.items, expected(THREE));
    const std::string first = log.items[1].records[0];
    // The first and last finds agree only if the record crossed the line once. The three records
    // of this item differ in their addresses, so the second one, also 64 W's, cannot be taken for
    // the first.
    EXPECT_EQ(log.received.find(first), log.received.rfind(first));
}

TEST_F(PtyLink, AnXoffThatNeverEndsIsEndedWithEsc) {
    peer.script.xoff_at = 2 + 15 + 10;
    // -1 means the peer does not lift the hold, so without the Esc below the run would go on
    // waiting.
    peer.script.xoff_hold_ms = -1;
    test::peer_start(peer);
    // Static so that the lambda can use it without a capture. It is set to 0 in a statement of its
    // own because a static is initialised only once, even if the test is run again.
    static int held_turns;
    held_turns = 0;
    link_hooks.wait_turn = [] {
        // Turns are counted only while the line is held, and the Esc is queued at exactly the
        // fifth, once the hold has surely been met.
        if (serial.line_state == LINE_HELD && ++held_turns == 5) test::queue_keys("Esc");
    };
    EXPECT_EQ(send_run(THREE), -1);
    link_hooks.wait_turn = nullptr;
    EXPECT_GE(held_turns, 5);
    EXPECT_TRUE(test::peer_wait(peer, [](const PeerLog& l) { return l.stopped; }));
}

TEST_F(PtyLink, ItemsAreReceivedThroughGarbageBeforeAndBetweenRecords) {
    // The garbage holds hex digits but no colon, so the receiver has to look for the character
    // that starts a record.
    peer.script.garbage = "zz 09 ~~ AB";
    test::peer_start(peer);
    const std::vector<PeerItem> sent = {peer_item(0x9000, "SMITH\n0171"), peer_item(0x9000, std::string(200, 'x'), true),
                                        peer_item(0xA000, "MEMO")};
    // receive_run opens the port again by itself, so it relies on open_comm_port giving 0 for a
    // port that is already open.
    ASSERT_EQ(open_comm_port(), 0);
    test::peer_send(peer, sent);
    std::vector<PeerItem> got;
    int restarts = 0;
    ASSERT_EQ(receive_run(got, restarts), 0);
    EXPECT_EQ(got, sent);
    EXPECT_EQ(restarts, 0);
    EXPECT_TRUE(test::peer_wait(peer, [](const PeerLog& l) { return l.sessions_done == 1; }));
    EXPECT_EQ(test::peer_log(peer).last_session, 0);
}

TEST_F(PtyLink, ReceivingSkipsARefusedKindAndStartsOverAfterASpoiledRecord) {
    // A spoiled character in the second item's record, and a kind the
    // program does not know before the telephone items.
    const std::vector<PeerItem> sent = {peer_item(0x7000, "UNKNOWN"), peer_item(0x9000, "FIRST"),
                                        peer_item(0x9000, "SECOND")};
    // The peer's wake-up, the refused header, the next header, the first
    // item, then a digit of the second item's record.
    const int spoil_at = 2 + 15 + 15 + static_cast<int>(sent[1].records[0].size()) + 11 + 12;
    // The first field picks the direction: true spoils what the peer sends, false what it
    // receives. "FIRST" makes a record of 11 + 10 = 21 characters, so the position is 2 + 15 + 15
    // + 21 + 11 + 12 = 76.
    peer.script.faults.push_back({true, test::PeerFault::SPOIL, spoil_at, 0});
    test::peer_start(peer);
    ASSERT_EQ(open_comm_port(), 0);
    test::peer_send(peer, sent);
    std::vector<PeerItem> got;
    int restarts = 0;
    ASSERT_EQ(receive_run(got, restarts), 0);
    // The refused item is absent, and "FIRST", complete before the restart, appears once.
    EXPECT_EQ(got, std::vector<PeerItem>(sent.begin() + 1, sent.end()));
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(test::peer_wait(peer, [](const PeerLog& l) { return l.sessions_done == 1; }));
    EXPECT_EQ(test::peer_log(peer).kinds_skipped, 1);
}

TEST_F(PtyLink, CharactersDroppedDoubledOrDelayedOnTheLineCostARepeatAtMost) {
    const std::vector<PeerItem> sent = {peer_item(0x9000, "FIRST ITEM"), peer_item(0x9000, "SECOND ITEM", true)};
    // The wake-up, the header and the first item, then a digit of the
    // second item's record.
    const int at = 2 + 15 + static_cast<int>(sent[0].records[0].size()) + 11 + 12;
    const struct {
        test::PeerFault fault;
        int restarts;
    } cases[] = {{test::PeerFault::DROP, 1}, {test::PeerFault::DUPLICATE, 1}, {test::PeerFault::DELAY, 0}};
    // A lost or doubled character shifts the rest of the record, so its check fails and the run
    // starts over. A delayed one arrives unchanged, so the link must wait for it without asking
    // for a repeat.
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        // Each case has a peer of its own, because the fault position counts from the first
        // character that peer sends.
        DiaryPeer p;
        ASSERT_TRUE(test::peer_open_pty(p));
        ::setenv("KEM_COM1", p.slave_path.c_str(), 1);
        p.script.faults.push_back({true, c.fault, at, 300});
        test::peer_start(p);
        ASSERT_EQ(open_comm_port(), 0);
        test::peer_send(p, sent);
        std::vector<PeerItem> got;
        int restarts = 0;
        ASSERT_EQ(receive_run(got, restarts), 0);
        EXPECT_EQ(got, sent);
        EXPECT_EQ(restarts, c.restarts);
        // The port is given back before this peer goes, and the next case opens a different
        // device.
        restore_serial_vectors();
        test::peer_stop(p);
    }
}

// Lets the wait hook below reach the test's local peer without a capture.
DiaryPeer* vanishing = nullptr;

TEST_F(PtyLink, APeerThatVanishesGivesTheReceiveOrTransmitError) {
    test::peer_start(peer);
    begin_link_run();
    ASSERT_EQ(open_comm_port(), 0);
    ASSERT_EQ(link_connect(1), 0);
    ASSERT_EQ(link_send_header(), 0);
    // The peer goes only after it has accepted the header, so the failure falls in the sending of
    // the item.
    test::peer_vanish(peer);
    current_item = THREE[0];
    EXPECT_EQ(link_send_item(build_test_item), -1);
    EXPECT_EQ(message_shown(), "TRANSMIT ERROR !");
    // The first device must be given up before the port can be opened on the other one.
    restore_serial_vectors();

    // Waiting for a wake-up while the far end goes away.
    DiaryPeer other;
    ASSERT_TRUE(test::peer_open_pty(other));
    ::setenv("KEM_COM1", other.slave_path.c_str(), 1);
    test::peer_start(other);
    ASSERT_EQ(open_comm_port(), 0);
    vanishing = &other;
    // The peer goes away at the first turn of the wait, when link_await_peer is already running.
    // Clearing the pointer makes the later turns do nothing.
    link_hooks.wait_turn = [] {
        if (vanishing) test::peer_vanish(*vanishing);
        vanishing = nullptr;
    };
    EXPECT_EQ(link_await_peer(), -1);
    link_hooks.wait_turn = nullptr;
    EXPECT_EQ(message_shown(), "RECEIVE ERROR ! ");
}

TEST_F(PtyLink, ADeviceThatCannotBeHadGivesTheErrorAndChangesNothing) {
    test::TempDir dir;
    test::write_file_bytes(dir.file("plain"), {1, 2, 3});
    // One path does not exist; the other can be opened as a file but is no terminal, so it has no
    // line settings to change.
    for (const std::string& path : {std::string("/nonexistent/ttyS9"), dir.file("plain")}) {
        SCOPED_TRACE(path);
        ::setenv("KEM_COM1", path.c_str(), 1);
        EXPECT_EQ(open_comm_port(), -1);
        // With no port open, both link calls fail at once with their own message, so a caller that
        // overlooks the result of open_comm_port still gets an error.
        EXPECT_EQ(link_connect(1), -1);
        EXPECT_EQ(message_shown(), "TRANSMIT ERROR !");
        EXPECT_EQ(open_comm_port(), -1);
        EXPECT_EQ(link_await_peer(), -1);
        EXPECT_EQ(message_shown(), "RECEIVE ERROR ! ");
        restore_serial_vectors();
    }
    // The bytes are unchanged, so not even a wake-up was written to the file.
    EXPECT_EQ(test::read_file_bytes(dir.file("plain")), (std::vector<unsigned char>{1, 2, 3}));
}

// ---- the device's own settings on every way out ---------------------------

bool same_settings(const termios& a, const termios& b) {
    // Compared field by field, with the speeds read through their access functions, because
    // termios may hold padding that a byte comparison would trip over.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

class LineSettings : public PtyLink {
protected:
    termios own{};
    void SetUp() override {
        // Must run first: it opens the pty that slave_keep belongs to.
        PtyLink::SetUp();
        // Settings the program would never choose, so a restore shows.
        ASSERT_EQ(::tcgetattr(peer.slave_keep, &own), 0);
        own.c_lflag |= ICANON | ECHO;
        own.c_iflag |= ICRNL | IXON;
        cfsetispeed(&own, B2400);
        cfsetospeed(&own, B2400);
        ASSERT_EQ(::tcsetattr(peer.slave_keep, TCSANOW, &own), 0);
        // Read back because a successful tcsetattr may have made only some of the changes; own
        // must hold what the device really has, or restored() could fail without cause.
        ASSERT_EQ(::tcgetattr(peer.slave_keep, &own), 0);
    }
    // Line settings belong to the terminal and not to a descriptor, so the peer's own descriptor
    // shows what the program did to them, even after the program has closed its side.
    bool restored() {
        termios now{};
        return ::tcgetattr(peer.slave_keep, &now) == 0 && same_settings(now, own);
    }
};

TEST_F(LineSettings, ARunChangesThemAndGivesThemBack) {
    ASSERT_EQ(open_comm_port(), 0);
    // Guards the test itself: if opening changed nothing, the last check would pass without any
    // restore.
    EXPECT_FALSE(restored());
    serial_close();
    EXPECT_FALSE(restored());  // only the clock is given back here
    restore_serial_vectors();
    EXPECT_TRUE(restored());
}

// The program's ways out, with the line open as during a run.  end is run
// when the key script is used up.
struct WayOut {
    const char* name;
    const char* script;
    // Null when the script's own keys leave the program, as with QUIT.
    void (*end)();
};
// The way out still to be taken; null when there is none or it has begun.
void (*pending_end)() = nullptr;

// Takes the place of the pump hook, so it must still call serial_pump to keep the line served. It
// starts the way out when the keys are used up and the program is not already shutting down.
void pump_then_end() {
    serial_pump();
    if (bios_keys_waiting() == 0 && pending_end && !sys.shutting_down) {
        auto end = pending_end;
        // Cleared before the call, because the shutdown may pump again and would otherwise start
        // the same way out a second time.
        pending_end = nullptr;
        end();
    }
}

TEST_F(LineSettings, TheProgramGivesThemBackOnEveryWayOut) {
    const WayOut ways[] = {
        {"QUIT", "Enter F8", nullptr},
        {"a fatal error", "Enter", [] { fatal_error(FATAL_OPEN); }},
        {"SIGTERM", "Enter", [] { ::raise(SIGTERM); }},
        {"SIGHUP", "Enter", [] { ::raise(SIGHUP); }},
        {"SIGINT", "Enter", [] { ::raise(SIGINT); }},
    };
    for (const WayOut& w : ways) {
        SCOPED_TRACE(w.name);
        test::TempDir dir;
        std::string device = peer.slave_path;
        test::FlowResult r = test::run_program(dir.path, {}, w.script, [&] {
            ::setenv("KEM_COM1", device.c_str(), 1);
            // The line is opened here, in the callback given to run_program, so that the restore
            // has to come from the program's way out and not from the test.
            ASSERT_EQ(open_comm_port(), 0);
            pending_end = w.end;
            sys.pump_hook = pump_then_end;
        });
        // Both are cleared before the checks, so nothing of this way is left for the next one or
        // for a later test.
        pending_end = nullptr;
        sys.pump_hook = nullptr;
        EXPECT_FALSE(r.script_ended);
        EXPECT_TRUE(restored());
        EXPECT_FALSE(serial.port_open);
    }
}

}  // namespace
}  // namespace kem
