/*
 * Holds the cell grid and redraws it only when the terminal backend runs.
 */
#include "platform/video.h"

#include "platform/system.h"
#include "platform/terminal.h"

namespace kem {

VideoState video;

void video_clear() { video.cells.fill(Cell{}); }

void video_refresh() {
    if (sys.backend == Backend::TERMINAL) terminal_render();
}

}  // namespace kem
