// What the print tests share: a run of the program with the scripted
// printer, and the comparison with a golden printout.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kem::test {

// Runs the program in dir past the banner with keys, printing on the
// scripted printer; what it printed.  setup runs after the printer is set.
std::vector<unsigned char> printout(const std::string& dir, const std::string& keys, void (*setup)() = nullptr);

// The printout against tests/golden/print/name byte for byte; on a
// mismatch the printout is written beside it as name-ACTUAL.
::testing::AssertionResult matches_golden(const std::string& name, const std::vector<unsigned char>& bytes);

// A printout as text with CR LF shown as "\n" (for failure messages and
// for checks of single lines); a lone CR or LF shows as <CR> or <LF>.
std::string printed_lines(const std::vector<unsigned char>& bytes);

}  // namespace kem::test
