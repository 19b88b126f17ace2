// The numbers of the FUNCTION menu's items, what the menu returns to the
// mode that opened it.  They stand below the modes so that every mode,
// the address book too (which the menu itself builds on), carries out the
// chosen item by its name.
#pragma once

namespace kem {

enum MenuItem : int {
    ITEM_UNMARKED_DELETE = 0,
    ITEM_MESSAGE_EDIT = 1,
    ITEM_MULTIPLE_EDIT = 2,
    ITEM_COMMUNICATION = 3,
    ITEM_DATA_EDIT = 4,
    ITEM_INDIVIDUAL_DELETE = 5,
    ITEM_DATA_COPY = 6,
    ITEM_TO_SECRET = 7,
    ITEM_DATE_CHANGE = 8,
    ITEM_CODE = 9,
    ITEM_FILE_CHANGE = 10,
    ITEM_MONTHS_CLEAR = 11,
    ITEM_TO_OPEN = 12,
    ITEM_MONTH_CLEAR = 13,
    ITEM_FILE_CONVERT = 14,
    ITEM_TERM_ENTRY = 15,
    ITEM_MONTHS_SET = 16,
};
constexpr int MENU_ITEM_COUNT = 17;

}  // namespace kem
