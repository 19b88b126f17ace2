#include "exchange/ical_library.h"

#include "platform/shared_library.h"

namespace kem {

namespace {

// libical 3's soname; the bare name where only the development link is.
constexpr const char* SONAME = "libical.so.3";

struct Loaded {
    SharedLibrary lib;
    IcalLibrary table;
    bool tried = false, ok = false;
};
Loaded loaded;

}  // namespace

const IcalLibrary* ical_library(std::string& error) {
    if (!loaded.tried) {
        loaded.tried = true;
        static const char* const names[] = {SONAME, "libical.so", nullptr};
        loaded.ok = shared_library_open(loaded.lib, names);
        // Each function by its name; one missing leaves the library unused.
#define KEM_ICAL_LOAD(f)                                                                                            \
    if (loaded.ok) {                                                                                                \
        loaded.table.f = reinterpret_cast<decltype(&::f)>(shared_library_symbol(loaded.lib, #f));                 \
        loaded.ok = loaded.table.f != nullptr;                                                                      \
    }
        KEM_ICAL_FUNCTIONS(KEM_ICAL_LOAD)
#undef KEM_ICAL_LOAD
        // Its errors are reported, never fatal.
        if (loaded.ok) loaded.table.icalerror_set_errors_are_fatal(0);
    }
    if (!loaded.ok) {
        error = std::string("the iCalendar library (") + SONAME + ") cannot be opened: " + loaded.lib.error;
        return nullptr;
    }
    return &loaded.table;
}

}  // namespace kem
