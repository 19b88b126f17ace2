// Receiving from the diary: the run the mode loop carries out on a RECEIVE
// request, storing each item as it arrives, and the store of a received
// calendar month.
#pragma once
#include <cstdint>

namespace kem {

// Receives until the end-of-transmission record, Esc or an error.  Every
// item is stored, and on the disk, before the diary gets its "#"; a run
// that ends early keeps every item stored before it.  An item the diary
// sends again because its "#" was lost is acknowledged again and stored
// once.  An item equal to one already stored (received_store.h says what
// equal means) is acknowledged and left out, and the end of the run tells
// how many were, in a notice that waits for Esc.  0 at the end of
// transmission, -1 otherwise.  current_kind is left
// at the last kind received.  The undo snapshot of the files it may change
// is taken first; when it cannot be made the run ends at once with the
// disk-full notice, having changed nothing.
int receive_run();

enum MonthStoreResult : int {
    MONTH_STORED = 0,
    MONTH_KEPT = 1,        // the month already has highlights: the received days are dropped
    MONTH_NO_ROOM = -1,    // the calendar holds as many months as it can
    MONTH_WRITE_FAILED = -2,
};
// A received month into the open calendar: a month without highlights
// takes the received days, one with highlights keeps its own.  The change
// is saved at once.
int store_received_month(int year, int month, uint32_t day_bits);

}  // namespace kem
