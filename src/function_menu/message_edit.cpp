#include "function_menu/message_edit.h"

#include <cstring>
#include <vector>

#include "function_menu/function_menu.h"
#include "platform/dos_files.h"
#include "screen/editor.h"
#include "screen/keys.h"
#include "screen/messages.h"
#include "screen/program_state.h"
#include "screen/screen.h"
#include "screen/text_bytes.h"
#include "storage/record_files.h"

namespace kem {

namespace {

void set_default(std::array<uint8_t, TITLE_TEXT_SIZE>& t, int n) {
    t.fill(0);
    const char* d = default_message_title(n);
    std::memcpy(t.data(), d, std::strlen(d));
}

// After each turn: no blanks at the end, and a 00h inside (left by Right
// past the end and typing further on) shows as the blank it stands for.
void tidy_title(std::array<uint8_t, TITLE_TEXT_SIZE>& t) {
    int end = MESSAGE_TITLE_LENGTH;
    while (end > 0 && (t[static_cast<size_t>(end - 1)] == ' ' || t[static_cast<size_t>(end - 1)] == 0)) --end;
    for (int i = 0; i < end; ++i)
        if (t[static_cast<size_t>(i)] == 0) t[static_cast<size_t>(i)] = ' ';
    for (int i = end; i < TITLE_TEXT_SIZE; ++i) t[static_cast<size_t>(i)] = 0;
}

void draw_title(const MessageTitles& titles, int n) {
    for (int i = 0; i < MESSAGE_TITLE_LENGTH; ++i) {
        uint8_t b = titles[static_cast<size_t>(n)][static_cast<size_t>(i)];
        put_char(44 + i, 10 + n, b ? b : ' ', 1);
    }
}

void draw_box(const MessageTitles& titles) {
    fill_area(43, 9, 73, 16, 0);
    draw_frame(43, 9, 73, 16);
    fill_area(43, 9, 73, 9, 112);
    put_text(45, 9, "MESSAGE EDIT (FREE 1 - 6)", 2);
    for (int n = 0; n < MESSAGE_TITLE_COUNT; ++n) draw_title(titles, n);
}

struct TitleFile {
    char name[96] = {};
    int handle = -1;
    bool created = false;
};

void close_title_file(TitleFile& f, bool drop_if_created) {
    if (f.handle >= 0) dos_close(f.handle);
    f.handle = -1;
    if (drop_if_created && f.created) dos_delete(f.name);
}

// Puts a block into the title file at offset, the file replaced whole so
// that it holds the old titles or the new ones after a crash, never half
// of each: 0 written, -1 a write error (reported), -2 the disk took less
// than asked (disk full).  A file made for this edit gets the blocks in
// front of the offset as "no titles".
int write_block(TitleFile& f, long offset, const uint8_t* block) {
    std::vector<uint8_t> bytes;
    if (!f.created) {
        long pos = 0;
        uint8_t buf[1024];
        unsigned done = 0;
        if (dos_seek(f.handle, 0, SEEK_FROM_START, pos) == DOS_OK) {
            while (dos_read(f.handle, buf, sizeof buf, done) == DOS_OK && done > 0) bytes.insert(bytes.end(), buf, buf + done);
        }
    }
    size_t end = static_cast<size_t>(offset) + TITLE_BLOCK_SIZE;
    if (bytes.size() < end) {
        size_t old = bytes.size();
        bytes.resize(end, 0);
        // Whole blocks in front of this one that the file did not hold yet.
        for (size_t at = (old + TITLE_BLOCK_SIZE - 1) / TITLE_BLOCK_SIZE * TITLE_BLOCK_SIZE; at < static_cast<size_t>(offset);
             at += TITLE_BLOCK_SIZE)
            bytes[at] = TITLE_BLOCK_NONE;
    }
    std::memcpy(bytes.data() + offset, block, TITLE_BLOCK_SIZE);
    dos.critical_error_code = CRIT_NONE;
    unsigned done = 0;
    int err = dos_replace_file(f.name, bytes.data(), static_cast<unsigned>(bytes.size()), done, nullptr, nullptr,
                               pair_file_mode());
    if (err != DOS_OK || dos.critical_error_code == CRIT_WRITE_PROTECT) {
        report_file_result(err, FILE_OP_WRITE);
        return -1;
    }
    return done < bytes.size() ? -2 : 0;
}

}  // namespace

int titles_from_block(const uint8_t* block, int got, MessageTitles& titles) {
    bool usable = title_block_usable(block, got);
    for (int n = 0; n < MESSAGE_TITLE_COUNT; ++n) {
        auto& t = titles[static_cast<size_t>(n)];
        if (!usable) {
            set_default(t, n);
            continue;
        }
        t.fill(0);
        const uint8_t* src = block + n * TITLE_TEXT_SIZE;
        for (int i = 0; i < MESSAGE_TITLE_LENGTH && src[i] != 0; ++i) t[static_cast<size_t>(i)] = src[i];
        tidy_title(t);
    }
    return usable ? 1 : 0;
}

void block_from_titles(const MessageTitles& titles, uint8_t* block) {
    std::memset(block, 0, TITLE_BLOCK_SIZE);
    for (int n = 0; n < MESSAGE_TITLE_COUNT; ++n) {
        std::array<uint8_t, TITLE_TEXT_SIZE> t = titles[static_cast<size_t>(n)];
        tidy_title(t);
        if (t[0] == 0) set_default(t, n);
        std::memcpy(block + n * TITLE_TEXT_SIZE, t.data(), TITLE_TEXT_SIZE);
    }
}

int message_edit(int kind) {
    if (first_message_field(kind) < 0) return 0;
    TitleFile f;
    const char* data_name = kind_state.data_name[0] ? kind_state.data_name.data()
                                                    : prog.file_names[kind == KIND_TELEPHONE ? FILE_TEL : FILE_BSI].data();
    if (title_file_name(data_name, f.name, sizeof f.name) != 0) return 0;
    dos.critical_error_code = CRIT_NONE;
    int err = dos_open(f.name, OPEN_READ_WRITE, f.handle);
    if (err == DOS_FILE_NOT_FOUND) {
        // Only a missing file is made anew: creating over one that exists
        // but would not open would throw away the other kind's titles.
        dos.critical_error_code = CRIT_NONE;
        err = dos_create(f.name, f.handle, pair_file_mode());
        f.created = err == DOS_OK;
    }
    if (err != DOS_OK) {
        // A file or directory the user may not write is a write-protected
        // disk here; the titles simply stay as they are.
        if (err == DOS_ACCESS_DENIED && dos.critical_error_code == CRIT_NONE)
            notice_box(NOTICE_WRITE_PROTECT);
        else
            report_file_result(err, FILE_OP_OPEN);
        return 0;
    }
    std::array<uint8_t, TITLE_BLOCK_SIZE> block{};
    int got = 0;
    if (!f.created) {
        long pos = 0;
        unsigned done = 0;
        if (dos_seek(f.handle, static_cast<long>(kind - 1) * TITLE_BLOCK_SIZE, SEEK_FROM_START, pos) == DOS_OK &&
            dos_read(f.handle, block.data(), TITLE_BLOCK_SIZE, done) == DOS_OK)
            got = static_cast<int>(done);
    }
    MessageTitles titles{};
    if (!titles_from_block(block.data(), got, titles)) {
        // What is edited is what the mode shows from now on.
        std::array<uint8_t, TITLE_BLOCK_SIZE> none{};
        none[0] = TITLE_BLOCK_NONE;
        apply_title_block(kind, none.data());
    }
    draw_box(titles);
    cursor_enable(1);

    PlainFieldSaved saved_editor = begin_plain_field();
    int n = 0;
    int position = 0;
    int result = 0;
    bool store = false;
    while (true) {
        int16_t exit_key = 0;
        auto& title = titles[static_cast<size_t>(n)];
        edit_line(44, 10 + n, position, MESSAGE_TITLE_LENGTH, title.data(), 0, exit_key);
        position = editor.line_position;
        tidy_title(title);
        draw_title(titles, n);
        if (exit_key == KEY_UP) {
            if (n > 0) --n;
        } else if (exit_key == KEY_DOWN) {
            if (n < MESSAGE_TITLE_COUNT - 1) ++n;
        } else if (exit_key == KEY_ENTER || exit_key == KEY_F3) {
            if (n < MESSAGE_TITLE_COUNT - 1) ++n;
            position = 0;
        } else if (exit_key == KEY_F4) {
            store = true;
            break;
        } else if (exit_key == KEY_ESC) {
            break;
        } else if (exit_key == KEY_F6) {
            MenuTable outer = function_menu_state.table;
            int outer_left = function_menu_state.box_left;
            int code = code_menu();
            if (code != 0) {
                auto& t = titles[static_cast<size_t>(n)];
                t[static_cast<size_t>(position)] = static_cast<uint8_t>(code);
                if (position < MESSAGE_TITLE_LENGTH - 1) ++position;
                tidy_title(t);
            }
            // The code menu put back only the characters; draw the mode's
            // menu and this box again as they stood.
            function_menu_state.table = outer;
            function_menu_state.box_left = static_cast<int16_t>(outer_left);
            draw_menu_box(outer, outer_left);
            highlight_menu_row(outer, ITEM_MESSAGE_EDIT, outer_left);
            draw_box(titles);
            cursor_enable(1);
        }
        // Any other key (a full field among them) goes on where the cursor is.
    }
    end_plain_field(saved_editor);
    cursor_enable(0);
    if (!store) {
        close_title_file(f, true);
        return 0;
    }
    block_from_titles(titles, block.data());
    int w = write_block(f, static_cast<long>(kind - 1) * TITLE_BLOCK_SIZE, block.data());
    if (w == -2) {
        // A half-written title file would give half titles next time; one
        // made in this run goes, one that held other titles stays.
        close_title_file(f, true);
        handle_disk_full(0);
        if (function_menu_hooks.redraw_mode_screen) function_menu_hooks.redraw_mode_screen();
        function_menu_state.screen_redrawn = true;
        return -5;
    }
    // The file made at the start was replaced by the whole new one.
    f.created = f.created && w != 0;
    close_title_file(f, true);
    if (w != 0) return result;
    apply_title_block(kind, block.data());
    if (function_menu_hooks.titles_changed) function_menu_hooks.titles_changed();
    return result;
}

}  // namespace kem
