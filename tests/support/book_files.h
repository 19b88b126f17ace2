// Reading back what an address book mode left in its files and on its
// screen, for screen flows that check them after a run.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "addressbook/entry_text.h"

namespace kem::test {

// The entries of kind (1 telephone, 2 business card, 3 memo) in the files
// of dir, in list order, FIELD_END as '|' and LINE_BREAK as '/'; with
// heads, a '*' in front of every entry whose index word carries
// group_head_bit.  Resets the program state first; empty when the pair
// does not open or load.
// Each entry of a book kind (1-3) in dir in list order: its index word and
// its text in memory form (valid during the call).
void for_each_stored_entry(const std::string& dir, int kind,
                           const std::function<void(uint16_t word, const uint8_t* text)>& each);
std::vector<std::string> stored_texts(const std::string& dir, int kind, bool heads = false);

// Entry texts are written in the tests with '|' for FIELD_END and '/' for
// LINE_BREAK.  The memory form of such a text: TEXT_END behind it unless it
// fills the slot; a longer text is cut at the slot's end.
EntryText entry_text(const std::string& s);
// A record shown in that notation, up to its TEXT_END (or a zero byte).
std::string shown_text(const uint8_t* record);
// Such a text with the real separator bytes, as the file builders take it.
std::string raw_text(const std::string& s);

// A list or box row as read from the screen, without its trailing blanks.
std::string trimmed(std::string s);
// A number of two digits, "01" .. "99".
std::string two(int i);

// List row r (1-17) of an address book mode, all 32 columns (6-37),
// trimmed.
std::string list_row(int r);
// Line r (0-based) of the right box (a card's data box, the memo view),
// columns 43-74, trimmed.
std::string box_row(int r);

// Runs the program in dir past the banner with keys; the FUNCTION menu,
// whenever it is called up, answers item.
void run_with_menu(const std::string& dir, const std::string& keys, int item);

}  // namespace kem::test
