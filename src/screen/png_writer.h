// Screenshots of the cell grid: the grid drawn with the program's glyphs at
// the pixel size of a display type, and written as a PNG file.
#pragma once
#include <cstdint>
#include <vector>

namespace kem {

// Draws the grid as the adaptor of the display type would show it: 640 x 200
// (type 1), 640 x 350 (type 2, also any other value), 720 x 348 (type 3).
// One byte a pixel, row by row, 0 dark and 255 light.
void render_screen_pixels(int display_type, std::vector<uint8_t>& pixels, int& w, int& h);

// Writes render_screen_pixels' picture as a PNG file (a reader decodes it
// to the same grey values).
// 0, or -1 when the file cannot be written.
int write_screen_png(const char* path, int display_type);

}  // namespace kem
