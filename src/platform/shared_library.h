// Libraries that only some command-line runs need (the iCalendar library,
// ICU's transliteration) are opened when a run first needs them, so the
// full-screen program never maps them: a handle from dlopen and its
// symbols from dlsym.
#pragma once
#include <string>

namespace kem {

struct SharedLibrary {
    void* handle = nullptr;
    std::string error;  // why the last open or look-up failed
};

// Opens the first of the names (nullptr-terminated) that the dynamic
// loader finds; false, with error set, when none opens.
bool shared_library_open(SharedLibrary& lib, const char* const* names);
// The address of a symbol, nullptr (error set) when the library lacks it.
void* shared_library_symbol(SharedLibrary& lib, const char* name);
void shared_library_close(SharedLibrary& lib);

// Whether a library whose file name begins with prefix ("libical.so") is
// mapped into this process now (read from /proc/self/maps).
bool shared_library_mapped(const char* prefix);

}  // namespace kem
