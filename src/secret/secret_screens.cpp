/*
 * Paints the boxes, prompts and password masks of the secret area at fixed cells of the text
 * screen. The file keeps no state and saves nothing underneath, so a box stays until something is
 * drawn over it. Short notices share one helper that blocks for the pause, while the questions
 * block in wait_yes_no and hand back its answer.
 */
#include "secret/secret_screens.h"

#include "screen/editor.h"
#include "screen/keys.h"
#include "screen/messages.h"
#include "screen/screen.h"

namespace kem {

namespace {

constexpr uint8_t BOX_JOIN = 193;
constexpr int PASSWORD_LEFT = 43;
constexpr int PASSWORD_TOP = 5;
constexpr int PASSWORD_WIDTH = 32;
constexpr int PASSWORD_ROWS = 5;

void box(int x1, int y1, int x2, int y2) {
    fill_area(x1, y1, x2, y2, 0);
    draw_frame(x1, y1, x2, y2);
}

// A box with "PASSWORD" at label_col (none when it is -1) and text on its
// middle row, up for the pause.
void box_for_a_moment(int x1, int y1, int x2, int y2, int label_col, int text_col, const char* text) {
    box(x1, y1, x2, y2);
    if (label_col >= 0) put_text(label_col, y1 + 1, "PASSWORD", 1);
    put_text(text_col, y1 + 1, text, 1);
    secret_pause();
}

}  // namespace

void draw_secret_box(const char* title, int title_col) {
    fill_area(25, 4, 75, 20, 0);
    draw_frame(25, 4, 75, 20);
    // Must come after the frame and before the title: it wipes the top border just drawn, and
    // would wipe the title too.
    clear_cells(25, 4, 75, 4);
    put_text(title_col, 4, title, 2);
    draw_line(1, 41, 5, 15);
    // The box stands on the list box's bottom border.
    put_char(25, 20, BOX_JOIN, 1);
    put_char(41, 20, BOX_JOIN, 1);
    put_text(33, 5, "PASSWORD", 1);
}

void draw_plain_secret_box() { draw_secret_box("S E C R E T", 42); }

void show_not_registered() {
    box(44, 10, 71, 12);
    put_text(45, 11, "PASSWORD", 1);
    put_text(54, 11, "NOT REGISTERED !!", 1);
}

void show_mismatch() {
    box(47, 10, 69, 12);
    put_text(48, 11, "PASSWORD", 1);
    put_text(57, 11, "MISMATCH !!", 1);
    // Columns 42 to 74 lie between the divider and the right border, and row 9 ends just above the
    // box, so only the masks go.
    fill_area(42, 5, 74, 9, 0);
}

void show_password_ok() { box_for_a_moment(7, 7, 34, 9, 14, 23, "OK !!"); }

void show_registered() { box_for_a_moment(7, 7, 34, 9, 10, 19, "REGISTERED !!"); }

void show_transfer_password_ok() { box_for_a_moment(50, 10, 65, 12, 51, 60, "OK !!"); }

// The 13 characters fill columns 52 to 64 exactly, which leaves no room for the label, hence -1.
void show_transfer_registered() { box_for_a_moment(51, 10, 65, 12, -1, 52, "REGISTERED !!"); }

bool ask_transfer_to_secret() {
    box(49, 10, 66, 14);
    put_text(52, 11, " TRANSFER ?", 1);
    put_text(50, 13, "YES [Y] / NO [N]", 1);
    return wait_yes_no();
}

bool ask_transfer_to_open(bool title_column) {
    if (title_column) fill_area(26, 5, 40, 19, 0);
    put_text(33, 4, "TRANSFER TO OPEN AREA", 2);
    box(47, 10, 69, 13);
    put_text(48, 11, "TRANSFER TO OPEN AREA", 1);
    put_text(51, 12, "YES [Y] / NO [N]", 1);
    return wait_yes_no();
}

bool ask_set_earlier_files_aside() {
    box(44, 10, 72, 14);
    put_text(45, 11, "EARLIER SECRET FILES EXIST.", 1);
    put_text(45, 12, "  SET ASIDE AND REGISTER ? ", 1);
    put_text(50, 13, "YES [Y] / NO [N]", 1);
    return wait_yes_no();
}

void show_files_set_aside(const std::string& suffix) {
    box(44, 10, 72, 14);
    put_text(45, 11, "SET ASIDE AS HKN@OSM.*", 1);
    // The box holds 27 columns (45 to 71); a longer suffix is cut on screen only.
    put_text(45, 12, suffix.substr(0, 27).c_str(), 1);
    put_text(48, 19, PRESS_ESC_TEXT, 1);
    wait_for_esc();
    fill_area(42, 5, 74, 19, 0);
}

void draw_password_masks(int n) {
    // Visits all 160 cells, so a shorter entry blanks its old masks; cell 33 lands at column 44,
    // row 6.
    for (int i = 0; i < PASSWORD_WIDTH * PASSWORD_ROWS; ++i)
        put_char(PASSWORD_LEFT + i % PASSWORD_WIDTH, PASSWORD_TOP + i / PASSWORD_WIDTH, i < n ? PASSWORD_MASK : ' ', 1);
}

void secret_pause() { wait_seconds(2); }

}  // namespace kem
