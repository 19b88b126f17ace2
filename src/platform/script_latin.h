// Letters of scripts without Latin letters (Cyrillic, Greek, Hangul, Han,
// ...) written in Latin ones, as ICU's "Any-Latin; Latin-ASCII" does it:
// "Борис" as "Boris".  ICU is opened only by the runs that allow it (the
// command line's import), so the full-screen program never maps it.
#pragma once
#include <string>

namespace kem {

// Whether this run may open ICU when a text first needs it.
void script_latin_allow(bool allowed);

// The plain ASCII form of a run of characters (UTF-8 in and out); false
// when ICU is not allowed or cannot be opened, or gave no text.
bool script_to_latin(const std::string& utf8, std::string& latin);

// Why ICU could not be opened ("" when it was, or was never tried).
const std::string& script_latin_error();

// Closes ICU and forbids it again.
void reset_script_latin();

}  // namespace kem
