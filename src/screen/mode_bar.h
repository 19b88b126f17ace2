// The mode tabs along the top and the function-key bar along the foot.
#pragma once
#include <cstdint>

#include "screen/program_state.h"

namespace kem {

void draw_main_frame();
void draw_tab(int kind, int style);
int switch_tab(int new_kind, int old_kind);
// The tab shown from now on: the one shown before goes back to normal.
void show_tab(int tab);
// The running mode stands under a tab that was drawn when it was chosen:
// that one counts as shown (0: none yet).
inline void note_tab_shown(int tab) { prog.last_tab = static_cast<int16_t>(tab); }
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
// The same, with tab (the mode's own, or the secret area's inside it) in
// place of the tab shown even for QUIT.
void enter_chosen_mode(int mode, int tab);
// The kind whose driver runs next when its tab and bar are already up
// (after F9, a transfer run, or a mode that starts over).
inline void set_running_kind(int kind) { prog.current_kind = static_cast<int16_t>(kind); }

}  // namespace kem
