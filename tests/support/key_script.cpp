/*
 * Splits a key script from left to right into key names and quoted texts, so F1 'A B' gives the
 * name F1 and the text A B.
 */
#include "support/key_script.h"

#include <utility>

namespace kem::test {

std::vector<ScriptWord> script_words(const std::string& script) {
    std::vector<ScriptWord> words;
    size_t i = 0;
    while (i < script.size()) {
        if (script[i] == ' ') {
            ++i;
            continue;
        }
        ScriptWord w;
        if (script[i] == '\'') {
            size_t end = script.find('\'', i + 1);
            w.text = true;
            w.unclosed = end == std::string::npos;
            if (w.unclosed) end = script.size();
            w.value = script.substr(i + 1, end - i - 1);
            // Steps over the closing quote; for an unclosed text this lands beyond the script's
            // end, which ends the loop.
            i = end + 1;
        } else {
            size_t end = script.find(' ', i);
            if (end == std::string::npos) end = script.size();
            w.value = script.substr(i, end - i);
            i = end;
        }
        words.push_back(std::move(w));
    }
    return words;
}

}  // namespace kem::test
