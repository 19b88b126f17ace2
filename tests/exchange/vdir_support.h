// What both sides of a sync hold, read back for the sync tests: kemtool's
// entries and the folder's items by UID, in one notation.
#pragma once
#include <functional>
#include <map>
#include <string>

#include "exchange/vdir_items.h"

namespace kem::test {

// An entry as the tests write it: its kind, "+" when marked, its text
// ('|' for a field end, '/' for a line break); a schedule item with its
// date and times, a term item with its dates; highlighted days as dates.
std::string text_of(const ItemContent& c);

// The data set of dir, the program's state set up for it in this process
// (as the command line has it), for the duration of a block.
struct InDir {
    explicit InDir(const std::string& dir);
    ~InDir();
};

using Side = std::map<std::string, std::string>;  // UID -> what the entry holds

// What kemtool holds: the entries by UID (each UID once), and the
// highlighted days as one line (whose UIDs are the sync's business).
Side kemtool_side(const std::string& dir, bool ical);
// What the folder holds: every item read, one file per UID, the
// highlighted days of all highlight items as one line.
Side folder_side(const std::string& folder, bool ical);
std::string describe(const Side& s);

// A change of the entry of dir that holds uid, as the screen makes it
// (through the routines of its stores and deletions): how changes it,
// none deletes it.
void change_entry(const std::string& dir, int kind, const std::string& uid, const std::function<void(ItemContent&)>& how);
// An entry's text as the tests write it ('|' for a field end).
void set_text(ItemContent& c, const std::string& t);

}  // namespace kem::test
