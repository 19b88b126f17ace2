// The Esc check of a run that goes on without waiting for keys (a transfer,
// a print): between two steps the run takes the key waiting, if any, and
// ends when it was Esc.  Any other key is taken too and dropped, so that
// keys typed during the run do not act on the screen after it.  The link
// keeps its own note that Esc ended the run (link/link.h, poll_escape).
#pragma once

namespace kem {

bool escape_pressed();

}  // namespace kem
