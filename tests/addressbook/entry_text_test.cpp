#include "addressbook/entry_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/book_files.h"

namespace kem {
namespace {

using test::entry_text;

std::string show(const EntryText& t) {
    std::string s;
    for (uint8_t c : t) {
        if (c == TEXT_END || c == 0) break;
        s += c == FIELD_END ? '|' : c == LINE_BREAK ? '/' : static_cast<char>(c);
    }
    return s;
}

int sign(int v) { return (v > 0) - (v < 0); }

struct OrderCase {
    const char* a;
    const char* b;
    int expected;  // sign of compare_entries(a, 0, b)
};

TEST(CompareEntries, CollatingOrder) {
    const OrderCase cases[] = {
        {"Zeta", "alpha", -1},          // capitals before small letters
        {"AB", "ABC", -1},              // the shorter NAME first
        {"ABC", "AB", 1},
        {"SMITH/JOHN", "SMITH", 1},     // a line break sorts after the field's end
        {"SMITH/", "SMITHZ", 1},        // ... and after every character
        {"SMITH|0171", "SMITH|0181", 0},  // only the first field counts
        {"SMITH|", "SMITH", 0},
        {"", "A", -1},
        {"", "", 0},
        {"B", "A|Z", 1},
    };
    for (const auto& c : cases) {
        EntryText a = entry_text(c.a), b = entry_text(c.b);
        EXPECT_EQ(sign(compare_entries(a.data(), 0, b.data())), c.expected) << c.a << " vs " << c.b;
    }
}

TEST(CompareEntries, FollowsDiaryOrderNotCodePage) {
    // Internal 0x80 (C cedilla) is diary code 0xCA, internal 0xA0 is 0xB0:
    // code page order would put 0x80 first, the diary puts it after.
    EntryText a{}, b{};
    a[0] = 0x80;
    a[1] = TEXT_END;
    b[0] = 0xA0;
    b[1] = TEXT_END;
    EXPECT_GT(compare_entries(a.data(), 0, b.data()), 0);
    // Internal 0x15 weighs as 0x15 although its disk code is F7h.
    a[0] = 0x15;
    b[0] = ' ';
    EXPECT_LT(compare_entries(a.data(), 0, b.data()), 0);
}

TEST(CompareEntries, StartByteAndFullSlot) {
    EntryText a = entry_text("X|SMITH"), b = entry_text("SMITH");
    EXPECT_EQ(compare_entries(a.data(), 2, b.data()), 0);
    // Two slots full of the same letter without TEXT_END: nothing beyond
    // byte 383 is read and they compare equal.
    EntryText full_a, full_b;
    full_a.fill('A');
    full_b.fill('A');
    EXPECT_EQ(compare_entries(full_a.data(), 0, full_b.data()), 0);
    EXPECT_EQ(compare_entries(full_a.data(), 300, full_b.data()), 0);
}

TEST(CompareFields, SecondFieldAndAbsentField) {
    EntryText a = entry_text("ACME|BROWN"), b = entry_text("ACME|ADAMS"), c = entry_text("ACME");
    EXPECT_GT(compare_by_rule(a.data(), b.data(), SortRule::FIRST_THEN_SECOND), 0);
    EXPECT_EQ(compare_by_rule(a.data(), b.data(), SortRule::FIRST_FIELD), 0);
    // A card without a second field sorts before one with it.
    EXPECT_LT(compare_by_rule(c.data(), b.data(), SortRule::FIRST_THEN_SECOND), 0);
}

TEST(ComparePrefix, Cases) {
    struct Case {
        const char* text;
        int start;
        const char* pattern;
        bool match;
    } cases[] = {
        {"SMITH|0171", 0, "SM", true},
        {"SMITH|0171", 0, "SMITH", true},
        {"SM|ITH", 0, "SMI", false},          // never across a field end
        {"SMITH|0171", 0, "SMITHS", false},
        {"SMITH|0171", 6, "0171", true},
        {"SMITH|0171", 0, "sm", false},       // case-sensitive
        {"SM/ITH", 0, "SM/", true},           // a line break matches a line break
        {"SM/ITH", 0, "SMI", false},
    };
    for (const auto& c : cases) {
        EntryText t = entry_text(c.text);
        EntryText p = entry_text(c.pattern);
        int n = static_cast<int>(std::string(c.pattern).size());
        EXPECT_EQ(compare_prefix(t.data(), c.start, p.data(), n) == 0, c.match) << c.text << " / " << c.pattern;
    }
}

TEST(ComparePrefix, StopsAtTheSlotEnd) {
    EntryText full;
    full.fill('A');
    EntryText pattern;
    pattern.fill('A');
    EXPECT_EQ(compare_prefix(full.data(), 380, pattern.data(), 4), 0);
    EXPECT_NE(compare_prefix(full.data(), 380, pattern.data(), 5), 0);
}

std::vector<int> lines_of(const EntryText& t) {
    DisplayLines lines;
    int n = split_display_lines(t.data(), lines);
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(lines.length[static_cast<size_t>(i)]);
    for (int i = n; i < MAX_DISPLAY_LINES; ++i) EXPECT_EQ(lines.length[static_cast<size_t>(i)], 0);
    EXPECT_EQ(lines.count, n);
    return v;
}

TEST(SplitDisplayLines, Cases) {
    const std::string n31(31, 'N'), n32(32, 'N'), n33(33, 'N'), n64(64, 'N');
    struct Case {
        std::string text;
        std::vector<int> lines;
    } cases[] = {
        {"", {}},
        {"SMITH|0171", {6, 4}},
        {n31 + "|X", {32, 1}},           // 31 characters and the separator
        {n32 + "|X", {32, 1, 1}},        // a 32-character NAME: the second line only the separator
        {n33, {32, 1}},
        {n64, {32, 32}},
        {"A/B/|C", {2, 2, 1, 1}},
    };
    for (const auto& c : cases) EXPECT_EQ(lines_of(entry_text(c.text)), c.lines) << c.text;
}

TEST(SplitDisplayLines, DamagedTextStaysInItsSlot) {
    EntryText full;
    full.fill('A');  // no TEXT_END at all
    std::vector<int> v = lines_of(full);
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(display_line_offset(DisplayLines{}, 3), 0);
    DisplayLines lines;
    split_display_lines(full.data(), lines);
    EXPECT_EQ(display_line_offset(lines, 12), RECORD_SIZE);
}

TEST(NormalizeEntry, Cases) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"SMITH//", "SMITH"},
        {"SMITH//|0171/|", "SMITH|0171"},
        {"SMITH|0171||||", "SMITH|0171"},     // trailing empty fields vanish
        {"SMITH||ROAD", "SMITH||ROAD"},       // an empty field in the middle stays
        {"SMITH|/|//", "SMITH"},
        {"A/B", "A/B"},
    };
    for (const auto& c : cases) {
        EntryText t = entry_text(c.in);
        // Garbage behind the end must not survive.
        size_t end = std::string(c.in).size() + 1;
        for (size_t i = end; i < end + 5; ++i) t[i] = 'Q';
        int len = normalize_entry(t.data());
        EXPECT_EQ(show(t), c.out) << c.in;
        EXPECT_EQ(len, static_cast<int>(std::string(c.out).size()));
        EXPECT_EQ(t[static_cast<size_t>(len)], TEXT_END);
        for (size_t i = static_cast<size_t>(len) + 1; i < t.size(); ++i) ASSERT_EQ(t[i], 0) << c.in << " at " << i;
    }
}

TEST(NormalizeEntry, FullSlotKeepsNoTextEnd) {
    EntryText full;
    full.fill('A');
    EXPECT_EQ(normalize_entry(full.data()), RECORD_SIZE);
    EXPECT_EQ(full[RECORD_SIZE - 1], 'A');
}

TEST(EntryFields, OffsetsAndContent) {
    EntryText t = entry_text("SMITH||ROAD");
    EXPECT_EQ(field_offset(t.data(), 0), 0);
    EXPECT_EQ(field_offset(t.data(), 1), 6);
    EXPECT_EQ(field_offset(t.data(), 2), 7);
    EXPECT_EQ(field_offset(t.data(), 3), -1);
    EXPECT_TRUE(field_has_text(t.data(), 0));
    EXPECT_FALSE(field_has_text(t.data(), 1));
    EXPECT_FALSE(field_has_text(entry_text("//|X").data(), 0));
    EXPECT_FALSE(has_combine_mark(t.data()));
    t[2] = COMBINE_MARK;
    EXPECT_TRUE(has_combine_mark(t.data()));
}

// An in-memory index for the binary search.
struct Entries {
    std::vector<EntryText> texts;
    static const uint8_t* at(int pos, void* context) {
        return static_cast<Entries*>(context)->texts[static_cast<size_t>(pos)].data();
    }
    // Stores like the index does: at the sorted place.  Returns the place.
    int add(const std::string& s, SortRule rule = SortRule::FIRST_FIELD) {
        EntryText t = entry_text(s);
        int p = find_insert_position(t.data(), static_cast<int>(texts.size()), at, this, rule);
        texts.insert(texts.begin() + p, t);
        return p;
    }
    std::vector<std::string> shown() const {
        std::vector<std::string> v;
        for (const auto& t : texts) v.push_back(show(t));
        return v;
    }
};

TEST(FindInsertPosition, SortsAndKeepsStoreOrderOfEquals) {
    Entries e;
    EXPECT_EQ(e.add("SMITH|1"), 0);
    EXPECT_EQ(e.add("alpha"), 1);
    EXPECT_EQ(e.add("Zeta"), 1);
    EXPECT_EQ(e.add("SMITH|2"), 1);
    EXPECT_EQ(e.add("AB"), 0);
    EXPECT_EQ(e.add("ABC"), 1);
    EXPECT_EQ(e.add("SMITH/X"), 4);  // after both plain SMITHs
    EXPECT_EQ(e.add("SMITH|3"), 4);  // a third SMITH goes after the other two
    EXPECT_EQ(e.shown(), (std::vector<std::string>{"AB", "ABC", "SMITH|1", "SMITH|2", "SMITH|3", "SMITH/X", "Zeta",
                                                   "alpha"}));
}

TEST(FindInsertPosition, LargeIndexMatchesLinearScan) {
    Entries e;
    // Keys with many duplicates, in a scrambled arrival order.
    for (int i = 0; i < 300; ++i) {
        int k = (i * 37) % 23;
        std::string key(1, static_cast<char>('A' + k));
        e.add(key + "|" + std::to_string(i));
    }
    for (size_t i = 1; i < e.texts.size(); ++i)
        ASSERT_LE(compare_entries(e.texts[i - 1].data(), 0, e.texts[i].data()), 0) << i;
    // Equal keys keep arrival order: the numbers behind each key increase.
    for (size_t i = 1; i < e.texts.size(); ++i) {
        if (e.texts[i - 1][0] != e.texts[i][0]) continue;
        EXPECT_LT(std::stoi(show(e.texts[i - 1]).substr(2)), std::stoi(show(e.texts[i]).substr(2)));
    }
}

TEST(FindInsertPosition, BusinessCardsBySecondField) {
    Entries e;
    e.add("ACME|SMITH", SortRule::FIRST_THEN_SECOND);
    e.add("BETA|ADAMS", SortRule::FIRST_THEN_SECOND);
    EXPECT_EQ(e.add("ACME|BROWN", SortRule::FIRST_THEN_SECOND), 0);
    EXPECT_EQ(e.add("ACME|SMITH|2", SortRule::FIRST_THEN_SECOND), 2);
    EXPECT_EQ(e.shown(), (std::vector<std::string>{"ACME|BROWN", "ACME|SMITH", "ACME|SMITH|2", "BETA|ADAMS"}));
}

}  // namespace
}  // namespace kem
