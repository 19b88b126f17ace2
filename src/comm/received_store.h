// Storing an entry that comes from elsewhere as a new one of the open
// pair, with the mark it arrived with: the receive run stores what the
// diary sends this way, and the secret area moves an entry into the other
// area's pair with the same steps.  Telling the diary to stop ("!") after
// a failure is the receive run's; these only store and show their notices.
#pragma once
#include <cstdint>
#include <set>
#include <string>

#include "schedule/schedule_items.h"

namespace kem {

// text (a 384-byte entry buffer, tidied in place) as a new entry of the
// open kind: the telephone directory and the business cards at their
// sorted place (the cards' group heads kept right), memos behind the last.
// mark is 0 or mark_bit.  The results of store_entry: STORE_OK with
// position its index position, STORE_DATA_FULL after "DATA FULL !!" at
// 15000 entries, STORE_REFUSED for a text the kind does not store (nothing
// changes), STORE_WRITE_FAILED after the write's notice.
int store_received_entry(int kind, uint8_t* text, uint16_t mark, int& position);

enum ReceivedItemResult : int {
    RECEIVED_STORED = 0,
    RECEIVED_FAILED = -1,        // the record could not be written (reported), or the text cannot be stored
    RECEIVED_ALARM_TAKEN = -2,   // another item of the date rings at its alarm time: nothing stored
    RECEIVED_DATA_FULL = 128,    // 2500 items; "DATA FULL !!" was shown
};

// item as a new item of the open schedule pair: its date (a term item's
// FROM date: item.from when from_entered, else item.date), times, alarm
// when alarm_set, term dates, mark and text.  The schedule's current date
// becomes the item's date; once stored the item is the current one
// (position its index position) and item is emptied, its mark cleared.
// With show_clash 1 an alarm clash is told first ("THAT TIME ALREADY / SET
// FOR SCHEDULE ALARM !", any key).
int store_received_schedule_item(ScheduleItem& item, int show_clash, int& position);

// An entry equal to one already stored is not stored again, by a receive
// run as by a command-line import (the diary sending the same data twice
// would double the directory).  Equal means the same text once tidied as
// a store tidies it (telephone directory, business cards, memos), or the
// same dates, times, alarm, term flag and text (schedule items); the mark
// does not count.  These keys tell entries apart that way.
//
// text: a 384-byte entry buffer as it would be stored (it is not changed).
std::string entry_key(const uint8_t* text);
// item: a schedule item as it would be stored.
std::string schedule_item_key(const ScheduleItem& item);
// The keys of every entry (or schedule item) of the open pair of kind.
void stored_keys(int kind, std::set<std::string>& keys);

}  // namespace kem
