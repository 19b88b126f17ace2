// The words of the tests' key scripts, which the headless runs and the
// runs in tmux share: key names parted by blanks, and text in single
// quotes, typed as it stands.  Each harness knows its own key names.
#pragma once
#include <string>
#include <vector>

namespace kem::test {

struct ScriptWord {
    bool text = false;      // quoted text rather than a key name
    bool unclosed = false;  // text whose closing quote is missing: it runs to the script's end
    std::string value;      // the key name, or the text without its quotes
};

std::vector<ScriptWord> script_words(const std::string& script);

}  // namespace kem::test
