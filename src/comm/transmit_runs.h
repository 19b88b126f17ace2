// Sending to the diary: the senders of each kind over the link, the
// TRANSMIT choices of the communication menu, and the run over all kinds
// that the mode loop carries out.
#pragma once

#include "comm/transfer_state.h"

namespace kem {

// A sender found nothing to send in its range: nothing was connected or
// sent (distinct from 0, everything acknowledged).
constexpr int SENT_NOTHING = 1;

// The item block of transfer.item into tx_source (link_send_item calls it
// again before every repeat).
void build_item_block();

// The per-kind senders.  Each shows the transmit box unless all kinds are
// being sent, connects when asked to, sends the kind's header and then its
// items.  0 when every item was acknowledged, -1 when the run ended (its
// message shown), 0x82 when the kind was refused in a run over all kinds,
// SENT_NOTHING as above.
int send_selected_items(const SelectionList& list);
int send_all_items(bool connect);
int send_schedule_item(int pos);
int send_schedule_period(bool connect, const Period& period);
int send_calendar_month(int year, int month);
int send_calendar_period(bool connect, const Period& period);

// Whether a period holds something to send: a schedule item lying in it, a
// month with a highlighted day.
bool schedule_period_has_items(const Period& period);
bool calendar_period_has_months(const Period& period);

// The TRANSMIT choice (1 selected or one item or month, 2 the mode's
// items, 3 all kinds) carried out in the running mode.  1 when ALL DATA
// ITEMS was confirmed (the mode loop then runs transmit_all_run), else 0
// or -1.
int transmit_run(int choice);
// Every kind in one connection, telephone directory to calendar.
int transmit_all_run();

}  // namespace kem
