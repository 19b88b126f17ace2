// A data set of every kind for the transfer tests, and the files read back
// in a form two data directories can be compared in: what a transmit of
// all kinds sends and what receiving it again must store.
#pragma once
#include <string>
#include <vector>

#include "support/diary_peer.h"

namespace kem::test {

// A record pair of a book kind in dir: the records (plain ASCII fields,
// disk code) in slot order and the index words.
void write_book(const std::string& dir, const char* data, const char* index,
                const std::vector<std::vector<std::string>>& records, const std::vector<unsigned>& words);

// Telephone entries (one marked), business cards of two employers with
// their group heads, two memos (one with line breaks, one marked), four
// schedule items (a term item, a marked one with times and alarm, an
// untimed one, one with a start time only) and two calendar months, in
// the diary's files of dir.
void write_transfer_data_set(const std::string& dir);
// What a transmit of all kinds sends of that set, as item_text shows it.
extern const std::vector<std::string> TRANSFER_SET_SENT;

// The entries of a book kind (1-3) in dir in list order: "+" in front of a
// marked one, "*" of a group head, then the text as shown_text gives it.
std::vector<std::string> book_entries(const std::string& dir, int kind);
// The schedule's items in index order: the entry's bytes 0-9 in hex and
// the text.
std::vector<std::string> schedule_entries(const std::string& dir);

// An item as the diary holds it: its kind word, "+" when marked, its data
// bytes (printable ASCII as it is, the rest as <NN>).
std::string item_text(const PeerItem& it);
std::vector<std::string> item_texts(const std::vector<PeerItem>& items);

}  // namespace kem::test
