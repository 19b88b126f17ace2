/*
 * Builds the two schedule files in memory, byte by byte, and writes them to disk. The data file
 * holds the texts in 384-byte slots, the index holds the dates, times and flags, and a record
 * number counted from 1 links an entry to its slot. Both builders must therefore get the same
 * items vector, as write_schedule sees to.
 */
#include "support/schedule_files.h"

#include "support/flow.h"

namespace kem::test {

namespace {

// One negative part is enough to make both bytes FF, so a half-given time counts as none. 9:05
// becomes 09 05.
void put_time(std::vector<unsigned char>& e, int h, int m) {
    bool none = h < 0 || m < 0;
    e.push_back(static_cast<unsigned char>(none ? 0xFF : h));
    e.push_back(static_cast<unsigned char>(none ? 0xFF : m));
}

// The year is one byte counted from 1900, so 1994 is stored as 94 (5E) and the range ends at 2155.
void put_date(std::vector<unsigned char>& e, const Date& d) {
    e.push_back(static_cast<unsigned char>(d.year - 1900));
    e.push_back(static_cast<unsigned char>(d.month));
    e.push_back(static_cast<unsigned char>(d.day));
}

}  // namespace

TestItem timed(const Date& d, int sh, int sm, int eh, int em, const std::string& text) {
    TestItem t;
    t.date = d;
    t.start_hour = sh;
    t.start_minute = sm;
    t.end_hour = eh;
    t.end_minute = em;
    t.text = text;
    return t;
}

TestItem term_item(const Date& from, const Date& to, const std::string& text) {
    TestItem t;
    t.date = from;
    t.to = to;
    t.term = true;
    t.text = text;
    return t;
}

std::vector<unsigned char> entry_bytes(const TestItem& t, int record_number) {
    std::vector<unsigned char> e;
    put_date(e, t.date);
    if (t.term) {
        put_date(e, t.to);
        // Three zero bytes bring a term item to the same six bytes that three times take, which
        // keeps the flags at byte 9 and the record number at bytes 10 and 11.
        e.insert(e.end(), {0, 0, 0});
    } else {
        put_time(e, t.start_hour, t.start_minute);
        put_time(e, t.end_hour, t.end_minute);
        put_time(e, t.alarm_hour, t.alarm_minute);
    }
    e.push_back(static_cast<unsigned char>((t.term ? 0x80 : 0) | (t.mark ? 0x01 : 0)));
    // Low byte first: record 300 is stored as 2C 01.
    e.push_back(static_cast<unsigned char>(record_number & 0xFF));
    e.push_back(static_cast<unsigned char>(record_number >> 8));
    return e;
}

std::vector<unsigned char> schedule_data_file(const std::vector<TestItem>& items) {
    std::vector<unsigned char> bytes;
    for (const TestItem& t : items) {
        // A text may have at most 384 characters; one of exactly that length fills the slot and
        // gets no FF terminator.
        std::vector<unsigned char> slot(384, 0);
        size_t n = 0;
        // ASCII is the same in the diary's code; the line break is 8Fh there.
        for (char c : t.text) slot[n++] = c == '|' ? 0x8F : static_cast<unsigned char>(c);
        if (n < slot.size()) slot[n] = 0xFF;
        bytes.insert(bytes.end(), slot.begin(), slot.end());
    }
    bytes.insert(bytes.end(), 384, 0xFF);
    return bytes;
}

std::vector<unsigned char> schedule_index_file(const std::vector<TestItem>& items, const std::vector<int>& order) {
    std::vector<unsigned char> bytes = {static_cast<unsigned char>(order.size() & 0xFF),
                                        static_cast<unsigned char>(order.size() >> 8)};
    for (int k : order) {
        auto e = entry_bytes(items[static_cast<size_t>(k)], k + 1);
        bytes.insert(bytes.end(), e.begin(), e.end());
    }
    // 30000 bytes are 2500 entries of 12, so the file has the same size however few entries are
    // used.
    bytes.resize(2 + 30000, 0);
    return bytes;
}

void write_schedule(const std::string& dir, const std::vector<TestItem>& items, std::vector<int> order) {
    if (order.empty())
        for (size_t i = 0; i < items.size(); ++i) order.push_back(static_cast<int>(i));
    write_file_bytes(dir + "/KEMTOOL.SCH", schedule_data_file(items));
    write_file_bytes(dir + "/KEMTOOL.SMK", schedule_index_file(items, order));
}

}  // namespace kem::test
