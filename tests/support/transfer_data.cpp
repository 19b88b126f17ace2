/*
 * Writes one fixed set of records of every kind into a directory, and turns stored entries or
 * diary items back into strings that tests can compare with plain equality. Writing uses the test
 * builders, while reading the schedule goes through the program's own file code and its global
 * state, which is reset first. TRANSFER_SET_SENT spells out the same set as it is sent, so a
 * change to the data in write_transfer_data_set or schedule_set must be made there too.
 */
#include "support/transfer_data.h"

#include <cstdio>
#include <cstdlib>

#include "schedule/dates.h"
#include "schedule/schedule_items.h"
#include "screen/program_state.h"
#include "storage/char_codes.h"
#include "storage/record_files.h"
#include "support/book_files.h"
#include "support/calendar_files.h"
#include "support/flow.h"
#include "support/kemtool_terminal.h"
#include "support/schedule_files.h"

namespace kem::test {

namespace {

// A directory's files by name.
struct TempDirPath {
    std::string path;
    std::string file(const std::string& name) const { return path + "/" + name; }
};

const Date MAY1{1994, 5, 1};

std::vector<test::TestItem> schedule_set() {
    test::TestItem meeting = test::timed(MAY1, 9, 5, 10, 30, "MEETING|ROOM 4");
    meeting.alarm_hour = 8;
    meeting.alarm_minute = 55;
    meeting.mark = true;
    test::TestItem call;
    call.date = Date{1994, 5, 2};
    call.text = "CALL";
    test::TestItem late = test::timed(Date{1994, 5, 2}, 23, 0, -1, -1, "LATE");
    test::TestItem trip = test::term_item(MAY1, Date{1994, 5, 3}, "TRIP");
    // This order becomes both slot order and index order, as the set is written without an order
    // of its own. The items get record numbers 1 to 4 and are expected back in the same sequence.
    return {trip, meeting, call, late};
}

}  // namespace

void write_book(const std::string& dir, const char* data, const char* index,
                const std::vector<std::vector<std::string>>& records, const std::vector<unsigned>& words) {
    write_file_bytes(dir + "/" + data, disk_data_file(records));
    write_file_bytes(dir + "/" + index, disk_index_file(words));
}

void write_transfer_data_set(const std::string& d) {
    const TempDirPath dir{d};
    // An index word is a record number from 1 with flag bits added; 2 | mark_bit marks the second
    // record, JONES.
    write_book(d, "KEMTOOL.TEL", "KEMTOOL.TMK", {{"ADAMS", "777"}, {"JONES", "555", "HIGH ST"}, {"SMITH", "0171 123"}},
               {1, 2 | mark_bit, 3});
    // Cards 1 and 3 are group heads because ACME and BETA begin there; BETTY shares her employer
    // with the card before and gets no head.
    write_book(d, "KEMTOOL.BSI", "KEMTOOL.BMK", {{"ACME", "ALAN", "ENGINEER"}, {"ACME", "BETTY"}, {"BETA", "CAROL"}},
               {1 | group_head_bit, 2 | mark_bit, 3 | group_head_bit});
    // Records are given in the disk code, so the line break has to be converted first. It stays
    // inside the memo's single field, unlike the breaks between fields.
    const std::string line_break(1, static_cast<char>(memory_to_disk(LINE_BREAK)));
    write_book(d, "KEMTOOL.MEM", "KEMTOOL.MMK", {{"SHOPPING" + line_break + "MILK" + line_break + "BREAD"}, {"IDEA"}},
               {1, 2 | mark_bit});
    test::write_schedule(dir.path, schedule_set());
    test::write_file_bytes(dir.file("KEMTOOL.CAL"), test::calendar_file({{1994, 5, {1, 31}}, {2001, 2, {14}}}));
}

// The entries of a book kind in list order, a marked one with "+" in front
// (and "*" for a group head with heads).
std::vector<std::string> book_entries(const std::string& dir, int kind) {
    std::vector<std::string> v;
    test::for_each_stored_entry(dir, kind, [&](uint16_t w, const uint8_t* text) {
        // With both flags set the prefix is "+*", in that order.
        v.push_back(std::string(w & mark_bit ? "+" : "") + (w & group_head_bit ? "*" : "") + test::shown_text(text));
    });
    return v;
}

// The schedule's items in index order: the entry's bytes 0-9 and the text.
std::vector<std::string> schedule_entries(const std::string& dir) {
    // The drive variable makes T: stand for dir and has to be set before the files are opened.
    // Files that can't be opened or loaded give an empty list, just as an empty schedule does.
    std::vector<std::string> v;
    test::reset_for_test();
    ::setenv("KEM_DRIVE_T", dir.c_str(), 1);
    prog.current_kind = KIND_SCHEDULE;
    init_kind_state();
    set_kind_files(KIND_SCHEDULE, "T:KEMTOOL.SCH", "T:KEMTOOL.SMK");
    if (open_kind_files() >= 0 && load_index() == 0) {
        for (int pos = 0; pos < kind_state.entry_count; ++pos) {
            const uint8_t* e = schedule_entry(pos);
            char key[40];
            // Bytes 10 and 11, the record number, are left out, so two directories that store the
            // same items in different slots compare equal. The marked meeting of 1 May 1994, 9:05
            // to 10:30 with its alarm at 8:55, reads 5E0501 0905 0A1E 0837 01.
            std::snprintf(key, sizeof key, "%02X%02X%02X %02X%02X %02X%02X %02X%02X %02X ", e[0], e[1], e[2], e[3], e[4],
                          e[5], e[6], e[7], e[8], e[9]);
            v.push_back(key + test::shown_text(record_ptr(entry_slot(e))));
        }
    }
    close_kind_files();
    ::unsetenv("KEM_DRIVE_T");
    return v;
}

// What a diary's item carries, as text: its kind, mark and data bytes.
std::string item_text(const PeerItem& it) {
    std::vector<uint8_t> d = it.data();
    char head[16];
    std::snprintf(head, sizeof head, "%04X%s ", it.kind, it.marked ? "+" : "");
    std::string s = head;
    for (uint8_t b : d) {
        // A "<" in the data is printed as it is, so the result is meant for comparing and not for
        // turning back into bytes.
        if (b >= 0x20 && b < 0x7F) {
            s += static_cast<char>(b);
        } else {
            char x[8];
            std::snprintf(x, sizeof x, "<%02X>", b);
            s += x;
        }
    }
    return s;
}

std::vector<std::string> item_texts(const std::vector<PeerItem>& items) {
    std::vector<std::string> v;
    for (const PeerItem& it : items) v.push_back(item_text(it));
    return v;
}


// A schedule item runs its date, times, alarm and text together, and "~" appears only when an end
// follows. In a calendar month day d is bit d - 1 of four bytes, high byte first: day 14 is bit
// 13, hence 00 00 20 00.
const std::vector<std::string> TRANSFER_SET_SENT = {
    "9000 ADAMS<0A>777",
    "9000+ JONES<0A>555<0A>HIGH ST",
    "9000 SMITH<0A>0171 123",
    "C000 ACME<0A>ALAN<0A>ENGINEER",
    "C000+ ACME<0A>BETTY",
    "C000 BETA<0A>CAROL",
    "A000 SHOPPING<0D>MILK<0D>BREAD",
    "A000+ IDEA",
    "B000 1994-05-01~1994-05-03TRIP",
    "B000+ 1994-05-0109:05~10:3008:55MEETING<0D>ROOM 4",
    "B000 1994-05-02CALL",
    "B000 1994-05-0223:00LATE",
    // Days 1 and 31 (0x40 is "@"); February 2001 with the 14th (0x20).
    "8000 1994-05-01@<00><00><01>",
    "8000 2001-02-01<00><00> <00>",
};

}  // namespace kem::test
