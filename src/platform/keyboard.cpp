#include "platform/keyboard.h"

#include <deque>

#include "platform/system.h"

namespace kem {

namespace {
std::deque<BiosKey> key_queue;
}

int read_bios_key(uint8_t& ch, uint8_t& scan, uint8_t& shift) {
    if (sys.before_input) sys.before_input();
    pump();
    if (key_queue.empty()) return 1;
    BiosKey k = key_queue.front();
    // What was typed (a password among it) does not linger in the queue's
    // memory once it has been taken.
    key_queue.front() = BiosKey{};
    key_queue.pop_front();
    ch = k.ch;
    scan = k.scan;
    shift = k.shift;
    return 0;
}

void push_bios_key(BiosKey key) { key_queue.push_back(key); }
void push_bios_keys(const std::vector<BiosKey>& keys) { key_queue.insert(key_queue.end(), keys.begin(), keys.end()); }
size_t bios_keys_waiting() { return key_queue.size(); }
void clear_bios_keys() { key_queue.clear(); }

}  // namespace kem
