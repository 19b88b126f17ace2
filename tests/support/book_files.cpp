/*
 * Loads the entries of a telephone, business card or memo book through the program's own storage
 * calls, turns them into readable strings and back, and reads trimmed rows off the screen.
 * stored_texts relies on for_each_stored_entry, which replaces the global program state, and on
 * shown_text for each record. entry_text and raw_text go the other way, from the '|' and '/'
 * notation to separator bytes.
 */
#include "support/book_files.h"

#include <functional>

#include <cstdio>
#include <cstdlib>

#include "addressbook/book_state.h"
#include "addressbook/entry_text.h"
#include "screen/program_state.h"
#include "storage/record_files.h"
#include "support/flow.h"

namespace kem::test {

void for_each_stored_entry(const std::string& dir, int kind,
                           const std::function<void(uint16_t word, const uint8_t* text)>& each) {
    static const char* const names[3][2] = {
        {"T:KEMTOOL.TEL", "T:KEMTOOL.TMK"}, {"T:KEMTOOL.BSI", "T:KEMTOOL.BMK"}, {"T:KEMTOOL.MEM", "T:KEMTOOL.MMK"}};
    if (kind < KIND_TELEPHONE || kind > KIND_MEMO) return;
    // A kind outside the range has already returned, so in that case the program state is left
    // untouched.
    reset_for_test();
    ::setenv("KEM_DRIVE_T", dir.c_str(), 1);
    prog.current_kind = static_cast<int16_t>(kind);
    init_kind_state();
    set_kind_files(kind, names[kind - 1][0], names[kind - 1][1]);
    // A failed open or load skips the callback, but the close and the unsetenv below still run.
    if (open_kind_files() >= 0 && load_index() == 0) {
        for (int pos = 0; pos < kind_state.entry_count; ++pos) each(index_word(pos), entry_at_position(pos));
    }
    close_kind_files();
    ::unsetenv("KEM_DRIVE_T");
}

std::vector<std::string> stored_texts(const std::string& dir, int kind, bool heads) {
    std::vector<std::string> v;
    for_each_stored_entry(dir, kind, [&](uint16_t word, const uint8_t* text) {
        v.push_back((heads && (word & group_head_bit) ? "*" : "") + shown_text(text));
    });
    return v;
}

EntryText entry_text(const std::string& s) {
    EntryText t{};
    size_t n = 0;
    for (char c : s) {
        if (n == t.size()) break;
        // "A|B/C" becomes A, FIELD_END, B, LINE_BREAK, C, and then TEXT_END.
        t[n++] = c == '|' ? FIELD_END : c == '/' ? LINE_BREAK : static_cast<uint8_t>(c);
    }
    if (n < t.size()) t[n] = TEXT_END;
    return t;
}

std::string shown_text(const uint8_t* record) {
    std::string s;
    // RECORD_SIZE bounds the scan because a text that fills its slot has no terminator.
    for (int i = 0; i < RECORD_SIZE && record[i] != TEXT_END && record[i] != 0; ++i)
        s += record[i] == FIELD_END ? '|' : record[i] == LINE_BREAK ? '/' : static_cast<char>(record[i]);
    return s;
}

std::string raw_text(const std::string& s) {
    std::string r;
    for (char c : s) r += c == '|' ? static_cast<char>(FIELD_END) : c == '/' ? static_cast<char>(LINE_BREAK) : c;
    return r;
}

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string two(int i) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", i);
    return b;
}

std::string list_row(int r) { return trimmed(row_text(6, 2 + r, 32)); }
std::string box_row(int r) { return trimmed(row_text(43, 5 + r, 32)); }

namespace {
// The hook set in run_with_menu captures nothing and reads its answer here.
int menu_item = -1;
}

void run_with_menu(const std::string& dir, const std::string& keys, int item) {
    menu_item = item;
    run_program(dir, {}, "Enter " + keys, [] { book_hooks.function_menu = [](MenuRequest&) { return menu_item; }; });
}

}  // namespace kem::test
