/*
 * Names and makes the copies set aside; a caller takes one suffix first and passes it for each
 * file, so that a group shares its stamp.
 */
#include "storage/copies_aside.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/dos_files.h"

namespace kem {

std::string aside_suffix(const char* why) {
    DosDate d;
    DosTime t;
    get_dos_date(d);
    get_dos_time(t);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, ".%s-%04d%02d%02d-%02d%02d", why, d.year, d.month, d.day, t.hour, t.minute);
    return stamp;
}

int copy_file_aside(const char* dos_name, const std::string& suffix, std::string* made) {
    if (made) made->clear();
    std::string from;
    if (dos_host_path(dos_name, from) != DOS_OK || !host_exists(from)) return 0;
    std::string to = from + suffix;
    // Never overwrites an earlier copy: a second one within the same minute gets "-2", the next
    // "-3".
    for (int k = 2; host_exists(to); ++k) to = from + suffix + "-" + std::to_string(k);
    const int e = host_copy_file(from, to);
    if (e == DOS_OK && made) *made = to;
    return e;
}

}  // namespace kem
