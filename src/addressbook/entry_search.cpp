#include "addressbook/entry_search.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/keyboard.h"
#include "platform/system.h"
#include "screen/keys.h"
#include "storage/record_files.h"

namespace kem {

namespace {

constexpr std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The fields of one entry, rebuilt for every entry examined.
struct FieldSlots {
    std::array<int16_t, MAX_TERMS> start{};
    std::array<int16_t, MAX_TERMS> next{};  // offset after the field's FIELD_END, or the text's end
    std::array<bool, MAX_TERMS> used{};
    int count = 0;
    int end = 0;  // bytes of the text
};

void build_slots(const uint8_t* text, FieldSlots& f) {
    f.used.fill(false);
    f.count = 0;
    f.end = entry_text_length(text);
    int begin = 0;
    for (int i = 0; i < f.end; ++i) {
        // A damaged entry with more fields than there are slots keeps the
        // rest of its text in the last slot.
        if (text[i] == FIELD_END && f.count < MAX_TERMS - 1) {
            f.start[at(f.count)] = static_cast<int16_t>(begin);
            f.next[at(f.count)] = static_cast<int16_t>(i + 1);
            ++f.count;
            begin = i + 1;
        }
    }
    f.start[at(f.count)] = static_cast<int16_t>(begin);
    f.next[at(f.count)] = static_cast<int16_t>(f.end);
    ++f.count;
}

int field_of(const FieldSlots& f, int offset) {
    for (int k = 0; k < f.count; ++k)
        if (offset < f.next[at(k)]) return k;
    return f.count - 1;
}

// SEARCH: the term begins a field that no earlier term took; the fields are
// tried in order.  Returns the field, -1 for no match.
int match_prefix(const uint8_t* text, FieldSlots& f, const uint8_t* term, int n) {
    for (int k = 0; k < f.count; ++k) {
        int offset = f.start[at(k)];
        if (offset + n > f.end) return -1;
        if (!f.used[at(k)] && compare_prefix(text, offset, term, n) == 0) {
            f.used[at(k)] = true;
            return k;
        }
    }
    return -1;
}

// RANDOM SEARCH: the term lies anywhere inside a field that no earlier term
// took (the comparison ends at a FIELD_END, so it never spans two fields).
int match_inside(const uint8_t* text, FieldSlots& f, const uint8_t* term, int n) {
    if (f.end < n) return -1;
    int pos = 0;
    while (pos < f.end) {
        const uint8_t* hit = static_cast<const uint8_t*>(std::memchr(text + pos, term[0], at(f.end - pos)));
        if (!hit) return -1;
        int p = static_cast<int>(hit - text);
        if (compare_prefix(text, p, term, n) == 0) {
            int k = field_of(f, p);
            if (!f.used[at(k)]) {
                f.used[at(k)] = true;
                return k;
            }
            // That field is taken: go on in the next one.
            if (k + 1 >= f.count) return -1;
            pos = f.next[at(k)];
            continue;
        }
        if (p + n >= f.end) return -1;
        pos = p + 1;
    }
    return -1;
}

// The keyboard queue is looked at every few entries: often enough to stop
// at once, rarely enough that the scan is not slowed by the polling.
constexpr int POLL_EVERY = 16;

}  // namespace

EscapeWatch start_escape_watch() { return EscapeWatch{bios_keys_waiting(), 0}; }

bool escape_typed(EscapeWatch& w) {
    if (w.countdown > 0) {
        --w.countdown;
        return false;
    }
    w.countdown = POLL_EVERY - 1;
    pump();
    std::size_t waiting = bios_keys_waiting();
    if (waiting <= w.before) {
        w.before = waiting;
        return false;
    }
    std::vector<BiosKey> keys;
    keys.reserve(waiting);
    uint8_t ch = 0, scan = 0, shift = 0;
    while (read_bios_key(ch, scan, shift) == 0) keys.push_back(BiosKey{ch, scan, shift});
    bool esc = false;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!esc && i >= w.before && keys[i].ch == KEY_ESC) {
            esc = true;
            continue;
        }
        push_bios_key(keys[i]);
    }
    w.before = bios_keys_waiting();
    return esc;
}

namespace {

// The entries are examined a window of index positions at a time, in the
// order of their record slots, so that each block of the record cache is
// loaded once for the window rather than once for nearly every entry (the
// index is sorted, the data file is in order of arrival).  The matches are
// then taken in index order, and the position is left where a scan entry
// by entry would have left it, so the window is invisible to the caller.
// It starts small, for the single steps, and grows while nothing is found.
int collect(const SearchQuery& query, int direction, int16_t& position, int wanted, ResultRow* out,
            EscapeWatch& watch) {
    const int n = kind_state.entry_count;
    int found = 0;
    int pos = position;
    int window = std::max(16, wanted);
    struct Probe {
        int slot;
        int step;  // distance from pos in the direction of the search
    };
    std::vector<Probe> probes;
    // The earliest matches of the window, in out[found ..]; their steps here.
    std::vector<int> steps;
    while (found < wanted && pos >= 0 && pos < n) {
        int count = std::min(window, direction > 0 ? n - pos : pos + 1);
        probes.clear();
        for (int i = 0; i < count; ++i)
            probes.push_back(Probe{index_record_number(index_word(pos + direction * i)) - 1, i});
        std::stable_sort(probes.begin(), probes.end(), [](const Probe& a, const Probe& b) { return a.slot < b.slot; });
        const int need = wanted - found;
        steps.clear();
        for (const Probe& p : probes) {
            if (escape_typed(watch)) return COLLECT_CANCELLED;
            int e = pos + direction * p.step;
            const uint8_t* text = entry_at_position(e);
            if (!match_entry(text, query)) continue;
            // Keep the need earliest: a later match than all kept ones is dropped
            // once enough are kept, else it replaces the latest kept one.
            int into = static_cast<int>(steps.size());
            if (into == need) {
                auto latest = std::max_element(steps.begin(), steps.end());
                if (*latest < p.step) continue;
                into = static_cast<int>(latest - steps.begin());
                *latest = p.step;
            } else {
                steps.push_back(p.step);
            }
            ResultRow& r = out[found + into];
            r.position = static_cast<int16_t>(e);
            r.mark = static_cast<uint16_t>(index_word(e) & mark_bit);
            std::memcpy(r.text.data(), text, RECORD_SIZE);
        }
        std::sort(out + found, out + found + steps.size(),
                  [direction](const ResultRow& a, const ResultRow& b) { return (a.position - b.position) * direction < 0; });
        int kept = static_cast<int>(steps.size());
        found += kept;
        if (kept == need)
            pos = out[found - 1].position + direction;  // where an entry-by-entry scan would stop
        else
            pos += direction * count;
        window = std::min(2 * window, MAX_ENTRIES);
    }
    if (direction > 0)
        position = static_cast<int16_t>(pos >= n ? 0 : pos);
    else
        position = static_cast<int16_t>(pos < 0 ? -1 : pos);
    return found;
}

}  // namespace

int cut_search_terms(const uint8_t* text, int length, SearchTerms& terms) {
    terms = SearchTerms{};
    length = std::clamp(length, 0, SEARCH_TEXT_SIZE);
    int out = 0;
    terms.count = 1;
    for (int i = 0; i < length; ++i) {
        uint8_t c = text[i];
        if (c == FIELD_END || c == TEXT_END || c == 0) break;
        if (c == COMBINE_MARK) {
            if (terms.count == MAX_TERMS) break;
            terms.length[at(terms.count - 1)] = static_cast<int16_t>(out - terms.start[at(terms.count - 1)]);
            terms.bytes[at(out++)] = 0;
            terms.start[at(terms.count)] = static_cast<int16_t>(out);
            ++terms.count;
            continue;
        }
        terms.bytes[at(out++)] = c;
    }
    terms.length[at(terms.count - 1)] = static_cast<int16_t>(out - terms.start[at(terms.count - 1)]);
    terms.bytes[at(out)] = 0;
    return terms.count;
}

bool build_query(SearchKind kind, const uint8_t* text, int length, const SearchRules& rules, SearchQuery& query) {
    int count = cut_search_terms(text, length, query.terms);
    query.kind = kind;
    query.rules = rules;
    return rules.max_terms <= 0 || count <= rules.max_terms;
}

bool match_entry(const uint8_t* text, const SearchQuery& query) {
    const SearchTerms& terms = query.terms;
    const SearchRules& rules = query.rules;
    FieldSlots f;
    build_slots(text, f);
    bool single = query.kind == SearchKind::PREFIX && terms.count == 1;
    if (single && rules.excluded_field >= 0 && rules.excluded_field < f.count) f.used[at(rules.excluded_field)] = true;
    int matched_field = -1;
    for (int t = 0; t < terms.count; ++t) {
        int n = terms.length[at(t)];
        if (n == 0) continue;  // an empty term matches and takes no field
        const uint8_t* term = terms.bytes.data() + terms.start[at(t)];
        int k = query.kind == SearchKind::PREFIX ? match_prefix(text, f, term, n) : match_inside(text, f, term, n);
        if (k < 0) return false;
        matched_field = k;
    }
    if (single && rules.name_field >= 0 && terms.length[0] > 0) return matched_field == rules.name_field;
    return true;
}

int collect_matches(const SearchQuery& query, int direction, int16_t& position, int wanted, ResultRow* out) {
    EscapeWatch watch = start_escape_watch();
    return collect(query, direction, position, wanted, out, watch);
}

int first_result_page(const SearchQuery& query, ResultPage& page) {
    ResultPage fresh;
    int16_t pos = 0;
    int found = collect_matches(query, 1, pos, RESULTS_PER_PAGE, fresh.rows.data());
    if (found <= 0) return found;
    fresh.count = static_cast<int16_t>(found);
    fresh.forward = pos;
    fresh.backward = 0;
    fresh.selected = 0;
    page = fresh;
    return found;
}

int step_result_page(const SearchQuery& query, ResultPage& r, int move) {
    if (r.count <= 0) return STEP_NONE;
    ResultRow one;
    if (move == MOVE_NEXT_ENTRY) {
        if (r.selected < r.count) {
            ++r.selected;
            return STEP_SELECTED;
        }
        if (r.count < RESULTS_PER_PAGE || r.forward == 0) return STEP_NONE;
        int16_t pos = r.forward;
        int n = collect_matches(query, 1, pos, 1, &one);
        if (n == COLLECT_CANCELLED) return COLLECT_CANCELLED;
        r.forward = pos;
        if (n == 0) return STEP_NONE;
        r.backward = r.rows[0].position;
        std::move(r.rows.begin() + 1, r.rows.end(), r.rows.begin());
        r.rows[RESULTS_PER_PAGE - 1] = one;
        r.selected = RESULTS_PER_PAGE;
        return STEP_SCROLLED;
    }
    if (move == MOVE_PREV_ENTRY) {
        if (r.selected == 0) {
            r.selected = r.count;
            return STEP_SELECTED;
        }
        if (r.selected > 1) {
            --r.selected;
            return STEP_SELECTED;
        }
        if (r.backward == -1 || r.backward == r.rows[0].position) return STEP_NONE;
        int16_t pos = r.backward;
        int n = collect_matches(query, -1, pos, 1, &one);
        if (n == COLLECT_CANCELLED) return COLLECT_CANCELLED;
        r.backward = pos;
        if (n == 0) return STEP_NONE;
        if (r.count == RESULTS_PER_PAGE)
            r.forward = r.rows[RESULTS_PER_PAGE - 1].position;
        else
            ++r.count;
        std::move_backward(r.rows.begin(), r.rows.begin() + r.count - 1, r.rows.begin() + r.count);
        r.rows[0] = one;
        r.selected = 1;
        return STEP_SCROLLED;
    }
    if (move == MOVE_NEXT_PAGE) {
        if (r.forward == 0) return STEP_NONE;
        std::array<ResultRow, RESULTS_PER_PAGE> rows;
        int16_t pos = r.forward;
        int n = collect_matches(query, 1, pos, RESULTS_PER_PAGE, rows.data());
        if (n == COLLECT_CANCELLED) return COLLECT_CANCELLED;
        if (n == 0) {
            // Nothing follows the page: it stays, and the end is known now.
            r.forward = 0;
            return STEP_NONE;
        }
        r.backward = r.rows[at(r.count - 1)].position;
        r.rows = rows;
        r.count = static_cast<int16_t>(n);
        r.forward = pos;
        r.selected = 1;
        return STEP_NEW_PAGE;
    }
    if (move == MOVE_PREV_PAGE) {
        if (r.backward == -1) return STEP_NONE;
        std::array<ResultRow, RESULTS_PER_PAGE> rows;
        int16_t first = r.rows[0].position;
        int16_t pos = r.backward;
        // One watch over both scans: an Esc typed during the first stops the second too.
        EscapeWatch watch = start_escape_watch();
        int n = collect(query, -1, pos, RESULTS_PER_PAGE, rows.data(), watch);
        if (n == COLLECT_CANCELLED) return COLLECT_CANCELLED;
        int16_t forward = first;
        int16_t backward = pos;
        if (n == RESULTS_PER_PAGE) {
            std::reverse(rows.begin(), rows.end());
        } else {
            // The start was reached: the first page again.
            pos = 0;
            n = collect(query, 1, pos, RESULTS_PER_PAGE, rows.data(), watch);
            if (n == COLLECT_CANCELLED) return COLLECT_CANCELLED;
            if (n == 0) return STEP_NONE;  // the entries changed under the page
            forward = pos;
            backward = -1;
        }
        r.rows = rows;
        r.count = static_cast<int16_t>(n);
        r.forward = forward;
        r.backward = backward;
        r.selected = 1;
        return STEP_NEW_PAGE;
    }
    return STEP_NONE;
}

}  // namespace kem
