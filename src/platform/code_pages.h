// The PC code pages the character code setting stands for, and their names
// for iconv: shared by the keyboard, the settings and the text files.
#pragma once

namespace kem {

// 437, 850, 860, 863 or 865 for the setting 1-5; 437 for anything else.
int code_page_of_setting(int char_code);
// "IBM437" ... for iconv_open; "IBM437" for a code page it does not know.
const char* code_page_iconv_name(int code_page);

}  // namespace kem
