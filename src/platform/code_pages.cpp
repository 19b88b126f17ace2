/*
 * Two plain lookups, from setting to code page and from code page to iconv name; setting 1 has no
 * case and takes the default 437.
 */
#include "platform/code_pages.h"

namespace kem {

int code_page_of_setting(int char_code) {
    switch (char_code) {
    case 2: return 850;
    case 3: return 860;
    case 4: return 863;
    case 5: return 865;
    default: return 437;
    }
}

const char* code_page_iconv_name(int code_page) {
    switch (code_page) {
    case 850: return "IBM850";
    case 860: return "IBM860";
    case 863: return "IBM863";
    case 865: return "IBM865";
    default: return "IBM437";
    }
}

}  // namespace kem
