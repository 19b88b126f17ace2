/*
 * Holds the one shared transfer state and keeps its selection as a sorted set: the first count
 * slots of positions ascend without duplicates, which lets the lookups be binary searches.
 */
#include "comm/transfer_state.h"

#include <algorithm>

namespace kem {

TransferState transfer;

void reset_transfer_state() { transfer = TransferState{}; }

Period whole_range() { return Period{Date{FIRST_YEAR, 1, 1}, Date{LAST_YEAR, 12, 31}}; }

bool SelectionList::holds(int position) const {
    const auto end = positions.begin() + count;
    return std::binary_search(positions.begin(), end, static_cast<int16_t>(position));
}

bool SelectionList::insert(int position) {
    if (count >= MAX_SELECTION || holds(position)) return false;
    const auto end = positions.begin() + count;
    auto at = std::lower_bound(positions.begin(), end, static_cast<int16_t>(position));
    // Moves from the back because the two ranges overlap; the count test above leaves room for end
    // + 1. Inserting 5 into 3, 7, 9 gives 3, 5, 7, 9.
    std::move_backward(at, end, end + 1);
    *at = static_cast<int16_t>(position);
    ++count;
    return true;
}

bool SelectionList::remove(int position) {
    const auto end = positions.begin() + count;
    auto at = std::lower_bound(positions.begin(), end, static_cast<int16_t>(position));
    if (at == end || *at != position) return false;
    std::move(at + 1, end, at);
    --count;
    return true;
}

}  // namespace kem
