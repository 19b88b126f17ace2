// A diary at the other end of the serial line, our own, for tests and for
// trying kemtool by hand (tests/support/peer_program).  It speaks the
// transfer protocol over the master side of a pty pair, or over a real
// port, from a thread of its own, and keeps what it received as items a
// test can read.  Its record code is its own, written apart from the
// program's, so that the two check each other.
//
// How it behaves where the protocol leaves the diary's side open:
// - Receiving.  CR followed by LF is a wake-up: it answers XON (every
//   time, also a repeated wake-up), and forgets the records of an item it
//   had begun.  A header of a kind it accepts gets "#", one it refuses
//   "$" (the items that follow are acknowledged and dropped).  An item is
//   kept at its end record and acknowledged with "#"; the end of
//   transmission gets no answer.  A record with a bad checksum, a
//   character that is not a hex digit, or a record cut short by the next
//   ":" gets "?", a pause (4 x 5 ms) and XON, and the item begun is
//   forgotten: the sender starts over, and until its wake-up whatever
//   comes (the rest of the block it was sending) is passed over.  An item that arrives again right
//   after a wake-up, equal to the last one kept, is taken as a repeat
//   whose acknowledgement was lost: acknowledged again, kept once.
//   CR, LF, "!" and the double quote are control characters wherever
//   they come, inside a record too; other characters outside records
//   are noise and are passed over.
// - Sending.  A send session wakes the program up (CR, 5 ms, LF, then up
//   to 110 ms for XON, 16 times), sends each kind's header and waits for
//   "#" ("$" skips the kind), then each item's records back to back and
//   its end record, and waits for "#"; "?" or no answer in ack_wait_ms
//   starts over from the wake-up with the header and the same item, at
//   most 8 times.  Where a fault of the script dropped a character coming
//   to it meanwhile, it may give up sooner (lost_answer_wait_ms): the
//   answer will not come again, and a short wait for every answer would
//   be overtaken by a loaded machine's slow disk.  After "?" it first lets 100 ms pass, so that the XON
//   the program sends behind its "?" is not taken for the answer to the
//   new wake-up.  XOFF holds its sending until XON; "!" or the double
//   quote ends the session.  The end-of-transmission record closes it.
// - Faults are counted per direction over the whole life of the peer,
//   control characters included: the Nth character received (or sent) is
//   dropped, spoiled (its lowest bit flipped, which changes a hex digit's
//   value), delayed or doubled.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kem::test {

// Records as the diary writes them.
std::string peer_record(uint16_t address, uint8_t type, const std::vector<uint8_t>& data);
std::string peer_header(uint16_t kind_word);
std::string peer_end_of_item(bool marked);
extern const char* const PEER_END_OF_TRANSMISSION;
// An item's text as data records of at most 64 bytes, address 8000 + the
// offset of their first byte.
std::vector<std::string> peer_text_records(const std::vector<uint8_t>& text);
std::vector<std::string> peer_text_records(const std::string& text);
// Reads a whole record strictly (hex digits of either case, length and
// checksum); false when it is not one.
bool peer_parse_record(const std::string& record, uint16_t& address, uint8_t& type, std::vector<uint8_t>& data);

struct PeerItem {
    uint16_t kind = 0;                 // the kind word of its header
    bool marked = false;
    std::vector<std::string> records;  // its data records
    bool operator==(const PeerItem&) const = default;
    // The data bytes of its records, joined.
    std::vector<uint8_t> data() const;
};

enum class PeerFault { DROP, SPOIL, DELAY, DUPLICATE };
struct LineFault {
    bool outgoing = true;  // a character the peer sends, else one it receives
    PeerFault what = PeerFault::DROP;
    int at = 0;            // 1-based, counted in that direction
    int delay_ms = 0;
};

struct PeerScript {
    std::vector<uint16_t> refused_kinds;
    std::vector<LineFault> faults;
    int xoff_at = 0;          // receiving: XOFF once this many characters have come
    int xoff_hold_ms = 30;    // then XON this much later; -1 never
    bool silent = false;      // reads everything, answers nothing
    int stop_at_item = 0;     // "!" instead of the acknowledgement of this item (1-based)
    int abort_at_item = 0;    // the double quote instead
    int drop_ack_of_item = 0; // no acknowledgement for this item, the first time it comes
    std::string garbage;      // sending: written before the header and between records
    int ack_wait_ms = 5000;
    int lost_answer_wait_ms = -1;  // after a character coming in was dropped; -1 ack_wait_ms
    int xon_wait_ms = 110;
    int wakeup_tries = 16;
    int pause_ms = 5;
};

struct PeerLog {
    std::vector<PeerItem> items;   // kept, in order
    int headers_accepted = 0;
    int headers_refused = 0;
    int wakeups = 0;               // wake-ups answered
    int repeats_asked = 0;         // "?" sent
    int repeats_kept_once = 0;     // items that came again after a lost acknowledgement
    bool end_of_transmission = false;
    bool stopped = false;          // "!" came
    bool aborted = false;          // the double quote came
    std::string received;          // every character that came, in order
    int sessions_done = 0;         // send sessions finished
    int last_session = 0;          // 0 sent whole, -1 failed, 1 stopped by the program
    int items_sent = 0;            // items acknowledged by the program
    int kinds_skipped = 0;         // headers the program refused
};

struct DiaryPeer {
    int master = -1;
    int slave_keep = -1;       // keeps the pty alive while the program has it closed
    std::string slave_path;
    PeerScript script;

    // Inside: the thread, its commands and its state.
    std::thread thread;
    std::atomic<bool> stop_flag{false};
    int wake[2] = {-1, -1};
    std::mutex mutex;
    PeerLog log;
    std::vector<std::vector<PeerItem>> sends;
    int in_count = 0;
    int out_count = 0;
    int in_dropped = 0;        // characters coming in that a fault dropped
    std::string record;        // the record coming in
    bool cr = false;
    uint16_t kind = 0;         // the kind of the accepted header, 0 none or refused
    std::vector<std::string> item_records;
    bool after_wakeup = false;
    bool awaiting_wakeup = false;  // a repeat was asked for
    bool ack_dropped = false;
    int64_t xon_due_ms = -1;

    DiaryPeer() = default;
    DiaryPeer(const DiaryPeer&) = delete;
    DiaryPeer& operator=(const DiaryPeer&) = delete;
    ~DiaryPeer();
};

// A pty pair whose slave is raw (the settings the program will find and
// put back); false when none could be had.
bool peer_open_pty(DiaryPeer& p);
// A real port, raw, with a line parameter byte's settings.
bool peer_open_port(DiaryPeer& p, const std::string& device, uint8_t line_param);
// Runs the peer on its own thread, or in the calling one until peer_stop.
void peer_start(DiaryPeer& p);
void peer_run(DiaryPeer& p);
void peer_stop(DiaryPeer& p);
// The line goes away, as a diary switched off (the pty is closed).
void peer_vanish(DiaryPeer& p);
// Queues a send session of the items, in their order (a header each time
// the kind word changes).
void peer_send(DiaryPeer& p, const std::vector<PeerItem>& items);
PeerLog peer_log(DiaryPeer& p);
// Waits (real time, at most timeout_ms) until the log satisfies done.
bool peer_wait(DiaryPeer& p, const std::function<bool(const PeerLog&)>& done, int timeout_ms = 10000);

}  // namespace kem::test
