// The steps of the address book driver that its files share: the state
// of one run of the driver, and what the key loop (book_driver.cpp), the
// views (book_views.cpp), the FUNCTION menu's items (book_functions.cpp)
// and the mode changes (book_modes.cpp) call of each other.
#pragma once
#include <array>
#include <cstdint>

#include "addressbook/book_state.h"
#include "addressbook/data_input.h"
#include "screen/editor.h"

namespace kem {

// What the first key typed in a view without a search text goes into: the
// editor hands it back at once, and the mode decides what it begins.
struct Scratch {
    std::array<uint8_t, TEXT_BUFFER_SIZE> text{};
    std::array<uint8_t, LINE_TABLE_SIZE> lines{};
    EditCursor cursor{};
    int16_t length = 0;
    int16_t offset = 0;
};

// One run of the driver: the kind it runs and whether it ends.
struct BookDriver {
    int kind = 0;
    bool leave = false;
    Scratch scratch{};
};

// The key loop (book_driver.cpp).
void after_notice(BookDriver& d, int r);
bool open_form(BookDriver& d, InputHow how, const uint8_t* text, int length, uint16_t mark, int edited_pos);
void open_new_entry(BookDriver& d, const uint8_t* typed, int count);

// The views (book_views.cpp).
void handle_move(BookDriver& d, int move);

// The FUNCTION menu (book_functions.cpp).
void communication_menu(BookDriver& d);
void carry_out_function_menu(BookDriver& d);

// The mode changes and the files (book_modes.cpp).
void handle_mode(BookDriver& d, int mode);
void take_up_pair(int kind, bool loaded);
void reopen_files(BookDriver& d);
void start_mode(BookDriver& d);
void end_mode();

}  // namespace kem
