/*
 * Loads libraries at run time through dlopen, keeping the handle and the failure text in the
 * caller's SharedLibrary. Opening again closes the earlier library first, so pointers fetched from
 * it must not be used afterwards.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

namespace kem {

bool shared_library_open(SharedLibrary& lib, const char* const* names) {
    shared_library_close(lib);
    lib.error.clear();
    for (const char* const* n = names; *n; ++n) {
        // RTLD_LOCAL: the library's symbols stay out of the program's own
        // name space.
        lib.handle = dlopen(*n, RTLD_NOW | RTLD_LOCAL);
        if (lib.handle) return true;
        const char* e = dlerror();
        // The first name's failure is the one kept, even when later names fail too.
        if (lib.error.empty()) lib.error = e ? e : *n;
    }
    return false;
}

void* shared_library_symbol(SharedLibrary& lib, const char* name) {
    if (!lib.handle) return nullptr;
    // Clears any older error, so that the text read below belongs to this lookup.
    dlerror();
    void* p = dlsym(lib.handle, name);
    if (!p) {
        const char* e = dlerror();
        lib.error = e ? e : name;
    }
    return p;
}

void shared_library_close(SharedLibrary& lib) {
    if (lib.handle) dlclose(lib.handle);
    lib.handle = nullptr;
}

bool shared_library_mapped(const char* prefix) {
    std::FILE* f = std::fopen("/proc/self/maps", "r");
    if (!f) return false;
    char line[4096];
    bool found = false;
    const size_t n = std::strlen(prefix);
    while (!found && std::fgets(line, sizeof line, f)) {
        // Only the file name counts: "libicu" matches a line ending in
        // "/usr/lib/libicui18n.so.72".
        const char* slash = std::strrchr(line, '/');
        if (slash && std::strncmp(slash + 1, prefix, n) == 0) found = true;
    }
    std::fclose(f);
    return found;
}

}  // namespace kem
