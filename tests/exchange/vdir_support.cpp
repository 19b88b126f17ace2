/*
 * Turns entries and vdir files into the same short strings, so that a test can compare both sides
 * of a sync as plain maps. kemtool_side walks the stored entries and folder_side parses the files;
 * both pass what they read through text_of and gather highlighted days under the key
 * "(highlights)". change_entry goes the other way and stores or deletes one entry. Access to the
 * data set runs inside an InDir block, which points the process-wide program state at one
 * directory, and each kind is opened before use and closed after.
 */
#include "exchange/vdir_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <vector>

#include "comm/run_kinds.h"
#include "exchange/entry_changes.h"
#include "platform/script_latin.h"
#include "exchange/exchange_fixture.h"
#include "schedule/calendar_data.h"
#include "storage/entry_ids.h"
#include "support/book_files.h"
#include "support/flow.h"

namespace kem::test {

std::string text_of(const ItemContent& c) {
    std::string out;
    if (c.kind == KIND_SCHEDULE) {
        // The entry's bytes hold years counted from 1900, so 126 reads as 2026. Times are printed
        // as raw hex bytes: 10:00 to 11:00 comes out as "0A00-0B00", and the expected strings in
        // the tests rely on that.
        const auto e = item_entry_bytes(c.item, 0);
        char head[64];
        if (c.item.term)
            std::snprintf(head, sizeof head, "%04d-%02d-%02d to %04d-%02d-%02d ", e[0] + 1900, e[1], e[2], e[3] + 1900,
                          e[4], e[5]);
        else
            std::snprintf(head, sizeof head, "%04d-%02d-%02d %02X%02X-%02X%02X ", e[0] + 1900, e[1], e[2], e[3], e[4],
                          e[5], e[6]);
        return head + std::string(c.item.mark ? "+" : "") + shown_text(c.item.text.data());
    }
    if (c.kind == KIND_HIGHLIGHT) {
        for (const Date& d : c.days) out += std::to_string(d.year) + "-" + std::to_string(d.month) + "-" + std::to_string(d.day) + " ";
        return "days " + out;
    }
    return std::string(c.kind == KIND_TELEPHONE ? "tel " : c.kind == KIND_BUSINESS_CARD ? "card " : "memo ") +
           (c.marked ? "+" : "") + shown_text(c.text.data());
}

InDir::InDir(const std::string& dir) {
    reset_for_test();
    ::setenv("KEM_DRIVE_T", dir.c_str(), 1);
    build_file_names("T:KEMTOOL");
    std::snprintf(prog.settings_name.data(), prog.settings_name.size(), "T:KEM@SYS");
}
// Only the variable is removed. An earlier value is not put back, so these blocks must not be
// nested.
InDir::~InDir() { ::unsetenv("KEM_DRIVE_T"); }

using Side = std::map<std::string, std::string>;  // UID -> what the entry holds

Side kemtool_side(const std::string& dir, bool ical) {
    InDir in(dir);
    Side side;
    const std::vector<int> kinds = ical ? std::vector<int>{KIND_SCHEDULE, KIND_MEMO} : std::vector<int>{KIND_TELEPHONE, KIND_BUSINESS_CARD};
    for (int kind : kinds) {
        // A kind that does not open adds no entries, but is closed all the same.
        if (open_run_kind(kind, false) == 0)
            for (int pos = 0; pos < kind_state.entry_count; ++pos) {
                const ItemContent c = stored_item(kind, pos);
                EXPECT_FALSE(side.count(c.uid)) << "UID " << c.uid << " held twice";
                side[c.uid] = text_of(c);
            }
        close_run_kind(kind, false);
    }
    if (ical && open_run_kind(KIND_CALENDAR, false) == 0) {
        std::string days;
        // Each month takes six table cells, the first two being the year from 1900 and the month.
        // Day 1 is the top bit of the month's mask, so day 20 is 0x80000000 >> 19; with cells 126
        // and 5 it gives "2026-5-20 ".
        for (int i = 0; i < calendar_data.month_count; ++i)
            for (int d = 1; d <= 31; ++d)
                if (month_day_bits(i) & (0x80000000u >> (d - 1)))
                    days += std::to_string(calendar_data.table[static_cast<size_t>(i) * 6] + 1900) + "-" +
                            std::to_string(calendar_data.table[static_cast<size_t>(i) * 6 + 1]) + "-" + std::to_string(d) + " ";
        // Without highlighted days the key is left out, as in folder_side, so that the two maps
        // still compare equal.
        if (!days.empty()) side["(highlights)"] = "days " + days;
    }
    close_run_kind(KIND_CALENDAR, false);
    return side;
}

Side folder_side(const std::string& folder, bool ical) {
    // Read as the sync reads them: other scripts in Latin letters.
    script_latin_allow(true);
    Side side;
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        ::closedir(d);
    }
    // readdir promises no order; sorting keeps failure messages the same from run to run.
    std::sort(names.begin(), names.end());
    std::vector<std::string> days;
    for (const std::string& n : names) {
        ItemContent c;
        std::string why;
        const std::string text = file_text(folder + "/" + n);
        ExchangeTitles titles;
        const bool ok = ical ? read_ical_item(text, c, why) : read_vcard_item(text, titles, c, why);
        EXPECT_TRUE(ok) << n << ": " << why;
        if (!ok) continue;
        EXPECT_FALSE(side.count(c.uid)) << "UID " << c.uid << " in two files";
        if (c.kind == KIND_HIGHLIGHT) {
            // text_of formats one day at a time, and substr(5) drops its leading "days ". The
            // trailing space stays as the separator.
            for (const Date& x : c.days) days.push_back(text_of(ItemContent{KIND_HIGHLIGHT, "", {}, false, {}, {x}, {}}).substr(5));
            continue;
        }
        side[c.uid] = text_of(c);
    }
    // Compared as numbers because months and days are not zero-padded: as text "2026-10-1" would
    // precede "2026-5-20", while the keys 20261001 and 20260520 sort rightly. A day named by two
    // items stays in twice and so differs from kemtool_side.
    std::sort(days.begin(), days.end(), [](const std::string& a, const std::string& b) {
        auto key = [](const std::string& s) { int y = 0, m = 0, dd = 0; std::sscanf(s.c_str(), "%d-%d-%d", &y, &m, &dd); return y * 10000 + m * 100 + dd; };
        return key(a) < key(b);
    });
    std::string all;
    for (const std::string& x : days) all += x;
    if (!all.empty()) side["(highlights)"] = "days " + all;
    return side;
}

std::string describe(const Side& s) {
    std::string out;
    for (const auto& [uid, what] : s) out += "  " + uid + ": " + what + "\n";
    return out;
}

void change_entry(const std::string& dir, int kind, const std::string& uid, const std::function<void(ItemContent&)>& how) {
    InDir in(dir);
    ASSERT_EQ(open_run_kind(kind, true), 0);
    const int pos = find_entry_uid(uid);
    ASSERT_GE(pos, 0) << uid;
    ItemContent c = stored_item(kind, pos);
    int at = -1;
    if (!how) {
        EXPECT_EQ(delete_entry_at(kind, pos), CHANGE_OK);
    } else {
        // The callback edits a copy. A schedule entry is stored from its whole item, other kinds
        // from text and mark alone, so edits to other fields have no effect.
        how(c);
        const int r = kind == KIND_SCHEDULE ? change_schedule_entry(pos, c.item, at)
                                            : change_book_entry(kind, pos, c.text.data(), c.marked, at);
        EXPECT_EQ(r, CHANGE_OK);
    }
    flush_kind();
    close_run_kind(kind, true);
}

void set_text(ItemContent& c, const std::string& t) {
    if (c.kind == KIND_SCHEDULE) {
        // A schedule item keeps its text inside the item, whose array must be at least as long as
        // an EntryText.
        const EntryText e = test::entry_text(t);
        std::copy(e.begin(), e.end(), c.item.text.begin());
    } else {
        c.text = test::entry_text(t);
    }
}

}  // namespace kem::test
