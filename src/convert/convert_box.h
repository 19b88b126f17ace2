// The boxes of the file convert dialogue: the choice box with its option
// sets, the direction title bar, and the six messages.
#pragma once

namespace kem {

enum ConvertMenu : int { MENU_DIRECTION = 0, MENU_FORMAT = 1, MENU_TITLES = 2, MENU_RANGE = 3 };

// The choice box of an option set under title ("FILE CONVERT", " TO KEM",
// " FROM KEM").  offered: bit k set when option k + 1 may be chosen (the
// others are shown only when their bit is set).  The chosen number, or -1
// after Esc or the mode key.
int convert_menu(int which, const char* title, unsigned offered = 7u);

// " TO KEM" or " FROM KEM" in reverse on row 4.
void direction_bar(int direction);
const char* direction_title(int direction);

enum ConvertMessageNumber : int {
    CONVERT_FILE_NOT_FOUND = 1,
    CONVERT_INVALID_NAME = 2,
    CONVERT_ERROR = 3,
    CONVERT_DISK_FULL = 4,
    CONVERT_READ_ERROR = 5,
    CONVERT_WRITE_ERROR = 6,
};
extern const char* const convert_message_texts[7];

// Message n in its frame, "PLEASE PRESS [ESC] KEY." below; waits for Esc.
void convert_message(int n);

// The panel of the dialogue (columns 42-74, rows 5-19) erased.
void clear_convert_panel();

// Whether a key leaves a box of the dialogue: Esc or the mode key.
bool convert_leave_key(int key, int mode);

}  // namespace kem
