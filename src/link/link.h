// The foreground half of the transfer protocol: connecting, sending the
// header, item blocks and the end record with their repeats, waiting for
// the far end with Esc armed, taking received blocks apart, and the three
// link messages.
#pragma once
#include <cstdint>

#include "link/serial_driver.h"

namespace kem {

enum LinkMessage : int { MSG_TRANSMIT_ERROR = 0, MSG_RECEIVE_ERROR = 1, MSG_STOP = 2 };
extern const char link_message_texts[3][17];

// What the walk of the last received block found.  kind and accepting
// carry over from block to block: the items of a kind follow its header
// in blocks of their own.
struct ReceivedBlock {
    int16_t kind = 0;             // the kind of the last header with a known kind word
    bool accepting = false;       // data follow such a header
    bool header = false;          // the block held a header with a known kind word
    bool end_of_transmission = false;
    int item_data = -1;           // offset in rx_block of the item's first data record
    bool item_end = false;        // the item's end record was in the block
    bool marked = false;          // its address was 8000
};

struct LinkState {
    // Esc was pressed in this run: messages do not wait for a key, the
    // run's caller waits for one at the end.
    bool escape = false;
    // Set while all kinds are sent one after another: a refused kind is
    // skipped instead of ending the run.
    bool all_kinds_run = false;
    ReceivedBlock received;
};
extern LinkState link_state;

struct LinkHooks {
    // Called on every turn of a wait for the far end (tests put keys in at
    // the moment they choose).
    void (*wait_turn)() = nullptr;
    // Called when a link message is about to wait for its key (tests
    // press it there: keys typed during the transfer are swallowed by the
    // Esc poll).
    void (*message_wait)() = nullptr;
};
extern LinkHooks link_hooks;

void reset_link_state();
// A transmit or receive run begins: the Escape flag is cleared.
void begin_link_run();

// Opens the port of the settings with the line parameters of the hardware
// parameters.  0 or -1 as serial_open.
int open_comm_port();

void show_link_message(int n);
void show_transmit_box();
// LINK_STOPPED (and the Escape flag set) when Esc was waiting, else 0.
int poll_escape();
// LINK_STOPPED, its message shown, when the far end stopped or aborted
// the run; else 0.
int link_check_stop();
// "!" to the far end: the user ended the run (link mode LINK_SEND_STOP).
void link_send_stop();
// One key, when Esc was pressed during the run.
void wait_key_after_escape();

int link_connect(int first);
// 0 when the far end took the block; LINK_REPEAT when it must go again,
// LINK_REFUSED when the far end does not take the kind, LINK_STOPPED when
// the run is over (its message shown).
int link_send(int mode);
// 0, LINK_REFUSED (only while all kinds are sent: the kind is skipped) or
// -1 when the run is over.
int link_send_header();
// build_item_block writes the item's block into tx_source; it is called
// again before every repeat (a repeat sends the header first).  As
// link_send_header.
int link_send_item(void (*build_item_block)());
int link_send_end();
int link_await_peer();

// What walk_received_block found in a block.
enum BlockFound : int {
    BLOCK_DATA = 0,                 // neither of the two below: an item's records, or nothing known
    BLOCK_END_OF_TRANSMISSION = 1,
    BLOCK_HEADER = 3,               // a header with a known kind
};
// The next block, walked: a BlockFound.  Else LINK_REPEAT when a record
// was spoiled (the far end starts over from its wake-up), LINK_REFUSED
// when the far end refused, LINK_STOPPED when the run is over (its
// message shown).
int link_receive_block();
// Walks rx_block into link_state.received.
int walk_received_block();

}  // namespace kem
