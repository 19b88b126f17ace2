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

}  // namespace kem
