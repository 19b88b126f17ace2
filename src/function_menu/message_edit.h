// MESSAGE EDIT: renaming the six free message fields of the telephone
// directory or the business card library, kept in the title file beside
// the data file.
#pragma once
#include <array>
#include <cstdint>

#include "addressbook/field_titles.h"

namespace kem {

constexpr int MESSAGE_TITLE_LENGTH = 29;  // characters edited per title

// The six titles as edited: each up to 29 characters, zero-filled.
using MessageTitles = std::array<std::array<uint8_t, TITLE_TEXT_SIZE>, MESSAGE_TITLE_COUNT>;

// The titles a title-file block holds, or the defaults when the block is
// missing (got short of 192 bytes), says it holds none (FFh first) or holds
// bytes no title can have (control codes, text separators).  Returns 1 when
// the block's titles were taken.
int titles_from_block(const uint8_t* block, int got, MessageTitles& titles);
// The 192-byte block for a set of titles: an empty title gets its default.
void block_from_titles(const MessageTitles& titles, uint8_t* block);

// MESSAGE EDIT for kind 1 or 2.  Result 0 (stored, or left with Esc), -5
// (the disk was full: the title file written in this run is gone, the
// mode's files were reopened and its screen redrawn).
int message_edit(int kind);

}  // namespace kem
