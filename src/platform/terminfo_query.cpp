#include "platform/terminfo_query.h"

#include <fcntl.h>
#include <unistd.h>

// terminfo's header defines a great many lower-case macros (lines,
// columns, tab, ...); it is kept to this file.
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>

namespace kem {

namespace {

std::string string_cap(const char* name) {
    char* s = tigetstr(name);
    if (!s || s == reinterpret_cast<char*>(-1)) return {};
    return s;
}

}  // namespace

int terminfo_read(const char* term, const std::vector<const char*>& string_names, TerminfoCaps& caps) {
    caps = TerminfoCaps{};
    // setupterm makes its entry the current terminal; a running ncurses
    // screen keeps its own, which is put back before the copy is released.
    // The descriptor only serves setupterm's size query.
    int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    TERMINAL* saved = cur_term;
    int err = 0;
    int ok = setupterm(term, fd, &err);
    TERMINAL* mine = cur_term;
    int result = -1;
    if (ok == OK && mine && mine != saved) {
        caps.has_cup = !string_cap("cup").empty();
        caps.has_rev = !string_cap("rev").empty();
        caps.entry_cols = tigetnum("cols");
        caps.entry_rows = tigetnum("lines");
        if (caps.entry_cols < 0) caps.entry_cols = -1;
        if (caps.entry_rows < 0) caps.entry_rows = -1;
        for (const char* name : string_names) caps.strings.push_back(string_cap(name));
        result = 0;
    }
    if (mine != saved) {
        set_curterm(saved);
        if (mine) del_curterm(mine);
    }
    ::close(fd);
    return result;
}

}  // namespace kem
