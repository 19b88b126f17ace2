// The mode loop that runs one mode at a time until QUIT.
#pragma once

#include "screen/mode_table.h"

namespace kem {

struct ModeLoopState {
    // The table each mode hands over (screen/mode_table.h), by kind: its
    // driver runs with the table's entries in the hooks of the layers below.
    // A kind without one runs placeholder_driver.
    const ModeTable* modes[9] = {};
    // The transfers of the communication subsystem, run on request.
    void (*receive_run)() = nullptr;
    void (*transmit_all_run)() = nullptr;
    void (*restore_serial_vectors)() = nullptr;
};
extern ModeLoopState mode_loop_state;

// Fills the mode tables with the modes that exist.
void register_mode_drivers();
int mode_loop();

// The driver of the modes whose screens are not built yet: it marks its
// tab, shows an empty work area and the normal key bar, and returns at the
// next mode choice.
int placeholder_driver(int resume);

}  // namespace kem
