// The printer: a command fed through a pipe, a device node or a file, as
// KEM_PRINTER names it, or for tests a scripted printer that keeps what it
// was sent and answers "not ready" as often as the test says.
//
// KEM_PRINTER "|command" (default "|lp") runs the command through /bin/sh
// with the printout on its standard input (standard output and error go to
// /dev/null, so a spooler's "request id" never lands on the screen);
// anything else is a path, opened for appending, so that every print run
// adds to the paper as a printer does and no earlier printout is lost.
// KEM_PRINTER_CODE "utf8" turns the code page 437 bytes into UTF-8,
// "raw" sends them as they are; without it a command gets UTF-8 and a
// device or file the raw bytes.
//
// A command that cannot start, ends before it has read the whole printout
// or whose pipe breaks, and a path that cannot be opened or written, make
// the printer "not ready": it is tried again (at most once a second) until
// the run is cancelled.  A command gets the whole printout of the run again
// when it is started again, since it never had all of it.  A command that
// read the whole printout and then ended with a failure is not started
// again: it may well have printed (a spooler that queued the job and then
// complained), and a second copy is for the user to ask for.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kem {

enum class PrinterBackend { HOST, SCRIPTED };

struct ScriptedPrinter {
    std::vector<uint8_t> printed;  // every byte taken, as the paper shows it
    int not_ready = 0;             // the next checks that answer "not ready"
    int checks = 0;                // readiness checks asked for
    int finished = 0;              // runs that ended with everything out
    int fail_finish = 0;           // the next ends of a run that fail as a command
                                   // that took everything and then failed
    // Called at every check, before it is answered (a test looks at the
    // screen or queues a key there).
    void (*on_check)() = nullptr;
};

// A byte as it goes out: itself, or its UTF-8 form (at most three bytes
// for code page 437).
struct WireByte {
    uint8_t length = 1;
    std::array<uint8_t, 3> bytes{};
};

enum class PrinterSink : int8_t { NONE, OPEN, FINISHING };

struct PrinterState {
    PrinterBackend backend = PrinterBackend::HOST;
    bool in_run = false;
    bool command = true;  // "|command", else a path
    bool utf8 = true;
    std::string target;   // the command line or the path
    PrinterSink sink = PrinterSink::NONE;
    int fd = -1;
    int child = -1;       // the running command
    // A reading end of the command's pipe, kept once its input is closed,
    // to see what it left unread when it ends.
    int unread_fd = -1;
    bool tried = false;   // a start or open was tried in this run
    int64_t last_try_ms = 0;
    // The bytes of the run as they go out; a device or file drops what it
    // has taken, a command keeps the whole run for a restart.
    std::vector<uint8_t> job;
    size_t sent = 0;
    std::array<WireByte, 256> wire{};
    bool pipe_signal_saved = false;
    std::vector<int> orphans;  // commands left at work after a cancel
    int starts = 0;            // commands started and paths opened
    ScriptedPrinter scripted;
};
extern PrinterState printer;

// A print run begins: KEM_PRINTER and KEM_PRINTER_CODE are read.
void printer_begin();
// Whether the printer takes bytes now: the command is running (started
// when due), the device or file is open, and it is not far behind.
bool printer_ready();
// One byte of the printout (taken whenever printer_ready said so).
void printer_put(uint8_t byte);
// Writes what has gathered, as far as the printer takes it without
// waiting (between the picks of a run, so each pick is on paper at once).
void printer_push();
// The end of a run: everything out and, for a command, the command ended
// well (DONE).  WAIT while the printer is still at work or not ready (call
// again after a wait); FAILED when the command read everything and ended
// with a failure, which ends the run without printing it again.
enum class PrinterEnd : int8_t { DONE, WAIT, FAILED };
PrinterEnd printer_finish();
// Gives the printer back: what can go out without waiting goes, a command
// gets the end of its input and may go on printing.
void printer_end();
// Forgets everything (tests); a running command is left to finish.
void reset_printer();

// The printer a KEM_PRINTER value names: the command (without its "|") or
// the path, and whether it is a command.  Empty or unset means "|lp".
void printer_target(const char* value, std::string& target, bool& command);

}  // namespace kem
