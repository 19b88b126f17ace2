// The mode tabs along the top and the function-key bar along the foot.
#pragma once
#include <cstdint>

namespace kem {

void draw_main_frame();
void draw_tab(int kind, int style);
int switch_tab(int new_kind, int old_kind);
void draw_key_bar(int bar, int kind);
void toggle_in();
int toggle_search();
void mode_bar_key(int key);
// A mode picked on the mode selection bar while another runs: its tab
// shown and its normal bar up (neither for QUIT), current_kind set.
void take_mode_choice(int mode, bool in_secret_area = false);

}  // namespace kem
