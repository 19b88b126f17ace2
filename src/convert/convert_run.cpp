#include "convert/convert_run.h"

#include <memory>
#include <string>

#include "addressbook/entry_store.h"
#include "addressbook/entry_text.h"
#include "comm/received_store.h"
#include "comm/transfer_state.h"
#include "convert/convert_box.h"
#include "convert/text_source.h"
#include "platform/dos_files.h"
#include "screen/keys.h"
#include "screen/messages.h"
#include "storage/record_files.h"

namespace kem {

namespace {

// The keyboard between two lines: Esc stops the run.  The polls stop at
// the first that finds nothing waiting.
bool escape_pressed() {
    // Up to 30 waiting keys are taken, so an Esc typed behind other keys is found in the same
    // call; the keys before it are dropped.
    for (int i = 0; i < 30; ++i) {
        int16_t key = get_key(0);
        if (key == KEY_ESC) return true;
        if (key == 0) break;
    }
    return false;
}

// Whether field n (0-based) of an entry text holds anything.
bool field_filled(const uint8_t* text, int n) {
    int field = 0;
    for (int i = 0; i < RECORD_SIZE; ++i) {
        const uint8_t c = text[i];
        if (c == TEXT_END || c == 0) return false;
        if (c == FIELD_END) {
            // The separator that closes field n means nothing was found in it. With n = 1 the
            // first separator only raises field to 1, the second makes it 2 and gives false.
            if (++field > n) return false;
            continue;
        }
        if (field == n && c != LINE_BREAK) return true;
    }
    return false;
}

bool text_empty(const uint8_t* text) { return text[0] == TEXT_END || text[0] == 0; }

// The NAME an entry of the telephone directory or the business cards
// cannot be stored without.
bool has_name(int kind, const uint8_t* text) {
    if (kind == 1) return field_filled(text, 0);
    if (kind == 2) return field_filled(text, 1);
    return true;
}

}  // namespace

int export_entries(const ConvertSettings& s, const char* name, bool selected, bool replace_confirmed) {
    const int count = selected ? transfer.selection.count : kind_state.entry_count;
    auto position = [&](int k) { return selected ? transfer.selection.positions[static_cast<size_t>(k)] - 1 : k; };
    std::string file;
    file.reserve(static_cast<size_t>(count) * 64);
    int result = RUN_DONE;
    for (int k = 0; k < count; ++k) {
        const int pos = position(k);
        if (pos < 0 || pos >= kind_state.entry_count) continue;
        if (k == 0 && s.kind == 3 && s.titles) write_title_line(s, entry_at_position(pos), file);
        write_entry_line(s, entry_at_position(pos), file);
        if (escape_pressed()) {
            result = RUN_STOPPED;
            break;
        }
    }
    if (!replace_confirmed && dos_exists(name)) {
        convert_message(CONVERT_INVALID_NAME);
        return RUN_FAILED;
    }
    unsigned done = 0;
    int failed_at = 0;
    dos.critical_error_code = CRIT_NONE;
    // The secret area's entries go into a file that only its owner can read.
    int r = dos_replace_file(name, file.data(), static_cast<unsigned>(file.size()), done, &failed_at, nullptr,
                             kind_state.secret_set_active ? 0600 : 0644);
    if (r != DOS_OK) {
        // The name still holds what it held before.
        convert_message(failed_at == 1 ? CONVERT_INVALID_NAME : CONVERT_WRITE_ERROR);
        return RUN_FAILED;
    }
    if (done < file.size()) {
        convert_message(CONVERT_DISK_FULL);
        return RUN_FAILED;
    }
    return result;
}

int import_file(const ConvertSettings& s, const char* name, int* stored) {
    if (stored) *stored = 0;
    int handle = -1;
    dos.critical_error_code = CRIT_NONE;
    // Only a regular file opens (a FIFO, a device or a folder is refused
    // at once, without waiting for a writer): what exists but cannot be
    // read is told so.
    if (const int e = dos_open(name, OPEN_READ, handle); e != DOS_OK) {
        convert_message(e == DOS_FILE_NOT_FOUND || e == DOS_PATH_NOT_FOUND ? CONVERT_FILE_NOT_FOUND : CONVERT_READ_ERROR);
        return RUN_FAILED;
    }
    // Two blocks of the file's bytes: kept off the stack.
    auto source = std::make_unique<TextSource>();
    // Esc, or a signal's shut-down, between any two blocks of the file.
    source->stop_requested = escape_pressed;
    LineReader reader;
    reader.source = source.get();
    int result = RUN_DONE;
    if (text_source_open_file(*source, handle, s.char_code) != 0) result = RUN_FAILED;
    if (source->stopped) result = RUN_STOPPED;
    MemoTitles titles;
    if (result == RUN_DONE && s.kind == 3 && s.titles && read_title_line(reader, s, titles) == LINE_READ_ERROR)
        result = RUN_FAILED;
    std::array<uint8_t, RECORD_SIZE + 1> entry{};
    // The entries are committed in groups, not one by one: a crash loses
    // at most the group under way.
    begin_store_run();
    while (result == RUN_DONE) {
        if (kind_state.space_short) {
            report_file_result(-1, s.kind);
            break;
        }
        int line = read_entry_line(reader, s, titles, entry.data());
        // A line the stop cut short is not stored.
        if (source->stopped) {
            result = RUN_STOPPED;
            break;
        }
        if (line == LINE_READ_ERROR) {
            result = RUN_FAILED;
            break;
        }
        if (line == LINE_END_OF_FILE) break;
        if (line == LINE_ENTRY && !text_empty(entry.data()) && has_name(s.kind, entry.data())) {
            int pos = -1;
            int r = store_received_entry(s.kind, entry.data(), 0, pos);
            if (r == STORE_DATA_FULL || r == STORE_WRITE_FAILED) {
                result = RUN_STOPPED;
                break;
            }
            if (r == STORE_OK) {
                // Committed with its group.
                if (save_index() != 0) {
                    result = RUN_STOPPED;
                    break;
                }
                if (stored) ++*stored;
            }
        }
        if (reader.file_ended) break;
        if (escape_pressed()) {
            result = RUN_STOPPED;
            break;
        }
    }
    // The last group; a failed commit was reported and the pair opened
    // again from what the disk holds.
    if (end_store_run() != 0 && result == RUN_DONE) result = RUN_STOPPED;
    const bool read_failed = source->read_failed || reader.read_error;
    text_source_close(*source);
    dos_close(handle);
    if (read_failed) {
        convert_message(CONVERT_READ_ERROR);
        return RUN_FAILED;
    }
    return result == RUN_FAILED ? RUN_FAILED : result;
}

}  // namespace kem
