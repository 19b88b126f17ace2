// PRINT of the communication menu: the choice of what to print, the field
// titles question of the telephone directory and the business cards, the
// screens that pick the entries, item, month or period, and the run.
#pragma once

namespace kem {

// The PRINT dialogue over the running mode (kind 1-5); the mode's screen
// is drawn again afterwards.
void print_menu(int kind);

// Joins PRINT to the communication menu.
void register_print_hooks();

}  // namespace kem
