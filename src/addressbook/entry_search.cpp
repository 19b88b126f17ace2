#include "addressbook/entry_search.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/keyboard.h"
#include "platform/system.h"
#include "screen/keys.h"
#include "storage/char_codes.h"
#include "storage/record_files.h"
#include "storage/slot_scan.h"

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

// The keyboard queue is looked at every few hundred entries: some
// microseconds apart, so Esc still stops a search at once, and rarely
// enough that polling the terminal costs the scan next to nothing.
constexpr int POLL_EVERY = 256;

}  // namespace

EscapeWatch start_escape_watch() { return EscapeWatch{bios_keys_waiting(), 0}; }

bool escape_typed_now(EscapeWatch& w) {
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

// A quick test of a record still in the disk code, before it is worth
// turning into memory form and matching.  The matching compares collating
// weights; each weight above 0 belongs to one disk code only, and the file
// holds exactly that disk code for the character (the conversion gives
// every disk code of a text back from its internal code).  So wherever a
// term matches, the disk codes of its characters stand in the file's bytes,
// before the first TEXT_END and, for SEARCH, at the start or after a field
// end: a record without them cannot match and is left alone.  A term is
// tested up to its first character of weight 0 (no diary code), which
// stands for no one disk code.  The tables are checked once for what the
// test relies on; should they ever not agree, every record is matched in
// full.
struct DiskTerms {
    std::array<uint8_t, SEARCH_TEXT_SIZE> bytes{};
    std::array<int16_t, MAX_TERMS> start{};
    std::array<int16_t, MAX_TERMS> length{};  // 0: nothing to test
    int count = 0;
    bool prefix = false;
};

constexpr uint8_t DISK_FIELD_END = 0x8E;
constexpr uint8_t DISK_TEXT_END = 0xFF;

bool disk_test_sound() {
    static const bool sound = [] {
        for (int disk = 0; disk < 256; ++disk) {
            uint8_t m = disk_to_memory(static_cast<uint8_t>(disk));
            if (m != 0 && memory_to_disk(m) != disk) return false;
        }
        std::array<int, 0x102> disk_of_weight;
        disk_of_weight.fill(-1);
        for (int internal = 0; internal < 256; ++internal) {
            int w = collating_weight(static_cast<uint8_t>(internal));
            if (w <= 0) continue;
            if (w >= static_cast<int>(disk_of_weight.size())) return false;
            int d = memory_to_disk(static_cast<uint8_t>(internal));
            int& seen = disk_of_weight[static_cast<std::size_t>(w)];
            if (seen >= 0 && seen != d) return false;
            seen = d;
        }
        return memory_to_disk(FIELD_END) == DISK_FIELD_END && memory_to_disk(TEXT_END) == DISK_TEXT_END;
    }();
    return sound;
}

void build_disk_terms(const SearchQuery& query, DiskTerms& d) {
    d.count = disk_test_sound() ? query.terms.count : 0;
    d.prefix = query.kind == SearchKind::PREFIX;
    int out = 0;
    for (int t = 0; t < d.count; ++t) {
        const uint8_t* term = query.terms.bytes.data() + query.terms.start[at(t)];
        d.start[at(t)] = static_cast<int16_t>(out);
        int k = 0;
        for (; k < query.terms.length[at(t)]; ++k) {
            if (collating_weight(term[k]) <= 0) break;
            d.bytes[at(out++)] = memory_to_disk(term[k]);
        }
        d.length[at(t)] = static_cast<int16_t>(k);
    }
}

// The offsets i < limit of the text where text[i] is a and text[i + 1] is
// b, each handed to found until it says true; whether one did.  Sixteen
// offsets are tried at a time where the machine can (every x86-64 one):
// this is the loop a search over every entry spends its time in.
template <typename Found>
bool pair_at(const uint8_t* text, int limit, uint8_t a, uint8_t b, Found found) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i want_a = _mm_set1_epi8(static_cast<char>(a));
    const __m128i want_b = _mm_set1_epi8(static_cast<char>(b));
    // Both loads stay inside text[0 .. limit]: from + 16 <= limit.
    auto pairs = [&](int from) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from + 1));
        return _mm_and_si128(_mm_cmpeq_epi8(here, want_a), _mm_cmpeq_epi8(next, want_b));
    };
    auto block = [&](int from, unsigned keep) {
        unsigned hits = keep & static_cast<unsigned>(_mm_movemask_epi8(pairs(from)));
        for (; hits; hits &= hits - 1)
            if (found(from + __builtin_ctz(hits))) return true;
        return false;
    };
    if (limit >= 16) {
        // Long texts (all kept bytes at once) four blocks at a time, looked
        // at one by one only where a pair stands.
        for (; i + 64 <= limit; i += 64) {
            const __m128i any = _mm_or_si128(_mm_or_si128(pairs(i), pairs(i + 16)),
                                             _mm_or_si128(pairs(i + 32), pairs(i + 48)));
            if (_mm_movemask_epi8(any) == 0) continue;
            for (int b = i; b < i + 64; b += 16)
                if (block(b, 0xFFFF)) return true;
        }
        for (; i + 16 <= limit; i += 16)
            if (block(i, 0xFFFF)) return true;
        // The rest in one block that ends at limit, without the offsets the
        // last one had.
        return i < limit && block(limit - 16, 0xFFFFu << (i - (limit - 16)) & 0xFFFF);
    }
#endif
    for (; i < limit; ++i)
        if (text[i] == a && text[i + 1] == b && found(i)) return true;
    return false;
}

// Whether the k bytes of p stand in the text (the end bytes before the
// first TEXT_END) at its start or after a field end (prefix), or anywhere.
bool disk_term_found(const uint8_t* text, int end, const uint8_t* p, int k, bool prefix) {
    if (k > end) return false;
    // The term's bytes after its first from offset s + 1 on; a name's
    // first letters match many entries, and a call would cost more than
    // these few compares.
    auto rest_at = [&](int s) {
        for (int j = 1; j < k; ++j)
            if (text[s + j] != p[j]) return false;
        return true;
    };
    if (prefix) {
        if (text[0] == p[0] && rest_at(0)) return true;
        // A field end at i begins a field at i + 1 with room for the term.
        return pair_at(text, end - k, DISK_FIELD_END, p[0], [&](int i) { return rest_at(i + 1); });
    }
    if (k == 1) return std::memchr(text, p[0], at(end)) != nullptr;
    return pair_at(text, end - k + 1, p[0], p[1], [&](int i) { return k == 2 || rest_at(i); });
}

// length: the bytes of the record that may be read.  A record kept in
// memory ends with its TEXT_END, all but always the first; the text taken
// as ending there lets a damaged record with bytes behind an earlier one
// through to the full match, which is all a wider text can do here.
bool may_match(const uint8_t* disk, int length, const DiskTerms& d) {
    int end = length;
    if (length < RECORD_SIZE && disk[length - 1] == DISK_TEXT_END) {
        end = length - 1;
    } else if (const void* stop = std::memchr(disk, DISK_TEXT_END, static_cast<std::size_t>(length))) {
        end = static_cast<int>(static_cast<const uint8_t*>(stop) - disk);
    }
    for (int t = 0; t < d.count; ++t) {
        int k = d.length[at(t)];
        if (k > 0 && !disk_term_found(disk, end, d.bytes.data() + d.start[at(t)], k, d.prefix)) return false;
    }
    return true;
}

// Which pair of the k bytes of p is the rarest in the size bytes of all,
// by a count in a few pieces spread over them (a few microseconds, where
// the look through all of them takes a hundred): j for p[j], p[j + 1], or
// -1 for a field end and p[0] (only for a term that begins a field).  The
// count only picks what is looked for first; any pair gives the same
// answer.
int rarest_pair(const uint8_t* all, int size, const uint8_t* p, int k, bool prefix) {
    constexpr int PIECES = 8, PIECE = 2048;
    auto count = [&](uint8_t a, uint8_t b) {
        int n = 0;
        if (size <= PIECES * PIECE) {
            pair_at(all, size - 1, a, b, [&n](int) { return ++n, false; });
            return n;
        }
        for (int piece = 0; piece < PIECES; ++piece) {
            const int from = static_cast<int>(static_cast<long>(size - PIECE) * piece / (PIECES - 1));
            pair_at(all + from, PIECE - 1, a, b, [&n](int) { return ++n, false; });
        }
        return n;
    };
    // The last pair unless another is rarer: names tell apart more often
    // by their last letters than by their first.
    int best = k - 2;
    int fewest = count(p[k - 2], p[k - 1]);
    for (int j = k - 3; j >= (prefix ? -1 : 0) && fewest > 0; --j) {
        const int n = j < 0 ? count(DISK_FIELD_END, p[0]) : count(p[j], p[j + 1]);
        if (n < fewest) {
            fewest = n;
            best = j;
        }
    }
    return best;
}

// Whether every term's disk bytes stand somewhere in the kept texts of a
// scan of kept records: at the start of one of its records or behind a
// field end (SEARCH), or anywhere (RANDOM SEARCH).  A term that stands
// nowhere lets no record of the scan match, and none need be visited: a
// search for what is not there then goes through the kept bytes as one
// long buffer, not as thousands of short ones.  The bytes of records
// outside the scan, of room no record uses any more and across the end of
// a text can only make the answer yes where it might have been no.
bool kept_texts_may_hold(const SlotScan& scan, const DiskTerms& d) {
    const uint8_t* all = scan.kept.bytes;
    const int size = static_cast<int>(scan.kept.size);
    for (int t = 0; t < d.count; ++t) {
        const int k = d.length[at(t)];
        if (k <= 0) continue;
        const uint8_t* p = d.bytes.data() + d.start[at(t)];
        // The term's first n bytes at text (a few compares: many entries of
        // a directory may begin with the term's first letters, and a call
        // would cost more).
        auto same = [p](const uint8_t* text, int n) {
            for (int j = 0; j < n; ++j)
                if (text[j] != p[j]) return false;
            return true;
        };
        bool held = false;
        if (k == 1) {
            held = d.prefix ? pair_at(all, size - 1, DISK_FIELD_END, p[0], [](int) { return true; })
                            : size > 0 && std::memchr(all, p[0], at(size)) != nullptr;
        } else {
            // A pair of the term's bytes (for SEARCH also the field end and
            // its first byte) looked for through all kept bytes, each place
            // found checked for the whole term: the one pair that is rarest
            // in the texts, as a name's letters may stand in every entry
            // (every NAME of a directory, an E and X in every FREE TEXT).
            const int j = rarest_pair(all, size, p, k, d.prefix);
            if (j < 0) {
                held = pair_at(all, size - k, DISK_FIELD_END, p[0], [&](int i) { return same(all + i + 1, k); });
            } else {
                held = pair_at(all + j, size - k + 1, p[j], p[j + 1], [&](int s) {
                    if (d.prefix && (s == 0 || all[s - 1] != DISK_FIELD_END)) return false;
                    return same(all + s, k);
                });
            }
        }
        // The starts of the records, taken in slot order, as the kept
        // bytes lie: the scan's own order jumps about them.
        const KeptTexts& kept = scan.kept;
        for (int slot = 0; d.prefix && !held && slot < kept.slots; ++slot)
            held = kept.length[slot] >= k && same(all + kept.start[slot], k);
        if (!held) return false;
    }
    return true;
}

// The entries are examined a window of index positions at a time, in the
// order of their record slots, each window read from the data file in large
// pieces (the index is sorted, the data file is in order of arrival, so in
// index order nearly every entry would be a read of its own).  The matches
// are then taken in index order, and the position is left where a scan
// entry by entry would have left it, so the windows are invisible to the
// caller.  A small first window serves the single steps and a page of dense
// matches; when it does not fill the page, the second takes in everything
// left, so a search that finds little reads the file once.
constexpr int FIRST_WINDOW = 16;
// Windows of more entries than this may first be looked for in the kept
// texts as a whole.
constexpr int LOOK_FIRST_FROM = 512;

int collect(const SearchQuery& query, int direction, int16_t& position, int wanted, ResultRow* out,
            EscapeWatch& watch) {
    const int n = kind_state.entry_count;
    int found = 0;
    int pos = position;
    bool first_window = true;
    SlotScan scan;
    DiskTerms disk_terms;
    build_disk_terms(query, disk_terms);
    // The steps (distance from pos in the direction of the search) of the
    // earliest matches of the window, which stand in out[found ..].
    std::vector<int> steps;
    while (found < wanted && pos >= 0 && pos < n) {
        const int left = direction > 0 ? n - pos : pos + 1;
        const int count = first_window ? std::min(std::max(FIRST_WINDOW, wanted), left) : left;
        first_window = false;
        const int last = pos + direction * (count - 1);
        start_slot_scan(scan, std::min(pos, last), std::max(pos, last));
        const int need = wanted - found;
        steps.clear();
        int latest = 0;  // the latest kept step, once need are kept
        // A window of most of the entries, all kept: a look through the
        // kept bytes first, which costs less than visiting the window.
        const bool worth_a_look = scan.all_kept && scan.count > LOOK_FIRST_FROM && scan.count * 2 >= n;
        if (worth_a_look && !kept_texts_may_hold(scan, disk_terms)) scan.count = 0;
        for (int e; (e = next_in_slot_order(scan)) >= 0;) {
            if (escape_typed(watch)) return COLLECT_CANCELLED;
            const int step = (e - pos) * direction;
            // Once need matches are kept, an entry behind all of them cannot
            // be one of the earliest: it is not even read.
            if (static_cast<int>(steps.size()) == need && step > latest) continue;
            int length = 0;
            const uint8_t* disk = scanned_disk_text(scan, length);
            if (disk && !may_match(disk, length, disk_terms)) continue;
            const uint8_t* text = scanned_record(scan);
            if (!match_entry(text, query)) continue;
            // A match replaces the latest kept one once enough are kept.
            int into = static_cast<int>(steps.size());
            if (into == need) {
                auto it = std::max_element(steps.begin(), steps.end());
                into = static_cast<int>(it - steps.begin());
                *it = step;
            } else {
                steps.push_back(step);
            }
            if (static_cast<int>(steps.size()) == need) latest = *std::max_element(steps.begin(), steps.end());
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
    // One watch over the step's scans: an Esc typed during the first of
    // PREV PAGE's two stops the second too.
    EscapeWatch watch = start_escape_watch();
    return step_page(r, move, [&](int direction, int16_t& position, int wanted, ResultRow* out) {
        return collect(query, direction, position, wanted, out, watch);
    });
}

}  // namespace kem
