// The business card library's list: one row per employer, built from
// employer pages, and the stepping through one employer's cards in the
// data box.  The shared driver reaches these through the kind's profile.
#pragma once

#include "addressbook/book_profile.h"
#include "addressbook/card_groups.h"

namespace kem {

struct CardListState {
    GroupPage page{};  // the employer page in the list box
};
extern CardListState card_list;
void reset_card_list();

extern const KindViews card_views;

}  // namespace kem
