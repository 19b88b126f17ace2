// The PC code pages the character code setting stands for, their names
// for iconv, and the one way from UTF-8 into them: shared by the keyboard,
// the settings, FILE CONVERT's import and the vCard and iCalendar texts.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kem {

// US-ASCII, for the plain forms of letters no code page has.
constexpr int ASCII_PAGE = 20127;

// 437, 850, 860, 863 or 865 for the setting 1-5; 437 for anything else.
int code_page_of_setting(int char_code);
// "IBM437" ... for iconv_open; "IBM437" for a code page it does not know.
const char* code_page_iconv_name(int code_page);

// UTF-8 into a code page.  A character the code page lacks is passed over,
// or, when transliterating, comes as its nearest plain form in the tables
// of the C.UTF-8 locale (Ë as E, Ł as L, € as EUR; "?" where there is
// none), so that a name keeps every letter it had.  The C.UTF-8 locale,
// which every Debian system has, gives the same plain forms whatever locale
// the user runs in (the C locale itself has none).
struct CodePageConverter {
    void* iconv_handle = nullptr;  // nullptr: iconv knows no such conversion
    int code_page = 0;             // 0 before the first open
    bool transliterate = false;
};
// Opens c for the code page (closing what it had); false when iconv cannot
// convert to it.
bool code_page_converter_open(CodePageConverter& c, int code_page, bool transliterate);
void code_page_converter_close(CodePageConverter& c);

// Where a conversion stopped.
enum class CodePageStop { ALL_IN, CUT_CHARACTER, OUT_FULL };
// Converts the UTF-8 from in into out, advancing both, until in is used up,
// a character the end of in cuts is left, or out has no room for the next
// character.  A byte that is not UTF-8 is passed over like a character the
// code page lacks.
CodePageStop code_page_convert(CodePageConverter& c, const uint8_t*& in, size_t& in_left, uint8_t*& out,
                               size_t& out_left);
// The code page byte of the one UTF-8 character in the n bytes, -1 when
// the code page lacks it (or the bytes are no single character).
int code_page_char(CodePageConverter& c, const uint8_t* bytes, size_t n);

// ------------------------------------------------ the one way letters come in
//
// Every letter from outside (a key of the terminal, a line of a text file
// for FILE CONVERT, a vCard or iCalendar value) comes in as the closest
// thing the diary can show, tried in this order:
//   1. the character itself, where the receiver shows it (the diary's own
//      glyphs, or the code page's byte for it);
//   2. its plain form from iconv's transliteration (Ł as L, ’ as ', € as
//      EUR);
//   3. for scripts without Latin letters, ICU's Latin form (script_latin:
//      "Борис" as "Boris"), where the run allows ICU;
//   4. "?", so that no word is erased by a blank.
// The receiver names what it takes: each code page byte's code for it (a
// keyboard table or FILE CONVERT's import table stays the receiver's own)
// and the characters it shows itself.
struct CharTargets {
    // The code a code page byte (ASCII included) becomes, 0 where the
    // receiver takes none.
    std::array<uint8_t, 256> of_byte{};
    // Characters the receiver shows with a code of its own, sorted.
    std::vector<std::pair<char32_t, uint8_t>> glyphs;
};
// Takes every byte of the code page as itself, and no glyphs.
CharTargets identity_char_targets();

// What the conversion of a text did, for the reports.
struct TextCounts {
    int transliterated = 0;  // characters that came in as a plain form (steps 2 and 3)
    int unknown = 0;         // characters that came in as "?"
};

struct TextConverter {
    int code_page = 0;  // 0 before the first open
    CharTargets targets;
    CodePageConverter exact, plain, ascii;
    // The result of each character seen before: steps 1 and 2 ask iconv,
    // which is slow one character at a time.
    struct Known {
        std::string codes;
        bool transliterated = false;
        bool script = false;  // needs step 3
    };
    std::unordered_map<char32_t, Known> known;
};
void text_converter_open(TextConverter& c, int code_page, const CharTargets& targets);
void text_converter_close(TextConverter& c);

// Converts UTF-8 text into the receiver's codes, appended to out.  Bytes
// that are not UTF-8 count as unknown characters.  Runs of characters that
// need ICU are given to it together, so that a name in Han or Hangul
// comes out with its syllables apart.
void convert_text(TextConverter& c, const uint8_t* utf8, size_t n, std::string& out, TextCounts& counts);

// Text in a named character set (CHARSET=ISO-8859-1 of an older vCard)
// as UTF-8; false when iconv knows no such set or the text is not in it.
bool charset_to_utf8(const char* charset, const std::string& in, std::string& out);

}  // namespace kem
