// The interrupt-level half of the transfer protocol, which the serial
// driver runs: what each received character means in each state, the
// record parser, the reactions to the end of a sent block and to the
// time-out clock, and the start of each link mode.
#pragma once
#include <cstdint>

namespace kem {

// The wait between the two halves of a wake-up and before a repeat; four
// of them make pause4.
constexpr int PAUSE_MS = 5;

// serial_start: acts on link_mode.
void link_start();
// A received character without a line error.
void link_character(uint8_t c);
// A spoiled record, or a character received with a line error: the far
// end is asked to send again.
void line_error_action();
// The transmitter has sent the last byte of tx_buffer.
void end_of_block_action();
// The time-out clock has run down.
void tick_action();
// Forgets the records of an item that will not be completed (the far end
// starts over): the collection goes back to the start of its block.
void drop_unfinished_records();

}  // namespace kem
