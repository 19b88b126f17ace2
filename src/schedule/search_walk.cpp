#include "schedule/search_walk.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "addressbook/entry_search.h"
#include "storage/record_files.h"

namespace kem {

namespace {

// The search string as one term of the common search: it is not cut at
// COMBINE marks, and SEARCH must match at the very start of the text.
SearchQuery query_of(const ScheduleSearchState& s) {
    SearchQuery q;
    q.kind = s.kind == 2 ? SearchKind::INSIDE : SearchKind::PREFIX;
    q.rules.name_field = 0;
    int n = std::clamp<int>(s.length, 0, SEARCH_TEXT_SIZE);
    std::memcpy(q.terms.bytes.data(), s.text.data(), static_cast<size_t>(n));
    q.terms.count = 1;
    q.terms.start[0] = 0;
    q.terms.length[0] = static_cast<int16_t>(n);
    return q;
}

// Minutes of a time, an end before its start a day later; -1 none.
void span_of(const ClockTime& a, const ClockTime& b, int& start, int& end) {
    start = a.minutes();
    end = b.minutes();
    if (end >= 0 && start >= 0 && end < start) end += 1440;
}

bool equal_present(int a, int b) { return a >= 0 && a == b; }
bool strictly_inside(int t, int low, int high) { return t >= 0 && low >= 0 && high >= 0 && low < t && t < high; }

int32_t key_from(const uint8_t* e) { return date_key(entry_date(e)); }
int32_t key_to(const uint8_t* e) { return entry_is_term(e) ? date_key(entry_to_date(e)) : key_from(e); }

bool matched(const ScheduleSearchState& s, int pos) {
    return pos >= 0 && pos < static_cast<int>(s.verdict.size()) && s.verdict[static_cast<size_t>(pos)] == 1;
}

// The verdicts fit the open index only while it has not changed under them.
bool verdicts_current(const ScheduleSearchState& s) {
    return static_cast<int>(s.verdict.size()) == kind_state.entry_count;
}

}  // namespace

bool schedule_text_matches(const uint8_t* record, const ScheduleSearchState& s) {
    if (!record || s.length <= 0) return false;
    return match_entry(record, query_of(s));
}

bool schedule_times_match(const uint8_t* e, const ScheduleSearchState& s) {
    if (entry_is_term(e) || !s.from.present()) return false;
    int t1 = 0, t2 = 0, e1 = 0, e2 = 0;
    span_of(s.from, s.to, t1, t2);
    span_of(entry_start(e), entry_end(e), e1, e2);
    if (s.kind != 2) return t1 == e1 && (t2 < 0 || t2 == e2);
    for (int t : {t1, t2})
        for (int x : {e1, e2})
            if (equal_present(t, x)) return true;
    return strictly_inside(e1, t1, t2) || strictly_inside(t1, e1, e2);
}

bool judge_schedule_items(ScheduleSearchState& s) {
    const int n = kind_state.entry_count;
    s.verdict.assign(static_cast<size_t>(n), 0);
    const bool by_text = s.length > 0;
    const SearchQuery q = query_of(s);
    // In the order of the slots, so that each block of the record cache is
    // read once, however the dates and the order of arrival differ.
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
    if (by_text)
        std::stable_sort(order.begin(), order.end(), [](int a, int b) {
            return entry_slot(schedule_entry(a)) < entry_slot(schedule_entry(b));
        });
    EscapeWatch watch = start_escape_watch();
    for (int pos : order) {
        if (escape_typed(watch)) {
            s.verdict.clear();
            return false;
        }
        const uint8_t* e = schedule_entry(pos);
        bool yes = false;
        if (by_text) {
            const uint8_t* record = record_ptr(entry_slot(e));
            yes = record && match_entry(record, q);
        } else {
            yes = schedule_times_match(e, s);
        }
        s.verdict[static_cast<size_t>(pos)] = yes ? 1 : 0;
    }
    return true;
}

std::vector<int> matches_on(const ScheduleSearchState& s, const Date& d) {
    std::vector<int> out;
    if (!verdicts_current(s)) return out;
    const int32_t key = date_key(d);
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < kind_state.entry_count; ++i) {
            if (!matched(s, i)) continue;
            const uint8_t* e = schedule_entry(i);
            if (entry_is_term(e) != (pass == 0)) continue;
            if (key_from(e) <= key && key <= key_to(e)) out.push_back(i);
        }
    }
    return out;
}

bool next_match_date(const ScheduleSearchState& s, const Date& d, int direction, bool inclusive, Date& found) {
    if (!verdicts_current(s)) return false;
    const bool forward = direction > 0;
    const Date start = inclusive ? d : (forward ? next_day(d) : prev_day(d));
    if (!valid_date(start)) return false;
    const int32_t from_key = date_key(start);
    bool any = false;
    int32_t best = 0;
    for (int i = 0; i < kind_state.entry_count; ++i) {
        if (!matched(s, i)) continue;
        const uint8_t* e = schedule_entry(i);
        const int32_t f = key_from(e), t = key_to(e);
        // The date of the item nearest to start: its own first (or last)
        // date, or start itself when its range already holds it.
        int32_t cand = 0;
        Date date = start;
        if (forward) {
            if (t < from_key) continue;
            cand = std::max(f, from_key);
            if (f > from_key) date = entry_date(e);
        } else {
            if (f > from_key) continue;
            cand = std::min(t, from_key);
            if (t < from_key) date = entry_is_term(e) ? entry_to_date(e) : entry_date(e);
        }
        if (!any || (forward ? cand < best : cand > best)) {
            best = cand;
            found = date;
            any = true;
            if (best == from_key) break;  // nothing can be nearer
        }
    }
    return any;
}

}  // namespace kem
