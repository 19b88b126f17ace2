// The kinds a run over several of them goes through (the transmit of all
// kinds, the receive run): each kind's files opened and closed as its mode
// would, its tab and title shown.
#pragma once

namespace kem {

// Opens the files of kind (1-5) in the area now selected: the record pair
// of kinds 1-4 with its index loaded (the schedule with the calendar), the
// calendar file for kind 5.  receiving also reserves the calendar's area.
// 0, or -1 when the files could not be had (reported) or the disk has no
// room for them (space_short set).
int open_run_kind(int kind, bool receiving);
// Saves and closes them again; an empty kind and an empty calendar leave
// no files.
void close_run_kind(int kind, bool receiving);
// Whether the kind's open files hold something to send.
bool run_kind_has_data(int kind);
// current_kind becomes kind: its tab (the SECRET tab stays inside the
// secret area) and the title of its left pane.
void show_run_kind(int kind);
// The title of a kind's left pane at the top of the list box frame.
void draw_run_title(int kind);

}  // namespace kem
