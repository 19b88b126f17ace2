// The hardware parameters of the serial line (parity, bit length, speed),
// kept in memory only, the line parameter byte made from them, and the
// SET HARDWARE PARAMETERS screen.
#pragma once
#include <cstdint>

namespace kem {

struct HardwareParams {
    int16_t parity = 3;      // 1 even, 2 odd, 3 none
    int16_t bit_length = 1;  // 1 seven bits, 2 eight bits
    int16_t speed = 4;       // 1 1200, 2 2400, 3 4800, 4 9600 bit/s
};
extern HardwareParams hw_params;
void reset_hardware_params();

// ((speed + 3) x 32) + (parity code x 8) + 4 + (2 for 7 bits, 3 for 8),
// parity code 3 for even, 1 for odd, 0 for none; always two stop bits.
uint8_t line_param_of(int parity, int bit_length, int speed);
uint8_t current_line_param();

// The screen and its keys.  data_box_open: the mode shows its data box,
// which the screen blanks too.  0 when the values were set (Enter or F4),
// -1 when it was left without changes (Esc, F10, F6).
int set_hardware_parameters(bool data_box_open);

}  // namespace kem
