// The DATA COMMUNICATION menu of the five modes with data (TRANSMIT,
// RECEIVE, SET HARDWARE PARAMETERS, PRINT) and its TRANSMIT box, and the
// hooks that join it to the modes and the mode loop.
#pragma once

namespace kem {

// The menu over the running mode (kind 1-5).  1 when ALL DATA ITEMS was
// confirmed, 2 when RECEIVE was chosen (the mode then sets its request and
// returns), otherwise 0.
int data_communication(int kind);

// The TRANSMIT box: 1, 2, 3 or 7 (Esc).
int transmit_choice(int kind);

// The running mode's screen drawn again after the menu or a screen it led
// to.
void redraw_mode();

// Registered by the printing: PRINT of the menu (the mode's kind).  While
// it is null PRINT closes the menu as Esc does.
struct CommHooks {
    void (*print_menu)(int kind) = nullptr;
};
extern CommHooks comm_hooks;

// Sets the communication menu hooks of the address book, the schedule and
// the calendar.
void register_comm_hooks();
void reset_comm_state();

}  // namespace kem
