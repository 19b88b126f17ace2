// The texts of the open pair's records kept in memory, so that what reads
// many records (a search, the sorted place of a new entry, the business
// cards' EMPLOYER runs, an export) reads nothing from the disk.
//
// For each slot of the data file that this program read or wrote, the
// record as the file holds it in the disk code (unscrambled in the secret
// set), without the 00h bytes at its end: a record is its text, TEXT_END
// and zeros, so what is kept is hardly more than the text.  A record
// without any FFh is kept whole, so that a look for its end inside the
// record's 384 bytes never runs past what is kept.  The copies follow the
// disk: every slot written, every block and every load scan read notes its
// record, a cut of the file forgets the slots behind it, and closing the
// pair forgets all (a load, also of a damaged pair, fills them again).  A
// slot never read or written is not known; readers then go through the
// record cache as before.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kem {

// The record of physical slot phys in the disk code, its kept bytes in
// length (the rest of the 384 are 00h), or null when it is not known.
// Valid until the next record is written or read.
const uint8_t* known_disk_record(int phys, int& length);

// The kept records as they lie, for a reader that takes thousands in a
// row (the slot scan) and so looks each one up without a call.  Valid
// while generation is kept_texts_generation(): any record noted or
// forgotten may move them.
struct KeptTexts {
    const uint8_t* bytes = nullptr;
    const uint32_t* start = nullptr;
    const uint16_t* length = nullptr;  // 0: the slot is not known
    int slots = 0;
    // The bytes of all kept records lie in bytes[0 .. size), with room
    // no slot uses any more between them.
    std::size_t size = 0;
    unsigned generation = 0;
    const uint8_t* of(int phys, int& n) const {
        n = phys >= 0 && phys < slots ? length[phys] : 0;
        return n ? bytes + start[phys] : nullptr;
    }
};
KeptTexts kept_texts();
namespace record_io {
extern unsigned kept_generation;  // changed with every record noted or forgotten
}
inline unsigned kept_texts_generation() { return record_io::kept_generation; }
// The record of index slot slot (its physical slot looked up) in memory
// form, as the record cache gives it: in a buffer of 384 bytes valid until
// the next call, from the kept copy when there is one, else through the
// cache.  Null for a slot outside 0 .. HIGHEST_RECORD_NUMBER.
const uint8_t* record_text(int slot);
// The memory form of a kept record into a 384-byte buffer.
void kept_record_to_memory(const uint8_t* disk, int length, uint8_t* record);
// Bytes kept for the texts now, for the memory figures.
long record_texts_bytes();

namespace record_io {
// A record in the disk code (unscrambled) that slot phys holds now.
void note_disk_record(int phys, const uint8_t* disk);
// The slots from phys on hold nothing any more.
void forget_records_from(int phys);
void forget_records();
// Room for the texts of a data file of so many slots, taken before a load
// fills them (only what is filled takes memory).
void reserve_records(int slots);
}  // namespace record_io

}  // namespace kem
