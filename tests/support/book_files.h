// Reading back what an address book mode left in its files, for screen
// flows that check the disk after a run.
#pragma once
#include <string>
#include <vector>

namespace kem::test {

// The entries of kind (1 telephone, 2 business card, 3 memo) in the files
// of dir, in list order, FIELD_END as '|' and LINE_BREAK as '/'; with
// heads, a '*' in front of every entry whose index word carries
// group_head_bit.  Resets the program state first; empty when the pair
// does not open or load.
std::vector<std::string> stored_texts(const std::string& dir, int kind, bool heads = false);

// A list or box row as read from the screen, without its trailing blanks.
std::string trimmed(std::string s);
// A number of two digits, "01" .. "99".
std::string two(int i);

}  // namespace kem::test
