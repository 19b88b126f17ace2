// Reads capabilities of a terminal type from the terminfo database without
// disturbing a running ncurses screen: the key sequences the decoder
// knows and the abilities the program needs (cursor addressing, reverse
// video).
#pragma once
#include <string>
#include <vector>

namespace kem {

struct TerminfoCaps {
    bool has_cup = false;    // cursor addressing
    bool has_rev = false;    // reverse video
    int entry_cols = -1;     // the entry's size, -1 when it gives none
    int entry_rows = -1;
    // The string capabilities asked for, in the order asked; an empty
    // string where the entry has none.
    std::vector<std::string> strings;
};

// Looks up the terminal type (nullptr: $TERM) and fills caps.  Returns 0,
// or -1 when the type is unknown (caps then stays empty).
int terminfo_read(const char* term, const std::vector<const char*>& string_names, TerminfoCaps& caps);

}  // namespace kem
