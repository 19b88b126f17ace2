// One item of a vdir (one card or one calendar component per file) as the
// diary holds it, and the item's file for an entry.  The file written for
// an entry over the folder's file keeps what that file held that the
// diary cannot show: each property (or the properties one field is read
// from) that reads as what the entry holds now stays exactly as it was
// written (a name in another script that the diary holds in Latin
// letters, an address with a letter it lacks, a structured name, a time
// zone, a text cut to fit, an alarm's own form); a field the entry
// changed goes out with its new value and, where they still fit, the old
// property's parameters (TYPE=cell, TZID) and parts; and every property
// or component the diary has no field for (a photo, an e-mail address
// past the free fields, an attendee, an exception of a repeating event)
// stays.  Each of these is taken only while the file still reads back as
// the entry, so the file a sync writes always does, and what the other
// side held stays there.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "exchange/entry_fields.h"
#include "exchange/ical_format.h"
#include "exchange/vcard_format.h"

namespace kem {

// The kind an item of highlighted days counts as.
constexpr int KIND_HIGHLIGHT = KIND_CALENDAR;

// An entry as the diary holds it (or would, once stored).
struct ItemContent {
    int kind = 0;  // KIND_TELEPHONE, KIND_BUSINESS_CARD, KIND_MEMO, KIND_SCHEDULE, KIND_HIGHLIGHT
    std::string uid;
    // The telephone directory, the cards and the memos: the text, tidied
    // as a store tidies it, and the mark.
    std::array<uint8_t, RECORD_SIZE> text{};
    bool marked = false;
    ScheduleItem item;       // a schedule item
    std::vector<Date> days;  // highlighted days, in order
    // What the reader said of it (properties left out, cut, ...).
    std::vector<std::string> notes;
};

// The key that tells two contents apart (entry_changes.h): equal keys,
// nothing to change; and its 64-bit hash, which a sync keeps.
std::string content_key(const ItemContent& c);
uint64_t content_hash(const ItemContent& c);

// The entry at index position pos of the open pair of kind (a record
// kind), with the UID it holds.
ItemContent stored_item(int kind, int pos);

// The UID of the item's card or first calendar component ("" when it has
// none).
std::string item_uid(const std::string& text);

// One item file read.  False with why when it holds no card (no event,
// memo or highlighted day), more than one, or nothing the diary can keep.
bool read_vcard_item(const std::string& text, const ExchangeTitles& titles, ItemContent& out, std::string& why);
bool read_ical_item(const std::string& text, ItemContent& out, std::string& why);

// The item file for c, keeping of original (the folder's file it replaces,
// "" for a new item) what the diary does not hold.  False with why when
// the calendar text cannot be built (libical missing).
bool vcard_item_text(const ItemContent& c, const std::string& original, const ExchangeTitles& titles, std::string& out);
bool ical_item_text(const ItemContent& c, const std::string& original, std::string& out, std::string& why);

// A copy of an item's file under another UID (a version kept beside the
// one that replaced it).
std::string with_uid(const std::string& text, const std::string& uid);

}  // namespace kem
