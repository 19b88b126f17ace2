// The mode tabs along the top and the function-key bar along the foot.
#pragma once
#include <cstdint>

namespace kem {

void draw_main_frame();
void draw_tab(int kind, int style);
int switch_tab(int new_kind, int old_kind);
// The labels of bar (KeyBar) for kind; show_key_bar also makes it the bar
// that the keys are read by.
void draw_key_bar(int bar, int kind);
void show_key_bar(int bar, int kind);
// The running mode's own bar: IN while the IN state is on, else OUT.
void show_mode_key_bar(int kind);
void toggle_in();
int toggle_search();
void mode_bar_key(int key);
// A mode picked on the mode selection bar while another runs: its tab
// shown and its normal bar up (neither for QUIT), current_kind set.
void take_mode_choice(int mode, bool in_secret_area = false);

}  // namespace kem
