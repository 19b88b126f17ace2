/*
 * Holds the state and hooks the address book code shares; a reset leaves the hooks registered.
 */
#include "addressbook/book_state.h"

namespace kem {

BookState book;
BookHooks book_hooks;

void reset_book_state() {
    book = BookState{};
    // A fresh state's profile is null, and list drawing dereferences it.
    book.profile = &kind_profile(KIND_TELEPHONE);
}

const char* view_state_name(ViewState v) {
    switch (v) {
    case ViewState::INDEX: return "INDEX";
    case ViewState::PAGE: return "PAGE";
    case ViewState::BROWSE: return "BROWSE";
    case ViewState::RESULTS: return "RESULTS";
    case ViewState::INPUT: return "INPUT";
    }
    return "?";
}

}  // namespace kem
