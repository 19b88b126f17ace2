// A data directory holding every kind and every field, the letters of
// every character code among them, and the helpers the exchange tests
// share: the command line run in-process and as the real binary, and the
// directory's contents read back for comparison.
#pragma once
#include <string>
#include <vector>

#include "support/flow.h"

namespace kem::test {

// The internal codes 80h-FEh a record can keep (every letter that one of
// the five keyboard tables gives is among them).
std::vector<uint8_t> storable_letters();

// Fills dir: telephone entries and business cards with all their fields
// (marked ones, empty fields between full ones, line breaks, the vCard
// separators ; , \ and :, two entries of one name), memos, schedule items
// of every form (times, an end before the start, a start alone, an end
// alone, alarms with and without a start, no times, a term item) and two
// calendar months.  The letters of storable_letters() are spread over
// them.
void write_exchange_set(const std::string& dir);

// What the directory holds, kind by kind, in list order (marks and group
// heads shown), and the calendar file's bytes.
struct DirContents {
    std::vector<std::string> telephone, cards, memos, schedule;
    std::vector<unsigned char> calendar;
    bool operator==(const DirContents&) const = default;
};
DirContents dir_contents(const std::string& dir);
std::string describe(const DirContents& c);

// The command line in-process (run_program): args after "kemtool".
FlowResult run_cli(const std::string& dir, const std::vector<std::string>& args);

// The real binary in dir: exit code, standard output and error joined.
struct ProcessResult {
    int exit_code = -1;
    std::string output;
};
ProcessResult run_binary(const std::string& dir, const std::vector<std::string>& args, const std::string& input = "");

std::string file_text(const std::string& path);
// Whether a program can be found on the PATH.
bool have_program(const char* name);
// The Python that can import the module (Debian's own first), "" when
// none can.
std::string python_with(const char* module);
// Runs a shell command; its exit code and output.
ProcessResult run_shell(const std::string& command);

// The secret area's key byte the exchange tests' secret pairs are
// scrambled with.
constexpr uint8_t SECRET_AREA_KEY = 0x5C;
// Registers password for the secret area in dir's KEM@SYS, with that key
// (resets the program state first).
void register_password(const std::string& dir, const char* password);

}  // namespace kem::test
