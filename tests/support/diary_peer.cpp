/*
 * Plays the far end of a serial line from a background thread, exchanging checksummed hex records
 * and one-character answers with the program under test. A line is opened first, peer_start then
 * runs peer_run, which sends each queued session through the sending functions and otherwise feeds
 * arriving characters to receive_char. Characters in both directions pass through write_char and
 * read_chars, where the script's faults are applied by position. The log and the send queue are
 * shared with the calling thread under the mutex; the other state is used without it, so the
 * thread must be joined before the descriptors are closed.
 */
#include "support/diary_peer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace kem::test {

// Length 00, address 0000, type FF, checksum 01: the bytes add up to 0x100, whose low byte is the
// zero peer_parse_record demands.
const char* const PEER_END_OF_TRANSMISSION = ":000000FF01";

namespace {

constexpr uint8_t XON = 0x11, XOFF = 0x13, CR = 0x0D, LF = 0x0A;
// Bounds the tries for one header or one item, so a line that keeps failing ends the session
// instead of looping.
constexpr int MAX_ATTEMPTS = 8;
constexpr int AFTER_REPEAT_MS = 100;

// Taken from the steady clock, so a change of the system time cannot stretch or cut a deadline.
int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void sleep_ms(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

void put_hex(std::string& out, unsigned value) {
    static const char digits[] = "0123456789ABCDEF";
    out += digits[(value >> 4) & 0xF];
    out += digits[value & 0xF];
}

bool stopping(const DiaryPeer& p) { return p.stop_flag.load(); }

void write_all(int fd, const uint8_t* b, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, b, n);
        if (w > 0) {
            b += w;
            n -= static_cast<size_t>(w);
            continue;
        }
        // The pty master and the port are non-blocking, so a full buffer shows up as EAGAIN; poll
        // then waits for room up to 50 ms before the next try.
        if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd q{fd, POLLOUT, 0};
            ::poll(&q, 1, 50);
            continue;
        }
        return;  // the line is gone
    }
}

// One character out, through the faults of the script.
void write_char(DiaryPeer& p, uint8_t c) {
    if (p.script.silent || p.master < 0) return;
    // The position advances once per character before the faults apply: a dropped character still
    // uses up its number and a duplicated one counts once. A silent peer returns earlier and
    // counts nothing.
    ++p.out_count;
    int copies = 1;
    for (const LineFault& f : p.script.faults) {
        if (!f.outgoing || f.at != p.out_count) continue;
        switch (f.what) {
        case PeerFault::DROP: copies = 0; break;
        // Flipping the lowest bit can turn one answer into another: '#' (0x23) becomes '"' (0x22).
        case PeerFault::SPOIL: c ^= 0x01; break;
        case PeerFault::DELAY: sleep_ms(f.delay_ms); break;
        case PeerFault::DUPLICATE: copies = 2; break;
        }
    }
    for (int i = 0; i < copies; ++i) write_all(p.master, &c, 1);
}

// What has come, through the faults of the script; waits up to timeout_ms
// for the first character.
std::string read_chars(DiaryPeer& p, int timeout_ms) {
    std::string got;
    if (p.master < 0) {
        // Without a line there is nothing to poll; the short sleep keeps the caller's loop from
        // spinning and still lets it look at the stop flag often.
        sleep_ms(timeout_ms < 20 ? timeout_ms : 20);
        return got;
    }
    // The wake pipe is polled along with the line, so poke can end a wait early when a session is
    // queued or a stop is asked for.
    pollfd fds[2] = {{p.master, POLLIN, 0}, {p.wake[0], POLLIN, 0}};
    // Callers pass a deadline minus the current time, which may have gone negative; poll would
    // take a negative value as waiting forever.
    int r = ::poll(fds, 2, timeout_ms < 0 ? 0 : timeout_ms);
    if (r <= 0) return got;
    if (fds[1].revents & POLLIN) {
        char b[64];
        // Empties the pipe, which is non-blocking, so the loop ends once nothing is left. A byte
        // left behind would make the next poll return at once.
        while (::read(p.wake[0], b, sizeof b) > 0) {
        }
    }
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) return got;
    uint8_t buf[256];
    ssize_t n = ::read(p.master, buf, sizeof buf);
    if (n <= 0) {
        // No program holds the line (EIO on a pty): nothing to do for now.
        if (n < 0 && errno != EAGAIN && errno != EINTR) sleep_ms(10);
        return got;
    }
    for (ssize_t i = 0; i < n; ++i) {
        uint8_t c = buf[i];
        ++p.in_count;
        int copies = 1;
        for (const LineFault& f : p.script.faults) {
            if (f.outgoing || f.at != p.in_count) continue;
            switch (f.what) {
            case PeerFault::DROP:
                copies = 0;
                // wait_answer compares this count to notice that an answer may have been lost.
                ++p.in_dropped;
                break;
            case PeerFault::SPOIL: c ^= 0x01; break;
            case PeerFault::DELAY: sleep_ms(f.delay_ms); break;
            case PeerFault::DUPLICATE: copies = 2; break;
            }
        }
        for (int k = 0; k < copies; ++k) got += static_cast<char>(c);
        // Counts characters as they arrived, so the hold starts even if this one was dropped by a
        // fault. With a negative hold time no XON is scheduled here; otherwise peer_run sends it
        // when due.
        if (p.script.xoff_at != 0 && p.in_count == p.script.xoff_at) {
            write_char(p, XOFF);
            if (p.script.xoff_hold_ms >= 0) p.xon_due_ms = now_ms() + p.script.xoff_hold_ms;
        }
    }
    {
        // The log holds the characters after the faults: dropped ones are missing, duplicated ones
        // appear twice.
        std::lock_guard<std::mutex> lock(p.mutex);
        p.log.received += got;
    }
    return got;
}

// ---- receiving ----------------------------------------------------------

void forget_item(DiaryPeer& p) {
    // Both the finished records and the partial one go, because after a failure the item is sent
    // again from its first record.
    p.item_records.clear();
    p.record.clear();
}

void ask_repeat(DiaryPeer& p) {
    write_char(p, '?');
    sleep_ms(4 * p.script.pause_ms);
    write_char(p, XON);
    forget_item(p);
    // From here receive_char ignores everything but control characters until CR LF arrives, so the
    // rest of a broken record is not taken for a new one.
    p.awaiting_wakeup = true;
    std::lock_guard<std::mutex> lock(p.mutex);
    ++p.log.repeats_asked;
}

void wakeup_answered(DiaryPeer& p) {
    write_char(p, XON);
    forget_item(p);
    p.awaiting_wakeup = false;
    std::lock_guard<std::mutex> lock(p.mutex);
    ++p.log.wakeups;
    // The next item may be the last logged one sent again because its acknowledgement got lost;
    // item_done uses this flag to tell.
    p.after_wakeup = !p.log.items.empty();
}

bool refused(const DiaryPeer& p, uint16_t word) {
    for (uint16_t k : p.script.refused_kinds)
        if (k == word) return true;
    return false;
}

void item_done(DiaryPeer& p, bool marked) {
    PeerItem item{p.kind, marked, p.item_records};
    p.item_records.clear();
    // record_done sets kind 0 after refusing a header; an item that still follows is acknowledged
    // but not logged.
    if (p.kind == 0) {
        write_char(p, '#');
        return;
    }
    bool repeat = false;
    size_t n = 0;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        // If item 2 was logged but its '#' was lost, the program wakes the line and sends item 2
        // again; it equals the last logged item and is kept once. Equal items without a wakeup
        // between them are both logged.
        repeat = p.after_wakeup && !p.log.items.empty() && p.log.items.back() == item;
        if (repeat)
            ++p.log.repeats_kept_once;
        else
            p.log.items.push_back(item);
        n = p.log.items.size();
    }
    p.after_wakeup = false;
    if (!repeat) {
        // The script numbers logged items from 1. A value of 0 matches nothing, since n is at
        // least 1 here.
        if (static_cast<size_t>(p.script.stop_at_item) == n) {
            write_char(p, '!');
            return;
        }
        if (static_cast<size_t>(p.script.abort_at_item) == n) {
            write_char(p, '"');
            return;
        }
        // The item is already logged when its answer is withheld, so sending it again after a
        // wakeup counts as a repeat. The flag limits this to one time.
        if (static_cast<size_t>(p.script.drop_ack_of_item) == n && !p.ack_dropped) {
            p.ack_dropped = true;
            return;
        }
    }
    write_char(p, '#');
}

void record_done(DiaryPeer& p, const std::string& rec) {
    uint16_t address = 0;
    uint8_t type = 0;
    std::vector<uint8_t> data;
    if (!peer_parse_record(rec, address, type, data)) {
        ask_repeat(p);
        return;
    }
    switch (type) {
    case 0x02: {
        // The kind word comes high byte first: data 01 02 gives 0x0102. Data of another length
        // gives 0, which is refused like the kinds in the script.
        uint16_t word = data.size() == 2 ? static_cast<uint16_t>(data[0] << 8 | data[1]) : 0;
        p.item_records.clear();
        if (word == 0 || refused(p, word)) {
            p.kind = 0;
            write_char(p, '$');
            std::lock_guard<std::mutex> lock(p.mutex);
            ++p.log.headers_refused;
        } else {
            p.kind = word;
            write_char(p, '#');
            std::lock_guard<std::mutex> lock(p.mutex);
            ++p.log.headers_accepted;
        }
        break;
    }
    case 0x00:
        // Data records get no answer of their own; the one for the whole item follows its end
        // record. The raw text is kept, so comparing items also compares addresses and checksums.
        p.item_records.push_back(rec);
        break;
    case 0x01:
        item_done(p, address == 0x8000);
        break;
    case 0xFF: {
        std::lock_guard<std::mutex> lock(p.mutex);
        p.log.end_of_transmission = true;
        break;
    }
    default:
        break;
    }
}

void receive_char(DiaryPeer& p, uint8_t c) {
    // The control characters mean the same inside a record as outside: a
    // record never holds them.
    switch (c) {
    case CR:
        p.cr = true;
        return;
    case LF:
        // A wakeup is a LF with a CR before it. Only LF clears the flag, so noise between the two
        // does not hide the wakeup.
        if (p.cr) wakeup_answered(p);
        p.cr = false;
        return;
    case '!':
    case '"': {
        std::lock_guard<std::mutex> lock(p.mutex);
        (c == '!' ? p.log.stopped : p.log.aborted) = true;
        return;
    }
    default:
        break;
    }
    if (p.awaiting_wakeup) return;
    if (c == ':') {
        // A new start inside an unfinished record means characters were lost, so the old record
        // can no longer reach its length properly.
        if (!p.record.empty()) {
            ask_repeat(p);
            return;
        }
        p.record = ":";
        return;
    }
    if (p.record.empty()) return;  // noise between records
    p.record += static_cast<char>(c);
    // The two length digits are checked as soon as they are there, before the expected size is
    // computed from them.
    if (p.record.size() == 3 && (hex_value(p.record[1]) < 0 || hex_value(p.record[2]) < 0)) {
        ask_repeat(p);
        return;
    }
    if (p.record.size() >= 3) {
        // The fixed part is the colon, two digits of length, four of address, two of type and two
        // of checksum, 11 in all. Each data byte adds two, so length 02 gives 15 characters.
        size_t want = 11 + 2 * static_cast<size_t>(hex_value(p.record[1]) * 16 + hex_value(p.record[2]));
        if (p.record.size() == want) {
            std::string rec;
            // Empties the partial record before it is handled; otherwise the next ':' would look
            // like a start inside a record.
            rec.swap(p.record);
            record_done(p, rec);
        }
    }
}

// ---- sending ------------------------------------------------------------

struct Session {
    DiaryPeer& p;
    // Set by XOFF and cleared by XON; while it is set, send_byte waits.
    bool held = false;
    bool xon = false;
    // The latest answer character from the program, 0 for none yet. It is cleared before each
    // block, so an old answer is not taken for the new one.
    int answer = 0;
    int dropped_before = 0;  // in_dropped when the block now answered began
};

bool ends_session(int answer) { return answer == '!' || answer == '"'; }

void session_input(Session& s, int timeout_ms) {
    for (char ch : read_chars(s.p, timeout_ms)) {
        auto c = static_cast<uint8_t>(ch);
        switch (c) {
        case XOFF: s.held = true; break;
        case XON:
            s.held = false;
            s.xon = true;
            break;
        case '#':
        case '$':
        case '?': s.answer = c; break;
        case '!':
        case '"': {
            s.answer = c;
            std::lock_guard<std::mutex> lock(s.p.mutex);
            (c == '!' ? s.p.log.stopped : s.p.log.aborted) = true;
            break;
        }
        default: break;
        }
    }
}

// Sends one character, holding while the program holds with XOFF; false
// when the program asked for a repeat or ended the session meanwhile.
bool send_byte(Session& s, uint8_t c) {
    // Takes in what has already arrived without waiting, so an XOFF or '?' is obeyed before the
    // next character goes out.
    session_input(s, 0);
    while (s.held && !stopping(s.p) && !ends_session(s.answer)) session_input(s, 50);
    if (s.answer == '?' || ends_session(s.answer) || stopping(s.p)) return false;
    write_char(s.p, c);
    return true;
}

bool send_text(Session& s, const std::string& t) {
    for (char c : t)
        if (!send_byte(s, static_cast<uint8_t>(c))) return false;
    return true;
}

int wait_answer(Session& s, int timeout_ms) {
    int64_t deadline = now_ms() + timeout_ms;
    bool shortened = false;
    while (s.answer == 0 && !stopping(s.p)) {
        // Once a character from the program has been dropped since the block began, the full wait
        // is pointless. With a wait of 5000 ms, a shortened one of 200 and the drop noticed after
        // 1000, the wait ends at 1200. It is cut once and never lengthened; a negative setting
        // turns this off.
        if (!shortened && s.p.script.lost_answer_wait_ms >= 0 && s.p.in_dropped != s.dropped_before) {
            shortened = true;
            deadline = std::min(deadline, now_ms() + s.p.script.lost_answer_wait_ms);
        }
        int64_t left = deadline - now_ms();
        if (left <= 0) break;
        session_input(s, static_cast<int>(left));
    }
    return s.answer;
}

bool connect(Session& s) {
    // Each try sends CR, a pause and LF, then waits for XON, the only sign of success. A stop or
    // abort from the program ends the tries early.
    for (int t = 0; t < s.p.script.wakeup_tries && !stopping(s.p); ++t) {
        s.xon = false;
        write_char(s.p, CR);
        sleep_ms(s.p.script.pause_ms);
        write_char(s.p, LF);
        int64_t deadline = now_ms() + s.p.script.xon_wait_ms;
        while (now_ms() < deadline) {
            session_input(s, static_cast<int>(deadline - now_ms()));
            if (s.xon) {
                s.held = false;
                s.answer = 0;
                return true;
            }
            if (ends_session(s.answer)) return false;
        }
    }
    return false;
}

// Recovers after a '?' or a missing answer. It reads during the delay rather than sleeping, so a
// stop or abort arriving then is still noticed, then clears the stale answer and wakes the line
// again.
bool start_over(Session& s) {
    int64_t until = now_ms() + AFTER_REPEAT_MS;
    while (now_ms() < until) session_input(s, static_cast<int>(until - now_ms()));
    if (ends_session(s.answer)) return false;
    s.answer = 0;
    s.held = false;
    return connect(s);
}

// 0 accepted, 1 refused, -1 failed or ended.
int send_header(Session& s, uint16_t word) {
    for (int attempt = 0; attempt < MAX_ATTEMPTS; ++attempt) {
        s.answer = 0;
        s.dropped_before = s.p.in_dropped;
        // If sending was cut short there is nothing to wait for; the answer that interrupted it,
        // or 0 on a stop, decides what follows.
        int a = send_text(s, peer_header(word)) ? wait_answer(s, s.p.script.ack_wait_ms) : s.answer;
        if (a == '#') return 0;
        if (a == '$') return 1;
        if (ends_session(a) || stopping(s.p)) return -1;
        if (!start_over(s)) return -1;
    }
    return -1;
}

// 0 acknowledged, 1 the kind was refused, -1 failed, 2 ended by the program.
int send_item(Session& s, const PeerItem& item) {
    for (int attempt = 0; attempt < MAX_ATTEMPTS; ++attempt) {
        s.answer = 0;
        s.dropped_before = s.p.in_dropped;
        bool ok = true;
        for (const std::string& rec : item.records) {
            // The scripted noise goes between complete records, never inside one.
            ok = send_text(s, rec) && send_text(s, s.p.script.garbage);
            if (!ok) break;
        }
        if (ok) ok = send_text(s, peer_end_of_item(item.marked));
        int a = ok ? wait_answer(s, s.p.script.ack_wait_ms) : s.answer;
        if (a == '#') return 0;
        if (a == '$') return 1;
        if (ends_session(a)) return 2;
        if (stopping(s.p) || !start_over(s)) return -1;
        // After a new wakeup the kind must be announced again before the item is resent. The
        // header's results 1 and -1 carry the same meaning as this function's own.
        int h = send_header(s, item.kind);
        if (h != 0) return h;
    }
    return -1;
}

// Returns 0 when everything was sent, 1 when the program ended the session and -1 on failure;
// peer_run logs this as last_session.
int send_session(DiaryPeer& p, const std::vector<PeerItem>& items) {
    if (p.script.silent) return -1;
    Session s{p};
    if (!connect(s)) return -1;
    if (!send_text(s, p.script.garbage)) return ends_session(s.answer) ? 1 : -1;
    size_t i = 0;
    while (i < items.size()) {
        uint16_t word = items[i].kind;
        // Neighbouring items of one kind share a header: kinds 1, 1, 2, 1 make three groups. A
        // refused header skips its whole group and the session goes on with the next.
        size_t j = i;
        while (j < items.size() && items[j].kind == word) ++j;
        int h = send_header(s, word);
        if (h < 0) return ends_session(s.answer) ? 1 : -1;
        if (h == 0) {
            for (size_t k = i; k < j; ++k) {
                int r = send_item(s, items[k]);
                if (r == 2) return 1;
                if (r < 0) return ends_session(s.answer) ? 1 : -1;
                if (r == 1) break;
                std::lock_guard<std::mutex> lock(p.mutex);
                ++p.log.items_sent;
            }
        }
        if (h == 1) {
            std::lock_guard<std::mutex> lock(p.mutex);
            ++p.log.kinds_skipped;
        }
        i = j;
    }
    s.answer = 0;
    return send_text(s, PEER_END_OF_TRANSMISSION) ? 0 : -1;
}

// Raw mode turns off echo, line editing and character translation, so CR, LF, XON and XOFF pass
// through as plain data. The settings are only prepared here; the caller applies them.
void make_raw(int fd, termios& t) {
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

void poke(DiaryPeer& p) {
    if (p.wake[1] >= 0) {
        char b = 1;
        // The result may be ignored: if the pipe is full, a wakeup is already pending.
        [[maybe_unused]] ssize_t n = ::write(p.wake[1], &b, 1);
    }
}

bool open_wake(DiaryPeer& p) {
    // The pipe is made once and kept, so opening a line again reuses it.
    return p.wake[0] >= 0 || ::pipe2(p.wake, O_NONBLOCK | O_CLOEXEC) == 0;
}

}  // namespace

std::string peer_record(uint16_t address, uint8_t type, const std::vector<uint8_t>& data) {
    std::string r = ":";
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
    put_hex(r, static_cast<unsigned>(data.size()));
    put_hex(r, address >> 8);
    put_hex(r, address & 0xFF);
    put_hex(r, type);
    for (uint8_t b : data) {
        put_hex(r, b);
        sum += b;
    }
    // The checksum brings the byte sum to zero modulo 256. Kind word 1 as a header adds up to
    // 02+00+00+02+00+01 = 05, so FB follows and the record reads :020000020001FB. The outer mask
    // turns 0x100 into 00.
    put_hex(r, (0x100 - (sum & 0xFF)) & 0xFF);
    return r;
}

std::string peer_header(uint16_t kind_word) {
    return peer_record(0, 0x02, {static_cast<uint8_t>(kind_word >> 8), static_cast<uint8_t>(kind_word)});
}

// The mark travels in the address field: :008000017F when marked, :00000001FF when not.
// record_done reads it back the same way.
std::string peer_end_of_item(bool marked) { return peer_record(marked ? 0x8000 : 0, 0x01, {}); }

std::vector<std::string> peer_text_records(const std::vector<uint8_t>& text) {
    std::vector<std::string> out;
    // Splits the text into parts of at most 64 bytes, addressed from 0x8000: 150 bytes give 64, 64
    // and 22 at 0x8000, 0x8040 and 0x8080. An empty text gives no records.
    for (size_t at = 0; at < text.size(); at += 64) {
        size_t n = text.size() - at < 64 ? text.size() - at : 64;
        std::vector<uint8_t> part(text.begin() + static_cast<long>(at), text.begin() + static_cast<long>(at + n));
        out.push_back(peer_record(static_cast<uint16_t>(0x8000 + at), 0x00, part));
    }
    return out;
}

std::vector<std::string> peer_text_records(const std::string& text) {
    return peer_text_records(std::vector<uint8_t>(text.begin(), text.end()));
}

bool peer_parse_record(const std::string& rec, uint16_t& address, uint8_t& type, std::vector<uint8_t>& data) {
    // A colon and pairs of digits always make an odd length, and a record without data has 11
    // characters. On any failure the output parameters stay untouched.
    if (rec.size() < 11 || rec[0] != ':' || rec.size() % 2 == 0) return false;
    std::vector<uint8_t> bytes;
    for (size_t i = 1; i + 1 < rec.size(); i += 2) {
        int hi = hex_value(rec[i]), lo = hex_value(rec[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    // The five bytes besides the data are the length, two of address, the type and the checksum.
    if (bytes.size() != static_cast<size_t>(bytes[0]) + 5) return false;
    unsigned sum = 0;
    for (uint8_t b : bytes) sum += b;
    if ((sum & 0xFF) != 0) return false;
    address = static_cast<uint16_t>(bytes[1] << 8 | bytes[2]);
    type = bytes[3];
    data.assign(bytes.begin() + 4, bytes.end() - 1);
    return true;
}

std::vector<uint8_t> PeerItem::data() const {
    std::vector<uint8_t> out;
    for (const std::string& rec : records) {
        uint16_t a = 0;
        uint8_t t = 0;
        std::vector<uint8_t> d;
        // Data is joined in the order of the records, not by address; a record that does not parse
        // adds nothing.
        if (peer_parse_record(rec, a, t, d)) out.insert(out.end(), d.begin(), d.end());
    }
    return out;
}

DiaryPeer::~DiaryPeer() {
    // The thread must be joined first: it still uses these descriptors, and waking it needs the
    // pipe open.
    peer_stop(*this);
    for (int* fd : {&master, &slave_keep, &wake[0], &wake[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

bool peer_open_pty(DiaryPeer& p) {
    if (!open_wake(p)) return false;
    char name[256] = {};
    // Keeping the slave side open here stops the master from seeing a hang-up whenever the program
    // closes its own end.
    if (::openpty(&p.master, &p.slave_keep, name, nullptr, nullptr) != 0) return false;
    termios t{};
    make_raw(p.slave_keep, t);
    ::tcsetattr(p.slave_keep, TCSANOW, &t);
    ::fcntl(p.master, F_SETFL, ::fcntl(p.master, F_GETFL) | O_NONBLOCK);
    p.slave_path = name;
    return true;
}

// The parameter byte packs the line settings: bits 0-1 data bits, bit 2 a second stop bit, bits
// 3-4 parity (1 odd, 3 even, else none), bits 5-7 the speed index. 0xE3 means 9600 baud, no
// parity, one stop bit and 8 data bits.
bool peer_open_port(DiaryPeer& p, const std::string& device, uint8_t line_param) {
    if (!open_wake(p)) return false;
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    termios t{};
    make_raw(fd, t);
    static const speed_t speeds[8] = {B110, B150, B300, B600, B1200, B2400, B4800, B9600};
    static const tcflag_t sizes[4] = {CS5, CS6, CS7, CS8};
    // The old size, parity and stop bits must be cleared first, since the new ones are only OR-ed
    // in and raw mode has already set 8 data bits.
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= sizes[line_param & 3];
    if (line_param & 4) t.c_cflag |= CSTOPB;
    if (((line_param >> 3) & 3) == 3) t.c_cflag |= PARENB;
    if (((line_param >> 3) & 3) == 1) t.c_cflag |= PARENB | PARODD;
    ::cfsetispeed(&t, speeds[line_param >> 5]);
    ::cfsetospeed(&t, speeds[line_param >> 5]);
    if (::tcsetattr(fd, TCSANOW, &t) != 0) {
        ::close(fd);
        return false;
    }
    p.master = fd;
    p.slave_path = device;
    return true;
}

void peer_run(DiaryPeer& p) {
    while (!stopping(p)) {
        std::vector<PeerItem> items;
        bool have = false;
        {
            std::lock_guard<std::mutex> lock(p.mutex);
            if (!p.sends.empty()) {
                // The session is taken out under the lock but sent after its release, because
                // send_session locks the same mutex for the log and would deadlock.
                items = p.sends.front();
                p.sends.erase(p.sends.begin());
                have = true;
            }
        }
        if (have) {
            int r = send_session(p, items);
            std::lock_guard<std::mutex> lock(p.mutex);
            ++p.log.sessions_done;
            p.log.last_session = r;
            continue;
        }
        int timeout = 100;
        // A pending XON shortens the wait, so it goes out on time even if no character arrives.
        if (p.xon_due_ms >= 0) {
            int64_t left = p.xon_due_ms - now_ms();
            timeout = left < 0 ? 0 : static_cast<int>(left);
        }
        for (char c : read_chars(p, timeout)) receive_char(p, static_cast<uint8_t>(c));
        if (p.xon_due_ms >= 0 && now_ms() >= p.xon_due_ms) {
            p.xon_due_ms = -1;
            write_char(p, XON);
        }
    }
}

void peer_start(DiaryPeer& p) {
    // Clearing the flag lets a stopped peer run again. The earlier thread must have been joined,
    // as assigning over a joinable std::thread terminates the program.
    p.stop_flag = false;
    p.thread = std::thread([&p] { peer_run(p); });
}

void peer_stop(DiaryPeer& p) {
    // The flag is set before the poke, so the woken thread finds it. A second call does no harm,
    // since the thread is then no longer joinable.
    p.stop_flag = true;
    poke(p);
    if (p.thread.joinable()) p.thread.join();
}

void peer_vanish(DiaryPeer& p) {
    // The thread is joined before the line is closed under it. With master at -1, later reads only
    // sleep and writes do nothing.
    peer_stop(p);
    if (p.master >= 0) ::close(p.master);
    if (p.slave_keep >= 0) ::close(p.slave_keep);
    p.master = -1;
    p.slave_keep = -1;
}

void peer_send(DiaryPeer& p, const std::vector<PeerItem>& items) {
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        p.sends.push_back(items);
    }
    poke(p);
}

PeerLog peer_log(DiaryPeer& p) {
    std::lock_guard<std::mutex> lock(p.mutex);
    // Returns a copy made under the lock, so the caller can examine it while the peer goes on.
    return p.log;
}

bool peer_wait(DiaryPeer& p, const std::function<bool(const PeerLog&)>& done, int timeout_ms) {
    int64_t deadline = now_ms() + timeout_ms;
    while (true) {
        {
            std::lock_guard<std::mutex> lock(p.mutex);
            // The condition runs with the mutex held, so it must not call peer_log or peer_send.
            // It is tested before the deadline, hence at least once even with a timeout of 0.
            if (done(p.log)) return true;
        }
        if (now_ms() >= deadline) return false;
        sleep_ms(2);
    }
}

}  // namespace kem::test
