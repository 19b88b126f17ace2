// The driver and the interrupt-level protocol on the scripted line: flow
// control, the time-out clock, the record parser and what the UART's own
// features (7 data bits, parity errors, DSR) do, which a pty cannot show.
#include <gtest/gtest.h>

#include <string>

#include "link/link_protocol.h"
#include "link/link_records.h"
#include "link/serial_driver.h"
#include "platform/clock.h"
#include "platform/serial_line.h"
#include "platform/system.h"
#include "scripted_line.h"

namespace kem {
namespace {

using test::item_block;
using test::peer_end_of_item;
using test::peer_header;
using test::peer_record;
using test::peer_text_records;

// Each is a one-character string, so a test can join it to "#" or "?" and compare the result with
// sent(). What the far end sends uses the CH_ constants instead.
const std::string XON(1, '\x11'), XOFF(1, '\x13');

// SetUp() has already opened the line with 0xE6 and emptied the record of sent bytes. A test puts
// the driver into a mode with start() or receive_next(), plays the far end with far_end(), and
// then reads sent() and the fields of serial. Since sent() empties the record, an expectation
// covers just what went out since the call before it, so adding or removing a sent() changes what
// the next one must match. far_end() pumps once by itself, so what it brings is already handled
// when it returns.
class Driver : public test::ScriptedLink {};

// ---- sending --------------------------------------------------------------

TEST_F(Driver, XoffStopsTheBlockAfterTheByteInProgressAndXonResumesWithNothingSentTwice) {
    start(LINK_SEND_BLOCK, item_block("HELLO WORLD 1234567890"));
    const std::string whole = item_block("HELLO WORLD 1234567890");
    // One byte goes out per pump here, so ten rounds send the first ten characters and leave the
    // transmitter in the middle of the block.
    pump_rounds(10);
    EXPECT_EQ(sent(), whole.substr(0, 10));
    far_end(CH_XOFF);
    pump_rounds(50);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(serial.line_state, LINE_HELD);
    EXPECT_EQ(serial.link_status, LINK_BUSY);
    EXPECT_EQ(serial.tick_mode, TICK_OFF);  // no clock while the block is held
    far_end(CH_XON);
    pump_out();
    // The rest begins at index 10, the first byte not yet sent. A byte lost or repeated around the
    // hold would shift this text.
    EXPECT_EQ(sent(), whole.substr(10));
    EXPECT_EQ(serial.tick_mode, TICK_ACK);
    far_end("#");
    EXPECT_EQ(serial.link_status, LINK_DONE);
    EXPECT_EQ(serial.line_state, LINE_IDLE);
}

TEST_F(Driver, ABlockIsSentUpToItsEndByteOrWhole) {
    open_line(0x87);  // eight bits, so 0xFF goes out as it is
    // A block of TX_SIZE bytes leaves start() no room for the closing 0xFF, so the transmitter has
    // to stop by its count.
    start(LINK_SEND_BLOCK, std::string(TX_SIZE, 'A'));
    pump_out();
    EXPECT_EQ(sent(), std::string(TX_SIZE, 'A'));
    EXPECT_EQ(serial.tick_mode, TICK_ACK);

    start(LINK_SEND_BLOCK, "");  // the first byte is the 0xFF
    // Five rounds would show further bytes if the transmitter ran on behind the 0xFF at index 0.
    pump_rounds(5);
    EXPECT_EQ(sent(), "\xFF");
}

TEST_F(Driver, TheTransmitterWaitsForTheLineToTakeEachByte) {
    // With three rounds to a byte, ten pumps let four bytes out, at rounds 1, 4, 7 and 10.
    serial_line.scripted.byte_rounds = 3;
    start(LINK_SEND_BLOCK, item_block("ABC"));
    pump_rounds(10);
    EXPECT_EQ(sent().size(), 4u);
}

TEST_F(Driver, AnAcknowledgementWhileBytesRemainChangesNothing) {
    start(LINK_SEND_BLOCK, item_block("ABC"));
    pump_rounds(3);
    // Three bytes are out and more are waiting, so this "#" cannot be meant for the block. The
    // status stays busy and the sending goes on. The same character after the last byte ends the
    // block below.
    far_end("#");
    EXPECT_EQ(serial.link_status, LINK_BUSY);
    pump_out();
    EXPECT_EQ(sent(), item_block("ABC"));
    far_end("#");
    EXPECT_EQ(serial.link_status, LINK_DONE);
    EXPECT_EQ(serial.tick_mode, TICK_OFF);
    EXPECT_EQ(serial.retry_budget, 0);
}

// The acknowledgement arrives just as the foreground goes to wait for it:
// the wait's own pump takes it, and the wait ends there instead of
// sleeping until the next tick.  With nothing arriving a tick passes.
TEST_F(Driver, AnAcknowledgementTheWaitsOwnPumpTakesEndsTheWaitAtOnce) {
    start(LINK_SEND_BLOCK, item_block("ABC"));
    pump_out();
    ASSERT_EQ(sent(), item_block("ABC"));
    const int64_t before = clock_ms();
    // With the line silent the wait must move the clock. This shows that the unchanged clock
    // further down comes from the acknowledgement.
    idle_wait(WaitFor::TIME);
    EXPECT_GT(clock_ms(), before) << "nothing came: the wait sleeps";
    // The character goes straight into the incoming queue, because far_end() would pump and take
    // it before idle_wait() had begun.
    serial_line.scripted.incoming.push_back(LineChar{'#', false});
    const int64_t arrived = clock_ms();
    idle_wait(WaitFor::TIME);
    EXPECT_EQ(serial.link_status, LINK_DONE);
    EXPECT_EQ(clock_ms(), arrived) << "no tick waited for an acknowledgement already taken";
}

TEST_F(Driver, RepeatRequestsUseUpTheRetryBudget) {
    for (int i = 1; i <= 8; ++i) {
        SCOPED_TRACE(i);
        // start() sets the link status afresh but leaves the retry budget to the driver, which
        // carries it from round to round. Seven requests therefore end in LINK_REPEAT and the
        // eighth in LINK_FAILED.
        start(LINK_SEND_BLOCK, item_block("ABC"));
        // The block must be out completely before the reply comes, so that the "?" answers a
        // finished block.
        pump_out();
        int64_t before = clock_ms();
        far_end("?");
        EXPECT_EQ(serial.line_state, LINE_IDLE);
        if (i < 8) {
            EXPECT_EQ(serial.link_status, LINK_REPEAT);
            EXPECT_GE(clock_ms() - before, 20);  // the four pauses
        } else {
            // retry_budget was 1: no further repeat.
            EXPECT_EQ(serial.link_status, LINK_FAILED);
        }
    }
}

TEST_F(Driver, TheAcknowledgementWaitRunsOnThroughXoff) {
    start(LINK_SEND_BLOCK, item_block("ABC"));
    pump_out();
    // This XOFF comes after the last byte. It is noted in awaiting_xon, but there is nothing left
    // to hold back, so the acknowledgement clock keeps running, unlike an XOFF in the middle of a
    // block, which turns it off.
    far_end(CH_XOFF);
    EXPECT_EQ(serial.link_status, LINK_BUSY);
    EXPECT_EQ(serial.awaiting_xon, 1);
    // One tick short of the limit the driver still waits, and the next tick is the time-out.
    // Together the two steps pin the limit to exactly ACK_TICKS.
    ticks(ACK_TICKS - 1);
    EXPECT_EQ(serial.link_status, LINK_BUSY);
    ticks(1);
    EXPECT_EQ(serial.link_status, LINK_TIMEOUT_RETRY);
    EXPECT_EQ(serial.timeout_tries, 2);
    // A time-out draws on the same budget of eight as a "?" does, so one of them leaves seven.
    EXPECT_EQ(serial.retry_budget, 7);
}

TEST_F(Driver, WhatTheEndOfEachBlockArms) {
    start(LINK_SEND_HEADER, peer_header(0xC000));
    pump_out();
    // Two data bytes, offset 0000, type 02, data C000. The bytes add up to 02 + 02 + C0 = C4, and
    // the checksum 3C brings the sum to 100 hex, which is zero in eight bits.
    EXPECT_EQ(sent(), ":02000002C0003C");
    EXPECT_EQ(serial.tick_mode, TICK_HEADER);
    ticks(1);  // accepted when nothing else came
    EXPECT_EQ(serial.link_status, LINK_DONE);

    start(LINK_SEND_BLOCK, peer_end_of_item(false));  // an item without text
    pump_out();
    EXPECT_EQ(serial.tick_mode, TICK_ACK);
    EXPECT_EQ(serial.tick_count, ACK_TICKS);
    // The acknowledgement finishes this item, so the next block starts with no clock left running.
    far_end("#");

    start(LINK_SEND_BLOCK, END_RECORD);
    pump_out();
    // No "#" is awaited after the end record: the send is done as soon as its last byte is out.
    EXPECT_EQ(serial.link_status, LINK_DONE);
    EXPECT_EQ(serial.tick_mode, TICK_OFF);
}

TEST_F(Driver, AHeaderRefusedWithDollarAndTheBudget) {
    start(LINK_SEND_HEADER, peer_header(0x9000));
    pump_out();
    // The "$" has to come before the first tick, which would have counted the header as accepted.
    far_end("$");
    EXPECT_EQ(serial.link_status, LINK_REFUSED);
    EXPECT_EQ(serial.line_state, LINE_IDLE);
    EXPECT_EQ(serial.tick_mode, TICK_OFF);
}

TEST_F(Driver, TheFarEndStopsOrAbortsASend) {
    for (char c : {'!', '"'}) {
        // The round before leaves the interrupt masked, so each character is tried on a freshly
        // opened line.
        open_line(0xE6);
        start(LINK_SEND_BLOCK, item_block("ABC"));
        pump_rounds(3);
        // With bytes still to go a "#" would change nothing, but these two characters end the send
        // at once.
        far_end(std::string(1, c));
        EXPECT_EQ(serial.link_status, c == '!' ? LINK_STOPPED : LINK_ABORTED);
        EXPECT_EQ(serial.line_state, LINE_IDLE);
        EXPECT_TRUE(serial.irq_masked);
        // The sum stands for three checks: as long as no counter is negative, it is zero just when
        // each of them is.
        EXPECT_EQ(serial.retry_budget + serial.timeout_tries + serial.wakeup_tries, 0);
    }
}

TEST_F(Driver, XonWithoutAHoldSendsTheRecordInProgressAgainFromItsStart) {
    // The far end stopped the wake-ups with XOFF and never sent its XON; the
    // program went on, and the late XON arrives in the middle of a record.
    start(LINK_WAKEUP);
    // The wake-up is left unfinished here, so the driver still expects an XON when the block
    // starts.
    far_end(CH_XOFF);
    const std::string block = item_block("ABCDEFGH");
    // The search starts at 1 to skip the colon of the first record, so second is the offset where
    // the second record begins.
    const size_t second = block.find(':', 1);
    start(LINK_SEND_BLOCK, block);
    // This throws away the CR LF of the wake-up, so that the comparison below sees the block
    // alone.
    sent();
    pump_rounds(static_cast<int>(second) + 4);
    far_end(CH_XON);
    pump_out();
    // The first part ends four characters into the second record, and then that record comes again
    // from its colon. Those four characters are on the line twice, and the first record is not
    // repeated.
    EXPECT_EQ(sent(), block.substr(0, second + 4) + block.substr(second));
}

// ---- the wake-up ----------------------------------------------------------

TEST_F(Driver, AWakeUpWithoutAnswerIsRepeatedSixteenTimesInAboutTwoSeconds) {
    int64_t t0 = clock_ms();
    start(LINK_WAKEUP);
    // The bound of 100 ticks keeps the test from hanging if the driver never gives up.
    for (int i = 0; i < 100 && serial.link_status == LINK_BUSY; ++i) ticks(1);
    EXPECT_EQ(serial.link_status, LINK_FAILED);
    std::string wakeups;
    for (int i = 0; i < 16; ++i) wakeups += "\r\n";
    EXPECT_EQ(sent(), wakeups);
    // Sixteen wake-ups in about 1800 ms make one roughly every 112 ms. The margin of 100 ms leaves
    // room for where the start falls between two ticks.
    EXPECT_NEAR(static_cast<double>(clock_ms() - t0), 1800.0, 100.0);
    EXPECT_EQ(serial.awaiting_xon, 0);
}

TEST_F(Driver, XonAnswersTheWakeUpAndXoffOnlyStopsItsRepeats) {
    start(LINK_WAKEUP);
    ticks(4);
    far_end(CH_XON);
    EXPECT_EQ(serial.link_status, LINK_DONE);
    EXPECT_EQ(serial.line_state, LINE_IDLE);
    // One CR LF goes out at the start and two more within the four ticks. The XON then stops the
    // repeats.
    EXPECT_EQ(sent(), "\r\n\r\n\r\n");

    start(LINK_WAKEUP);
    far_end(CH_XOFF);
    // In the test above the wake-up gave up within this many ticks. After an XOFF it neither
    // repeats nor fails, and waits for the XON.
    ticks(100);
    EXPECT_EQ(sent(), "\r\n");
    EXPECT_EQ(serial.link_status, LINK_BUSY);
    far_end(CH_XON);
    EXPECT_EQ(serial.link_status, LINK_DONE);
}

TEST_F(Driver, WithoutDsrTheWakeUpFailsAndABlockWaits) {
    serial_line.scripted.dsr = false;
    start(LINK_WAKEUP);
    // There is no pump between start() and this check, so the wake-up has to fail inside start()
    // itself.
    EXPECT_EQ(serial.link_status, LINK_FAILED);
    EXPECT_EQ(serial.line_state, LINE_IDLE);
    EXPECT_EQ(sent(), "");
    // Without DSR a block is treated differently from a wake-up: it stays busy with nothing sent.
    start(LINK_SEND_BLOCK, item_block("ABC"));
    pump_rounds(20);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(serial.link_status, LINK_BUSY);
}

TEST_F(Driver, ALineThatCannotBeOpenedOrVanishesFailsTheWait) {
    serial_line.scripted.open_fails = true;
    EXPECT_EQ(serial_open(1), -1);
    // Starting on a line that never opened must still set a final status, or a foreground waiting
    // for the link to leave LINK_BUSY would wait for ever.
    start(LINK_WAKEUP);
    EXPECT_EQ(serial.link_status, LINK_FAILED);
    receive_next();
    EXPECT_EQ(serial.link_status, LINK_FAILED);

    serial_line.scripted.open_fails = false;
    open_line(0xE6);
    receive_next();
    // A silent line is no failure, so the change to LINK_FAILED below is due to the lost line
    // alone.
    pump_rounds(3);
    EXPECT_EQ(serial.link_status, LINK_BUSY);
    serial_line.scripted.lost = true;
    pump();
    EXPECT_EQ(serial.link_status, LINK_FAILED);
}

// ---- receiving ------------------------------------------------------------

TEST_F(Driver, AnAcceptedHeaderAndAnItemAreHandedOver) {
    receive_next();
    far_end("\r\n");
    EXPECT_EQ(sent(), XON);
    EXPECT_EQ(serial.link_status, LINK_DONE);
    // The CR LF was a wake-up and ended the first wait with LINK_DONE, so receiving has to be
    // started again for the header.
    receive_next();
    far_end(peer_header(0x9000));
    EXPECT_EQ(sent(), "#");
    // A header gets its "#" at once, but the driver stays busy because the block ends with the
    // item's end record.
    EXPECT_EQ(serial.link_status, LINK_BUSY);
    const std::string item = item_block("ABC\n123", true);
    far_end(item);
    EXPECT_EQ(serial.link_status, LINK_DONE);
    EXPECT_EQ(serial.block_ready, 1);
    EXPECT_EQ(serial.ack_pending, 1);
    EXPECT_EQ(block_text(), peer_header(0x9000) + item + "\xFF");
    // The item is handed over unacknowledged. Its "#" waits for serial_send_ack(), and a second
    // call sends nothing.
    EXPECT_EQ(sent(), "");
    serial_send_ack();
    EXPECT_EQ(sent(), "#");
    serial_send_ack();
    EXPECT_EQ(sent(), "");
}

TEST_F(Driver, ASpoiledRecordIsAskedForAgainAndNotCollected) {
    receive_next();
    std::string rec = peer_text_records("ABC")[0];
    std::string bad = rec;
    // Index 10 is the low digit of the first data byte, after the colon, length, offset and type.
    // It is swapped for another valid hex digit, so just the checksum can show the damage.
    bad[10] = bad[10] == '1' ? '2' : '1';
    int64_t before = clock_ms();
    far_end(bad);
    EXPECT_EQ(sent(), "?" + XON);
    EXPECT_GE(clock_ms() - before, 20);
    EXPECT_EQ(serial.link_status, LINK_REPEAT);
    EXPECT_EQ(collected(), "");
    // The repeated record is taken without another receive_next(), since the driver went on
    // receiving after its request.
    far_end(rec);
    EXPECT_EQ(collected(), rec);
}

TEST_F(Driver, RecordsThatCannotBeTakenAreAskedForAgain) {
    const std::string rec = peer_text_records("ABC")[0];
    // The longest record, with CRs inside it: more than rx_line holds.
    std::string longest = peer_record(0x8000, 0, std::vector<uint8_t>(255, 'L'));
    // From colon to checksum the record has 1 + 2 + 4 + 2 + 510 + 2 = 521 characters, and the ten
    // CRs make it 531.
    for (int i = 0; i < 10; ++i) longest.insert(20 + static_cast<size_t>(i) * 40, "\r");
    // The framing-byte cases use 0x87 because seven data bits would turn 0xFF into 0x7F. The
    // literal is split after \xFF so that the digits 7F are not read as part of the escape. In the
    // first case the colon of the next record cuts the old one short, and the new one is kept.
    const struct {
        const char* what;
        std::string text;
        uint8_t line_param;
        std::string kept;  // what stays collected of it
    } cases[] = {
        {"cut short by the next record", rec.substr(0, 12) + rec, 0xE6, rec},
        {"a record-framing byte inside", ":0180000000" + std::string(1, '\0') + "7F", 0x87, ""},
        {"the other framing byte", ":018000000\xFF" "7F", 0x87, ""},
        {"longer than the line buffer holds", longest, 0xE6, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open_line(c.line_param);
        receive_next();
        far_end(c.text);
        // The comparison stops after the first request, so a case may send more behind it.
        EXPECT_EQ(sent().substr(0, 2), "?" + XON);
        EXPECT_EQ(serial.link_status, LINK_REPEAT);
        // What follows is collected behind what was kept, and the block
        // closes cleanly.
        far_end(rec + peer_end_of_item(false));
        EXPECT_EQ(block_text(), c.kept + rec + peer_end_of_item(false) + "\xFF");
    }
    // An end record that cannot be taken still hands over what came before
    // it, closed as ever.
    open_line(0xE6);
    receive_next();
    // This is the end record :00000001FF with 520 CRs inside, again 531 characters. It is asked
    // for again, yet the block is handed over without it, closed by the 0xFF.
    far_end(rec + ":0000" + std::string(520, '\r') + "0001FF");
    EXPECT_EQ(sent(), "?" + XON);
    EXPECT_EQ(block_text(), rec + "\xFF");
}

TEST_F(Driver, NoiseBeforeBetweenAndAfterRecordsIsPassedOver) {
    receive_next();
    const std::string r1 = peer_text_records("FIRST")[0], r2 = peer_text_records("SECOND")[0];
    // The noise contains hex digits on purpose: without a colon in front they must not be taken
    // for a record.
    far_end("xx 12 AB~~" + r1 + "0000FFFF ??" + r2 + "zzz");
    EXPECT_EQ(collected(), r1 + r2);
    EXPECT_EQ(sent(), "");
    // An endless stream without a record start stays in rx_line's bounds.
    far_end(std::string(3000, '7'));
    // The count stops at the limit, and no repeat is asked for, since no record had begun. The end
    // record that follows is still recognised.
    EXPECT_EQ(serial.rx_line_count, RX_LINE_MAX);
    EXPECT_EQ(sent(), "");
    far_end(peer_end_of_item(false));
    EXPECT_EQ(block_text(), r1 + r2 + peer_end_of_item(false) + "\xFF");
}

TEST_F(Driver, AHeaderOfAnUnknownKindIsRefused) {
    receive_next();
    // The field is set by hand so that the check below proves the refusal clears it.
    serial.cr_seen = 0x80;
    far_end(peer_header(0x7000));
    EXPECT_EQ(sent(), "$");
    EXPECT_EQ(serial.link_status, LINK_REFUSED);
    EXPECT_EQ(serial.cr_seen, 0);
}

TEST_F(Driver, ASecondBlockIsHeldWithXoffAndHandedOverWithXon) {
    receive_next();
    const std::string one = item_block("ONE"), two = item_block("TWO", true);
    far_end(one);
    EXPECT_EQ(serial.block_ready, 1);
    // The far end does not wait for its "#" and sends the next item.
    far_end(two);
    EXPECT_EQ(sent(), XOFF);
    EXPECT_EQ(serial.block_held, 0x80);
    EXPECT_EQ(block_text(), one + "\xFF");  // the first is left alone
    serial_send_ack();
    // The held item is handed over by this call alone: the status is LINK_DONE although the far
    // end has sent nothing more. The XON goes out after the "#" for the first item.
    receive_next();
    EXPECT_EQ(sent(), "#" + XON);
    EXPECT_EQ(serial.link_status, LINK_DONE);
    EXPECT_EQ(block_text(), two + "\xFF");
    // The held item is acknowledged in its turn.
    serial_send_ack();
    EXPECT_EQ(sent(), "#");
    // A third block while one is held is asked for again, never written
    // over the held one.
    receive_next();
    far_end(one);
    far_end(two);
    far_end(item_block("THREE"));
    // The XOFF answers the second block and the "?" with XON the third. The held block is still
    // the second one, as the next hand-over shows.
    EXPECT_EQ(sent(), XOFF + "?" + XON);
    receive_next();
    EXPECT_EQ(block_text(), two + "\xFF");
}

TEST_F(Driver, AWakeUpInTheMiddleOfAnItemForgetsWhatItHadBegun) {
    receive_next();
    const std::vector<std::string> recs = peer_text_records(std::string(100, 'Q'));
    far_end(recs[0]);
    // A CR LF between two records counts as a new wake-up: it is answered with XON, and the record
    // already collected is dropped from the block.
    far_end("\r\n");
    EXPECT_EQ(sent(), XON);
    far_end(item_block("NEW"));
    EXPECT_EQ(block_text(), item_block("NEW") + "\xFF");
}

TEST_F(Driver, StopAbortAndEndOfTransmissionWhileReceiving) {
    for (char c : {'!', '"'}) {
        open_line(0xE6);
        receive_next();
        far_end(std::string(1, c));
        EXPECT_EQ(serial.link_status, c == '!' ? LINK_STOPPED : LINK_ABORTED);
        EXPECT_EQ(serial.line_state, LINE_IDLE);
        EXPECT_TRUE(serial.irq_masked);
    }
    open_line(0xE6);
    receive_next();
    // The item follows the end record in the same burst. Receiving is over by then, so nothing of
    // it may reach the block.
    far_end(std::string(END_RECORD) + item_block("AFTER"));
    EXPECT_TRUE(serial.irq_masked);
    EXPECT_EQ(serial.line_state, LINE_IDLE);
    EXPECT_EQ(block_text(), std::string(END_RECORD) + "\xFF");
    EXPECT_EQ(serial.ack_pending, 0);
}

// ---- the UART's own features ----------------------------------------------

TEST_F(Driver, SevenDataBitsMaskWhatComesAndWhatGoes) {
    const std::string rec = peer_text_records("ABC")[0];
    std::string high;
    for (char c : rec) high += static_cast<char>(c | 0x80);
    receive_next();
    far_end(high);
    EXPECT_EQ(collected(), rec);

    // Seven bits remain of each byte: C1 becomes 41, "A", and BA becomes 3A, the colon.
    start(LINK_SEND_BLOCK, "\xC1\xBA");
    pump_out();
    EXPECT_EQ(sent(), "A:");

    open_line(0x87);  // eight bits: the same characters are noise
    receive_next();
    far_end(high);
    EXPECT_EQ(collected(), "");
}

TEST_F(Driver, ParityAndFramingErrorsAskForARepeat) {
    open_line(0xFE);  // even parity, seven bits, 9600 bit/s
    EXPECT_EQ(serial_line.scripted.opened_line_param, 0xFE);
    receive_next();
    const std::string rec = peer_text_records("ABC")[0];
    far_end(rec.substr(0, 6));
    // The character itself is an ordinary digit. The error flag alone brings the "?", without
    // waiting for the checksum.
    far_end("7", true);
    EXPECT_EQ(sent(), "?" + XON);
    EXPECT_EQ(serial.link_status, LINK_REPEAT);
    // The remainder has no colon, so it is passed over as noise and the broken record cannot be
    // completed by it.
    far_end(rec.substr(6));
    EXPECT_EQ(collected(), "");
}

TEST_F(Driver, ClosingTwiceLeavesTheClockAlone) {
    EXPECT_EQ(sys.tick_hook, serial_tick);
    serial_close();
    EXPECT_EQ(sys.tick_hook, nullptr);
    // A hook of someone else's takes the place of the driver's. The second close must leave it
    // there, so closing may clear the hook just while it is the driver's own.
    TickHook other = [] {};
    sys.tick_hook = other;
    serial_close();
    EXPECT_EQ(sys.tick_hook, other);
    sys.tick_hook = nullptr;
}

}  // namespace
}  // namespace kem
