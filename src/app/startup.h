// kemtool's start-up checks, the banner and the orderly shut-down.
#pragma once

namespace kem {

// The whole program; returns the exit code.
int kemtool_main(int argc, char** argv);
// The same on the terminal or, for tests, on the headless screen.
int run_kemtool(int argc, char** argv, bool use_terminal);
void reset_startup_state();
// Saves the open kind as leaving its mode would (signals, fatal errors,
// the end of a test's key script).
void save_open_kind();

// Result 0, -1 (bad argument) or 6 (the single-drive rule refuses it).
int set_data_drive(char* arg);
// Result 0 (good) or the error code of the data-disk test.
int check_data_disk(const char* prefix);
// 0 unsupported, else the display type the program keeps.
int check_display();
void show_banner();
// The fatal error that a data-disk test result stands for (0 none).
int data_disk_fatal(int result);

// The five shut-down steps, safe to run more than once.
void shutdown_machine();

}  // namespace kem
