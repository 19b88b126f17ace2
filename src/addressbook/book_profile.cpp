/*
 * Holds one constant KindProfile for each address book mode and hands it out by reference, so
 * shared code can read settings rather than test the kind. The values are positional: they must
 * follow the member order of KindProfile, and trailing ones left out take its defaults.
 */
#include "addressbook/book_profile.h"

#include "addressbook/card_list.h"
#include "addressbook/memo_list.h"

namespace kem {

namespace {

// The count of 2 after the CountLine table makes show_counts stop before the third slot, whose
// label is null.
const KindProfile telephone_profile{
    1,
    "*** TELEPHONE DIRECTORY ***", 8,
    {{"DATA ITEMS", 12, 6, CountValue::ENTRIES}, {"MARKED", 12, 9, CountValue::MARKED}, {nullptr, 0, 0, CountValue::ENTRIES}},
    2,
    9, 8,
    RowRule::FIELD_AND_SECOND, 0,
    RowRule::FIELD_AND_SECOND, 0, 1,
    0, -1,
    9,
    1,
    true, true,
};

const KindProfile card_profile{
    2,
    "*** BUSINESS CARD LIBRARY ***", 7,
    {{"EMPLOYER", 11, 5, CountValue::GROUPS}, {"DATA ITEMS", 11, 8, CountValue::ENTRIES}, {"MARKED", 11, 11, CountValue::MARKED}},
    3,
    15, 14,
    RowRule::FIELD_ONLY, 0,
    RowRule::FIELD_AND_SECOND, 1, 2,
    1, 0,
    15,
    2,
    true, true,
    &card_views,
};

const KindProfile memo_profile{
    3,
    "*** M E M O ***", 14,
    {{"DATA ITEMS", 12, 6, CountValue::ENTRIES}, {"MARKED", 12, 9, CountValue::MARKED}, {nullptr, 0, 0, CountValue::ENTRIES}},
    2,
    1, 0,
    RowRule::FIRST_LINE, 0,
    RowRule::FIRST_LINE, 0, -1,
    -1, -1,
    0,
    1,
    false, false,
    &memo_views,
    true, true, true, true,
};

}  // namespace

const KindProfile& kind_profile(int kind) {
    if (kind == 2) return card_profile;
    if (kind == 3) return memo_profile;
    return telephone_profile;
}

}  // namespace kem
