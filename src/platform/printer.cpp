#include "platform/printer.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/clock.h"

namespace kem {

PrinterState printer;

namespace {

// Bytes gathered before they are written: a line at a time would cost a
// system call per line for nothing.
constexpr size_t WRITE_AT = 4096;
// A printer that has not taken this much counts as busy.
constexpr size_t BUSY_AT = 64 * 1024;
constexpr int64_t RETRY_MS = 1000;

struct sigaction saved_pipe_action {};

// Each code page 437 byte's UTF-8 form; the bytes themselves when iconv
// has no table for the code page (plain ASCII still prints right then).
void build_wire(bool utf8) {
    for (int b = 0; b < 256; ++b) {
        WireByte& w = printer.wire[static_cast<size_t>(b)];
        w = WireByte{};
        w.bytes[0] = static_cast<uint8_t>(b);
    }
    if (!utf8) return;
    iconv_t cd = iconv_open("UTF-8", "CP437");
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        std::array<char, 8> out{};
        char* ip = &in;
        char* op = out.data();
        size_t il = 1, ol = out.size();
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) continue;
        const size_t n = out.size() - ol;
        if (n == 0 || n > 3) continue;
        WireByte& w = printer.wire[static_cast<size_t>(b)];
        w.length = static_cast<uint8_t>(n);
        for (size_t i = 0; i < n; ++i) w.bytes[i] = static_cast<uint8_t>(out[i]);
    }
    iconv_close(cd);
}

void reap_orphans() {
    auto& list = printer.orphans;
    for (size_t i = 0; i < list.size();) {
        int status = 0;
        const pid_t r = ::waitpid(list[i], &status, WNOHANG);
        if (r == 0) {
            ++i;
        } else {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

// The command gets the printout on its standard input and nothing else of
// ours: every other descriptor is closed, and its output goes nowhere.
int start_command() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        ::sigaction(SIGPIPE, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (::dup2(fds[0], 0) < 0) ::_exit(127);
        const int nul = ::open("/dev/null", O_WRONLY);
        if (nul >= 0) {
            ::dup2(nul, 1);
            ::dup2(nul, 2);
        }
        ::close_range(3, ~0U, 0);
        ::execl("/bin/sh", "sh", "-c", printer.target.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[0]);
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    printer.fd = fds[1];
    printer.child = pid;
    // A new command prints the whole run.
    printer.sent = 0;
    return 0;
}

int open_path() {
    const int fd = ::open(printer.target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    printer.fd = fd;
    return 0;
}

// The command's end: true once it has ended (ok tells whether well).
bool command_ended(bool& ok) {
    ok = false;
    if (printer.child < 0) return true;
    int status = 0;
    const pid_t r = ::waitpid(printer.child, &status, WNOHANG);
    if (r == 0) return false;
    ok = r == printer.child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    printer.child = -1;
    return true;
}

void close_fd() {
    if (printer.fd >= 0) ::close(printer.fd);
    printer.fd = -1;
}

void close_unread() {
    if (printer.unread_fd >= 0) ::close(printer.unread_fd);
    printer.unread_fd = -1;
}

// The command's input is about to end: a reading end of its pipe (opened
// through the writing end's name) tells afterwards what it left unread.
// It does not keep the command from seeing the end of its input, which
// waits for the writers only.
void keep_unread_end() {
    close_unread();
    const std::string name = "/proc/self/fd/" + std::to_string(printer.fd);
    printer.unread_fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

// Whether the ended command had read its whole input.  Without a reading
// end to ask, it counts as read: a copy printed twice is the worse fault.
bool input_read_whole() {
    int unread = 0;
    if (printer.unread_fd >= 0 && ::ioctl(printer.unread_fd, FIONREAD, &unread) != 0) unread = 0;
    close_unread();
    return unread == 0;
}

// The printer stopped taking bytes: it is tried again after a pause.
void sink_failed() {
    close_fd();
    if (printer.child >= 0) {
        bool ok = false;
        if (!command_ended(ok)) {
            printer.orphans.push_back(printer.child);
            printer.child = -1;
        }
    }
    printer.sink = PrinterSink::NONE;
    if (printer.command) printer.sent = 0;
}

bool open_sink() {
    const int64_t now = clock_ms();
    if (printer.tried && now - printer.last_try_ms < RETRY_MS) return false;
    printer.tried = true;
    printer.last_try_ms = now;
    ++printer.starts;
    if ((printer.command ? start_command() : open_path()) != 0) return false;
    printer.sink = PrinterSink::OPEN;
    return true;
}

// Writes what the printer has not taken yet, as far as it takes it without
// waiting.  False when it failed.
bool write_out() {
    while (printer.sent < printer.job.size()) {
        const ssize_t n = ::write(printer.fd, printer.job.data() + printer.sent, printer.job.size() - printer.sent);
        if (n > 0) {
            printer.sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        sink_failed();
        return false;
    }
    if (!printer.command) {
        printer.job.clear();
        printer.sent = 0;
    }
    return true;
}

void ignore_broken_pipes() {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    printer.pipe_signal_saved = ::sigaction(SIGPIPE, &ign, &saved_pipe_action) == 0;
}

void restore_broken_pipes() {
    if (printer.pipe_signal_saved) ::sigaction(SIGPIPE, &saved_pipe_action, nullptr);
    printer.pipe_signal_saved = false;
}

}  // namespace

void printer_target(const char* value, std::string& target, bool& command) {
    std::string v = value && *value ? value : "|lp";
    command = v[0] == '|';
    target = command ? v.substr(1) : v;
}

void printer_begin() {
    reap_orphans();
    printer.in_run = true;
    printer.job.clear();
    printer.sent = 0;
    printer.tried = false;
    printer.sink = PrinterSink::NONE;
    if (printer.backend == PrinterBackend::SCRIPTED) return;
    printer_target(std::getenv("KEM_PRINTER"), printer.target, printer.command);
    const char* code = std::getenv("KEM_PRINTER_CODE");
    if (code && std::strcmp(code, "utf8") == 0)
        printer.utf8 = true;
    else if (code && std::strcmp(code, "raw") == 0)
        printer.utf8 = false;
    else
        printer.utf8 = printer.command;
    build_wire(printer.utf8);
    ignore_broken_pipes();
}

bool printer_ready() {
    if (printer.backend == PrinterBackend::SCRIPTED) {
        ++printer.scripted.checks;
        if (printer.scripted.on_check) printer.scripted.on_check();
        if (printer.scripted.not_ready > 0) {
            --printer.scripted.not_ready;
            return false;
        }
        return true;
    }
    if (printer.sink == PrinterSink::FINISHING) return false;
    if (printer.sink == PrinterSink::NONE && !open_sink()) return false;
    if (printer.job.size() - printer.sent >= WRITE_AT && !write_out()) return false;
    return printer.job.size() - printer.sent < BUSY_AT;
}

void printer_put(uint8_t byte) {
    if (printer.backend == PrinterBackend::SCRIPTED) {
        printer.scripted.printed.push_back(byte);
        return;
    }
    const WireByte& w = printer.wire[byte];
    printer.job.insert(printer.job.end(), w.bytes.begin(), w.bytes.begin() + w.length);
}

void printer_push() {
    if (printer.backend == PrinterBackend::SCRIPTED || printer.sink != PrinterSink::OPEN) return;
    write_out();
}

PrinterEnd printer_finish() {
    if (printer.backend == PrinterBackend::SCRIPTED) {
        if (!printer_ready()) return PrinterEnd::WAIT;
        if (printer.scripted.fail_finish > 0) {
            --printer.scripted.fail_finish;
            return PrinterEnd::FAILED;
        }
        ++printer.scripted.finished;
        return PrinterEnd::DONE;
    }
    // Nothing left to go out: a device or file took it all, or the run
    // printed nothing, which a spooler that refuses an empty job need not
    // be asked about (printer_end gives its input its end).
    if (printer.job.empty()) return PrinterEnd::DONE;
    if (printer.sink != PrinterSink::FINISHING) {
        if (!printer_ready()) return PrinterEnd::WAIT;
        if (!write_out() || printer.sent < printer.job.size()) return PrinterEnd::WAIT;
        if (printer.command) keep_unread_end();
        close_fd();
        if (!printer.command) {
            printer.sink = PrinterSink::NONE;
            return PrinterEnd::DONE;
        }
        printer.sink = PrinterSink::FINISHING;
    }
    bool ok = false;
    if (!command_ended(ok)) return PrinterEnd::WAIT;
    printer.sink = PrinterSink::NONE;
    const bool read_whole = input_read_whole();
    if (ok || read_whole) {
        printer.job.clear();
        printer.sent = 0;
        return ok ? PrinterEnd::DONE : PrinterEnd::FAILED;
    }
    // It ended before it had all of it: a new command gets the whole run
    // after the pause.
    printer.sent = 0;
    printer.last_try_ms = clock_ms();
    return PrinterEnd::WAIT;
}

void printer_end() {
    if (printer.backend != PrinterBackend::SCRIPTED) {
        if (printer.sink == PrinterSink::OPEN) write_out();
        close_fd();
        close_unread();
        if (printer.child >= 0) {
            bool ok = false;
            if (!command_ended(ok)) printer.orphans.push_back(printer.child);
            printer.child = -1;
        }
        printer.sink = PrinterSink::NONE;
        printer.job.clear();
        printer.job.shrink_to_fit();
        printer.sent = 0;
        restore_broken_pipes();
        reap_orphans();
    }
    printer.in_run = false;
}

void reset_printer() {
    printer_end();
    std::vector<int> orphans = std::move(printer.orphans);
    printer = PrinterState{};
    printer.orphans = std::move(orphans);
    reap_orphans();
}

}  // namespace kem
