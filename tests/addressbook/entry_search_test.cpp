// The search over the open kind: terms, the one-field-per-term matching of
// SEARCH and RANDOM SEARCH, the kinds' one-term rules, collecting and paging
// result pages, Esc while a search runs, and damaged records.
#include "addressbook/entry_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/system.h"
#include "screen/keys.h"
#include "storage/char_codes.h"
#include "storage/record_texts.h"
#include "storage/storage_support.h"

namespace kem {
namespace {

// '|' stands for FIELD_END, '/' for LINE_BREAK, '#' for COMBINE_MARK.
std::string bytes_of(const std::string& s) {
    std::string b;
    for (char c : s)
        b += c == '|' ? static_cast<char>(FIELD_END)
             : c == '/' ? static_cast<char>(LINE_BREAK)
             : c == '#' ? static_cast<char>(COMBINE_MARK)
                        : c;
    return b;
}

EntryText entry_of(const std::string& s) {
    EntryText t{};
    std::string b = bytes_of(s);
    size_t n = std::min<size_t>(b.size(), RECORD_SIZE);
    for (size_t i = 0; i < n; ++i) t[i] = static_cast<uint8_t>(b[i]);
    if (n < t.size()) t[n] = TEXT_END;
    return t;
}

std::string first_field(const EntryText& t) {
    std::string s;
    for (uint8_t c : t) {
        if (c == FIELD_END || c == TEXT_END || c == 0) break;
        s += static_cast<char>(c);
    }
    return s;
}

const SearchRules TELEPHONE{0, -1, 9};
const SearchRules CARDS{1, 0, 15};
const SearchRules MEMO{-1, -1, 0};

SearchQuery query_of(SearchKind kind, const std::string& text, SearchRules rules = TELEPHONE) {
    SearchQuery q;
    std::string b = bytes_of(text);
    build_query(kind, reinterpret_cast<const uint8_t*>(b.data()), static_cast<int>(b.size()), rules, q);
    return q;
}

std::vector<std::string> terms_of(const SearchTerms& t) {
    std::vector<std::string> v;
    for (int i = 0; i < t.count; ++i)
        v.emplace_back(reinterpret_cast<const char*>(t.bytes.data() + t.start[static_cast<size_t>(i)]),
                       static_cast<size_t>(t.length[static_cast<size_t>(i)]));
    return v;
}

TEST(SearchTerms, CutAtCombineMarksAndEndedByAFieldEnd) {
    struct Case {
        const char* text;
        std::vector<std::string> terms;
    } cases[] = {
        {"SM", {"SM"}},
        {"SM#0171", {"SM", "0171"}},
        {"#", {"", ""}},
        {"A##B", {"A", "", "B"}},
        {"SM|ITH#X", {"SM"}},  // a FIELD_END ends the search text
        {"TWO/LINES#Z", {"TWO\xF0LINES", "Z"}},
    };
    for (const auto& c : cases) {
        SearchTerms t;
        std::string b = bytes_of(c.text);
        EXPECT_EQ(cut_search_terms(reinterpret_cast<const uint8_t*>(b.data()), static_cast<int>(b.size()), t),
                  static_cast<int>(c.terms.size()))
            << c.text;
        EXPECT_EQ(terms_of(t), c.terms) << c.text;
    }
}

TEST(SearchTerms, SixteenAtMostAndTheKindsLimits) {
    // 20 terms: the sixteenth is whole, everything after its mark is ignored.
    std::string text;
    for (int i = 1; i <= 20; ++i) text += (i > 1 ? "#T" : "T") + std::to_string(i);
    SearchQuery q = query_of(SearchKind::PREFIX, text, MEMO);
    ASSERT_EQ(q.terms.count, MAX_TERMS);
    EXPECT_EQ(terms_of(q.terms).back(), "T16");
    // A whole search text of 384 bytes fits.
    std::string full(SEARCH_TEXT_SIZE, 'A');
    full[100] = full[200] = '#';
    q = query_of(SearchKind::INSIDE, full, MEMO);
    EXPECT_EQ(terms_of(q.terms), (std::vector<std::string>{std::string(100, 'A'), std::string(99, 'A'),
                                                           std::string(183, 'A')}));

    auto accepted = [](int n, SearchRules rules) {
        std::string t = "A";
        for (int i = 1; i < n; ++i) t += "#A";
        SearchQuery q;
        std::string b = bytes_of(t);
        return build_query(SearchKind::PREFIX, reinterpret_cast<const uint8_t*>(b.data()),
                           static_cast<int>(b.size()), rules, q);
    };
    EXPECT_TRUE(accepted(9, TELEPHONE));
    EXPECT_FALSE(accepted(10, TELEPHONE));
    EXPECT_TRUE(accepted(15, CARDS));
    EXPECT_FALSE(accepted(16, CARDS));
    EXPECT_TRUE(accepted(20, MEMO));  // no limit: cut to 16
}

struct MatchCase {
    const char* why;
    SearchKind kind;
    const char* terms;
    const char* entry;
    bool found;
    SearchRules rules = TELEPHONE;
};

TEST(MatchEntry, EachTermTakesAFieldOfItsOwn) {
    const SearchKind P = SearchKind::PREFIX, R = SearchKind::INSIDE;
    const MatchCase cases[] = {
        {"one term begins the NAME", P, "SM", "SMITH|0171 123", true},
        {"one term must match the NAME, not the ADDRESS", P, "SM", "JONES|0181|SMALL STREET", false},
        {"one term does not match inside a field", P, "ITH", "SMITH|1", false},
        {"two terms in any two fields", P, "SM#0171", "JONES|0171 222|SMALL ST", true},
        {"two terms, the order of the fields does not matter", P, "0171#SM", "SMITH|0171 123", true},
        {"the second term has no field", P, "SM#0171", "SMITH|0181 123", false},
        {"two terms cannot share one field", P, "SM#SMI", "SMITH|0181", false},
        {"greedy: S takes the NAME, SM finds no free field", P, "S#SM", "SMITH|SAM", false},
        {"greedy: SM takes the NAME, S then SAM", P, "SM#S", "SMITH|SAM", true},
        {"a term never runs across a field end", P, "SMITH0", "SMITH|0171", false},
        {"a term longer than the text", P, "SMITHSON", "SMITH", false},
        {"case matters", P, "smith", "SMITH|1", false},
        {"a line break matches only a line break", P, "A/B", "A/B|1", true},
        {"a blank is no line break", P, "A B", "A/B|1", false},
        {"an empty term matches and takes no field", P, "#", "ANYONE", true},
        {"an empty term next to a real one", P, "SM##0171", "SMITH|0171", true},
        {"the NAME rule holds for SEARCH with one term only", P, "0171#", "SMITH|0171", true},
        {"random: inside the NAME", R, "ITH", "SMITH|1", true},
        {"random: inside the ADDRESS, one term", R, "ITH", "JONES|1|KEITH ST", true},
        {"random: two terms inside one field only", R, "ITH#MIT", "SMITH|123", false},
        {"random: the second term goes on in the next field", R, "ITH#ITH", "SMITH|1|KEITH", true},
        {"random: a used field is skipped, not searched on", R, "ITH#TH", "SMITH|12", false},
        {"random: the term at the very end of the text", R, "ST", "JONES|1|KEITH ST", true},
        {"random: never across a field end", R, "TH0", "SMITH|0171", false},
        {"random: case matters", R, "ith", "SMITH", false},
        {"cards: one term never matches the EMPLOYER", P, "ACME", "ACME|JONES", false, CARDS},
        {"cards: one term matches the NAME", P, "JO", "ACME|JONES", true, CARDS},
        {"cards: one term in another field is no match", P, "555", "ACME|JONES|555", false, CARDS},
        {"cards: several terms use any fields", P, "ACME#JO", "ACME|JONES", true, CARDS},
        {"cards: random search finds the EMPLOYER", R, "CME", "ACME|JONES", true, CARDS},
        {"memo: the beginning of the memo", P, "BUY", "BUY MILK/SHOP", true, MEMO},
        {"memo: a later line is not the beginning", P, "SHOP", "BUY MILK/SHOP", false, MEMO},
        {"memo: random search inside", R, "SHOP", "BUY MILK/SHOP", true, MEMO},
    };
    for (const auto& c : cases) {
        SearchQuery q = query_of(c.kind, c.terms, c.rules);
        EntryText e = entry_of(c.entry);
        EXPECT_EQ(match_entry(e.data(), q), c.found) << c.why;
    }
}

TEST(MatchEntry, NoTermNeedsMoreThanTheRecord) {
    // 384 bytes without TEXT_END: the fields run to the end of the slot.
    std::string text = "NAME|" + std::string(RECORD_SIZE - 5 - 3, 'X') + "XYZ";
    ASSERT_EQ(text.size(), static_cast<size_t>(RECORD_SIZE));
    EntryText e = entry_of(text);
    EXPECT_TRUE(match_entry(e.data(), query_of(SearchKind::INSIDE, "XYZ")));
    EXPECT_FALSE(match_entry(e.data(), query_of(SearchKind::INSIDE, "XYZ0")));
    EXPECT_TRUE(match_entry(e.data(), query_of(SearchKind::PREFIX, "NA#XXXXXXXX")));
    // A whole record of field ends: more fields than slots.
    EntryText ends;
    ends.fill(FIELD_END);
    EXPECT_TRUE(match_entry(ends.data(), query_of(SearchKind::PREFIX, "#")));
    EXPECT_FALSE(match_entry(ends.data(), query_of(SearchKind::INSIDE, "A")));
}

// A kind on disk in a temporary directory, written with the file-format
// builders, then opened as the mode opens it.
class SearchOverKind : public test::StorageTest {
protected:
    void make_kind(int kind, const std::vector<std::string>& entries) {
        std::vector<std::string> slots;
        std::vector<uint16_t> words;
        for (size_t i = 0; i < entries.size(); ++i) {
            slots.push_back(bytes_of(entries[i]));
            words.push_back(static_cast<uint16_t>((i + 1) | (i % 3 == 0 ? mark_bit : 0)));
        }
        write_kind(kind, test::data_file_of(slots), test::index_file_of(words));
    }
    void write_kind(int kind, const test::Bytes& data, const test::Bytes& index) {
        select_kind_files(kind);
        test::write_file_bytes(dir.file(kind_state.data_name.data()), data);
        test::write_file_bytes(dir.file(kind_state.index_name.data()), index);
        ASSERT_GE(open_kind(kind), 0);
    }
    static std::vector<int> positions(const ResultPage& p) {
        std::vector<int> v;
        for (int i = 0; i < p.count; ++i) v.push_back(p.rows[static_cast<size_t>(i)].position);
        return v;
    }
};

// 40 matches ("HIT 1" to "HIT 40") among 20 other entries; match k is at
// index position hit_pos(k).
std::vector<std::string> forty_hits() {
    std::vector<std::string> v;
    for (int k = 1; k <= 40; ++k) {
        v.push_back("HIT " + std::to_string(k) + "|" + std::to_string(k));
        if (k % 2 == 0) v.push_back("MISS " + std::to_string(k));
    }
    return v;
}
int hit_pos(int k) { return k - 1 + (k - 1) / 2; }
std::vector<int> hits(int from, int to) {
    std::vector<int> v;
    for (int k = from; k <= to; ++k) v.push_back(hit_pos(k));
    return v;
}

TEST_F(SearchOverKind, FortyMatchesPagedForwardAndBack) {
    make_kind(KIND_TELEPHONE, forty_hits());
    SearchQuery q = query_of(SearchKind::PREFIX, "HIT");
    ResultPage page;
    ASSERT_EQ(first_result_page(q, page), 17);
    EXPECT_EQ(positions(page), hits(1, 17));
    EXPECT_EQ(page.selected, 0);
    EXPECT_EQ(first_field(page.rows[0].text), "HIT 1");
    for (int i = 0; i < page.count; ++i)  // every third entry is marked
        EXPECT_EQ(page.rows[i].mark, page.rows[i].position % 3 == 0 ? mark_bit : 0) << i;

    EXPECT_EQ(step_result_page(q, page, MOVE_NEXT_PAGE), STEP_NEW_PAGE);
    EXPECT_EQ(positions(page), hits(18, 34));
    EXPECT_EQ(page.selected, 1);
    EXPECT_EQ(step_result_page(q, page, MOVE_NEXT_PAGE), STEP_NEW_PAGE);
    EXPECT_EQ(positions(page), hits(35, 40));
    EXPECT_EQ(first_field(page.rows[5].text), "HIT 40");
    EXPECT_EQ(page.forward, 0);
    EXPECT_EQ(step_result_page(q, page, MOVE_NEXT_PAGE), STEP_NONE);
    EXPECT_EQ(positions(page), hits(35, 40));

    EXPECT_EQ(step_result_page(q, page, MOVE_PREV_PAGE), STEP_NEW_PAGE);
    EXPECT_EQ(positions(page), hits(18, 34));
    EXPECT_EQ(step_result_page(q, page, MOVE_PREV_PAGE), STEP_NEW_PAGE);
    EXPECT_EQ(positions(page), hits(1, 17));
    // Back at the start: Shift+PgUp finds nothing before the page.
    EXPECT_EQ(page.backward, -1);
    EXPECT_EQ(step_result_page(q, page, MOVE_PREV_PAGE), STEP_NONE);
    // Forward again from the first page reaches the same pages.
    EXPECT_EQ(step_result_page(q, page, MOVE_NEXT_PAGE), STEP_NEW_PAGE);
    EXPECT_EQ(positions(page), hits(18, 34));
}

TEST_F(SearchOverKind, SteppingPastTheEdgesOfAPageSearchesOn) {
    make_kind(KIND_TELEPHONE, forty_hits());
    SearchQuery q = query_of(SearchKind::PREFIX, "HIT");
    ResultPage page;
    ASSERT_EQ(first_result_page(q, page), 17);
    // Shift+Up with nothing selected takes the last row; on the first row of
    // the first page there is nothing before it.
    EXPECT_EQ(step_result_page(q, page, MOVE_PREV_ENTRY), STEP_SELECTED);
    EXPECT_EQ(page.selected, 17);
    for (int i = 0; i < 16; ++i) step_result_page(q, page, MOVE_PREV_ENTRY);
    EXPECT_EQ(page.selected, 1);
    EXPECT_EQ(step_result_page(q, page, MOVE_PREV_ENTRY), STEP_NONE);
    EXPECT_EQ(positions(page), hits(1, 17));

    // Down to the bottom and one further: the page moves up a row.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(step_result_page(q, page, MOVE_NEXT_ENTRY), STEP_SELECTED);
    EXPECT_EQ(step_result_page(q, page, MOVE_NEXT_ENTRY), STEP_SCROLLED);
    EXPECT_EQ(positions(page), hits(2, 18));
    EXPECT_EQ(page.selected, 17);
    EXPECT_EQ(step_result_page(q, page, MOVE_NEXT_ENTRY), STEP_SCROLLED);
    EXPECT_EQ(positions(page), hits(3, 19));
    // Up to the top and one further: the matches that left come back.
    for (int i = 0; i < 16; ++i) step_result_page(q, page, MOVE_PREV_ENTRY);
    EXPECT_EQ(step_result_page(q, page, MOVE_PREV_ENTRY), STEP_SCROLLED);
    EXPECT_EQ(positions(page), hits(2, 18));
    EXPECT_EQ(step_result_page(q, page, MOVE_PREV_ENTRY), STEP_SCROLLED);
    EXPECT_EQ(positions(page), hits(1, 17));
    EXPECT_EQ(step_result_page(q, page, MOVE_PREV_ENTRY), STEP_NONE);
    // The match pushed out at the bottom is found again going forward.
    EXPECT_EQ(step_result_page(q, page, MOVE_NEXT_PAGE), STEP_NEW_PAGE);
    EXPECT_EQ(positions(page), hits(18, 34));

    // On the last, short page Shift+Down stops at its last row, and Shift+Up
    // on its first row brings the match before it in.
    step_result_page(q, page, MOVE_NEXT_PAGE);
    ASSERT_EQ(positions(page), hits(35, 40));
    for (int i = 0; i < 8; ++i) step_result_page(q, page, MOVE_NEXT_ENTRY);
    EXPECT_EQ(page.selected, 6);
    for (int i = 0; i < 5; ++i) step_result_page(q, page, MOVE_PREV_ENTRY);
    EXPECT_EQ(step_result_page(q, page, MOVE_PREV_ENTRY), STEP_SCROLLED);
    EXPECT_EQ(positions(page), hits(34, 40));
}

TEST_F(SearchOverKind, FewMatchesAndNone) {
    make_kind(KIND_TELEPHONE, {"ADAMS|1", "SMITH|2", "SMYTHE|3", "ZED|SM 4"});
    ResultPage page;
    page.count = 3;  // an older page, left alone when nothing is found
    page.forward = 7;
    EXPECT_EQ(first_result_page(query_of(SearchKind::PREFIX, "XX"), page), 0);
    EXPECT_EQ(page.count, 3);
    EXPECT_EQ(page.forward, 7);
    SearchQuery q = query_of(SearchKind::PREFIX, "SM");
    ASSERT_EQ(first_result_page(q, page), 2);
    EXPECT_EQ(positions(page), (std::vector<int>{1, 2}));
    EXPECT_EQ(page.forward, 0);
    EXPECT_EQ(step_result_page(q, page, MOVE_NEXT_PAGE), STEP_NONE);
    EXPECT_EQ(step_result_page(q, page, MOVE_PREV_PAGE), STEP_NEW_PAGE);  // the first page again
    EXPECT_EQ(positions(page), (std::vector<int>{1, 2}));
    EXPECT_EQ(page.selected, 1);
    // Backward collecting from the end of the index.
    ResultRow rows[4];
    int16_t pos = 3;
    EXPECT_EQ(collect_matches(query_of(SearchKind::INSIDE, "SM"), -1, pos, 4, rows), 3);
    EXPECT_EQ(pos, -1);
    EXPECT_EQ(rows[0].position, 3);
    EXPECT_EQ(rows[2].position, 1);
}

// Every pair of a term's letters may stand in every entry (the NAME of
// each, the EX of each FREE TEXT) while the term stands in one: it is
// found there, at a field's start for SEARCH and anywhere for RANDOM
// SEARCH, whichever of its pairs is the rare one.
TEST_F(SearchOverKind, ATermIsFoundWhereverItsRarePairStands) {
    const struct {
        const char* entry;
        SearchKind kind;
        const char* term;
        int found;
    } cases[] = {
        {"NAMEX", SearchKind::PREFIX, "NAMEX", 1},
        {"ZED|NAMEX", SearchKind::PREFIX, "NAMEX", 1},
        {"ZED NAMEX", SearchKind::PREFIX, "NAMEX", 0},
        {"ZED NAMEX", SearchKind::INSIDE, "NAMEX", 1},
        {"ZED|FREETEXTQ", SearchKind::INSIDE, "TEXTQ", 1},
        {"ZED|QTEXT", SearchKind::PREFIX, "QTEXT", 1},
        {"ZQTEXT", SearchKind::PREFIX, "QTEXT", 0},
        {"ZQTEXT", SearchKind::INSIDE, "QTEXT", 1},
        {"ZED|NAMEY", SearchKind::PREFIX, "NAMEX", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " / " + c.term);
        // More kept bytes than the few pieces the pairs are counted in.
        std::vector<std::string> entries;
        for (int k = 0; k < 3000; ++k) entries.push_back("NAME" + std::to_string(k) + "|FREE TEXT " + std::to_string(k));
        entries.insert(entries.begin() + 1777, c.entry);
        make_kind(KIND_TELEPHONE, entries);
        ResultPage page;
        // Rules that let a one-term SEARCH match in any field.
        EXPECT_EQ(first_result_page(query_of(c.kind, c.term, MEMO), page), c.found);
        if (c.found) {
            EXPECT_EQ(positions(page), std::vector<int>{1777});
        }
        leave_kind();
    }
}

// Keys typed while the search runs arrive through the pump.
struct TypedDuringSearch {
    static inline int pumps = 0;
    static inline int at = 0;
    static inline BiosKey key{};
    static void hook() {
        if (++pumps == at) push_bios_key(key);
    }
    static void arm(int at_pump, BiosKey k) {
        pumps = 0;
        at = at_pump;
        key = k;
        sys.pump_hook = hook;
    }
};

TEST_F(SearchOverKind, EscTypedWhileSearchingStopsIt) {
    std::vector<std::string> many(3000, "MISS|1");
    many.push_back("HIT|2");
    make_kind(KIND_TELEPHONE, many);
    SearchQuery q = query_of(SearchKind::INSIDE, "HIT");
    const BiosKey esc{27, SCAN_ESC, 0};
    const BiosKey shift_down{0, SCAN_DOWN, SHIFT_LEFT};

    // Esc typed early in the scan stops it; a key typed ahead of the search
    // stays queued for what follows.
    clear_bios_keys();
    push_bios_key(shift_down);
    TypedDuringSearch::arm(3, esc);
    ResultPage page;
    EXPECT_EQ(first_result_page(q, page), COLLECT_CANCELLED);
    EXPECT_LT(TypedDuringSearch::pumps, 10);  // it stopped at once, not after the scan
    EXPECT_EQ(page.count, 0);
    ASSERT_EQ(bios_keys_waiting(), 1u);
    uint8_t ch = 0, scan = 0, shift = 0;
    read_bios_key(ch, scan, shift);
    EXPECT_EQ(scan, SCAN_DOWN);

    // An Esc typed before the search began is meant for the screen after it.
    clear_bios_keys();
    sys.pump_hook = nullptr;
    push_bios_key(esc);
    EXPECT_EQ(first_result_page(q, page), 1);
    EXPECT_EQ(bios_keys_waiting(), 1u);

    // Another key typed during the search neither stops it nor is lost, and
    // the keys stay in the order they were typed.
    clear_bios_keys();
    push_bios_key(esc);
    TypedDuringSearch::arm(2, BiosKey{'X', 45, 0});
    EXPECT_EQ(first_result_page(q, page), 1);
    ASSERT_EQ(bios_keys_waiting(), 2u);
    read_bios_key(ch, scan, shift);
    EXPECT_EQ(ch, 27);
    read_bios_key(ch, scan, shift);
    EXPECT_EQ(ch, 'X');

    sys.pump_hook = nullptr;
}

TEST_F(SearchOverKind, EscTypedWhilePagingLeavesThePage) {
    std::vector<std::string> entries(60, "HIT|1");
    entries.insert(entries.end(), 3000, "MISS|1");
    entries.push_back("HIT|2");
    make_kind(KIND_TELEPHONE, entries);
    SearchQuery q = query_of(SearchKind::INSIDE, "HIT");
    ResultPage page;
    ASSERT_EQ(first_result_page(q, page), 17);
    ASSERT_EQ(step_result_page(q, page, MOVE_NEXT_PAGE), STEP_NEW_PAGE);
    ASSERT_EQ(step_result_page(q, page, MOVE_NEXT_PAGE), STEP_NEW_PAGE);
    ResultPage before = page;
    ASSERT_EQ(before.forward, 51);
    // The next page would take hits 51-59 and then the long run of misses.
    TypedDuringSearch::arm(3, BiosKey{27, SCAN_ESC, 0});
    EXPECT_EQ(step_result_page(q, page, MOVE_NEXT_PAGE), COLLECT_CANCELLED);
    EXPECT_EQ(page.forward, before.forward);
    EXPECT_EQ(page.backward, before.backward);
    EXPECT_EQ(positions(page), positions(before));
    EXPECT_EQ(bios_keys_waiting(), 0u);  // the Esc was taken
    sys.pump_hook = nullptr;
    EXPECT_EQ(step_result_page(q, page, MOVE_NEXT_PAGE), STEP_NEW_PAGE);
    EXPECT_EQ(positions(page), (std::vector<int>{51, 52, 53, 54, 55, 56, 57, 58, 59, 3060}));
}

TEST_F(SearchOverKind, DamagedRecordsAreSearchedInsideTheirSlot) {
    // Slot 1: 384 bytes without TEXT_END, its last bytes "XYZ"; slot 2
    // begins with "W", so a search reading on past slot 1 would find XYZW.
    // Slot 3 holds a disk byte without an internal code after "SMITH".
    int no_code = -1;
    for (int d = 1; d < 256 && no_code < 0; ++d)
        if (disk_to_memory(static_cast<uint8_t>(d)) == 0) no_code = d;
    ASSERT_GT(no_code, 0);
    test::Bytes data;
    std::string full = "NAME" + std::string(RECORD_SIZE - 4 - 3, 'X') + "XYZ";
    data.insert(data.end(), full.begin(), full.end());
    auto w = test::disk_record("WALL");
    data.insert(data.end(), w.begin(), w.end());
    auto odd = test::disk_record(bytes_of("SMITH?JONES|0171"));
    odd[5] = static_cast<uint8_t>(no_code);
    data.insert(data.end(), odd.begin(), odd.end());
    auto end = test::disk_end_marker();
    data.insert(data.end(), end.begin(), end.end());
    write_kind(KIND_TELEPHONE, data, test::index_file_of({1, 2, 3}));
    ASSERT_EQ(kind_state.entry_count, 3);

    struct Case {
        SearchKind kind;
        const char* terms;
        std::vector<int> found;
    } cases[] = {
        {SearchKind::INSIDE, "XYZ", {0}},
        {SearchKind::INSIDE, "XYZW", {}},
        {SearchKind::PREFIX, "NAMEXX", {0}},
        {SearchKind::PREFIX, "SMITH", {2}},
        {SearchKind::INSIDE, "JONES", {}},  // the text ends at the byte without a code
        {SearchKind::INSIDE, "A", {0, 1}},
    };
    for (const auto& c : cases) {
        ResultPage page;
        int n = first_result_page(query_of(c.kind, c.terms), page);
        EXPECT_EQ(n, static_cast<int>(c.found.size())) << c.terms;
        EXPECT_EQ(positions(page), n > 0 ? c.found : std::vector<int>{}) << c.terms;
    }
    ResultPage page;
    ASSERT_EQ(first_result_page(query_of(SearchKind::INSIDE, "XYZ"), page), 1);
    EXPECT_EQ(std::string(page.rows[0].text.begin(), page.rows[0].text.end()), full);
}

// The search reads the records in slot order, in large pieces past the
// record cache, and looks at their disk bytes before it matches them.  None
// of that may change what is found: random records (field ends, line
// breaks, codes without a diary code, texts that fill their slot), stored
// in a shuffled order of arrival, open or scrambled, and random queries,
// against a plain scan entry by entry through the cache.
class SlotOrderSearch : public SearchOverKind {
protected:
    std::mt19937 rng{20261225};
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

    // Disk bytes: letters, the field end and line break, the code of 15h,
    // a disk code without an internal one and a national letter.  Texts of
    // every length up to some blocks of the search's 16-byte steps, and now
    // and then bytes behind the end, as a damaged record has them (no part
    // of its text, an FFh among them).
    test::Bytes random_disk_record() {
        static const uint8_t pool[] = {'A', 'B', 'C', 'A', 'B', 0x8E, 0x8E, 0x8F, 0xF7, 0x01, 0xCA};
        test::Bytes r(RECORD_SIZE, 0);
        int length = pick(8) == 0 ? RECORD_SIZE : pick(3) == 0 ? pick(90) : pick(24);
        for (int i = 0; i < length; ++i) r[static_cast<size_t>(i)] = pool[pick(sizeof pool)];
        if (length < RECORD_SIZE) {
            r[static_cast<size_t>(length)] = 0xFF;
            if (pick(6) == 0)
                for (int i = length + 1 + pick(4), e = std::min(RECORD_SIZE, i + pick(12)); i < e; ++i)
                    r[static_cast<size_t>(i)] = pick(5) ? pool[pick(sizeof pool)] : 0xFF;
        }
        return r;
    }
    // Internal codes: letters, the line break, 15h, 80h, a code without a
    // disk code, and COMBINE marks between terms.
    std::string random_query_text() {
        static const char pool[] = {'A', 'B', 'C', 'A', 'B', '/', '\x15', '\x80', '\x98'};
        std::string s;
        int terms = 1 + pick(3);
        for (int t = 0; t < terms; ++t) {
            if (t) s += '#';
            int n = pick(4);
            for (int i = 0; i < n; ++i) s += pool[pick(sizeof pool)];
        }
        return s;
    }
    void make_random_kind(int n, bool secret) {
        std::vector<int> slot(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) slot[static_cast<size_t>(i)] = i;
        std::shuffle(slot.begin(), slot.end(), rng);
        std::vector<test::Bytes> records(static_cast<size_t>(n));
        for (auto& r : records) r = random_disk_record();
        test::Bytes data;
        std::vector<uint16_t> words;
        for (int s = 0; s < n; ++s) {
            test::Bytes r = records[static_cast<size_t>(s)];
            if (secret) test::model_scramble(r.data(), RECORD_SIZE, 0x3C);
            data.insert(data.end(), r.begin(), r.end());
        }
        auto end = test::disk_end_marker(secret, 0x3C);
        data.insert(data.end(), end.begin(), end.end());
        for (int k = 0; k < n; ++k) words.push_back(static_cast<uint16_t>((slot[static_cast<size_t>(k)] + 1) | (k % 5 ? 0 : mark_bit)));
        kind_state.secret_set_active = secret ? 1 : 0;
        kind_state.area_key = 0x3C;
        select_kind_files(KIND_TELEPHONE);
        test::write_file_bytes(dir.file(kind_state.data_name.data()), data);
        test::write_file_bytes(dir.file(kind_state.index_name.data()), test::index_file_of(words));
        ASSERT_GE(open_kind(KIND_TELEPHONE, secret, 0x3C), 0);
        ASSERT_EQ(kind_state.entry_count, n);
    }

    // Entry by entry through the cache, as collect_matches is specified.
    static int plain_collect(const SearchQuery& q, int direction, int16_t& position, int wanted, ResultRow* out) {
        int n = kind_state.entry_count, found = 0;
        for (int e = position; e >= 0 && e < n; e += direction) {
            if (!match_entry(entry_at_position(e), q)) continue;
            out[found].position = static_cast<int16_t>(e);
            out[found].mark = static_cast<uint16_t>(index_word(e) & mark_bit);
            std::memcpy(out[found].text.data(), entry_at_position(e), RECORD_SIZE);
            if (++found == wanted) {
                e += direction;
                position = static_cast<int16_t>(e >= n ? 0 : e);
                return found;
            }
        }
        position = static_cast<int16_t>(direction > 0 ? 0 : -1);
        return found;
    }

    void expect_same_as_plain_scan(int queries) {
        const SearchRules rules[] = {TELEPHONE, CARDS, MEMO};
        const int n = kind_state.entry_count;
        for (int i = 0; i < queries; ++i) {
            std::string text = random_query_text();
            SearchKind kind = pick(2) ? SearchKind::PREFIX : SearchKind::INSIDE;
            SearchQuery q = query_of(kind, text, rules[pick(3)]);
            int direction = pick(2) ? 1 : -1;
            int wanted = pick(3) ? RESULTS_PER_PAGE : 1 + pick(3);
            int16_t start = static_cast<int16_t>(pick(4) ? (direction > 0 ? 0 : n - 1) : pick(n));
            std::array<ResultRow, RESULTS_PER_PAGE> got, want;
            int16_t got_pos = start, want_pos = start;
            int found = collect_matches(q, direction, got_pos, wanted, got.data());
            int expected = plain_collect(q, direction, want_pos, wanted, want.data());
            std::string what = "query " + text + (kind == SearchKind::PREFIX ? " SEARCH" : " RANDOM SEARCH") + " from " +
                               std::to_string(start) + " direction " + std::to_string(direction);
            ASSERT_EQ(found, expected) << what;
            EXPECT_EQ(got_pos, want_pos) << what;
            for (int r = 0; r < found; ++r) {
                EXPECT_EQ(got[static_cast<size_t>(r)].position, want[static_cast<size_t>(r)].position) << what;
                EXPECT_EQ(got[static_cast<size_t>(r)].mark, want[static_cast<size_t>(r)].mark) << what;
                EXPECT_TRUE(got[static_cast<size_t>(r)].text == want[static_cast<size_t>(r)].text) << what;
            }
        }
    }
};

TEST_F(SlotOrderSearch, FindsWhatAPlainScanFinds) {
    make_random_kind(900, false);
    expect_same_as_plain_scan(400);
    // And with the records read from the file, as where none is kept.
    record_io::forget_records();
    expect_same_as_plain_scan(100);
}

TEST_F(SlotOrderSearch, FindsWhatAPlainScanFindsInTheSecretSet) {
    make_random_kind(300, true);
    expect_same_as_plain_scan(150);
}

}  // namespace
}  // namespace kem
