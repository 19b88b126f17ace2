// The one UTF-8 decoder and the one way from UTF-8 into a code page that
// the key decoder, FILE CONVERT's import and the vCard and iCalendar texts
// share.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/code_pages.h"
#include "platform/utf8.h"

namespace kem {
namespace {

const uint8_t* bytes_of(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(Utf8Decode, TakesTheShortestFormsAndRefusesTheRest) {
    struct Case {
        std::string bytes;
        size_t length;  // 0: not a character
        char32_t value;
    };
    const Case cases[] = {
        {"A", 1, U'A'},
        {"\xC3\xA9x", 2, U'\u00E9'},
        {"\xE2\x82\xAC", 3, U'\u20AC'},
        {"\xF0\x9F\x98\x80", 4, U'\U0001F600'},
        {"\xF4\x8F\xBF\xBF", 4, U'\U0010FFFF'},
        {"\xC0\xAF", 0, 0},          // overlong "/"
        {"\xE0\x80\xAF", 0, 0},      // overlong in three bytes
        {"\xF0\x80\x80\xAF", 0, 0},  // overlong in four bytes
        {"\xED\xA0\x80", 0, 0},      // a surrogate
        {"\xF4\x90\x80\x80", 0, 0},  // beyond U+10FFFF
        {"\xE2\x82", 0, 0},          // cut short
        {"\xE2(\xAC", 0, 0},         // a continuation byte missing
        {"\x82", 0, 0},              // a continuation byte alone
        {"\xF8\x88\x80\x80\x80", 0, 0},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        char32_t u = 0;
        EXPECT_EQ(utf8_decode(bytes_of(c.bytes), c.bytes.size(), u), c.length) << c.bytes;
        if (c.length > 0) {
            EXPECT_EQ(u, c.value) << c.bytes;
            std::string again;
            utf8_append(again, u);
            EXPECT_EQ(again, c.bytes.substr(0, c.length));
        }
    }
}

TEST(Utf8Scan, KeepsACharacterCutBetweenPieces) {
    const std::string text = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        Utf8Scan s;
        utf8_scan(s, bytes_of(text), cut);
        utf8_scan(s, bytes_of(text) + cut, text.size() - cut);
        EXPECT_TRUE(utf8_scan_finish(s)) << cut;
        EXPECT_TRUE(s.non_ascii);
    }
    Utf8Scan open;
    utf8_scan(open, bytes_of(text), 4);  // "caf" and half of the é
    EXPECT_FALSE(utf8_scan_finish(open));
}

std::string converted(CodePageConverter& c, const std::string& in, size_t room, CodePageStop& stop,
                      size_t& left) {
    uint8_t buf[64];
    const uint8_t* p = bytes_of(in);
    left = in.size();
    uint8_t* out = buf;
    size_t out_left = room;
    stop = code_page_convert(c, p, left, out, out_left);
    return std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(out - buf));
}

TEST(CodePageConvert, PassesOverOrTransliteratesWhatTheCodePageLacks) {
    CodePageConverter plain, translit;
    ASSERT_TRUE(code_page_converter_open(plain, 437, false));
    ASSERT_TRUE(code_page_converter_open(translit, 437, true));
    CodePageStop stop;
    size_t left = 0;
    // é is 0x82 in 437; Ł is not in it.
    EXPECT_EQ(converted(plain, "\xC3\xA9\xC5\x81x", 64, stop, left), "\x82x");
    EXPECT_EQ(stop, CodePageStop::ALL_IN);
    EXPECT_EQ(converted(translit, "\xC3\xA9\xC5\x81x", 64, stop, left), "\x82Lx");
    // A character the end of the input cuts is left for the next piece.
    EXPECT_EQ(converted(plain, "a\xC3", 64, stop, left), "a");
    EXPECT_EQ(stop, CodePageStop::CUT_CHARACTER);
    EXPECT_EQ(left, 1u);
    // The transliteration of a character is not split over two outputs.
    EXPECT_EQ(converted(translit, "a\xE2\x82\xAC", 2, stop, left), "a");
    EXPECT_EQ(stop, CodePageStop::OUT_FULL);
    EXPECT_EQ(left, 3u);

    EXPECT_EQ(code_page_char(plain, bytes_of("\xC3\xA9"), 2), 0x82);
    EXPECT_EQ(code_page_char(plain, bytes_of("\xC5\x81"), 2), -1);
    EXPECT_EQ(code_page_char(plain, bytes_of("\xC3"), 1), -1);
    code_page_converter_close(plain);
    code_page_converter_close(translit);
}

}  // namespace
}  // namespace kem
