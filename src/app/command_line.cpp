#include "app/command_line.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/mode_loop.h"
#include "app/settings_file.h"
#include "app/startup.h"
#include "exchange/exchange_runs.h"
#include "exchange/exchange_text.h"
#include "storage/undo_snapshots.h"
#include "platform/dir_lock.h"
#include "platform/dos_files.h"
#include "platform/host_dirs.h"
#include "platform/keyboard.h"
#include "platform/password_prompt.h"
#include "platform/system.h"
#include "screen/program_state.h"
#include "screen/screen.h"
#include "secret/area_files.h"
#include "secret/password_form.h"
#include "secret/password_record.h"
#include "secret/secret_area.h"
#include "secret/secret_state.h"
#include "storage/record_files.h"

namespace kem {

CommandLineState command_line;

void reset_command_line_state() { command_line = CommandLineState{}; }

namespace {

const char* const USAGE =
    "usage: kemtool [DRIVE:] --export vcard [--kind tel|card|both] [--secret] [-o FILE]\n"
    "       kemtool [DRIVE:] --export ical [--secret] [-o FILE]\n"
    "       kemtool [DRIVE:] --import vcard|ical [--secret] FILE\n"
    "       kemtool [DRIVE:] --undo\n";

// parse_request's answer to --help: the usage was printed, nothing to run.
constexpr int HELP_SHOWN = -1;

struct Request {
    enum class Action { NONE, EXPORT, IMPORT, UNDO } action = Action::NONE;
    std::string format;  // vcard, ical
    int kinds = EXPORT_BOTH;
    bool secret = false;
    std::string output;  // -o
    std::string file;    // --import
    std::string drive;
};

int usage(const char* why) {
    std::fprintf(stderr, "kemtool: %s\n%s", why, USAGE);
    return EXIT_USAGE;
}

int parse_request(int argc, char** argv, Request& r) {
    int i = 1;
    if (argc > 1 && std::strlen(argv[1]) == 2 && argv[1][1] == ':') r.drive = argv[i++];
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        // The word after an option, null when there is none.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--export" || a == "--import") {
            if (r.action != Request::Action::NONE) return usage("one of --export, --import and --undo at a time");
            r.action = a == "--export" ? Request::Action::EXPORT : Request::Action::IMPORT;
            const char* f = value();
            if (!f || (std::strcmp(f, "vcard") != 0 && std::strcmp(f, "ical") != 0))
                return usage("the format is vcard or ical");
            r.format = f;
        } else if (a == "--undo") {
            if (r.action != Request::Action::NONE) return usage("one of --export, --import and --undo at a time");
            r.action = Request::Action::UNDO;
        } else if (a == "--kind") {
            const char* k = value();
            if (!k) return usage("--kind needs tel, card or both");
            if (std::strcmp(k, "tel") == 0) r.kinds = EXPORT_TELEPHONE;
            else if (std::strcmp(k, "card") == 0) r.kinds = EXPORT_CARDS;
            else if (std::strcmp(k, "both") == 0) r.kinds = EXPORT_BOTH;
            else return usage("--kind needs tel, card or both");
        } else if (a == "--secret") {
            r.secret = true;
        } else if (a == "-o") {
            const char* o = value();
            if (!o || !*o) return usage("-o needs a file name");
            r.output = o;
        } else if (a == "--help" || a == "-h") {
            std::fputs(USAGE, stdout);
            return HELP_SHOWN;
        } else if (r.action == Request::Action::IMPORT && r.file.empty() && !a.empty() && a[0] != '-') {
            r.file = a;
        } else {
            return usage(("unknown argument \"" + a + "\"").c_str());
        }
    }
    switch (r.action) {
    case Request::Action::NONE: return usage("nothing to do");
    case Request::Action::IMPORT:
        if (r.file.empty()) return usage("--import needs the file to read");
        if (!r.output.empty() || r.kinds != EXPORT_BOTH) return usage("-o and --kind belong to --export");
        break;
    case Request::Action::EXPORT:
        if (r.format == "ical" && r.kinds != EXPORT_BOTH) return usage("--kind belongs to --export vcard");
        break;
    case Request::Action::UNDO:
        if (r.secret || !r.output.empty() || r.kinds != EXPORT_BOTH) return usage("--undo takes no options");
        break;
    }
    return EXIT_DONE;
}

// A notice box came up while the run stored something (the disk is full,
// a write failed): its text goes into the report, and the box is closed
// as the user would close it.
void close_notice() {
    std::string text;
    for (int row = 9; row <= 13; ++row) {
        std::string line;
        for (int col = 45; col < 72; ++col) {
            const uint8_t c = read_cell(col, row);
            // The frame's lines are no part of the message.
            line.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        if (!text.empty()) text += " ";
        text += line.substr(start);
    }
    exchange_notices.last = text;
    ++command_line.notices;
    // Something that waits for a key Esc does not answer would wait for
    // ever: a run without a keyboard ends instead.
    if (command_line.notices > 100) {
        std::fprintf(stderr, "kemtool: the run waited for an answer the command line cannot give\n");
        program_exit(EXIT_FAILED);
    }
    push_bios_key(BiosKey{27, 1, 0});
}

void print_report(std::FILE* to, const ExchangeReport& report) {
    for (const std::string& l : report.lines) std::fprintf(to, "%s\n", l.c_str());
}

int ask_password() {
    PasswordRecord record;
    read_password_record(record, secret.legacy_key);
    if (!record.registered) {
        std::fprintf(stderr, "kemtool: the secret area has no password yet (register one in the program first)\n");
        return EXIT_FAILED;
    }
    std::string typed;
    auto reader = command_line.read_password ? command_line.read_password : read_terminal_password;
    const int r = reader("Password of the secret area: ", typed);
    if (r == PROMPT_NO_TERMINAL) {
        std::fprintf(stderr, "kemtool: --secret asks for the password on a terminal, and there is none\n");
        return EXIT_FAILED;
    }
    std::vector<uint8_t> codes;
    const bool sound = r == PROMPT_OK && utf8_as_typed(typed, codes);
    wipe_bytes(typed.data(), static_cast<int>(typed.size()));
    const bool match = sound && !codes.empty() && codes.size() <= static_cast<size_t>(PASSWORD_MAX) &&
                       password_matches(record.stored, codes.data(), static_cast<int>(codes.size()), secret.legacy_key) &&
                       check_area_files(record.area_key);
    if (!codes.empty()) wipe_bytes(codes.data(), static_cast<int>(codes.size()));
    if (!match) {
        std::fprintf(stderr, "kemtool: MISMATCH: that is not the password of the secret area; nothing was done\n");
        return EXIT_FAILED;
    }
    set_area(true, record.area_key);
    return EXIT_DONE;
}

int write_export(const Request& r, const std::string& text, const ExchangeReport& report) {
    if (r.output.empty()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        print_report(stderr, report);
        if (r.secret) std::fprintf(stderr, "The secret entries were written in clear to standard output.\n");
        return EXIT_DONE;
    }
    unsigned done = 0;
    // The secret set goes into a file that only its owner can read.
    const int e = host_replace_file(r.output, text.data(), static_cast<unsigned>(text.size()), done, nullptr, nullptr,
                                    r.secret ? 0600 : 0644);
    if (e != DOS_OK || done != text.size()) {
        std::fprintf(stderr, "kemtool: %s could not be written (%s); nothing was exported\n", r.output.c_str(),
                     e == DOS_OK ? "the disk is full" : e == DOS_PATH_NOT_FOUND ? "no such folder" : "access denied");
        return EXIT_FAILED;
    }
    print_report(stdout, report);
    std::printf("Written to %s.\n", r.output.c_str());
    if (r.secret) std::printf("The secret entries are in clear in %s: keep it safe, and delete it when done.\n", r.output.c_str());
    return EXIT_DONE;
}

int run_export(const Request& r) {
    std::string text;
    ExchangeReport report;
    const int e = r.format == "vcard" ? export_vcard_text(r.kinds, text, report) : export_ical_text(text, report);
    if (e != 0) {
        print_report(stderr, report);
        return EXIT_FAILED;
    }
    return write_export(r, text, report);
}

int run_import(const Request& r) {
    std::vector<unsigned char> bytes;
    if (!host_read_file(r.file, bytes)) {
        std::fprintf(stderr, "kemtool: %s cannot be read; nothing was imported\n", r.file.c_str());
        return EXIT_FAILED;
    }
    const std::string data(bytes.begin(), bytes.end());
    PendingImport pending;
    pending.file = r.file;
    ExchangeReport report;
    const int p = r.format == "vcard" ? parse_vcard_import(data, pending, report) : parse_ical_import(data, pending, report);
    if (p != IMPORT_PARSED) {
        print_report(stderr, report);
        std::fprintf(stderr, "kemtool: %s is not a sound %s file; nothing was imported\n", r.file.c_str(),
                     r.format == "vcard" ? "vCard" : "iCalendar");
        return EXIT_FAILED;
    }
    const std::string reason = "import of " + r.file;
    if (take_undo_snapshot(reason.c_str()) != UNDO_OK) {
        std::fprintf(stderr, "kemtool: the undo snapshot could not be made (is the disk full, or a data file no plain file?); nothing was imported\n");
        return EXIT_FAILED;
    }
    store_pending_import(pending, report);
    // An import that changed nothing leaves no snapshot to undo.
    if (!report.failed && report.imported == 0) drop_unchanged_undo_snapshot();
    print_report(report.failed ? stderr : stdout, report);
    std::printf("%d imported, %d duplicates skipped, %d refused%s.\n", report.imported, report.duplicates,
                report.refused, report.cut ? (", " + std::to_string(report.cut) + " cut at 383 bytes").c_str() : "");
    if (report.failed) {
        std::fprintf(stderr, "kemtool: the import stopped; what was stored stays (kemtool --undo takes it back)\n");
        return EXIT_FAILED;
    }
    return report.refused > 0 ? EXIT_REFUSED : EXIT_DONE;
}

int run_undo(bool finished_first) {
    if (finished_first) {
        // The undo that was cut short is the one asked for again: it is
        // done now, and the snapshot before it stays.
        std::printf("Done: the undo that was cut short has been finished.\n");
        return EXIT_DONE;
    }
    UndoSnapshot s;
    const int r = latest_undo_snapshot(s);
    if (r == UNDO_NOTHING) {
        std::fprintf(stderr, "kemtool: there is no snapshot to undo\n");
        return EXIT_FAILED;
    }
    if (r != UNDO_OK) {
        std::fprintf(stderr, "kemtool: the snapshot %s is damaged (its MANIFEST cannot be read); nothing was changed\n",
                     s.name.c_str());
        return EXIT_FAILED;
    }
    std::printf("Undoing the %s (snapshot %s):\n", s.reason.c_str(), s.name.c_str());
    int changes = 0;
    for (const UndoFile& f : s.files) {
        if (undo_file_unchanged(s, f)) continue;
        ++changes;
        if (f.copy.empty()) std::printf("  removes  %s (it did not exist before)\n", f.name.c_str());
        else std::printf("  replaces %s\n", f.name.c_str());
    }
    if (changes == 0) std::printf("  every file is as it was; nothing to replace\n");
    std::fflush(stdout);
    std::string failed;
    if (restore_undo_snapshot(s, failed) != UNDO_OK) {
        std::fprintf(stderr, "kemtool: %s could not be put back; the snapshot stays, run kemtool --undo again\n",
                     failed.c_str());
        return EXIT_FAILED;
    }
    std::printf("Done: the files are as they were before the %s.\n", s.reason.c_str());
    return EXIT_DONE;
}

int refuse_locked(const std::string& dir, int other) {
    if (other > 0)
        std::fprintf(stderr, "kemtool: the data directory %s is in use by another kemtool (process %d); nothing was changed\n",
                     dir.c_str(), other);
    else
        std::fprintf(stderr, "kemtool: the data directory %s is in use by another kemtool; nothing was changed\n",
                     dir.c_str());
    return EXIT_FAILED;
}

}  // namespace

bool is_command_line(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--", 2) == 0 || std::strcmp(argv[i], "-o") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    return false;
}

int run_command_line(int argc, char** argv) {
    Request r;
    int p = parse_request(argc, argv, r);
    if (p == HELP_SHOWN) return EXIT_DONE;
    if (p != EXIT_DONE) return p;
    if (!r.drive.empty()) {
        std::vector<char> arg(r.drive.begin(), r.drive.end());
        arg.push_back(0);
        if (set_data_drive(arg.data()) != 0) {
            std::fprintf(stderr, "kemtool: %s is not a drive this program can use\n", r.drive.c_str());
            return EXIT_FAILED;
        }
    }
    int other = 0;
    std::string dir;
    const DirLock lock = lock_data_dir(prog.settings_name.data(), other, dir);
    if (lock == DirLock::IN_USE) return refuse_locked(dir, other);
    if (lock == DirLock::BAD_LOCK_FILE) {
        std::fprintf(stderr, "kemtool: the lock file %s/%s is not a plain file (it may be a link put there); nothing was changed\n",
                     dir.c_str(), LOCK_FILE_NAME);
        return EXIT_FAILED;
    }
    // An undo that a crash cut short is finished before anything reads the files.
    const bool undo_finished = finish_interrupted_undo();
    if (undo_finished && r.action != Request::Action::UNDO)
        std::fprintf(stderr, "kemtool: an undo that was cut short has been finished first\n");
    reset_screen();
    load_settings();
    load_legacy_key_setting();
    register_mode_drivers();
    void (*const script_end)() = sys.script_end_hook;
    sys.script_end_hook = close_notice;
    int result = EXIT_DONE;
    if (r.secret) result = ask_password();
    if (result == EXIT_DONE) {
        switch (r.action) {
        case Request::Action::EXPORT: result = run_export(r); break;
        case Request::Action::IMPORT: result = run_import(r); break;
        case Request::Action::UNDO: result = run_undo(undo_finished); break;
        case Request::Action::NONE: break;
        }
    }
    sys.script_end_hook = script_end;
    if (kind_state.secret_set_active) set_area(false, 0);
    reset_exchange_text();
    unlock_data_dir();
    return result;
}

}  // namespace kem
