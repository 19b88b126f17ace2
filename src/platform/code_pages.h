// The PC code pages the character code setting stands for, their names
// for iconv, and the one way from UTF-8 into them: shared by the keyboard,
// the settings, FILE CONVERT's import and the vCard and iCalendar texts.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kem {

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

}  // namespace kem
