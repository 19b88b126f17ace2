// Turns the bytes a terminal sends into BIOS key triples: escape sequences
// of the function and cursor keys (from terminfo, plus the xterm forms that
// older entries lack), control characters, and UTF-8 characters converted to
// the PC code page the settings name.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/code_pages.h"
#include "platform/keyboard.h"

namespace kem {

// A lone Esc is taken as the Esc key once this much time passed without a
// following byte.
constexpr int ESC_DELAY_MS = 25;

struct KeySequence {
    std::string bytes;
    BiosKey key;
};

struct KeyDecoder {
    std::vector<KeySequence> sequences;  // longest first
    std::string pending;                 // bytes of an unfinished sequence
    int64_t pending_since_ms = 0;
    int code_page = 437;
    CharTargets targets = identity_char_targets();  // the code page bytes the keyboard table takes
    TextConverter converter;                        // UTF-8 to the code page
};

// Builds the sequence table for a terminal type (nullptr: $TERM).
void key_decoder_init(KeyDecoder& d, const char* term);
void key_decoder_free(KeyDecoder& d);
// 437, 850, 860, 863 or 865; targets names the bytes the keyboard table
// takes and the letters it gives (nullptr: every byte, as itself).
void key_decoder_set_code_page(KeyDecoder& d, int code_page, const CharTargets* targets = nullptr);
// Decodes the bytes; complete keys are appended to out, an unfinished
// sequence is kept for the next call.
void key_decoder_feed(KeyDecoder& d, const uint8_t* bytes, size_t count, int64_t now_ms, std::vector<BiosKey>& out);
// Gives out what is pending once the Esc delay has passed.
void key_decoder_flush(KeyDecoder& d, int64_t now_ms, std::vector<BiosKey>& out);
// Whether a sequence is pending (the caller then waits at most the Esc delay).
bool key_decoder_pending(const KeyDecoder& d);
// Milliseconds until the pending bytes time out (at least 1), or -1 when
// nothing is pending: how long a waiting loop may sleep.
int key_decoder_timeout_ms(const KeyDecoder& d, int64_t now_ms);

}  // namespace kem
