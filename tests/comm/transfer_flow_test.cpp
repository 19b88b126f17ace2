// The transfers as the user runs them: the communication menu reached with
// F6 3 in the modes, its screens, and the runs against the diary peer over
// a real pty pair, with the files read back afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/mode_loop.h"
#include "comm/receive_run.h"
#include "comm/transfer_state.h"
#include "link/link.h"
#include "link/serial_driver.h"
#include "platform/keyboard.h"
#include "platform/system.h"
#include "schedule/calendar_data.h"
#include "schedule/schedule_items.h"
#include "screen/program_state.h"
#include "storage/char_codes.h"
#include "storage/record_files.h"
#include "support/book_files.h"
#include "support/calendar_files.h"
#include "support/diary_peer.h"
#include "support/flow.h"
#include "support/kemtool_terminal.h"
#include "support/schedule_files.h"
#include "support/transfer_data.h"

namespace kem {
namespace {

using test::DiaryPeer;
using test::PeerItem;
using test::PeerLog;
using test::TempDir;

// ------------------------------------------------------------- the fixture

DiaryPeer* the_peer = nullptr;
std::vector<PeerItem> to_send;
bool send_queued = false;
int messages_seen = 0;
std::vector<std::string> messages_shown;

class TransferFlow : public ::testing::Test {
protected:
    TempDir dir;
    DiaryPeer peer;

    void SetUp() override {
        ASSERT_TRUE(test::peer_open_pty(peer));
        ::setenv("KEM_COM1", peer.slave_path.c_str(), 1);
        the_peer = &peer;
        to_send.clear();
        send_queued = false;
        messages_seen = 0;
        messages_shown.clear();
    }
    void TearDown() override {
        reset_serial_driver();
        test::peer_stop(peer);
        ::unsetenv("KEM_COM1");
        the_peer = nullptr;
    }

    // Runs the program past the banner.  Link messages are answered with
    // Enter (and noted); the items in to_send go out once the program is
    // waiting for the diary to wake it up.
    test::FlowResult run(const std::string& d, const std::string& keys) {
        return test::run_program(d, {}, "Enter " + keys, [] {
            link_hooks.message_wait = [] {
                ++messages_seen;
                messages_shown.push_back(test::row_text(50, 10, 16));
                test::queue_keys("Enter");
            };
            link_hooks.wait_turn = [] {
                if (!send_queued && !to_send.empty() && serial.line_state == LINE_RECEIVING) {
                    send_queued = true;
                    test::peer_send(*the_peer, to_send);
                }
            };
        });
    }

    PeerLog wait_end() {
        EXPECT_TRUE(test::peer_wait(peer, [](const PeerLog& l) { return l.end_of_transmission; }));
        return test::peer_log(peer);
    }
};


TEST_F(TransferFlow, AllKindsGoOutInOneRunAndComeBackIntoAnEmptyDirectoryAsTheyWere) {
    test::write_transfer_data_set(dir.path);
    test::peer_start(peer);
    run(dir.path, "F10 F1 F6 3 1 3 Enter");
    PeerLog log = wait_end();
    EXPECT_EQ(test::item_texts(log.items), test::TRANSFER_SET_SENT);
    EXPECT_EQ(log.headers_accepted, 5);
    EXPECT_EQ(messages_seen, 0);
    // The transmit left the program in the kind it began with.
    EXPECT_EQ(prog.current_kind, KIND_TELEPHONE);

    // Back into an empty data directory, from the telephone directory.
    TempDir empty;
    to_send = log.items;
    send_queued = false;
    run(empty.path, "F10 F1 F2 F6 3 2");
    EXPECT_TRUE(send_queued);
    EXPECT_EQ(messages_seen, 0);
    EXPECT_TRUE(test::peer_wait(peer, [](const PeerLog& l) { return l.sessions_done >= 1; }));
    EXPECT_EQ(test::peer_log(peer).last_session, 0);
    for (int kind = KIND_TELEPHONE; kind <= KIND_MEMO; ++kind)
        EXPECT_EQ(test::book_entries(empty.path, kind), test::book_entries(dir.path, kind)) << kind;
    EXPECT_EQ(test::schedule_entries(empty.path), test::schedule_entries(dir.path));
    EXPECT_EQ(test::read_file_bytes(empty.file("KEMTOOL.CAL")), test::read_file_bytes(dir.file("KEMTOOL.CAL")));
}

TEST_F(TransferFlow, ASpoiledRecordAndALostAcknowledgementStoreNothingTwice) {
    // The lost "#" is waited out briefly; every other answer, and the XON
    // of each wake-up, in the time a loaded machine may need: the
    // wake-ups are counted, and one the diary repeated because an answer
    // was slow would count twice.
    peer.script.lost_answer_wait_ms = 300;
    peer.script.xon_wait_ms = 5000;
    std::vector<PeerItem> items;
    for (const char* name : {"ALPHA", "BRAVO", "CHARLIE", "DELTA"})
        items.push_back(PeerItem{0x9000, false, test::peer_text_records(std::string(name) + "\n123")});
    // The diary's wake-up (2) and header (15), then a digit in the first
    // item's record: "?", and the diary starts over.
    peer.script.faults.push_back({true, test::PeerFault::SPOIL, 2 + 15 + 12, 0});
    // The "#" of the second item never reaches the diary.  What the diary
    // hears from the program: XON, "#" (header), "?" and XON (the repeat),
    // XON and "#" (the new wake-up and header), "#" (ALPHA), "#" (BRAVO).
    peer.script.faults.push_back({false, test::PeerFault::DROP, 8, 0});
    to_send = items;
    test::peer_start(peer);
    run(dir.path, "F10 F1 F2 F6 3 2");
    ASSERT_TRUE(test::peer_wait(peer, [](const PeerLog& l) { return l.sessions_done >= 1; }));
    EXPECT_EQ(test::peer_log(peer).last_session, 0);
    EXPECT_EQ(messages_seen, 0) << messages_shown.front();
    // The program woke up three times: the start, after the spoiled record,
    // after the lost "#".
    EXPECT_EQ(serial.wakeups_answered, 3);
    EXPECT_EQ(test::book_entries(dir.path, KIND_TELEPHONE),
              (std::vector<std::string>{"ALPHA|123", "BRAVO|123", "CHARLIE|123", "DELTA|123"}));
}

TEST_F(TransferFlow, OnlyTheMemosAreSentWhenOnlyTheyHaveEntries) {
    test::write_book(dir.path, "KEMTOOL.MEM", "KEMTOOL.MMK", {{"ONE"}, {"TWO"}}, {1, 2});
    test::peer_start(peer);
    run(dir.path, "F10 F3 F6 3 1 3 Enter");
    PeerLog log = wait_end();
    EXPECT_EQ(test::item_texts(log.items), (std::vector<std::string>{"A000 ONE", "A000 TWO"}));
    EXPECT_EQ(log.headers_accepted, 1);
    EXPECT_TRUE(log.end_of_transmission);
    EXPECT_EQ(prog.current_kind, KIND_MEMO);
    // The received log ends with the end-of-transmission record, behind
    // the memo header and items.
    const std::string& r = log.received;
    EXPECT_NE(r.find(":02000002A0005C"), std::string::npos);
    EXPECT_EQ(r.substr(r.size() - 11), ":000000FF01");
}

TEST_F(TransferFlow, ARefusedKindIsSkippedAndTheOthersGoOut) {
    test::write_transfer_data_set(dir.path);
    peer.script.refused_kinds = {0xC000, 0x8000};
    test::peer_start(peer);
    run(dir.path, "F10 F1 F6 3 1 3 Enter");
    PeerLog log = wait_end();
    EXPECT_EQ(log.headers_refused, 2);
    std::vector<std::string> got = test::item_texts(log.items);
    std::vector<std::string> expect;
    for (const std::string& s : test::TRANSFER_SET_SENT)
        if (s.rfind("C000", 0) != 0 && s.rfind("8000", 0) != 0) expect.push_back(s);
    EXPECT_EQ(got, expect);
}

TEST_F(TransferFlow, SelectedEntriesAndTheModesEntriesAreSentWithTheirEndRecord) {
    test::write_transfer_data_set(dir.path);
    test::peer_start(peer);
    // The first and third entry chosen; SET again on the second undoes it.
    run(dir.path, "F10 F1 F6 3 1 1 F4 S-Down F4 F4 S-Down F4 Enter");
    PeerLog log = wait_end();
    EXPECT_EQ(test::item_texts(log.items), (std::vector<std::string>{"9000 ADAMS<0A>777", "9000 SMITH<0A>0171 123"}));
    EXPECT_EQ(transfer.selection.count, 0) << "the selection goes with the run";

    // MODE DATA ITEMS of the business cards.
    test::peer_stop(peer);
    DiaryPeer second;
    ASSERT_TRUE(test::peer_open_pty(second));
    ::setenv("KEM_COM1", second.slave_path.c_str(), 1);
    test::peer_start(second);
    run(dir.path, "F10 F2 F6 3 1 2 Enter");
    ASSERT_TRUE(test::peer_wait(second, [](const PeerLog& l) { return l.end_of_transmission; }));
    EXPECT_EQ(test::item_texts(test::peer_log(second).items),
              (std::vector<std::string>{"C000 ACME<0A>ALAN<0A>ENGINEER", "C000+ ACME<0A>BETTY", "C000 BETA<0A>CAROL"}));
    test::peer_stop(second);
}

// Esc between two items of MODE DATA ITEMS: "!" to the diary, STOP on the
// screen until a key, and the key after it is the mode's again.
void (*mode_before_input)() = nullptr;
bool esc_queued = false;
std::string after_stop;
bool stop_answered = false;

void answer_stop() {
    if (mode_before_input) mode_before_input();
    if (!stop_answered && test::row_text(50, 10, 16) == "   S T O P !    " && bios_keys_waiting() == 0) {
        stop_answered = true;
        test::queue_keys(after_stop);
    }
}

TEST_F(TransferFlow, EscBetweenItemsShowsStopAndWaitsForAKeyThere) {
    test::write_transfer_data_set(dir.path);
    for (const char* then : {"", "Enter F10"}) {
        SCOPED_TRACE(then);
        DiaryPeer p;
        ASSERT_TRUE(test::peer_open_pty(p));
        ::setenv("KEM_COM1", p.slave_path.c_str(), 1);
        the_peer = &p;
        test::peer_start(p);
        esc_queued = stop_answered = false;
        after_stop = then;
        mode_before_input = nullptr;
        test::run_program(dir.path, {}, "Enter F10 F1 F6 3 1 2 Enter", [] {
            link_hooks.wait_turn = [] {
                if (!esc_queued && !test::peer_log(*the_peer).items.empty()) {
                    esc_queued = true;
                    test::queue_keys("Esc");
                    mode_before_input = sys.before_input;
                    sys.before_input = answer_stop;
                }
            };
        });
        ASSERT_TRUE(test::peer_wait(p, [](const PeerLog& l) { return l.stopped; }));
        EXPECT_TRUE(esc_queued);
        EXPECT_EQ(test::peer_log(p).items.size(), 1u);
        if (after_stop.empty()) {
            // The run ended while the program waited for that key.
            EXPECT_EQ(test::row_text(50, 10, 16), "   S T O P !    ") << test::screen_dump();
        } else {
            EXPECT_TRUE(stop_answered);
            EXPECT_NE(test::row_text(50, 10, 16), "   S T O P !    ") << test::screen_dump();
            EXPECT_NE(test::screen_dump().find("QUIT"), std::string::npos) << "F10 opened the mode bar\n"
                                                                           << test::screen_dump();
        }
        reset_serial_driver();
        test::peer_stop(p);
    }
    the_peer = &peer;
}

TEST_F(TransferFlow, APeriodOfTheScheduleAndOfTheCalendar) {
    test::write_transfer_data_set(dir.path);
    test::peer_start(peer);
    // 2 May 1994 alone: the term item over it, the untimed and the late item.
    run(dir.path, "F10 F4 F6 3 1 2 '1994' F5 '5' F5 '2' F5 '1994' F5 '5' F5 '2' F5 Enter");
    PeerLog log = wait_end();
    EXPECT_EQ(test::item_texts(log.items), (std::vector<std::string>{"B000 1994-05-01~1994-05-03TRIP", "B000 1994-05-02CALL",
                                                               "B000 1994-05-0223:00LATE"}));
}

TEST_F(TransferFlow, APeriodEndingBeforeItBeginsSendsNothing) {
    test::write_transfer_data_set(dir.path);
    test::peer_start(peer);
    run(dir.path, "F10 F4 F6 3 1 2 '1994' F5 '5' F5 '3' F5 '1994' F5 '5' F5 '1' F5 Enter");
    run(dir.path, "F10 F5 F6 3 1 2 '2001' F5 '2' F5 '1994' F5 '5' F5 Enter");
    PeerLog log = test::peer_log(peer);
    EXPECT_TRUE(log.items.empty());
    EXPECT_EQ(log.headers_accepted, 0);
    EXPECT_FALSE(log.end_of_transmission);
}

TEST_F(TransferFlow, AReceivedMonthThatHasHighlightsStaysAsItWas) {
    test::write_file_bytes(dir.file("KEMTOOL.CAL"), test::calendar_file({{1994, 5, {7}}}));
    auto month = [](const std::string& date, std::vector<uint8_t> days) {
        return PeerItem{0x8000, false,
                        {test::peer_record(0xF000, 0, std::vector<uint8_t>(date.begin(), date.end())),
                         test::peer_record(0xD000, 0, days)}};
    };
    to_send = {month("1994-05-01", {0, 0, 0, 1}), month("1994-06-01", {0, 0, 0, 3})};
    test::peer_start(peer);
    run(dir.path, "F10 F1 F2 F6 3 2");
    ASSERT_TRUE(test::peer_wait(peer, [](const PeerLog& l) { return l.sessions_done >= 1; }));
    EXPECT_EQ(test::read_file_bytes(dir.file("KEMTOOL.CAL")),
              test::calendar_file({{1994, 5, {7}}, {1994, 6, {1, 2}}}));
}

// The diary sending what the PC holds already: every entry, item and month
// equal to a stored one is acknowledged and left out, the mark not
// counting, and the end of the run says how many.
TEST_F(TransferFlow, AReceiveRunSkipsWhatIsStoredAlreadyAndSaysHowMany) {
    test::write_book(dir.path, "KEMTOOL.TEL", "KEMTOOL.TMK", {{"SMITH", "0171"}}, {1});
    test::write_schedule(dir.path, {test::timed(Date{1994, 5, 1}, 9, 0, -1, -1, "MEETING")});
    test::write_file_bytes(dir.file("KEMTOOL.CAL"), test::calendar_file({{1994, 5, {7}}}));
    const auto tel = [](const std::string& text, bool marked) {
        return PeerItem{0x9000, marked, test::peer_text_records(text)};
    };
    const auto meeting = [](const std::string& time) {
        return PeerItem{0xB000, false,
                        {test::peer_record(0xF000, 0, {'1', '9', '9', '4', '-', '0', '5', '-', '0', '1'}),
                         test::peer_record(0xE000, 0, std::vector<uint8_t>(time.begin(), time.end())),
                         test::peer_text_records("MEETING")[0]}};
    };
    const auto month = [](uint8_t last) {
        const std::string date = "1994-05-01";
        return PeerItem{0x8000, false,
                        {test::peer_record(0xF000, 0, std::vector<uint8_t>(date.begin(), date.end())),
                         test::peer_record(0xD000, 0, {0, 0, 0, last})}};
    };
    to_send = {
        tel("SMITH\n0171", true),  // stored already (marked here, which does not count)
        tel("JONES\n0181", false),
        tel("JONES\n0181", false),  // twice in the run
        meeting("09:00"),            // stored already
        meeting("10:00"),            // another time: another item
        month(0x40),                 // day 7, as stored
    };
    test::peer_start(peer);
    run(dir.path, "F10 F1 F2 F6 3 2");
    // The run is over: nothing left to cancel, the count up until Esc.
    EXPECT_EQ(test::row_text(45, 10, 27), " DATA ITEMS ALREADY STORED ") << test::screen_dump();
    EXPECT_EQ(test::row_text(45, 11, 27), "     SKIPPED : 4           ");
    EXPECT_EQ(test::row_text(48, 19, 23), "PLEASE PRESS [ESC] KEY.");
    EXPECT_EQ(test::screen_dump().find("TO CANCEL"), std::string::npos);
    ASSERT_TRUE(test::peer_wait(peer, [](const PeerLog& l) { return l.sessions_done >= 1; }));
    EXPECT_EQ(test::peer_log(peer).last_session, 0);
    EXPECT_EQ(test::peer_log(peer).items_sent, 6) << "every item acknowledged";
    EXPECT_EQ(test::book_entries(dir.path, KIND_TELEPHONE), (std::vector<std::string>{"JONES|0181", "SMITH|0171"}));
    const auto items = test::schedule_entries(dir.path);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].substr(items[0].size() - 7), "MEETING");
    EXPECT_EQ(test::read_file_bytes(dir.file("KEMTOOL.CAL")), test::calendar_file({{1994, 5, {7}}}));

    // Nothing skipped: nothing to tell, the mode is back at the end.
    TempDir empty;
    test::DiaryPeer fresh;
    ASSERT_TRUE(test::peer_open_pty(fresh));
    ::setenv("KEM_COM1", fresh.slave_path.c_str(), 1);
    the_peer = &fresh;
    to_send = {tel("JONES\n0181", false)};
    send_queued = false;
    test::peer_start(fresh);
    run(empty.path, "F10 F1 F2 F6 3 2");
    EXPECT_EQ(test::screen_dump().find("SKIPPED"), std::string::npos) << test::screen_dump();
    ASSERT_TRUE(test::peer_wait(fresh, [](const PeerLog& l) { return l.sessions_done >= 1; }));
    EXPECT_EQ(test::book_entries(empty.path, KIND_TELEPHONE), (std::vector<std::string>{"JONES|0181"}));
    reset_serial_driver();
    test::peer_stop(fresh);
    the_peer = &peer;
}

// The count word of the telephone index on the disk, as a program started
// after a kill would find it.
int telephone_entries_on_disk(const std::string& dir) {
    std::vector<unsigned char> f = test::read_file_bytes(dir + "/KEMTOOL.TMK");
    return f.size() < 2 ? 0 : f[0] | f[1] << 8;
}

TEST_F(TransferFlow, EveryAcknowledgedItemIsOnTheDiskWhileTheRunGoesOn) {
    for (const char* name : {"ALPHA", "BRAVO", "CHARLIE", "DELTA"})
        to_send.push_back(PeerItem{0x9000, false, test::peer_text_records(std::string(name) + "\n123")});
    static std::vector<std::pair<int, int>> seen;  // (items acknowledged, entries on the disk)
    seen.clear();
    static std::string path;
    path = dir.path;
    test::peer_start(peer);
    test::run_program(dir.path, {}, "Enter F10 F1 F2 F6 3 2", [] {
        link_hooks.message_wait = [] {
            ++messages_seen;
            test::queue_keys("Enter");
        };
        link_hooks.wait_turn = [] {
            // The run must commit each item itself: the commit that comes
            // before a key is read would otherwise hide a gap between the
            // "#" and the disk.
            sys.before_input = nullptr;
            if (!send_queued && serial.line_state == LINE_RECEIVING) {
                send_queued = true;
                test::peer_send(*the_peer, to_send);
            }
            const int acked = test::peer_log(*the_peer).items_sent;
            if (send_queued && (seen.empty() || seen.back().first != acked))
                seen.emplace_back(acked, telephone_entries_on_disk(path));
        };
    });
    ASSERT_TRUE(test::peer_wait(peer, [](const PeerLog& l) { return l.sessions_done >= 1; }));
    EXPECT_EQ(messages_seen, 0);
    ASSERT_FALSE(seen.empty());
    EXPECT_GE(seen.back().first, 3);
    for (auto [acked, on_disk] : seen) EXPECT_GE(on_disk, acked) << acked << " acknowledged";
    EXPECT_EQ(telephone_entries_on_disk(dir.path), 4);
}

TEST_F(TransferFlow, ItemsThatCannotBeStoredAreAcknowledgedAndTheRunGoesOn) {
    auto sched = [](const std::vector<std::string>& recs) {
        std::vector<std::string> r;
        for (size_t i = 0; i < recs.size(); i += 2)
            r.push_back(test::peer_record(static_cast<uint16_t>(std::stoi(recs[i], nullptr, 16)), 0,
                                          std::vector<uint8_t>(recs[i + 1].begin(), recs[i + 1].end())));
        return PeerItem{0xB000, false, r};
    };
    to_send = {
        sched({"F000", "1994-02-30", "8000", "BAD DAY"}),
        sched({"F000", "1994-05-01", "E000", "1::30", "C000", "1::00", "8000", "LATE"}),
        // The same alarm on the same day: told, not stored.
        sched({"F000", "1994-05-01", "E000", "21:00", "C000", "20:00", "8000", "CLASH"}),
        sched({"F000", "2100-01-01", "8000", "TOO LATE"}),
        PeerItem{0xB000, true, test::peer_text_records(std::string(400, 'X'))},
    };
    // The last one has no date: refused as well.
    test::peer_start(peer);
    run(dir.path, "F10 F1 F2 F6 3 2");
    ASSERT_TRUE(test::peer_wait(peer, [](const PeerLog& l) { return l.sessions_done >= 1; }));
    EXPECT_EQ(test::peer_log(peer).last_session, 0);
    EXPECT_EQ(test::peer_log(peer).items_sent, 5);
    EXPECT_EQ(test::schedule_entries(dir.path), (std::vector<std::string>{"5E0501 141E FFFF 1400 00 LATE"}));
}

TEST_F(TransferFlow, TextsLongerThanAnEntryAreCutAndAnUnknownKindIsRefused) {
    to_send = {PeerItem{0x7000, false, test::peer_text_records("WHAT")},
               PeerItem{0xA000, false, test::peer_text_records(std::string(390, 'M'))},
               PeerItem{0xA000, true, test::peer_text_records("SHORT")}};
    test::peer_start(peer);
    run(dir.path, "F10 F3 F2 F6 3 2");
    ASSERT_TRUE(test::peer_wait(peer, [](const PeerLog& l) { return l.sessions_done >= 1; }));
    EXPECT_EQ(test::peer_log(peer).kinds_skipped, 1);
    EXPECT_EQ(test::book_entries(dir.path, KIND_MEMO), (std::vector<std::string>{std::string(383, 'M'), "+SHORT"}));
}

}  // namespace
}  // namespace kem
