/*
 * Converts single items between their stored form and the records sent over the link, in both
 * directions. The build functions append records at a running offset, each adding the characters
 * the last one wrote, and finish through close_block. The parse functions walk a block record by
 * record, tell fields apart by record address, and gather text through TextJoin, which undoes the
 * separator change made by line_byte. Day bits pass through mirror_day_bits both ways. A schedule
 * or calendar item is judged only after its records have been walked, so a refused one may leave
 * its output partly filled.
 */
#include "comm/item_blocks.h"

#include <cstring>

#include "addressbook/entry_text.h"
#include "link/link_records.h"
#include "link/serial_driver.h"
#include "screen/editor.h"

namespace kem {

namespace {

constexpr uint8_t LF = 0x0A, CR = 0x0D;
// Room kept free at the end of tx_source for the end-of-item record and
// the closing 0xFF.
constexpr int END_ROOM = record_chars(0) + 1;

// Counts the bytes before the first TEXT_END or zero, stopping at RECORD_SIZE so that a text
// without an end mark is not read past its record.
int text_bytes(const uint8_t* text) {
    int n = 0;
    while (n < RECORD_SIZE && text[n] != TEXT_END && text[n] != 0) ++n;
    return n;
}

uint8_t line_byte(uint8_t c) {
    if (c == FIELD_END) return LF;
    if (c == LINE_BREAK) return CR;
    return c;
}

// Two decimal digits of v (0-99; a value outside keeps its last two).
void put_digits(char* out, int v) {
    // The second modulo brings negative values into range: -5 gives -5, then 95. For a year,
    // put_date passes 2024 / 100 = 20 and then 2024 itself, which is cut to 24.
    v = ((v % 100) + 100) % 100;
    out[0] = static_cast<char>('0' + v / 10);
    out[1] = static_cast<char>('0' + v % 10);
}

// "YYYY-MM-DD", ten characters.
void put_date(char* out, const Date& d) {
    put_digits(out, d.year / 100);
    put_digits(out + 2, d.year);
    out[4] = '-';
    put_digits(out + 5, d.month);
    out[7] = '-';
    put_digits(out + 8, d.day);
}

// "HH:MM", five characters.
void put_clock(char* out, const ClockTime& t) {
    put_digits(out, t.hour);
    out[2] = ':';
    put_digits(out + 3, t.minute);
}

int put_ascii_record(uint8_t* out, uint16_t address, const char* text, int length) {
    return put_record(out, address, REC_DATA, reinterpret_cast<const uint8_t*>(text), length);
}

// The returned length leaves out the closing 0xFF, so a buffer needs one byte more than the value
// returned.
int close_block(uint8_t* out, int at, bool marked) {
    at += build_end_record(out + at, marked);
    out[at] = 0xFF;
    return at;
}

// Two characters as the diary's digits: each one's distance from "0",
// whatever it is ("1:" is 20).
int digit_pair(const uint8_t* two) { return (two[0] - '0') * 10 + (two[1] - '0'); }

// Only the digit positions are read; the characters at 4 and 7 are not compared with "-". Ten
// bytes must be readable at the pointer, so callers pass a zero-filled buffer and check the
// received length themselves.
bool parse_date(const uint8_t* ten, Date& d) {
    d.year = digit_pair(ten) * 100 + digit_pair(ten + 2);
    d.month = digit_pair(ten + 5);
    d.day = digit_pair(ten + 8);
    return valid_date(d);
}

bool sound_clock(const ClockTime& t) { return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59; }

// The data bytes of a record, at most max of them, into out.
int record_bytes(const BlockRecord& r, uint8_t* out, int max) {
    int n = r.length < max ? r.length : max;
    for (int i = 0; i < n; ++i) out[i] = r.byte(i);
    return n;
}

// Joins the data of the text records into text: LF and CR become the
// separators, a 0x00 or 0xFF ends the text, past 383 bytes it is cut.
struct TextJoin {
    uint8_t* text;
    int length = 0;
    bool ended = false;
    bool cut = false;
    void add(const BlockRecord& r) {
        for (int i = 0; i < r.length && !ended; ++i) {
            uint8_t c = r.byte(i);
            if (c == 0 || c == TEXT_END) {
                ended = true;
                break;
            }
            // One byte is held back for the TEXT_END that finish writes, so the 384th byte sets
            // cut instead of being stored.
            if (length >= RECORD_SIZE - 1) {
                cut = true;
                ended = true;
                break;
            }
            text[length++] = c == LF ? FIELD_END : c == CR ? LINE_BREAK : c;
        }
    }
    // Must be called once after the last add: until then the text has no end mark. The zero fill
    // clears whatever the buffer held behind it.
    void finish(int size) {
        text[length] = TEXT_END;
        for (int i = length + 1; i < size; ++i) text[i] = 0;
    }
};

}  // namespace

int put_text_records(uint8_t* out, const uint8_t* text, int width) {
    std::array<uint8_t, LINE_TABLE_SIZE> lines{};
    const int count = cut_display_lines(text, width, lines.data());
    const int bytes = text_bytes(text);
    std::array<uint8_t, MAX_TEXT_RECORD> data{};
    int at = 0;
    int offset = 0;  // of the first byte of the record being packed
    int packed = 0;  // bytes in it
    // Writes the packed bytes as one record addressed by their offset in the text. Lines of 32, 32
    // and 10 bytes become 64 bytes at 8000 and 10 bytes at 8040 (hex). With nothing packed it does
    // nothing, so an empty text yields no record.
    auto flush = [&] {
        if (packed == 0) return;
        at += put_record(out + at, static_cast<uint16_t>(ADDRESS_TEXT + offset), REC_DATA, data.data(), packed);
        offset += packed;
        packed = 0;
    };
    int pos = 0;
    for (int l = 0; l < count && pos < bytes; ++l) {
        int len = lines[static_cast<size_t>(l)];
        // Keeps the copy within the text when the line table counts more bytes than stand before
        // the end mark.
        if (pos + len > bytes) len = bytes - pos;
        // A line never passes 32 bytes, so one always fits an empty record.
        if (packed + len > MAX_TEXT_RECORD) flush();
        // Tests the pending record as it would be with this line added, before copying. When it
        // would run into the reserved room, the text ends at the previous whole line.
        if (at + record_chars(packed + len) > TX_SIZE - END_ROOM) break;
        for (int i = 0; i < len; ++i) data[static_cast<size_t>(packed + i)] = line_byte(text[pos + i]);
        packed += len;
        pos += len;
    }
    // The loop flushes only when a further line does not fit, so the last record is still waiting
    // here.
    if (at + record_chars(packed) <= TX_SIZE - END_ROOM) flush();
    return at;
}

int build_entry_block(uint8_t* out, const uint8_t* text, bool marked) {
    return close_block(out, put_text_records(out, text, DISPLAY_WIDTH), marked);
}

int build_schedule_block(uint8_t* out, const uint8_t* entry, const uint8_t* text) {
    int at = 0;
    char s[24];
    // A term item carries only its date range, 10 + 1 + 10 = 21 characters, and no time or alarm
    // records. This matches the parser, which clears the times of a term item.
    if (entry_is_term(entry)) {
        put_date(s, entry_date(entry));
        s[10] = '~';
        put_date(s + 11, entry_to_date(entry));
        at += put_ascii_record(out + at, ADDRESS_DATE, s, 21);
    } else {
        put_date(s, entry_date(entry));
        at += put_ascii_record(out + at, ADDRESS_DATE, s, 10);
        const ClockTime start = entry_start(entry);
        // An end time is sent only together with a start: "HH:MM" alone is 5 characters, with
        // "~HH:MM" 11. The receiver tells the two apart by that length.
        if (start.present()) {
            put_clock(s, start);
            const ClockTime end = entry_end(entry);
            int n = 5;
            if (end.present()) {
                s[5] = '~';
                put_clock(s + 6, end);
                n = 11;
            }
            at += put_ascii_record(out + at, ADDRESS_TIME, s, n);
        }
        const ClockTime alarm = entry_alarm(entry);
        if (alarm.present()) {
            put_clock(s, alarm);
            at += put_ascii_record(out + at, ADDRESS_ALARM, s, 5);
        }
    }
    at += put_text_records(out + at, text, SCHEDULE_LINE_WIDTH);
    return close_block(out, at, entry_is_marked(entry));
}

int build_month_block(uint8_t* out, int year, int month, uint32_t day_bits) {
    char s[12];
    put_date(s, Date{year, month, 1});
    int at = put_ascii_record(out, ADDRESS_DATE, s, 10);
    // The mirrored word goes out highest byte first. Day 1 alone is 0x80000000 in the table,
    // becomes 0x00000001, and travels as the bytes 00 00 00 01.
    const uint32_t sent = mirror_day_bits(day_bits);
    const uint8_t days[4] = {static_cast<uint8_t>(sent >> 24), static_cast<uint8_t>(sent >> 16),
                             static_cast<uint8_t>(sent >> 8), static_cast<uint8_t>(sent)};
    at += put_record(out + at, ADDRESS_DAYS, REC_DATA, days, 4);
    return close_block(out, at, false);
}

uint32_t mirror_day_bits(uint32_t bits) {
    uint32_t out = 0;
    // Bit i moves to bit 31 - i, so applying the function twice gives the original word.
    for (int i = 0; i < 32; ++i)
        if (bits & (1u << i)) out |= 0x80000000u >> i;
    return out;
}

int parse_text_item(const uint8_t* block, int size, int start, ReceivedText& out) {
    // The join writes straight into out.text. An item without data records therefore yields just
    // TEXT_END and zeros, and still PARSE_OK.
    TextJoin join{out.text.data()};
    BlockRecord r;
    for (int at = start; read_block_record(block, size, at, r) && r.type == REC_DATA; at += r.chars) join.add(r);
    join.finish(RECORD_SIZE);
    out.cut = join.cut;
    return PARSE_OK;
}

ClockTime parse_clock(const uint8_t* five) {
    ClockTime t;
    t.hour = static_cast<int16_t>(digit_pair(five));
    t.minute = static_cast<int16_t>(digit_pair(five + 3));
    return t;
}

int parse_schedule_item(const uint8_t* block, int size, int start, ScheduleItem& item, bool& cut) {
    // The date already in the item survives the reset, so it is still there when no date record
    // arrives, although such an item is refused.
    const Date shown = item.date;
    item = ScheduleItem{};
    item.date = shown;
    cut = false;
    bool dated = false;
    bool sound = true;
    TextJoin join{item.text.data()};
    BlockRecord r;
    int at = start;
    // The walk ends at the closing 0xFF, at the block's size, or at the first record that is not
    // data. A negative start skips it entirely, and the missing date then leads to PARSE_REFUSED.
    while (at >= 0 && at < size && block[at] != 0xFF) {
        // This return comes before the text is finished, so after PARSE_BAD_RECORD the item's text
        // has no end mark and must not be used.
        if (!read_block_record(block, size, at, r)) return PARSE_BAD_RECORD;
        if (r.type != REC_DATA) break;
        // The zero fill gives short records defined bytes to parse; the checks on n refuse them
        // afterwards. 24 bytes hold the longest field, the 21 characters of a term.
        uint8_t b[24] = {};
        const int n = record_bytes(r, b, static_cast<int>(sizeof b));
        if (r.address == ADDRESS_DATE) {
            Date from;
            // sound only ever goes from true to false, so one bad field refuses the item even if a
            // later record repeats that field correctly.
            sound = sound && n >= 10 && parse_date(b, from);
            item.date = from;
            item.term = false;
            // The length alone marks a term. The second date starts at offset 11, past the
            // separator, and may equal the first, giving a term of one day.
            if (r.length > 10) {
                Date to;
                sound = sound && n >= 21 && parse_date(b + 11, to) && date_key(to) >= date_key(from);
                item.term = true;
                item.from = from;
                item.to = to;
                item.from_entered = true;
            }
            dated = true;
        } else if (r.address == ADDRESS_TIME) {
            item.start = parse_clock(b);
            sound = sound && n >= 5 && sound_clock(item.start);
            if (r.length > 5) {
                item.end = parse_clock(b + 6);
                sound = sound && n >= 11 && sound_clock(item.end);
            }
        } else if (r.address == ADDRESS_ALARM) {
            item.alarm = parse_clock(b);
            item.alarm_set = true;
            sound = sound && n >= 5 && sound_clock(item.alarm);
        } else if (r.address >= ADDRESS_TEXT && r.address <= 0x8FFF) {
            join.add(r);
        }
        at += r.chars;
    }
    join.finish(SCHEDULE_TEXT_BUFFER);
    item.length = static_cast<int16_t>(join.length);
    cut = join.cut;
    if (item.term) {
        // A term item has no times of its own.
        item.start = item.end = item.alarm = ClockTime{};
        item.alarm_set = false;
    }
    // The line table is worked out again from the received text, as the sender's line breaks are
    // not sent as such.
    cut_display_lines(item.text.data(), SCHEDULE_LINE_WIDTH, item.lines.data());
    return dated && sound ? PARSE_OK : PARSE_REFUSED;
}

int parse_calendar_item(const uint8_t* block, int size, int start, int& year, int& month, uint32_t& day_bits) {
    bool dated = false;
    bool sound = true;
    uint32_t sent = 0;
    BlockRecord r;
    for (int at = start; read_block_record(block, size, at, r) && r.type == REC_DATA; at += r.chars) {
        uint8_t b[10] = {};
        const int n = record_bytes(r, b, static_cast<int>(sizeof b));
        if (r.address == ADDRESS_DATE) {
            // Only "YYYY-MM" is used, hence the minimum of 7 bytes. The day is set to 1, so
            // valid_date judges the year and month alone.
            Date d{digit_pair(b) * 100 + digit_pair(b + 2), digit_pair(b + 5), 1};
            sound = sound && n >= 7 && valid_date(d);
            year = d.year;
            month = d.month;
            dated = true;
        } else if (r.address == ADDRESS_DAYS) {
            sent = 0;
            for (int i = 0; i < 4 && i < n; ++i) sent = (sent << 8) | b[i];
            if (n < 4) sent <<= 8 * (4 - n);
        }
    }
    if (!dated || !sound) return PARSE_REFUSED;
    const int days = days_in_month(year, month);
    // The mask belongs to the order on the line, where day d is bit d - 1, so it must be applied
    // before mirroring. For 30 days it is 0x3FFFFFFF, which drops the bits of days 31 and 32.
    const uint32_t in_month = days >= 32 ? 0xFFFFFFFFu : (1u << days) - 1;
    day_bits = mirror_day_bits(sent & in_month);
    return PARSE_OK;
}

}  // namespace kem
