#include "support/book_files.h"

#include <cstdio>
#include <cstdlib>

#include "addressbook/book_state.h"
#include "addressbook/entry_text.h"
#include "screen/program_state.h"
#include "storage/record_files.h"
#include "support/flow.h"

namespace kem::test {

std::vector<std::string> stored_texts(const std::string& dir, int kind, bool heads) {
    static const char* const names[3][2] = {
        {"T:KEMTOOL.TEL", "T:KEMTOOL.TMK"}, {"T:KEMTOOL.BSI", "T:KEMTOOL.BMK"}, {"T:KEMTOOL.MEM", "T:KEMTOOL.MMK"}};
    std::vector<std::string> v;
    if (kind < KIND_TELEPHONE || kind > KIND_MEMO) return v;
    reset_for_test();
    ::setenv("KEM_DRIVE_T", dir.c_str(), 1);
    prog.current_kind = static_cast<int16_t>(kind);
    init_kind_state();
    set_kind_files(kind, names[kind - 1][0], names[kind - 1][1]);
    if (open_kind_files() >= 0 && load_index() == 0) {
        for (int pos = 0; pos < kind_state.entry_count; ++pos) {
            const uint8_t* p = entry_at_position(pos);
            std::string s = heads && (index_word(pos) & group_head_bit) ? "*" : "";
            for (int i = 0; i < RECORD_SIZE && p[i] != TEXT_END && p[i] != 0; ++i)
                s += p[i] == FIELD_END ? '|' : p[i] == LINE_BREAK ? '/' : static_cast<char>(p[i]);
            v.push_back(s);
        }
    }
    close_kind_files();
    ::unsetenv("KEM_DRIVE_T");
    return v;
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
int menu_item = -1;
}

void run_with_menu(const std::string& dir, const std::string& keys, int item) {
    menu_item = item;
    run_program(dir, {}, "Enter " + keys, [] { book_hooks.function_menu = [](MenuRequest&) { return menu_item; }; });
}

}  // namespace kem::test
