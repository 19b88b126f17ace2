// The bytes of a text file to import, streamed: read from a DOS file (or
// from memory, for tests and the fuzzer) a block at a time, with a UTF-8
// file turned into the PC code page of the character code setting on the
// way (each letter as the closest one the import table takes: see
// convert_text), so a file of any size is read in the same small room.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/code_pages.h"

namespace kem {

constexpr int SOURCE_BLOCK_SIZE = 16384;

enum SourceByte : int { SOURCE_END = -1, SOURCE_READ_ERROR = -2 };

struct TextSource {
    // Where the bytes come from: a DOS handle, or memory when handle is -1.
    int handle = -1;
    std::span<const uint8_t> memory{};
    size_t memory_at = 0;
    // The file is UTF-8 holding more than ASCII: its bytes go through the
    // converter.
    bool utf8 = false;
    TextConverter converter{};
    TextCounts counts{};  // what the conversion did so far
    bool read_failed = false;
    bool at_end = false;  // nothing more to read from the file
    // Asked before each block is read from the file: true stops the
    // source, which then gives SOURCE_END (stopped tells it apart), so that
    // a file of any size, or one line of a gigabyte, is given up at once.
    bool (*stop_requested)() = nullptr;
    bool stopped = false;
    // Raw bytes read and not yet converted (a UTF-8 sequence cut by the
    // block's end waits here for the rest).
    std::array<uint8_t, SOURCE_BLOCK_SIZE> raw{};
    size_t raw_begin = 0, raw_end = 0;
    // Bytes ready for the reader (a plain form can be longer than the
    // character it stands for).
    std::string out;
    size_t out_begin = 0;
};

// Opens the source over an open DOS file (read from its start; the file is
// read once to tell its code and then again from the start) or over
// memory.  A UTF-8 byte-order mark at the start is skipped in both cases.
// 0, or -1 after a read error.
int text_source_open_file(TextSource& s, int handle, int char_code);
void text_source_open_memory(TextSource& s, std::span<const uint8_t> bytes, int char_code);
void text_source_close(TextSource& s);

// The next byte (0-255), SOURCE_END, or SOURCE_READ_ERROR.
int text_source_next(TextSource& s);
// The byte next would give, without taking it.
int text_source_peek(TextSource& s);

}  // namespace kem
