#include "platform/serial_line.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/system.h"

namespace kem {

SerialLineState serial_line;

namespace {

// Headless runs against a real device (a test's pty) let the fake clock
// move only once the line has been quiet this long, so a far end that
// answers at once is never overtaken by a time-out of the program.
constexpr int HEADLESS_QUIET_MS = 50;
// The most a control character or the last data byte may take to leave
// before the line is given up on (the BIOS send gives up as well).
constexpr int SEND_BOUND_MS = 200;

constexpr speed_t SPEEDS[8] = {B110, B150, B300, B600, B1200, B2400, B4800, B9600};
constexpr long BAUDS[8] = {110, 150, 300, 600, 1200, 2400, 4800, 9600};

void sleep_us(long us) {
    timespec ts{us / 1000000, (us % 1000000) * 1000};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void mark_lost() {
    serial_line.lost = true;
    if (sys.extra_wait_fd == serial_line.fd) sys.extra_wait_fd = -1;
}

// The kernel marks a character received with a parity or framing error (or
// a break) as 0377 0 c, and doubles a real 0377.
void decode(uint8_t b) {
    SerialLineState& s = serial_line;
    auto emit = [&s](uint8_t code, bool error) {
        s.received.push_back(LineChar{static_cast<uint8_t>(code & s.data_mask), error});
    };
    switch (s.mark_state) {
    case 0:
        if (b == 0xFF)
            s.mark_state = 1;
        else
            emit(b, false);
        break;
    case 1:
        if (b == 0xFF) {
            emit(0xFF, false);
            s.mark_state = 0;
        } else if (b == 0) {
            s.mark_state = 2;
        } else {
            emit(0xFF, false);
            emit(b, false);
            s.mark_state = 0;
        }
        break;
    default:
        emit(b, true);
        s.mark_state = 0;
        break;
    }
}

int output_queue(int fd) {
    int n = 0;
    if (::ioctl(fd, TIOCOUTQ, &n) != 0) return 0;
    return n;
}

// Writes what waits for the device; false when it could not all go now.
bool flush_out() {
    SerialLineState& s = serial_line;
    if (!s.out_pending) return true;
    ssize_t n = ::write(s.fd, &s.out_byte, 1);
    if (n == 1) {
        s.out_pending = false;
        return true;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
        s.out_pending = false;
        mark_lost();
    }
    return false;
}

// Waits, a bounded time, until the device has taken and sent what it has.
void drain_out() {
    SerialLineState& s = serial_line;
    long waited = 0;
    const long bound = SEND_BOUND_MS * 1000L;
    while (!s.lost && waited < bound) {
        if (flush_out() && output_queue(s.fd) == 0) return;
        if (s.lost) return;
        pollfd p{s.fd, POLLOUT, 0};
        long step = s.char_time_us < 1000 ? 1000 : s.char_time_us;
        if (s.out_pending) {
            ::poll(&p, 1, static_cast<int>(step / 1000));
        } else {
            sleep_us(step);
        }
        waited += step;
    }
}

void close_device() {
    SerialLineState& s = serial_line;
    if (s.fd >= 0) {
        if (!s.lost) drain_out();
        if (s.settings_saved) ::tcsetattr(s.fd, TCSANOW, &s.saved);
        ::close(s.fd);
        if (sys.extra_wait_fd == s.fd) sys.extra_wait_fd = -1;
    }
    s.fd = -1;
    s.settings_saved = false;
    s.path.clear();
}

void set_line_facts(uint8_t line_param) {
    SerialLineState& s = serial_line;
    s.line_param = line_param;
    s.data_mask = static_cast<uint8_t>((1u << (5 + (line_param & 3))) - 1);
    s.char_time_us = line_char_bits(line_param) * 1000000L / BAUDS[line_param >> 5];
}

// A pty keeps CS8 and no parity whatever it is asked for, and once nothing
// else is left to change the call reports EINVAL.  Such a device is
// usable when everything but the character size and parity is as asked
// (the driver masks the data bits itself).
bool took_all_it_can(int fd, const termios& want) {
    termios now{};
    if (errno != EINVAL || ::tcgetattr(fd, &now) != 0) return false;
    const tcflag_t framing = CSIZE | PARENB | PARODD;
    return now.c_iflag == want.c_iflag && now.c_oflag == want.c_oflag && now.c_lflag == want.c_lflag &&
           (now.c_cflag & ~framing) == (want.c_cflag & ~framing) && ::cfgetospeed(&now) == ::cfgetospeed(&want) &&
           ::cfgetispeed(&now) == ::cfgetispeed(&want);
}

int open_device(int port, uint8_t line_param) {
    SerialLineState& s = serial_line;
    std::string path = serial_device_path(port);
    if (s.fd >= 0 && (path != s.path || s.lost)) close_device();
    if (s.fd < 0) {
        int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return -1;
        if (!::isatty(fd)) {
            ::close(fd);
            return -1;
        }
        termios own{};
        if (::tcgetattr(fd, &own) != 0) {
            ::close(fd);
            return -1;
        }
        s.fd = fd;
        s.path = path;
        s.saved = own;
        s.settings_saved = true;
        s.lost = false;
    }
    termios t = line_termios(s.saved, line_param);
    if (::tcsetattr(s.fd, TCSANOW, &t) != 0 && !took_all_it_can(s.fd, t)) {
        close_device();
        return -1;
    }
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(s.fd, TIOCMBIS, &lines);
    ::tcflush(s.fd, TCIFLUSH);
    sys.extra_wait_fd = s.fd;
    return 0;
}

}  // namespace

std::string serial_device_path(int port) {
    const char* name = port == 2 ? "KEM_COM2" : "KEM_COM1";
    const char* v = std::getenv(name);
    if (v && *v) return v;
    return port == 2 ? "/dev/ttyS1" : "/dev/ttyS0";
}

termios line_termios(const termios& base, uint8_t line_param) {
    termios t = base;
    ::cfmakeraw(&t);
    // cfmakeraw forces CS8 and no parity: the line's own come after it.
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | IGNPAR | ISTRIP | IGNBRK | BRKINT);
    t.c_iflag |= INPCK | PARMRK;
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    static constexpr tcflag_t SIZES[4] = {CS5, CS6, CS7, CS8};
    t.c_cflag |= SIZES[line_param & 3] | CREAD | CLOCAL;
    if (line_param & 0x04) t.c_cflag |= CSTOPB;
    switch ((line_param >> 3) & 3) {
    case 1: t.c_cflag |= PARENB | PARODD; break;
    case 3: t.c_cflag |= PARENB; break;
    default: break;
    }
    t.c_cc[VMIN] = 1;  // so that an empty non-blocking read is EAGAIN, and 0 a hang-up
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, SPEEDS[line_param >> 5]);
    ::cfsetospeed(&t, SPEEDS[line_param >> 5]);
    return t;
}

int line_char_bits(uint8_t line_param) {
    int parity = ((line_param >> 3) & 1) ? 1 : 0;
    return 1 + 5 + (line_param & 3) + parity + ((line_param & 0x04) ? 2 : 1);
}

int serial_line_open(int port, uint8_t line_param) {
    SerialLineState& s = serial_line;
    s.open = false;
    s.received.clear();
    s.mark_state = 0;
    s.out_pending = false;
    set_line_facts(line_param);
    if (s.backend == SerialBackend::SCRIPTED) {
        ScriptedLine& l = s.scripted;
        ++l.opens;
        if (l.open_fails) return -1;
        l.opened_line_param = line_param;
        l.incoming.clear();
        l.busy_rounds = 0;
        s.lost = l.lost;
    } else if (open_device(port, line_param) != 0) {
        return -1;
    }
    s.port = port;
    s.open = true;
    return 0;
}

void serial_line_close() {
    SerialLineState& s = serial_line;
    if (s.backend == SerialBackend::DEVICE) close_device();
    s.open = false;
    s.port = 0;
    s.lost = false;
    s.received.clear();
    s.mark_state = 0;
    s.out_pending = false;
}

bool serial_line_usable() { return serial_line.open && !serial_line.lost; }

void serial_line_poll(bool read_input) {
    SerialLineState& s = serial_line;
    if (!s.open) return;
    if (s.backend == SerialBackend::SCRIPTED) {
        ScriptedLine& l = s.scripted;
        if (l.lost) s.lost = true;
        if (l.busy_rounds > 0) --l.busy_rounds;
        if (!read_input) return;
        while (!l.incoming.empty()) {
            LineChar c = l.incoming.front();
            l.incoming.pop_front();
            c.code &= s.data_mask;
            if (s.trace) s.trace(false, c.code);
            s.received.push_back(c);
        }
        return;
    }
    if (s.fd < 0 || s.lost) return;
    flush_out();
    if (!read_input || s.lost) return;
    uint8_t buf[256];
    // Bounded, so that a flooding far end cannot keep the pump from the
    // keyboard and the clock.
    for (int round = 0; round < 8; ++round) {
        ssize_t n = ::read(s.fd, buf, sizeof buf);
        if (n > 0) {
            for (ssize_t i = 0; i < n; ++i) {
                if (s.trace) s.trace(false, buf[i]);
                decode(buf[i]);
            }
            if (static_cast<size_t>(n) < sizeof buf) return;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        // End of file or an error: the far end hung up, the device is gone.
        mark_lost();
        return;
    }
}

bool serial_line_take(LineChar& c) {
    SerialLineState& s = serial_line;
    if (s.received.empty()) return false;
    c = s.received.front();
    s.received.pop_front();
    return true;
}

bool serial_line_has_input() { return !serial_line.received.empty(); }

void serial_line_put(uint8_t byte) {
    SerialLineState& s = serial_line;
    if (!s.open || s.lost) return;
    byte &= s.data_mask;
    if (s.trace) s.trace(true, byte);
    if (s.backend == SerialBackend::SCRIPTED) {
        ScriptedLine& l = s.scripted;
        l.sent.push_back(byte);
        l.busy_rounds = l.byte_rounds;
        if (l.on_send) l.on_send(byte);
        return;
    }
    // One byte at a time: the driver puts the next only once this one has
    // left, so at most this one waits here.
    if (s.out_pending) drain_out();
    s.out_pending = true;
    s.out_byte = byte;
    flush_out();
}

bool serial_line_output_empty() {
    SerialLineState& s = serial_line;
    if (!s.open || s.lost) return true;
    if (s.backend == SerialBackend::SCRIPTED) return s.scripted.busy_rounds == 0;
    if (!flush_out()) return false;
    return output_queue(s.fd) == 0;
}

void serial_line_send_now(uint8_t byte) {
    SerialLineState& s = serial_line;
    if (!s.open || s.lost) return;
    byte &= s.data_mask;
    if (s.backend == SerialBackend::SCRIPTED) {
        if (s.trace) s.trace(true, byte);
        s.scripted.sent.push_back(byte);
        if (s.scripted.on_send) s.scripted.on_send(byte);
        return;
    }
    drain_out();
    if (s.lost) return;
    if (s.trace) s.trace(true, byte);
    s.out_pending = true;
    s.out_byte = byte;
    drain_out();
    // A character that could not go in time is dropped, as the BIOS send
    // gives up; the protocol's time-outs and repeats deal with it.
    s.out_pending = false;
}

bool serial_line_dsr() {
    SerialLineState& s = serial_line;
    if (!serial_line_usable()) return false;
    if (s.backend == SerialBackend::SCRIPTED) return s.scripted.dsr;
    int lines = 0;
    if (::ioctl(s.fd, TIOCMGET, &lines) != 0) return true;
    return (lines & TIOCM_DSR) != 0;
}

void serial_line_discard_input() {
    SerialLineState& s = serial_line;
    s.received.clear();
    s.mark_state = 0;
    if (s.backend == SerialBackend::SCRIPTED)
        s.scripted.incoming.clear();
    else if (s.fd >= 0)
        ::tcflush(s.fd, TCIFLUSH);
}

void serial_line_wait(LineWait what) {
    SerialLineState& s = serial_line;
    const bool device = s.backend == SerialBackend::DEVICE && s.fd >= 0 && !s.lost;
    switch (what) {
    case LineWait::NONE:
        break;
    case LineWait::BYTE:
        if (device) {
            pollfd p{s.fd, POLLIN, 0};
            timespec ts{0, (s.char_time_us < 100 ? 100 : s.char_time_us) * 1000};
            ::ppoll(&p, 1, &ts, nullptr);
        }
        break;
    case LineWait::PEER:
        if (device && sys.backend == Backend::HEADLESS) {
            pollfd p{s.fd, POLLIN, 0};
            if (::poll(&p, 1, HEADLESS_QUIET_MS) > 0) break;
        }
        idle_wait(WaitFor::TIME);
        return;
    }
    pump();
}

void serial_pause_ms(int ms) {
    if (ms <= 0) return;
    if (fake_clock_active()) {
        advance_fake_clock(ms);
        return;
    }
    sleep_us(ms * 1000L);
}

void reset_serial_line() {
    serial_line_close();
    serial_line = SerialLineState{};
}

}  // namespace kem
