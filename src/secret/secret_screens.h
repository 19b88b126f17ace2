// What the secret area draws: the secret box with its title, the boxes of
// the password checks and registrations, the transfer questions, and the
// pause that keeps a box up for a moment.
#pragma once
#include <string>

namespace kem {

// The data box frame from (25,4) to (75,20) with the divider in column 41,
// the title bar in reverse with title at (title_col, 4), and "PASSWORD" at
// (33,5).
void draw_secret_box(const char* title, int title_col);
// "S E C R E T" at (42,4).
void draw_plain_secret_box();

// Beside the password entry.
void show_not_registered();
// A wrong password or foreign secret files; the password rows 5-9 are
// cleared.
void show_mismatch();

// Entering the area (left of the screen, with the pause).
void show_password_ok();
void show_registered();

// Inside a transfer to the secret area (with the pause).
void show_transfer_password_ok();
void show_transfer_registered();

// The questions of the two transfers: true for Y or y, false for N, n or
// Esc.
bool ask_transfer_to_secret();
bool ask_transfer_to_open(bool title_column);

// Secret files of an earlier registration are on the disk: whether to set
// them aside and register (Y or y) or to leave everything as it is (N, n
// or Esc).
bool ask_set_earlier_files_aside();
// Where they went: "HKN@OSM.*" with the suffix, until Esc.
void show_files_set_aside(const std::string& suffix);

// The password entry's rows: n mask characters from (43,5), 32 a row,
// blanks after them up to row 9.
void draw_password_masks(int n);

// Until the clock's seconds have changed twice.
void secret_pause();

}  // namespace kem
