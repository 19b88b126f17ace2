/*
 * Fills a buffer by repeated getrandom calls, since one may return fewer bytes.
 */
#include "platform/random_source.h"

#include <cerrno>
#include <sys/random.h>

namespace kem {

int random_bytes(uint8_t* out, size_t n) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::getrandom(out + got, n - got, 0);
        if (r < 0) {
            // A signal interrupted the call; got is unchanged, so the same request repeats.
            if (errno == EINTR) continue;
            return -1;
        }
        got += static_cast<size_t>(r);
    }
    return 0;
}

}  // namespace kem
