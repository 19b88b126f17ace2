// The record format, the line parameter byte and the termios settings it
// stands for.
#include <gtest/gtest.h>

#include <string>
#include <termios.h>

#include "link/hardware_params.h"
#include "link/link_records.h"
#include "link/serial_driver.h"
#include "platform/serial_line.h"
#include "screen/program_state.h"
#include "support/diary_peer.h"

namespace kem {
namespace {

// Reads the source up to its closing 0xFF, which is left out of the result.
std::string tx_text() {
    std::string s;
    for (uint8_t b : serial.tx_source) {
        if (b == 0xFF) break;
        s += static_cast<char>(b);
    }
    return s;
}

// The records have the layout of Intel HEX: a colon, length, address, type, data and a checksum
// that brings the sum of the bytes to 0 modulo 256. For the telephone header 02 + 02 + 90 is 94,
// and 100 - 94 gives 6C, all in hex.
TEST(LinkRecords, FixedRecords) {
    const struct {
        int kind;
        const char* header;
    } headers[] = {
        {KIND_TELEPHONE, ":0200000290006C"}, {KIND_BUSINESS_CARD, ":02000002C0003C"}, {KIND_MEMO, ":02000002A0005C"},
        {KIND_SCHEDULE, ":02000002B0004C"},  {KIND_CALENDAR, ":0200000280007C"},
    };
    for (const auto& h : headers) {
        build_header_record(h.kind);
        EXPECT_EQ(tx_text(), h.header) << h.kind;
        EXPECT_EQ(kind_of_word(kind_word(h.kind)), h.kind);
    }
    // A word that belongs to no kind gives 0, by which a receiver can tell an unknown header.
    EXPECT_EQ(kind_of_word(0x7000), 0);
    uint8_t buf[16] = {};
    EXPECT_EQ(build_end_record(buf, false), 11);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 11), ":00000001FF");
    // The mark is carried in the address, 8000 instead of 0000, so the checksum moves from FF to
    // 7F while the length stays 11.
    EXPECT_EQ(build_end_record(buf, true), 11);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 11), ":008000017F");
    build_end_of_transmission();
    EXPECT_EQ(tx_text(), ":000000FF01");
    EXPECT_EQ(serial.tx_source[11], 0xFF);
}

TEST(LinkRecords, DataRecordsMatchTheDiarysOwnAndCheckThemselves) {
    // A line break, no data at all, the 64 characters the link tests put in one record at most,
    // and bytes outside plain text.
    const std::string texts[] = {"ABC\n123", "", std::string(64, 'x'), "\x01\xFE\x80\x7F"};
    for (const std::string& t : texts) {
        // A 64-byte record takes 11 + 128 = 139 characters, so 200 are enough.
        uint8_t buf[200] = {};
        int n = put_record(buf, 0x8000, REC_DATA, reinterpret_cast<const uint8_t*>(t.data()), static_cast<int>(t.size()));
        std::string rec(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
        EXPECT_EQ(rec, test::peer_record(0x8000, 0, std::vector<uint8_t>(t.begin(), t.end())));
        // The checksum is the last two digits, at n - 2. The count n - 3 leaves out those two and
        // the colon: 22 digits of a 25-character record.
        EXPECT_EQ(record_checksum(buf, n - 3), hex_byte(buf + n - 2));
    }
    uint8_t buf[32] = {};
    put_record(buf, 0x8000, REC_DATA, reinterpret_cast<const uint8_t*>("ABC\n123"), 7);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 25), ":078000004142430A31323313");
}

// Characters that are no hex digits still read as some value, the low four bits of the usual sum:
// 'S' gives 18 + 10 = 28, which leaves 12. A spoiled digit is therefore not reported here and has
// to show up in the checksum.
TEST(LinkRecords, HexDigitsOfEitherCaseAndWhatOtherCharactersRead) {
    const struct {
        char c;
        int value;
    } digits[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'a', 10}, {'f', 15}, {'G', 0}, {'S', 12}, {':', 10}};
    for (const auto& d : digits) EXPECT_EQ(hex_nibble(static_cast<uint8_t>(d.c)), d.value) << d.c;
    const uint8_t word[] = {'c', '0', '0', '0'};
    EXPECT_EQ(hex_word(word), 0xC000u);
}

// The byte is laid out as for the BIOS serial service: speed in bits 7-5, parity in bits 4-3, two
// stop bits in bit 2, length in bits 1-0. Even, 7 bits, 9600 is 111 11 1 10, or 0xFE. Speeds 1 to
// 4 become 4 to 7 in the top bits.
TEST(LineParam, FromTheHardwareParameters) {
    const struct {
        int parity, bits, speed;
        uint8_t expected;
    } cases[] = {
        {1, 1, 4, 0xFE},  // even, 7 bits, 9600
        {3, 2, 1, 0x87},  // none, 8 bits, 1200
        {3, 1, 4, 0xE6},  // the start values
        {2, 2, 3, 0xCF},  // odd, 8 bits, 4800
        {1, 2, 2, 0xBF},  // even, 8 bits, 2400
    };
    for (const auto& c : cases) EXPECT_EQ(line_param_of(c.parity, c.bits, c.speed), c.expected);
    reset_hardware_params();
    EXPECT_EQ(current_line_param(), 0xE6);
}

TEST(LineParam, TermiosSettings) {
    termios base{};
    // The base has flags set that must be cleared, so a setting that was merely left alone shows
    // up below.
    base.c_iflag = IXON | ICRNL | ISTRIP;
    base.c_lflag = ECHO | ICANON | ISIG;
    base.c_cflag = CRTSCTS | HUPCL;
    // The last column counts every bit on the line: start, data, parity if there is one, and two
    // stop bits. 0xFE gives 1 + 7 + 1 + 2 = 11. 0xB6 has the other parity code that means none, 10
    // in bits 4-3.
    const struct {
        uint8_t param;
        tcflag_t size;
        bool parity, odd;
        speed_t speed;
        int bits;
    } cases[] = {
        {0xFE, CS7, true, false, B9600, 11},
        {0x87, CS8, false, false, B1200, 11},
        {0xE6, CS7, false, false, B9600, 10},
        {0xCF, CS8, true, true, B4800, 12},
        {0xB6, CS7, false, false, B2400, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.param);
        termios t = line_termios(base, c.param);
        EXPECT_EQ(t.c_cflag & CSIZE, c.size);
        EXPECT_EQ((t.c_cflag & PARENB) != 0, c.parity);
        EXPECT_EQ((t.c_cflag & PARODD) != 0, c.odd);
        EXPECT_NE(t.c_cflag & CSTOPB, 0u);
        EXPECT_NE(t.c_cflag & CLOCAL, 0u);
        EXPECT_NE(t.c_cflag & CREAD, 0u);
        EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(t.c_cflag & HUPCL, static_cast<tcflag_t>(HUPCL));  // the device's own stays
        // With these off, Xon, Xoff and carriage returns reach the program unchanged and bytes
        // keep their eighth bit.
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
        // With both set, the terminal marks a character with a parity or framing error in the
        // input instead of passing it on as a good one. They are expected without parity too,
        // since framing errors can still occur.
        EXPECT_EQ(t.c_iflag & (INPCK | PARMRK), static_cast<tcflag_t>(INPCK | PARMRK));
        EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG), 0u);
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ(cfgetispeed(&t), c.speed);
        EXPECT_EQ(line_char_bits(c.param), c.bits);
    }
}

}  // namespace
}  // namespace kem
