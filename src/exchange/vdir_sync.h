// Two-way sync of the area now selected with a vdir: a folder of one item
// per file (UID.vcf for telephone entries and business cards, UID.ics for
// schedule items, memos and highlighted days), as the common address book
// and calendar programs and the common sync program lay it out.  Since the
// last sync (sync_state.h):
//   - an entry new or changed in kemtool is written to the folder, one
//     deleted in kemtool is removed there;
//   - an item new, changed or removed in the folder is stored, changed or
//     deleted in kemtool (the entry that holds its UID, never a second one);
//   - an entry changed on both sides is kept twice: kemtool's version in
//     the folder's file, the folder's as a new entry and a new file beside
//     it (a UID made from the old one and the content, so that a run cut
//     short and started again makes the same one); one deleted on one side
//     and changed on the other comes back from the side that changed it.
//   - an item that cannot be read, a symbolic link, a second file with the
//     same UID is reported and left alone, on both sides.
// The run takes the undo snapshot first (the data set's files and the
// folder's items it changes), changes kemtool, then the folder (each file
// written whole and renamed, never through a link), then the state: a run
// killed at any moment leaves both sides whole, and the next run finishes
// the job without a duplicate, since an entry and an item with the same
// content count as in step whatever the state says.  Entries that lost
// their UID (a missing identity file) find it again the same way.
#pragma once
#include <string>
#include <vector>

namespace kem {

enum SyncFormat : int { SYNC_VCARD = 0, SYNC_ICAL = 1 };

struct SyncReport {
    std::vector<std::string> lines;     // the summary
    std::vector<std::string> messages;  // "FOLDER/ITEM: ..." per item
    int written = 0, removed = 0;             // in the folder
    int stored = 0, changed = 0, deleted = 0;  // in kemtool
    int both = 0;        // changed on both sides: both kept
    int left_alone = 0;  // items that could not be taken
    int matched = 0;     // entries that found their UID again by content
    bool failed = false;
};

// kinds: for vCard the telephone entries (1), the cards (2) or both (3),
// as ExportKinds; the iCalendar sync takes the schedule, the memos and
// (open area only) the highlighted days.  0 when the sync went through,
// -1 when it stopped (report.failed; the messages say why).
int run_vdir_sync(SyncFormat format, const std::string& dir, int kinds, SyncReport& report);

}  // namespace kem
