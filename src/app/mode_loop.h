// The mode loop that runs one mode driver at a time until QUIT.
#pragma once

namespace kem {

// A mode driver runs until the user picks another mode (it then sets
// current_kind and redraws the tabs) or sets one of the request flags.
// The calendar's driver gets its resume flag; the others ignore it.
using ModeDriver = int (*)(int resume);

struct ModeLoopState {
    ModeDriver drivers[9] = {};
    // The transfers of the communication subsystem, run on request.
    void (*receive_run)() = nullptr;
    void (*transmit_all_run)() = nullptr;
    void (*restore_serial_vectors)() = nullptr;
};
extern ModeLoopState mode_loop_state;

// Fills the driver table with the drivers that exist.
void register_mode_drivers();
int mode_loop();

// The driver of the modes whose screens are not built yet: it marks its
// tab, shows an empty work area and the normal key bar, and returns at the
// next mode choice.
int placeholder_driver(int resume);

}  // namespace kem
