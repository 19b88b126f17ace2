#include "addressbook/card_groups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "addressbook/entry_store.h"
#include "storage/storage_support.h"
#include "support/book_files.h"

namespace kem {
namespace {

using test::entry_text;
using test::raw_text;
using test::shown_text;

class CardGroups : public test::StorageTest {
protected:
    void SetUp() override {
        StorageTest::SetUp();
        prog.current_kind = KIND_BUSINESS_CARD;
        init_card_groups();
        open_kind(KIND_BUSINESS_CARD);
    }
    int store(const std::string& s, int edited = -1, uint16_t mark = 0) {
        EntryText t = entry_text(s);
        int pos = -1;
        int r = store_card(t.data(), edited, mark, pos);
        return r == STORE_OK ? pos : r;
    }
    // The index as "H EMPLOYER|NAME" (head) or "  EMPLOYER|NAME".
    std::vector<std::string> listing() {
        std::vector<std::string> v;
        for (int i = 0; i < kind_state.entry_count; ++i)
            v.push_back(std::string((index_word(i) & group_head_bit) ? "H " : "  ") + shown_text(entry_at_position(i)));
        return v;
    }
    static std::vector<std::string> employers(const GroupPage& page) {
        std::vector<std::string> v;
        for (int r = 0; r < page.count; ++r) {
            std::string t = shown_text(page.rows[static_cast<size_t>(r)].text.data());
            v.push_back(t.substr(0, t.find('|')));
        }
        return v;
    }
    void write_pair(const std::vector<std::string>& slots, const std::vector<uint16_t>& words) {
        close_kind_files();
        std::vector<std::string> records;
        for (const std::string& t : slots) records.push_back(raw_text(t));
        test::write_file_bytes(dir.file("KEMTOOL.BSI"), test::data_file_of(records));
        test::write_file_bytes(dir.file("KEMTOOL.BMK"), test::index_file_of(words));
        open_kind(KIND_BUSINESS_CARD);
    }
};

// Employer n as a sortable name: E01, E02, ...
std::string employer(int n) {
    char b[8];
    std::snprintf(b, sizeof b, "E%02d", n);
    return b;
}

TEST_F(CardGroups, CardsGroupByEmployerAndStepWithinTheirGroup) {
    store("ACME|CAROL");
    store("BETA|XAVER|0171");
    store("ACME|ALICE");
    store("ACME|BOB");
    EXPECT_EQ(listing(), (std::vector<std::string>{"H ACME|ALICE", "  ACME|BOB", "  ACME|CAROL", "H BETA|XAVER|0171"}));
    EXPECT_EQ(count_groups(), 2);
    EXPECT_EQ(kind_state.entry_count, 4);

    GroupPage page;
    EXPECT_EQ(first_group_page(page), 2);
    EXPECT_EQ(employers(page), (std::vector<std::string>{"ACME", "BETA"}));
    EXPECT_EQ(page.selected, 0);

    // Down walks ACME's cards and stops before BETA's head; Up walks back.
    EXPECT_EQ(next_card_in_group(0), 1);
    EXPECT_EQ(next_card_in_group(1), 2);
    EXPECT_EQ(next_card_in_group(2), -1);
    EXPECT_EQ(next_card_in_group(3), -1);
    EXPECT_EQ(previous_card_in_group(2), 1);
    EXPECT_EQ(previous_card_in_group(1), 0);
    EXPECT_EQ(previous_card_in_group(0), -1);
    EXPECT_EQ(previous_card_in_group(3), -1);
    CardGroup g = card_group(2);
    EXPECT_EQ(g.start, 0);
    EXPECT_EQ(g.size, 3);
    EXPECT_EQ(g.offset, 2);
}

TEST_F(CardGroups, EveryStoreKeepsTheHeadOnTheFirstCardOfEachGroup) {
    struct Step {
        std::string text;
        int edited;
        std::vector<std::string> after;
    };
    const std::vector<Step> steps = {
        {"ACME|BOB", -1, {"H ACME|BOB"}},
        {"ACME|CAROL", -1, {"H ACME|BOB", "  ACME|CAROL"}},
        // A new first card of the group takes the bit from the old head.
        {"ACME|ALICE", -1, {"H ACME|ALICE", "  ACME|BOB", "  ACME|CAROL"}},
        // A new group in front of all others.
        {"AAA|ZED", -1, {"H AAA|ZED", "H ACME|ALICE", "  ACME|BOB", "  ACME|CAROL"}},
        {"BETA|X", -1, {"H AAA|ZED", "H ACME|ALICE", "  ACME|BOB", "  ACME|CAROL", "H BETA|X"}},
        // The head's EMPLOYER changes: the next ACME card heads ACME, the
        // changed card heads its own group at the end.
        {"ZETA|ALICE", 1, {"H AAA|ZED", "H ACME|BOB", "  ACME|CAROL", "H BETA|X", "H ZETA|ALICE"}},
        // A head that joins the group in front of it loses the bit.
        {"AAA|ZEE", 3, {"H AAA|ZED", "  AAA|ZEE", "H ACME|BOB", "  ACME|CAROL", "H ZETA|ALICE"}},
        // The last card of a group becomes the head of that group by NAME.
        {"ACME|ADAM", 3, {"H AAA|ZED", "  AAA|ZEE", "H ACME|ADAM", "  ACME|BOB", "H ZETA|ALICE"}},
        // A group of one moves into the middle of another.
        {"ACME|AXEL", 4, {"H AAA|ZED", "  AAA|ZEE", "H ACME|ADAM", "  ACME|AXEL", "  ACME|BOB"}},
        // A line break inside makes another EMPLOYER, which sorts after ACME.
        {"ACME/X|ANN", -1, {"H AAA|ZED", "  AAA|ZEE", "H ACME|ADAM", "  ACME|AXEL", "  ACME|BOB", "H ACME/X|ANN"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.text);
        ASSERT_GE(store(s.text, s.edited), 0);
        EXPECT_EQ(listing(), s.after);
    }
    EXPECT_EQ(count_groups(), 3);
    // The bits are what the index file keeps.
    leave_kind();
    open_kind(KIND_BUSINESS_CARD);
    EXPECT_EQ(listing(), steps.back().after);
}

TEST_F(CardGroups, ACardWithoutEmployerOrNameIsNotStored) {
    ASSERT_EQ(store("ACME|BOB"), 0);
    for (const char* text : {"|BOB", "//|BOB", "ACME", "ACME|", "ACME|//", "", "|"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(store(text), STORE_REFUSED);
        EXPECT_EQ(store(text, 0), STORE_REFUSED);
    }
    EXPECT_EQ(listing(), (std::vector<std::string>{"H ACME|BOB"}));
    leave_kind();
    test::DiskPair disk = test::read_pair(data_path(), index_path());
    ASSERT_EQ(disk.entries.size(), 1u);
    EXPECT_EQ(disk.entries[0].text, std::string("ACME\xE0" "BOB"));
    EXPECT_EQ(test::read_file_bytes(data_path()).size(), 2u * RECORD_SIZE);
}

TEST_F(CardGroups, EmployerPagesPageAndStepLikeSearchResults) {
    // 40 employers with one to three cards each, stored out of order.
    std::vector<int> heads;  // index position of each employer's head
    for (int e = 40; e >= 1; --e)
        for (int c = 0; c < 1 + e % 3; ++c) ASSERT_GE(store(employer(e) + "|N" + std::to_string(c)), 0);
    for (int pos = 0; pos < kind_state.entry_count; ++pos)
        if (index_word(pos) & group_head_bit) heads.push_back(pos);
    ASSERT_EQ(heads.size(), 40u);
    ASSERT_EQ(count_groups(), 40);
    auto range = [](int from, int to) {
        std::vector<std::string> v;
        for (int e = from; e <= to; ++e) v.push_back(employer(e));
        return v;
    };

    GroupPage page;
    EXPECT_EQ(first_group_page(page), 17);
    EXPECT_EQ(employers(page), range(1, 17));
    EXPECT_EQ(next_group_page(page), 1);
    EXPECT_EQ(employers(page), range(18, 34));
    EXPECT_EQ(page.selected, 1);
    EXPECT_EQ(next_group_page(page), 1);
    EXPECT_EQ(employers(page), range(35, 40));
    EXPECT_EQ(next_group_page(page), 0);  // the end was reached: the page stays
    EXPECT_EQ(employers(page), range(35, 40));
    EXPECT_EQ(previous_group_page(page), 1);
    EXPECT_EQ(employers(page), range(18, 34));
    EXPECT_EQ(previous_group_page(page), 1);
    EXPECT_EQ(employers(page), range(1, 17));
    EXPECT_EQ(page.backward, -1);
    EXPECT_EQ(previous_group_page(page), 0);

    // Stepping off the bottom of a full page brings one more employer in;
    // stepping off its top brings the one before back.
    page.selected = 17;
    EXPECT_EQ(step_group_down(page), 1);
    EXPECT_EQ(employers(page), range(2, 18));
    EXPECT_EQ(page.selected, 17);
    page.selected = 1;
    EXPECT_EQ(step_group_up(page), 1);
    EXPECT_EQ(employers(page), range(1, 17));
    EXPECT_EQ(page.selected, 1);
    EXPECT_EQ(step_group_up(page), 0);

    EXPECT_EQ(last_group_page(page), 17);
    EXPECT_EQ(employers(page), range(24, 40));
    EXPECT_EQ(page.selected, 0);
    EXPECT_EQ(step_group_up(page), 1);  // nothing selected: the last row
    EXPECT_EQ(page.selected, 17);
    EXPECT_EQ(step_group_down(page), 0);  // nothing after the last employer
    EXPECT_EQ(previous_group_page(page), 1);
    EXPECT_EQ(employers(page), range(7, 23));

    // After a store: the page found by paging from the first employer, the
    // stored card's employer selected; leaving results: its employer on top.
    int last_of_e29 = heads[28] + 2;  // E29 has three cards
    EXPECT_EQ(group_page_holding(last_of_e29, page), 12);
    EXPECT_EQ(employers(page), range(18, 34));
    EXPECT_EQ(group_page_from(last_of_e29, page), 12);
    EXPECT_EQ(employers(page), range(29, 40));
    EXPECT_EQ(page.selected, 1);
    EXPECT_EQ(previous_group_page(page), 1);
    EXPECT_EQ(employers(page), range(12, 28));
}

TEST_F(CardGroups, AnEmptyFileHasNoEmployers) {
    GroupPage page;
    EXPECT_EQ(count_groups(), 0);
    EXPECT_EQ(first_group_page(page), 0);
    EXPECT_EQ(last_group_page(page), 0);
    EXPECT_EQ(group_page_holding(0, page), 0);
    EXPECT_EQ(next_group_page(page), 0);
    EXPECT_EQ(previous_group_page(page), 0);
    EXPECT_EQ(step_group_down(page), 0);
    EXPECT_EQ(step_group_up(page), 0);
    EXPECT_EQ(card_group(0).start, -1);
    EXPECT_EQ(next_card_in_group(0), -1);
    EXPECT_EQ(repair_group_heads(), 0);
}

// Index files whose bits do not follow the EMPLOYER runs, as a damaged or
// foreign file may have them.
TEST_F(CardGroups, BitsThatDoNotMatchTheEmployersStillGiveAUsableList) {
    const std::vector<std::string> slots = {"ACME|A", "ACME|B", "BETA|C", "BETA|D", "ACME|E", "GAMMA|F"};
    const uint16_t H = group_head_bit;
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
    };
    const std::vector<Case> cases = {
        {"no bits at all", {1, 2, 3, 4, 5, 6}},
        {"a bit on every card", {H | 1, H | 2, H | 3, H | 4, H | 5, H | 6}},
        {"bits inside the runs only", {1, H | 2, 3, H | 4, 5, 6}},
        {"out of order, with a stray mark", {H | 5, 3, H | mark_bit | 1, 6, H | 2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_pair(slots, c.words);
        int n = kind_state.entry_count;
        ASSERT_EQ(n, static_cast<int>(c.words.size()));

        // Unrepaired: the counts, the pages and the stepping stay bounded
        // and agree with each other.
        int groups = count_groups();
        EXPECT_GE(groups, 1);
        EXPECT_LE(groups, n);
        GroupPage page;
        int listed = first_group_page(page);
        EXPECT_EQ(listed, groups);
        EXPECT_EQ(page.rows[0].position, 0);
        for (int pos = 0; pos < n; ++pos) {
            CardGroup g = card_group(pos);
            EXPECT_GE(g.start, 0);
            EXPECT_EQ(g.start + g.offset, pos);
            int steps = 0;
            for (int p = g.start; p >= 0 && steps <= n; p = next_card_in_group(p)) ++steps;
            EXPECT_EQ(steps, g.size);
        }
        EXPECT_EQ(group_page_holding(n - 1, page), groups);

        // Repaired: the heads follow the EMPLOYER runs of the index order.
        repair_group_heads();
        std::vector<std::string> v = listing();
        for (int pos = 0; pos < n; ++pos) {
            bool head = pos == 0 || v[static_cast<size_t>(pos)].substr(2, v[static_cast<size_t>(pos)].find('|') - 2) !=
                                        v[static_cast<size_t>(pos - 1)].substr(2, v[static_cast<size_t>(pos - 1)].find('|') - 2);
            EXPECT_EQ(v[static_cast<size_t>(pos)][0] == 'H', head) << pos;
        }
        EXPECT_EQ(repair_group_heads(), 0);
    }
}

TEST_F(CardGroups, AStoreSetsTheBitsRightAroundWhatItTouches) {
    const uint16_t H = group_head_bit;
    // No ACME card carries the bit; all three BETA cards do.
    write_pair({"ACME|B", "ACME|C", "BETA|D", "BETA|E", "BETA|F"}, {1, 2, H | 3, H | 4, H | 5});
    // The new first card and the card it pushed down.
    EXPECT_EQ(store("ACME|A"), 0);
    EXPECT_EQ(listing(), (std::vector<std::string>{"H ACME|A", "  ACME|B", "  ACME|C", "H BETA|D", "H BETA|E", "H BETA|F"}));
    // A changed card, the card that followed it and the card after its new
    // place; BETA|F, which nothing touched, keeps its stray bit.
    EXPECT_EQ(store("ACME|Z", 3), 3);
    EXPECT_EQ(listing(), (std::vector<std::string>{"H ACME|A", "  ACME|B", "  ACME|C", "  ACME|Z", "H BETA|E", "H BETA|F"}));
    EXPECT_EQ(store("BETA|EE"), 5);
    EXPECT_EQ(listing(),
              (std::vector<std::string>{"H ACME|A", "  ACME|B", "  ACME|C", "  ACME|Z", "H BETA|E", "  BETA|EE", "  BETA|F"}));
}

TEST_F(CardGroups, RepairedBitsOfASoundPairReachTheDiskWithTheFlush) {
    write_pair({"ACME|A", "ACME|B", "BETA|C"}, {group_head_bit | 1, group_head_bit | 2, 3});
    EXPECT_EQ(repair_group_heads(), 2);
    leave_kind();
    test::DiskPair disk = test::read_pair(data_path(), index_path());
    ASSERT_EQ(disk.entries.size(), 3u);
    EXPECT_EQ(disk.entries[0].flags[0], 0x40);
    EXPECT_EQ(disk.entries[1].flags[0], 0x00);
    EXPECT_EQ(disk.entries[2].flags[0], 0x40);
}

TEST_F(CardGroups, TheRepairAloneDoesNotRewriteADamagedPair) {
    // The index names a slot the data file does not have: a damaged pair.
    const test::Bytes index = test::index_file_of({1, 2, 9, 3});
    close_kind_files();
    test::write_file_bytes(dir.file("KEMTOOL.BSI"), test::data_file_of({raw_text("ACME|A"), raw_text("ACME|B"), raw_text("BETA|C")}));
    test::write_file_bytes(dir.file("KEMTOOL.BMK"), index);
    open_kind(KIND_BUSINESS_CARD);
    ASSERT_TRUE(kind_state.damaged);
    ASSERT_EQ(kind_state.entry_count, 3);
    EXPECT_EQ(repair_group_heads(), 2);
    EXPECT_EQ(count_groups(), 2);
    leave_kind();
    EXPECT_EQ(test::read_file_bytes(index_path()), index);
}

// A model of the library: the texts in the order of the same rule, the slot
// each one lies in and its mark.  After every store the index words must
// name the model's slots in the model's order, with the mark and with the
// head bit exactly on the first card of each EMPLOYER run.
TEST_F(CardGroups, RandomStoresAndChangesKeepTheGroupHeadsOfASortedModel) {
    struct ModelCard {
        EntryText text;
        int slot;
        uint16_t mark;
    };
    std::vector<ModelCard> model;
    std::mt19937 rng(20261222);
    // Few employers and names, so that groups are long and equal keys are
    // common; a small letter and a line break give other orders.
    const std::vector<std::string> employers = {"ACME", "ACME/X", "BETA", "acme", "AC", "ZETA", "M", "MM", "NORD"};
    const std::vector<std::string> names = {"ALICE", "BOB", "AL", "alice", "ZED", "BOB/JR"};
    auto random_text = [&] {
        std::string s = employers[rng() % employers.size()] + "|" + names[rng() % names.size()];
        if (rng() % 3 == 0) s += "|" + std::to_string(rng() % 100);
        return entry_text(s);
    };
    auto check = [&](int step) {
        ASSERT_EQ(kind_state.entry_count, static_cast<int>(model.size())) << "step " << step;
        for (size_t i = 0; i < model.size(); ++i) {
            uint16_t w = index_word(static_cast<int>(i));
            bool head = i == 0 || compare_entries(model[i].text.data(), 0, model[i - 1].text.data()) != 0;
            ASSERT_EQ(index_record_number(w), model[i].slot + 1) << "step " << step << " pos " << i;
            ASSERT_EQ((w & group_head_bit) != 0, head) << "step " << step << " pos " << i;
            ASSERT_EQ(w & mark_bit, model[i].mark) << "step " << step << " pos " << i;
        }
    };
    auto model_place = [&](const EntryText& t) {
        return static_cast<int>(std::upper_bound(model.begin(), model.end(), t, [](const EntryText& a, const ModelCard& b) {
                                    return compare_by_rule(b.text.data(), a.data(), SortRule::FIRST_THEN_SECOND) > 0;
                                }) - model.begin());
    };

    const int steps = 3000;
    for (int step = 0; step < steps; ++step) {
        EntryText t = random_text();
        uint16_t mark = rng() % 4 == 0 ? mark_bit : 0;
        int pos = -1;
        if (model.empty() || rng() % 10 < 6) {
            EntryText stored = t;
            ASSERT_EQ(store_card(stored.data(), -1, mark, pos), STORE_OK);
            ModelCard c{t, static_cast<int>(model.size()), mark};
            int place = model_place(t);
            model.insert(model.begin() + place, c);
            ASSERT_EQ(pos, place) << "step " << step;
        } else {
            int edited = static_cast<int>(rng() % model.size());
            EntryText stored = t;
            ASSERT_EQ(store_card(stored.data(), edited, mark, pos), STORE_OK);
            ModelCard c{t, model[static_cast<size_t>(edited)].slot, mark};
            model.erase(model.begin() + edited);
            int place = model_place(t);
            model.insert(model.begin() + place, c);
            ASSERT_EQ(pos, place) << "step " << step;
        }
        check(step);
        if (HasFatalFailure()) return;
        // Now and then the records themselves, read through the cache.
        if (step % 500 == 499) {
            for (size_t i = 0; i < model.size(); ++i)
                ASSERT_EQ(shown_text(entry_at_position(static_cast<int>(i))), shown_text(model[i].text.data())) << i;
        }
    }
    EXPECT_GT(count_groups(), 1);
    EXPECT_EQ(repair_group_heads(), 0);
    leave_kind();
    open_kind(KIND_BUSINESS_CARD);
    check(steps);
    for (size_t i = 0; i < model.size(); ++i)
        ASSERT_EQ(shown_text(entry_at_position(static_cast<int>(i))), shown_text(model[i].text.data())) << i;
}

// The bits checked from the EMPLOYER keys read in slot order, and the page
// that holds a card found from the heads counted in the index, against the
// plain ways: neighbouring records compared through the cache, and paging
// forward from the first employer.  Random disk bytes give employers with
// line breaks, codes without a diary code, and fields that fill the slot;
// the order of arrival is shuffled and the bits start out random.
TEST_F(CardGroups, CheckedBitsAndFoundPagesAgreeWithThePlainWays) {
    std::mt19937 rng(20261225);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (bool secret : {false, true}) {
        SCOPED_TRACE(secret ? "secret set" : "open set");
        const int n = 1200;
        static const uint8_t pool[] = {'A', 'B', 'A', 'B', 0x8F, 0x01, 0xF7, 0xCA};
        test::Bytes data;
        std::vector<uint16_t> words;
        for (int s = 0; s < n; ++s) {
            test::Bytes r(RECORD_SIZE, 0);
            int employer = pick(20) == 0 ? RECORD_SIZE : pick(4);
            int i = 0;
            for (; i < employer; ++i) r[static_cast<size_t>(i)] = pool[pick(sizeof pool)];
            // Now and then a card of an EMPLOYER alone, whose text end
            // compares as the field end of the others.
            if (i + 2 < RECORD_SIZE && pick(6) > 0) {
                r[static_cast<size_t>(i++)] = 0x8E;
                r[static_cast<size_t>(i++)] = 'N';
            }
            if (i < RECORD_SIZE) r[static_cast<size_t>(i)] = 0xFF;
            if (secret) test::model_scramble(r.data(), RECORD_SIZE, 0x61);
            data.insert(data.end(), r.begin(), r.end());
            words.push_back(static_cast<uint16_t>((s + 1) | (pick(3) == 0 ? group_head_bit : 0)));
        }
        auto end = test::disk_end_marker(secret, 0x61);
        data.insert(data.end(), end.begin(), end.end());
        std::shuffle(words.begin(), words.end(), rng);
        close_kind_files();
        kind_state.secret_set_active = secret ? 1 : 0;
        select_kind_files(KIND_BUSINESS_CARD);
        test::write_file_bytes(dir.file(kind_state.data_name.data()), data);
        test::write_file_bytes(dir.file(kind_state.index_name.data()), test::index_file_of(words));
        open_kind(KIND_BUSINESS_CARD, secret, 0x61);
        ASSERT_EQ(kind_state.entry_count, n);

        // Pages found by paging forward from the first employer, for bits
        // as they are: before the repair (random) and after it.
        auto expect_pages_as_paging = [&] {
            for (int k = 0; k < 60; ++k) {
                int pos = k == 0 ? n - 1 : pick(n);
                GroupPage paged, found;
                first_group_page(paged);
                int target = card_group(pos).start;
                int row = 0;
                for (;;) {
                    for (int r = 0; r < paged.count && !row; ++r)
                        if (paged.rows[static_cast<size_t>(r)].position == target) row = r + 1;
                    if (row || next_group_page(paged) == 0) break;
                }
                ASSERT_GT(row, 0) << pos;
                paged.selected = row;
                ASSERT_EQ(group_page_holding(pos, found), row) << pos;
                EXPECT_EQ(found.count, paged.count) << pos;
                EXPECT_EQ(found.forward, paged.forward) << pos;
                EXPECT_EQ(found.backward, paged.backward) << pos;
                EXPECT_EQ(found.selected, paged.selected) << pos;
                for (int r = 0; r < found.count; ++r) {
                    EXPECT_EQ(found.rows[static_cast<size_t>(r)].position, paged.rows[static_cast<size_t>(r)].position);
                    EXPECT_EQ(found.rows[static_cast<size_t>(r)].mark, paged.rows[static_cast<size_t>(r)].mark);
                    EXPECT_TRUE(found.rows[static_cast<size_t>(r)].text == paged.rows[static_cast<size_t>(r)].text);
                }
            }
        };
        expect_pages_as_paging();

        std::vector<bool> want(static_cast<size_t>(n));
        int differ = 0;
        for (int pos = 0; pos < n; ++pos) {
            EntryText previous{};
            if (pos > 0) std::copy_n(entry_at_position(pos - 1), RECORD_SIZE, previous.begin());
            want[static_cast<size_t>(pos)] = pos == 0 || compare_entries(entry_at_position(pos), 0, previous.data()) != 0;
            if (want[static_cast<size_t>(pos)] != ((index_word(pos) & group_head_bit) != 0)) ++differ;
        }
        ASSERT_GT(differ, 0);
        EXPECT_EQ(repair_group_heads(), differ);
        for (int pos = 0; pos < n; ++pos)
            EXPECT_EQ((index_word(pos) & group_head_bit) != 0, want[static_cast<size_t>(pos)]) << pos;
        EXPECT_GT(count_groups(), 2 * GROUP_PAGE_ROWS) << "pages enough to find";
        expect_pages_as_paging();
    }
}

}  // namespace
}  // namespace kem
