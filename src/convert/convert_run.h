// The two runs of file convert over the open pair of an address book kind:
// the export of entries into a text file and the import of a text file's
// lines as new entries.
#pragma once

#include "convert/convert_lines.h"

namespace kem {

enum ConvertRunResult : int { RUN_DONE = 0, RUN_FAILED = -1, RUN_STOPPED = 7 };

// Writes the selected entries (transfer.selection, in its order) or all
// entries of the open pair to the DOS file name, one line each.  The file
// is made whole under a temporary name and renamed over name only when
// complete, so a full disk or a crash never leaves part of a file under
// it; Esc keeps the lines made so far.  Unless replace_confirmed (the user
// answered OVERWRITE OK?), a file that has come to stand under the name
// since it was checked is left alone.  RUN_DONE, RUN_STOPPED, or
// RUN_FAILED after its message.
int export_entries(const ConvertSettings& s, const char* name, bool selected, bool replace_confirmed);

// Reads the text file name line by line and stores each line that gives
// an entry as a new entry of the open pair, as one run of stores committed
// in groups: a failure or Esc keeps every entry stored before it, a kill
// every entry of the groups committed before it.  The one way into the pair for a text file; stored (when
// given) counts the entries stored.  RUN_DONE, RUN_STOPPED, or RUN_FAILED
// after its message.
int import_file(const ConvertSettings& s, const char* name, int* stored = nullptr);

}  // namespace kem
