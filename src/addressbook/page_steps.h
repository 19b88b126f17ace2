// Stepping and paging a page of rows through a longer list that is read
// only as far as the page needs: the search result pages and the employer
// pages of the card list.  A page holds rows (a std::array of rows with a
// position each), count, selected (1-based, 0 none), forward (where the
// next forward collection starts; 0 once one reached the end of the list)
// and backward (where the next backward collection starts; -1 once the
// start of the list is on the page).
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>

#include "screen/keys.h"

namespace kem {

// What a step did to the page.
enum PageStep : int {
    STEP_NONE = 0,      // nothing changed
    STEP_SELECTED = 1,  // only the selected row moved
    STEP_SCROLLED = 2,  // the rows moved by one, a new row came in (and is selected)
    STEP_NEW_PAGE = 3,  // a new page, its first row selected
};

// MOVE_NEXT_ENTRY, MOVE_PREV_ENTRY, MOVE_NEXT_PAGE or MOVE_PREV_PAGE on the
// page, collecting rows where the page ends.  collect(direction, position,
// wanted, rows) reads up to wanted rows from position forward (direction
// 1) or backward (-1) into rows in the order met, leaves position at the
// next row to read (0 at the end, -1 at the start of the list) and gives
// the number read, or a negative number that stops the step and is given
// back with the page as it was.  A backward page shorter than the page is
// the first page again.
template <class Page, class Collect>
int step_page(Page& page, int move, Collect&& collect) {
    using Rows = std::remove_reference_t<decltype(page.rows)>;
    using Row = typename Rows::value_type;
    using Pos = decltype(page.forward);
    using Count = decltype(page.count);
    constexpr int ROWS = static_cast<int>(std::tuple_size_v<Rows>);
    if (page.count <= 0) return STEP_NONE;
    if (move == MOVE_NEXT_ENTRY) {
        if (page.selected < page.count) {
            ++page.selected;
            return STEP_SELECTED;
        }
        if (page.count < ROWS || page.forward == 0) return STEP_NONE;
        Row one;
        Pos pos = page.forward;
        const int n = collect(1, pos, 1, &one);
        if (n < 0) return n;
        page.forward = pos;
        if (n == 0) return STEP_NONE;
        page.backward = page.rows[0].position;
        std::move(page.rows.begin() + 1, page.rows.end(), page.rows.begin());
        page.rows[ROWS - 1] = one;
        page.selected = static_cast<Count>(ROWS);
        return STEP_SCROLLED;
    }
    if (move == MOVE_PREV_ENTRY) {
        if (page.selected <= 0) {
            page.selected = page.count;
            return STEP_SELECTED;
        }
        if (page.selected > 1) {
            --page.selected;
            return STEP_SELECTED;
        }
        if (page.backward == -1 || page.backward == page.rows[0].position) return STEP_NONE;
        Row one;
        Pos pos = page.backward;
        const int n = collect(-1, pos, 1, &one);
        if (n < 0) return n;
        page.backward = pos;
        if (n == 0) return STEP_NONE;
        if (page.count == ROWS)
            page.forward = page.rows[ROWS - 1].position;
        else
            ++page.count;
        std::move_backward(page.rows.begin(), page.rows.begin() + page.count - 1, page.rows.begin() + page.count);
        page.rows[0] = one;
        page.selected = 1;
        return STEP_SCROLLED;
    }
    if (move == MOVE_NEXT_PAGE) {
        if (page.forward == 0) return STEP_NONE;
        Rows rows;
        Pos pos = page.forward;
        const int n = collect(1, pos, ROWS, rows.data());
        if (n < 0) return n;
        if (n == 0) {
            // Nothing follows the page: it stays, and the end is known now.
            page.forward = 0;
            return STEP_NONE;
        }
        page.backward = page.rows[static_cast<std::size_t>(page.count - 1)].position;
        page.rows = rows;
        page.count = static_cast<Count>(n);
        page.forward = pos;
        page.selected = 1;
        return STEP_NEW_PAGE;
    }
    if (move == MOVE_PREV_PAGE) {
        if (page.backward == -1) return STEP_NONE;
        Rows rows;
        const Pos first = page.rows[0].position;
        Pos pos = page.backward;
        int n = collect(-1, pos, ROWS, rows.data());
        if (n < 0) return n;
        Pos forward = first;
        Pos backward = pos;
        if (n == ROWS) {
            std::reverse(rows.begin(), rows.end());
        } else {
            // The start was reached: the first page again.
            pos = 0;
            n = collect(1, pos, ROWS, rows.data());
            if (n < 0) return n;
            if (n == 0) return STEP_NONE;  // the list changed under the page
            forward = pos;
            backward = -1;
        }
        page.rows = rows;
        page.count = static_cast<Count>(n);
        page.forward = forward;
        page.backward = backward;
        page.selected = 1;
        return STEP_NEW_PAGE;
    }
    return STEP_NONE;
}

}  // namespace kem
