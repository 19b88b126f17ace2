// The open pair changed by what came from a file, entry by entry and by
// UID: a new entry stored with the UID it came with, an entry that holds
// a UID changed in place (it keeps its UID and its slot), an entry
// deleted.  The same routines as the screen's stores, edits and deletions
// do the work, so the sorted order, the business cards' group heads and
// the schedule's alarm rule hold as they do there.  An import and a sync
// use them.
#pragma once
#include <cstdint>
#include <string>

#include "schedule/schedule_items.h"

namespace kem {

enum ChangeResult : int {
    CHANGE_OK = 0,
    CHANGE_REFUSED = -1,      // the kind does not keep this text; nothing changed
    CHANGE_FAILED = -2,       // a write failed (its notice came up)
    CHANGE_FULL = -3,         // the kind holds all it can ("DATA FULL !!")
    CHANGE_ALARM_TAKEN = -4,  // another item of the date rings at its alarm time; nothing changed
};

// An entry of the telephone directory, the business cards or the memos
// (text a 384-byte entry buffer, tidied as the store tidies it), new with
// its UID ("" for a new one), or in place of the entry at pos.  position
// is where it stands afterwards.
int store_book_entry(int kind, const uint8_t* text, bool marked, const std::string& uid, int& position);
int change_book_entry(int kind, int pos, const uint8_t* text, bool marked, int& position);
// The same for a schedule item.
int store_schedule_entry(const ScheduleItem& item, const std::string& uid, int& position);
int change_schedule_entry(int pos, const ScheduleItem& item, int& position);
// Deletes the entry at pos of the open pair of kind.
int delete_entry_at(int kind, int pos);

// What tells two entries apart for a change: the text as the store tidies
// it, for a schedule item its dates, times, alarm and term flag, and the
// mark.  Equal keys: nothing to change.
std::string book_content_key(const uint8_t* text, bool marked);
std::string schedule_content_key(const ScheduleItem& item);
// The key of the entry at pos of the open pair of kind.
std::string stored_content_key(int kind, int pos);

}  // namespace kem
