// The options of a program's command line, read from a table the way
// getopt_long reads them, so that both programs take the forms a Linux
// user types: "--name VALUE" and "--name=VALUE", "-x VALUE" and "-xVALUE",
// "--" before words that begin with a dash, and "-" as a word of its own
// (standard input or output).  What the options mean, and which of them
// go together, is the program's own business; the table only knows their
// spelling, whether they take a value, and the line --help shows.
#pragma once
#include <string>
#include <vector>

namespace kem {

struct OptionSpec {
    int id;
    const char* name;    // the long form, without "--"
    char letter;         // the short form ("-o"), 0 for none
    const char* value;   // the value's name in the help ("FILE"), null: the option takes none
    const char* help;    // what it does, for --help (may hold line breaks)
};

struct OptionUse {
    int id = 0;
    std::string value;
    std::string spelled;  // "--kind" or "-o", for the messages
    int at = 0;           // its place in argv
};

struct CommandWords {
    std::vector<OptionUse> options;  // in the order given
    std::vector<std::string> words;  // everything that is no option, in order
    std::vector<int> word_at;        // the place of each word in argv
};

// Reads argv[1..argc-1].  "" when every option is in the table and has
// its value, else the fault as the message says it ("unknown option
// '--foo'", "option '--kind' needs a value", "option '--undo' takes no
// value").
std::string read_command_words(const std::vector<OptionSpec>& table, int argc, char** argv, CommandWords& out);

// The options of the table for --help: one entry each, the forms on the
// left ("  -o, --output=FILE"), the help beside or below them, no line
// longer than 79 columns.
std::string option_help(const std::vector<OptionSpec>& table);

}  // namespace kem
