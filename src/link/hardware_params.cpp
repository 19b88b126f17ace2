/*
 * Edits parity, bit length and speed in a working copy and packs the stored values into one line
 * parameter byte. Digit and arrow keys change only the copy and the screen; Enter or F4 moves the
 * copy into hw_params, and the leaving keys drop it. open_comm_port fetches the byte through
 * current_line_param, so new values reach the line when the port is next opened.
 */
#include "link/hardware_params.h"

#include "screen/keys.h"
#include "screen/mode_bar.h"
#include "screen/program_state.h"
#include "screen/screen.h"

namespace kem {

HardwareParams hw_params;

void reset_hardware_params() { hw_params = HardwareParams{}; }

namespace {

struct ParamLine {
    const char* label;
    int row;
    int options;
    const char* texts[4];
    int places[4][2];  // column and row of each option text
};

// The order must match values[] in set_hardware_parameters. Texts of one line are padded to equal
// length, because draw_value overwrites the old value without clearing it.
constexpr ParamLine LINES[3] = {
    {" PARITY    ", 8, 3, {"1: EVEN NUMBER", "2: ODD NUMBER ", "3: NON PARITY ", nullptr},
     {{44, 18}, {60, 18}, {44, 19}, {0, 0}}},
    {" BIT LENGTH", 11, 2, {"1: 7 BIT", "2: 8 BIT", nullptr, nullptr}, {{44, 18}, {60, 18}, {0, 0}, {0, 0}}},
    {" B P S     ", 14, 4, {"1: 1200", "2: 2400", "3: 4800", "4: 9600"}, {{44, 18}, {60, 18}, {44, 19}, {60, 19}}},
};

constexpr int VALUE_COL = 59;

// What stands behind a line: its option text without "N: ".
void draw_value(int line, int value) {
    // Keeps the index on an existing text: unused entries are nullptr, and the + 3 below needs a
    // real string.
    if (value < 1 || value > LINES[line].options) return;
    put_text(VALUE_COL, LINES[line].row, LINES[line].texts[value - 1] + 3, 1);
}

void draw_labels(int highlighted) {
    for (int i = 0; i < 3; ++i) put_text(44, LINES[i].row, LINES[i].label, i == highlighted ? 2 : 1);
}

void draw_options(int line) {
    // Lines differ in option count: without the clearing, going from B P S to BIT LENGTH would
    // leave options 3 and 4 standing.
    fill_area(42, 18, 74, 19, 0);
    for (int i = 0; i < LINES[line].options; ++i)
        put_text(LINES[line].places[i][0], LINES[line].places[i][1], LINES[line].texts[i], 1);
}

}  // namespace

uint8_t line_param_of(int parity, int bit_length, int speed) {
    int code = parity == 1 ? 3 : parity == 2 ? 1 : 0;
    int bits = bit_length == 2 ? 3 : 2;
    // The defaults 3, 1, 4 give 7 * 32 + 0 + 4 + 2 = 230; the largest valid choice, 1, 2, 4, gives
    // 255 and still fits the byte.
    return static_cast<uint8_t>((speed + 3) * 32 + code * 8 + 4 + bits);
}

uint8_t current_line_param() { return line_param_of(hw_params.parity, hw_params.bit_length, hw_params.speed); }

int set_hardware_parameters(bool data_box_open) {
    int16_t values[3] = {hw_params.parity, hw_params.bit_length, hw_params.speed};
    int line = 0;
    if (data_box_open) fill_area(26, 5, 40, 19, 0);
    fill_area(42, 5, 74, prog.current_kind == KIND_CALENDAR ? 20 : 19, 0);
    put_text(43, 5, "*** SET HARDWARE PARAMETERS ***", 1);
    draw_labels(line);
    for (int i = 0; i < 3; ++i) {
        put_text(57, LINES[i].row, ":", 1);
        draw_value(i, values[i]);
    }
    draw_options(line);
    while (true) {
        int16_t key = wait_key(0);
        if (key >= '1' && key <= '4') {
            int v = key - '0';
            if (v <= LINES[line].options) {
                values[line] = static_cast<int16_t>(v);
                draw_value(line, v);
            }
        } else if ((key == KEY_UP && line > 0) || (key == KEY_DOWN && line < 2)) {
            line += key == KEY_UP ? -1 : 1;
            draw_labels(line);
            draw_options(line);
        } else if (key == KEY_ENTER || key == KEY_F4) {
            hw_params.parity = values[0];
            hw_params.bit_length = values[1];
            hw_params.speed = values[2];
            return 0;
        } else if (key == KEY_ESC || key == KEY_F6 || key == KEY_F10) {
            // The mode key puts up the mode selection bar, as everywhere.
            if (key == KEY_F10) mode_bar_key(key);
            return -1;
        }
    }
}

}  // namespace kem
