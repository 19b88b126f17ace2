/*
 * Turns the program's arguments into one request and carries out the non-interactive actions:
 * exports, imports, folder sync, undo, agenda and reminders. The arguments are first read into a
 * CommandRequest and checked against the option tables, before the data directory is touched. The
 * run then picks that directory, locks it unless the action only reads, finishes an undo that was
 * cut short, loads the settings, unlocks the secret area if asked, and hands over to one run
 * function per action. Those functions share the global program, secret and screen state, so the
 * settings have to be loaded first and the area and hook put back afterwards. Results travel as
 * exit codes, with the explanations going to standard error.
 */
#include "app/command_line.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/mode_loop.h"
#include "app/settings_file.h"
#include "app/startup.h"
#include "exchange/agenda.h"
#include "exchange/exchange_runs.h"
#include "exchange/exchange_text.h"
#include "exchange/reminders.h"
#include "exchange/vdir_sync.h"
#include "platform/dir_lock.h"
#include "platform/dos_files.h"
#include "platform/host_dirs.h"
#include "platform/keyboard.h"
#include "platform/password_prompt.h"
#include "platform/script_latin.h"
#include "platform/system.h"
#include "schedule/dates.h"
#include "screen/command_options.h"
#include "screen/messages.h"
#include "screen/program_state.h"
#include "screen/screen.h"
#include "screen/version.h"
#include "secret/area_files.h"
#include "secret/password_form.h"
#include "secret/password_record.h"
#include "secret/secret_area.h"
#include "secret/secret_state.h"
#include "storage/record_files.h"
#include "storage/undo_snapshots.h"

namespace kem {

// Shared by the notice hook, which counts in it, and the password question, which takes its reader
// from it when one is set. The count is not cleared by a run, so a second run in the same process
// needs reset_command_line_state first.
CommandLineState command_line;

void reset_command_line_state() { command_line = CommandLineState{}; }

namespace {

// These ids tie the tables together: the help specs, ACTIONS, OPTION_RULES and the switch in
// take_option. A new action needs a spec and an ACTIONS row; a new modifier needs a spec, an
// OPTION_RULES row and a case in take_option. A modifier without a rule row is skipped silently by
// read_command_line.
enum OptionId : int {
    OPT_EXPORT = 1, OPT_IMPORT, OPT_SYNC, OPT_UNDO, OPT_AGENDA, OPT_REMIND, OPT_HELP, OPT_VERSION,
    OPT_DATA_DIR, OPT_KIND, OPT_SECRET, OPT_OUTPUT, OPT_DAYS, OPT_EXEC,
};

// The actions, one at a time, in the order --help lists them.
const std::vector<OptionSpec> ACTION_OPTIONS = {
    {OPT_EXPORT, "export", 0, "FORMAT",
     "write the telephone directory and the business cards\n(vcard) or the schedule, the memos and the\n"
     "highlighted days (ical) to standard output or -o"},
    {OPT_IMPORT, "import", 0, "FORMAT FILE",
     "store the entries of a vCard or iCalendar file\n(FILE - reads standard input); an entry equal to\n"
     "one already stored is skipped"},
    {OPT_SYNC, "sync", 0, "FORMAT DIR",
     "keep the entries in step both ways with DIR, a\nfolder of one item per file (a vdir, as a sync\n"
     "program keeps with a CardDAV or CalDAV server):\nvcard for the telephone directory and the cards,\n"
     "ical for the schedule, the memos and the\nhighlighted days; DIR is made when missing"},
    {OPT_UNDO, "undo", 0, nullptr, "put back the files as they were before the last\nreceive run, import or sync"},
    {OPT_AGENDA, "agenda", 0, nullptr, "print the schedule items of today (see --days),\none a line"},
    {OPT_REMIND, "remind", 0, nullptr, "stay in the background and ring each alarm of the\nschedule (see --exec)"},
    {OPT_HELP, "help", 'h', nullptr, "show this help and exit"},
    {OPT_VERSION, "version", 'V', nullptr, "show the version and exit"},
};

// What the actions are told more precisely by.
const std::vector<OptionSpec> OTHER_OPTIONS = {
    {OPT_DATA_DIR, "data-dir", 0, "DIR", "the data directory, in place of a drive argument"},
    {OPT_KIND, "kind", 0, "KIND", "--export vcard, --sync vcard: tel, card or both\n(the default)"},
    {OPT_SECRET, "secret", 0, nullptr,
     "--export, --import, --sync, --agenda: the secret\narea in place of the open one (asks for its\npassword)"},
    {OPT_OUTPUT, "output", 'o', "FILE",
     "--export: write into FILE (replaced whole); without\nit, or with -, to standard output"},
    {OPT_DAYS, "days", 0, "N", "--agenda: today and the N days after it (0 to 999,\ndefault 0)"},
    {OPT_EXEC, "exec", 0, "CMD",
     "--remind: at each alarm run CMD TIME TEXT (CMD: a\nprogram and its arguments, split at blanks, run\n"
     "without a shell); default notify-send when it is\nthere, else a line and a bell on standard output"},
};

// The formats of --export and --import.
const char* const FORMATS[] = {"vcard", "ical"};

// Ties an action option to the request it makes. An option with no row here counts as a modifier.
struct ActionRule {
    int option;
    CommandAction action;
    bool takes_format;
    bool takes_word;  // the word after it (--import's FILE)
};
const ActionRule ACTIONS[] = {
    {OPT_EXPORT, CommandAction::EXPORT, true, false}, {OPT_IMPORT, CommandAction::IMPORT, true, true},
    {OPT_SYNC, CommandAction::SYNC, true, true},
    {OPT_UNDO, CommandAction::UNDO, false, false},    {OPT_AGENDA, CommandAction::AGENDA, false, false},
    {OPT_REMIND, CommandAction::REMIND, false, false}, {OPT_HELP, CommandAction::HELP, false, false},
    {OPT_VERSION, CommandAction::VERSION, false, false},
};

// The action as one bit of a mask, so that a rule can name several actions joined with |. An
// enumerator of value 3 gives 1 << 3 = 8. The enumerator values have to stay below the bit width
// of unsigned.
constexpr unsigned bit(CommandAction a) { return 1u << static_cast<unsigned>(a); }

// Which actions each option goes with; the text names them in the refusal.
struct OptionRule {
    int option;
    // Mask of bit() values; the option is refused when the bit of the chosen action is not in it.
    unsigned actions;
    // Completes the sentence "... goes with ... only", so it has to read as a list of options.
    const char* with;
};
// The empty text of --data-dir is never needed in a refusal: its mask lacks only help and version,
// and those two return from read_command_line before the rules are looked at.
const OptionRule OPTION_RULES[] = {
    {OPT_DATA_DIR,
     bit(CommandAction::SCREEN) | bit(CommandAction::EXPORT) | bit(CommandAction::IMPORT) | bit(CommandAction::SYNC) |
         bit(CommandAction::UNDO) | bit(CommandAction::AGENDA) | bit(CommandAction::REMIND),
     ""},
    {OPT_KIND, bit(CommandAction::EXPORT) | bit(CommandAction::SYNC), "--export vcard and --sync vcard"},
    {OPT_SECRET,
     bit(CommandAction::EXPORT) | bit(CommandAction::IMPORT) | bit(CommandAction::SYNC) | bit(CommandAction::AGENDA),
     "--export, --import, --sync and --agenda"},
    {OPT_OUTPUT, bit(CommandAction::EXPORT), "--export"},
    {OPT_DAYS, bit(CommandAction::AGENDA), "--agenda"},
    {OPT_EXEC, bit(CommandAction::REMIND), "--remind"},
};

// The number also stands as plain text in the refusal in take_option and in the help of --days, so
// all three change together. read_count takes four digits at most, which caps a larger limit at
// 9999.
constexpr int MAX_AGENDA_DAYS = 999;

// Printed both at the top of the help and under each usage error, so it ends with a line break and
// stays short.
const char* const SYNOPSIS =
    "Usage: kemtool [DRIVE: | --data-dir=DIR]\n"
    "       kemtool [DRIVE: | --data-dir=DIR] ACTION [OPTION]...\n";

const char* const HELP_INTRO =
    "The data manager of a pocket electronic diary.\n"
    "\n"
    "Without an action kemtool runs full-screen on the terminal (at least 80 x 25\n"
    "cells) over the data directory: the current directory, the directory that\n"
    "KEM_DRIVE_X names for a drive argument X: (a letter and a colon), or DIR.\n"
    "With an action it does that one thing on the data directory and ends.  The\n"
    "exports, the imports, --sync and --undo refuse a data directory that a\n"
    "running kemtool holds; --agenda and --remind only read it and work beside\n"
    "one.\n";

const char* const HELP_END =
    "\n"
    "Exit status:\n"
    "  full screen: 0 after QUIT; 1 when the terminal cannot show the program,\n"
    "    another kemtool holds the data directory, the drive argument is refused\n"
    "    or a fatal error ends it; 128+N after the signal N (SIGHUP, SIGTERM,\n"
    "    SIGINT or SIGQUIT)\n"
    "  actions: 0 done; 1 failed (a bad file, a failed write, a wrong password,\n"
    "    the directory in use); 2 wrong arguments; 3 an import that refused some\n"
    "    entries, a sync that left some items alone; --remind ends with 0 on\n"
    "    SIGTERM, SIGINT or SIGHUP\n"
    "\n"
    "Environment:\n"
    "  KEM_DRIVE_A ... KEM_DRIVE_Z  the directory a drive letter stands for\n"
    "  KEM_COM1, KEM_COM2           serial devices of ports 1 and 2\n"
    "                               (default /dev/ttyS0, /dev/ttyS1)\n"
    "  KEM_PRINTER                  |command (default |lp), or a device or file\n"
    "  KEM_PRINTER_CODE             utf8 or raw\n"
    "  KEM_DISPLAY                  display type 1, 2 (default) or 3\n"
    "  KEM_DISKETTE_DRIVES, KEM_DISKETTE_MAP, KEM_DEFAULT_DRIVE\n"
    "                               the drives of the single-diskette rule\n"
    "  KEM_LEGACY_KEY               key byte of the password form of older\n"
    "                               settings files (default 0x5A)\n"
    "  TZ                           the zone of the schedule's local times\n"
    "\n"
    "The manual page kemtool(1) tells the keys, the files and the field mapping.\n";

void print_help() {
    std::string text = SYNOPSIS;
    text += HELP_INTRO;
    text += "\nActions:\n" + option_help(ACTION_OPTIONS);
    text += "\nOptions:\n" + option_help(OTHER_OPTIONS);
    text += HELP_END;
    std::fputs(text.c_str(), stdout);
}

// Gives back the exit code for wrong arguments, so a caller can report and leave in one return
// statement.
int usage(const std::string& why) {
    std::fprintf(stderr, "kemtool: %s\n%sTry 'kemtool --help' for more.\n", why.c_str(), SYNOPSIS);
    return EXIT_USAGE;
}

// Null means the option is a modifier, which is how the first pass of read_command_line passes
// over it.
const ActionRule* action_rule(int option) {
    for (const ActionRule& a : ACTIONS)
        if (a.option == option) return &a;
    return nullptr;
}

// Null means the option is an action, which the second pass of read_command_line passes over.
const OptionRule* option_rule(int option) {
    for (const OptionRule& o : OPTION_RULES)
        if (o.option == option) return &o;
    return nullptr;
}

bool known_format(const std::string& f) {
    for (const char* known : FORMATS)
        if (f == known) return true;
    return false;
}

// A whole number from 0 to max, nothing else.
bool read_count(const std::string& text, int max, int& n) {
    // The cap of four characters keeps the sum within 9999, so it cannot overflow an int. Leading
    // zeros count towards it: "0007" is 7, but "00007" is refused.
    if (text.empty() || text.size() > 4) return false;
    n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        // Shifts the digits read so far one place up: "42" gives 0 * 10 + 4 = 4, then 4 * 10 + 2 =
        // 42.
        n = n * 10 + (c - '0');
    }
    // "1000" passes the digit test and is refused here against a max of 999. On a refusal n may
    // already hold a partial or too large number, so the caller must not use it.
    return n <= max;
}

// The value of a modifier, checked; "" when it is sound, else the fault.
std::string take_option(const OptionUse& o, CommandRequest& r) {
    // Runs only after the rule table has admitted the option for the chosen action, so the cases
    // check the value alone. An option given twice simply overwrites the earlier value.
    switch (o.id) {
    case OPT_DATA_DIR:
        if (o.value.empty()) return "--data-dir needs the directory";
        r.data_dir = o.value;
        break;
    case OPT_KIND:
        if (o.value == "tel") r.kinds = EXPORT_TELEPHONE;
        else if (o.value == "card") r.kinds = EXPORT_CARDS;
        else if (o.value == "both") r.kinds = EXPORT_BOTH;
        else return "--kind takes tel, card or both, not '" + o.value + "'";
        break;
    case OPT_SECRET: r.secret = true; break;
    case OPT_OUTPUT:
        if (o.value.empty()) return o.spelled + " needs a file name (or - for standard output)";
        r.output = o.value;
        break;
    case OPT_DAYS:
        if (!read_count(o.value, MAX_AGENDA_DAYS, r.days)) return "--days takes a number of days from 0 to 999";
        break;
    case OPT_EXEC:
        // A command of blanks alone would leave command_words with an empty list, the same as an
        // empty command, and the wish to run something would be lost without a word.
        if (o.value.find_first_not_of(" \t") == std::string::npos) return "--exec needs the command to run";
        r.exec = o.value;
        break;
    }
    return "";
}

// A notice box came up while the run stored something (the disk is full,
// a write failed): its text goes into the report, and the box is closed
// as the user would close it.
void close_notice() {
    // Installed as the script-end hook for the length of a run, because the storing code reports
    // trouble by drawing a box and waiting for a key. The text is read back from the screen cells
    // of the box, rows 9 to 13 and columns 45 to 71, and the rows are joined with single blanks.
    std::string text;
    for (int row = 9; row <= 13; ++row) {
        std::string line;
        for (int col = 45; col < 72; ++col) {
            const uint8_t c = read_cell(col, row);
            // The frame's lines are no part of the message.
            line.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        // A row of blanks or frame characters only adds nothing, not even a separating blank.
        size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        if (!text.empty()) text += " ";
        text += line.substr(start);
    }
    // Overwrites the text of an earlier notice; only the latest one is kept.
    exchange_notices.last = text;
    ++command_line.notices;
    // Something that waits for a key Esc does not answer would wait for
    // ever: a run without a keyboard ends instead.
    if (command_line.notices > 100) {
        // Reached at the 101st notice, as the count goes up before the test.
        std::fprintf(stderr, "kemtool: the run waited for an answer the command line cannot give\n");
        program_exit(EXIT_FAILED);
    }
    // Character code 27 with scan code 1 is the Esc key. One key is pushed per call, so a further
    // notice is answered by a further call of the hook.
    push_bios_key(BiosKey{27, 1, 0});
}

// Messages go to standard error whatever the caller chose; only the report lines follow the given
// stream. An export to standard output passes stderr here, so that the lines do not mix with the
// exported data.
void print_report(std::FILE* to, const ExchangeReport& report) {
    for (const std::string& m : report.messages) std::fprintf(stderr, "kemtool: %s\n", m.c_str());
    for (const std::string& l : report.lines) std::fprintf(to, "%s\n", l.c_str());
}

// Asks once and switches to the secret area only when the password and the area files both agree.
// A failure leaves the area as it was, and run_command_line then skips the action.
int ask_password() {
    PasswordRecord record;
    read_password_record(record, secret.legacy_key);
    if (!record.registered) {
        std::fprintf(stderr, "kemtool: the secret area has no password yet (register one in the program first)\n");
        return EXIT_FAILED;
    }
    std::string typed;
    // A reader set in command_line takes the place of the terminal prompt, with the same signature
    // and results.
    auto reader = command_line.read_password ? command_line.read_password : read_terminal_password;
    const int r = reader("Password of the secret area: ", typed);
    if (r == PROMPT_NO_TERMINAL) {
        std::fprintf(stderr, "kemtool: --secret asks for the password on a terminal, and there is none\n");
        return EXIT_FAILED;
    }
    std::vector<uint8_t> codes;
    // The typed UTF-8 has to become the diary's own codes, since the stored password is compared
    // in those. An unfinished prompt or a failed conversion is not told apart: both end in the
    // mismatch message below.
    const bool sound = r == PROMPT_OK && utf8_as_typed(typed, codes);
    // The clear text is overwritten as soon as the codes exist, before the comparison, so that
    // neither outcome leaves it in this buffer.
    wipe_bytes(typed.data(), static_cast<int>(typed.size()));
    // The order counts: the length is tested before the codes reach password_matches, and the area
    // files are checked only once the password has matched, because area_key comes from that
    // password's record.
    const bool match = sound && !codes.empty() && codes.size() <= static_cast<size_t>(PASSWORD_MAX) &&
                       password_matches(record.stored, codes.data(), static_cast<int>(codes.size()), secret.legacy_key) &&
                       check_area_files(record.area_key);
    if (!codes.empty()) wipe_bytes(codes.data(), static_cast<int>(codes.size()));
    if (!match) {
        std::fprintf(stderr, "kemtool: MISMATCH: that is not the password of the secret area; nothing was done\n");
        return EXIT_FAILED;
    }
    // From here on the storage works on the secret set. run_command_line switches back to the open
    // area at its end.
    set_area(true, record.area_key);
    return EXIT_DONE;
}

// The data directory as the user knows it, for the messages.
std::string data_directory_text() {
    // The directory is found from the host path of the settings file, which lies in the data
    // directory, by cutting off the file name.
    std::string path;
    if (dos_host_path(prog.settings_name.data(), path) != DOS_OK) return "the data directory";
    const size_t slash = path.rfind('/');
    // "/data/FILE" gives "/data", "/FILE" gives "/" as the root would otherwise become an empty
    // string, and a bare "FILE" gives ".", which host_absolute then turns into a full path.
    return host_absolute(slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash));
}

// Leaving out -o and giving "-o -" mean the same thing.
bool to_standard_output(const CommandRequest& r) { return r.output.empty() || r.output == "-"; }

// The vCards go into the file as they are made, a piece at a time,
// instead of the whole text first: the new file beside the old one, made
// durable and renamed over it at the end as any replacement.
constexpr size_t EXPORT_PIECE = 256 * 1024;

// Passes the export on to a replacement file piece by piece, so memory use does not grow with the
// address book. It only writes: beginning and finishing the replacement stay with
// export_vcard_file, which also has to keep the file object alive longer than this one.
class ReplacementOut : public ExportOut {
public:
    explicit ReplacementOut(HostReplacement& file) : ExportOut(EXPORT_PIECE), file_(file) {}
    // Result of the latest write. DOS_OK after a failed take means that fewer bytes were written
    // than asked for, which say_unwritten words as a full disk.
    int error = DOS_OK;
    bool short_write = false;  // the disk is full
    // The rest of the text, once the export is done.
    bool last_piece() { return text.empty() || take(text); }

protected:
    // Empties the piece even when the write failed, and answers false so that the export can stop.
    // The caller then reads the cause from error.
    bool take(std::string& piece) override {
        unsigned done = 0;
        const unsigned size = static_cast<unsigned>(piece.size());
        error = file_.write(piece.data(), size, done);
        short_write = error == DOS_OK && done != size;
        piece.clear();
        return error == DOS_OK && !short_write;
    }

private:
    HostReplacement& file_;
};

// Expects DOS_OK for a write that came up short without an error, hence the odd-looking "disk is
// full" for that value. Codes other than a missing path are all worded as denied access.
void say_unwritten(const CommandRequest& r, int e) {
    std::fprintf(stderr, "kemtool: %s could not be written (%s); nothing was exported\n", r.output.c_str(),
                 e == DOS_OK ? "the disk is full" : e == DOS_PATH_NOT_FOUND ? "no such folder" : "access denied");
}

// Used for files only, where standard output is free for the report.
void say_written(const CommandRequest& r, const ExchangeReport& report) {
    print_report(stdout, report);
    std::printf("Written to %s.\n", r.output.c_str());
    if (r.secret) std::printf("The secret entries are in clear in %s: keep it safe, and delete it when done.\n", r.output.c_str());
}

// Writes a text that is already complete, either straight into a stream or as a replacement of a
// plain file. The two ways differ in where the report may go and in what a failure leaves behind:
// a stream may have received part of the text.
int write_export(const CommandRequest& r, const std::string& text, const ExchangeReport& report) {
    const unsigned size = static_cast<unsigned>(text.size());
    unsigned done = 0;
    if (to_standard_output(r) || host_is_stream(r.output)) {
        // A stream the user named (/dev/stdout, a pipe, a device) is written
        // into as it is: no file is made beside it and renamed over it.
        const std::string to = to_standard_output(r) ? "/dev/stdout" : r.output;
        // The bytes below do not go through stdio, so text still waiting in its buffer would
        // otherwise come out after them.
        std::fflush(stdout);
        const int e = host_write_stream(to, text.data(), size, done);
        if (e != DOS_OK || done != size) {
            std::fprintf(stderr, "kemtool: %s could not be written whole (%s)\n",
                         to_standard_output(r) ? "standard output" : r.output.c_str(),
                         e == DOS_OK ? "the disk is full" : "access denied");
            return EXIT_FAILED;
        }
        // Standard error even for a stream the user named, because that name may itself be
        // standard output.
        print_report(stderr, report);
        if (r.secret)
            std::fprintf(stderr, "The secret entries were written in clear to %s.\n",
                         to_standard_output(r) ? "standard output" : r.output.c_str());
        return EXIT_DONE;
    }
    // The secret set goes into a file that only its owner can read.
    const int e = host_replace_file(r.output, text.data(), size, done, nullptr, nullptr, r.secret ? 0600 : 0644);
    // A short count is a failure as much as an error code is; both end in the same message.
    if (e != DOS_OK || done != text.size()) {
        say_unwritten(r, e);
        return EXIT_FAILED;
    }
    say_written(r, report);
    return EXIT_DONE;
}

// The vCards streamed into a file that is replaced.  Whatever fails, the
// old file stays as it was and the new one is removed.
int export_vcard_file(const CommandRequest& r, ExchangeReport& report) {
    HostReplacement file;
    // The secret set goes into a file that only its owner can read.
    if (int e = file.begin(r.output, r.secret ? 0600 : 0644)) {
        say_unwritten(r, e);
        return EXIT_FAILED;
    }
    ReplacementOut out(file);
    // EXPORT_UNREAD means the stored entries could not be read, and the report holds the reason.
    // Other failures come from writing and are explained by out.error instead.
    const int x = export_vcard(r.kinds, out, report);
    if (x == EXPORT_UNREAD) {
        print_report(stderr, report);
        return EXIT_FAILED;
    }
    // The remainder below a full piece is still in out.text after the export, so last_piece must
    // run before finish or the end of the file would be lost. It is not tried when the export
    // itself failed.
    if (x != EXPORT_DONE || !out.last_piece()) {
        say_unwritten(r, out.error);
        return EXIT_FAILED;
    }
    // Until this succeeds the old file is still in place under its name.
    if (int e = file.finish()) {
        say_unwritten(r, e);
        return EXIT_FAILED;
    }
    say_written(r, report);
    return EXIT_DONE;
}

// Chooses between two ways of writing: vCards for a plain file are streamed, while iCalendar text
// and stream output are built whole in memory first.
int run_export(const CommandRequest& r) {
    std::string text;
    ExchangeReport report;
    const bool streamed = r.format == "vcard" && !to_standard_output(r) && !host_is_stream(r.output);
    int result = EXIT_FAILED;
    if (streamed) {
        result = export_vcard_file(r, report);
    } else {
        // Building the whole text before writing means that an export that cannot read its entries
        // sends nothing to the stream or file.
        const int e = r.format == "vcard" ? export_vcard_text(r.kinds, text, report) : export_ical_text(text, report);
        if (e != 0) {
            print_report(stderr, report);
            return EXIT_FAILED;
        }
        result = write_export(r, text, report);
    }
    // An export of nothing is still written (an address book emptied on
    // purpose is to reach the other side empty), but it is said, naming the
    // directory: the usual cause is a wrong one.
    if (result == EXIT_DONE && report.written == 0)
        std::fprintf(stderr, "kemtool: nothing to export: the %s area of %s holds no %s\n",
                     r.secret ? "secret" : "open", data_directory_text().c_str(),
                     r.format == "ical" ? "schedule items, memos or highlighted days"
                     : r.kinds == EXPORT_TELEPHONE ? "telephone entries"
                     : r.kinds == EXPORT_CARDS    ? "business cards"
                                                  : "telephone entries or business cards");
    return result;
}

// Works in a fixed order: read the input, parse it whole, take the undo snapshot, store. A failure
// in one of the first three steps ends the run before an entry is stored.
int run_import(const CommandRequest& r) {
    std::vector<unsigned char> bytes;
    const bool from_input = r.file == "-";
    // The name the messages and the undo give the file.
    const std::string name = from_input ? "(standard input)" : r.file;
    if (from_input ? !host_read_stdin(bytes) : !host_read_file(r.file, bytes)) {
        std::fprintf(stderr, "kemtool: %s cannot be read; nothing was imported\n", name.c_str());
        return EXIT_FAILED;
    }
    const std::string data(bytes.begin(), bytes.end());
    // A letter of a script without Latin letters comes in in Latin ones
    // (ICU, opened only now).
    script_latin_allow(true);
    // Collects the parsed entries without storing them, so that an unsound file is found out while
    // the data files are still untouched.
    PendingImport pending;
    pending.file = name;
    ExchangeReport report;
    const int p = r.format == "vcard" ? parse_vcard_import(data, pending, report) : parse_ical_import(data, pending, report);
    if (p != IMPORT_PARSED) {
        sort_messages(r.file, report);
        print_report(stderr, report);
        std::fprintf(stderr, "kemtool: %s is not a sound %s file; nothing was imported\n", name.c_str(),
                     r.format == "vcard" ? "vCard" : "iCalendar");
        return EXIT_FAILED;
    }
    const std::string reason = "import of " + name;
    // Has to come before the storing, as it is what --undo goes back to. Without it the import is
    // refused rather than run with no way back.
    if (take_undo_snapshot(reason.c_str()) != UNDO_OK) {
        std::fprintf(stderr, "kemtool: the undo snapshot could not be made (is the disk full, or a data file no plain file?); nothing was imported\n");
        return EXIT_FAILED;
    }
    store_pending_import(pending, report);
    // An import that changed nothing leaves no snapshot to undo.
    if (!report.failed && report.imported == 0 && report.updated == 0) drop_unchanged_undo_snapshot();
    print_report(report.failed ? stderr : stdout, report);
    // The three main counts are printed even when zero, these only when there is something to say.
    // Five entries stored, one duplicate and two cut give "5 imported, 1 duplicate skipped, 0
    // refused, 2 cut at 383 bytes."
    std::string more;
    if (report.updated) more += ", " + std::to_string(report.updated) + " updated";
    if (report.cut) more += ", " + std::to_string(report.cut) + " cut at 383 bytes";
    if (report.cancelled) more += ", " + std::to_string(report.cancelled) + " cancelled left out";
    if (report.transliterated) more += ", " + std::to_string(report.transliterated) + " characters transliterated";
    if (report.unknown) more += ", " + std::to_string(report.unknown) + " characters as \"?\"";
    std::printf("%d imported, %d duplicate%s skipped, %d refused%s.\n", report.imported, report.duplicates,
                report.duplicates == 1 ? "" : "s",
                report.refused, more.c_str());
    // Tested after the counts are printed, so the user sees how far the import came. The snapshot
    // is kept in this case, which is what makes the advice about --undo hold.
    if (report.failed) {
        std::fprintf(stderr, "kemtool: the import stopped; what was stored stays (kemtool --undo takes it back)\n");
        return EXIT_FAILED;
    }
    // Keeps a run that refused some entries apart from a clean one, so that a script can tell them
    // by the exit status.
    switch (import_exit_code(report)) {
    case 0: return EXIT_DONE;
    case 3: return EXIT_REFUSED;
    default: return EXIT_FAILED;
    }
}

int run_sync(const CommandRequest& r) {
    // The folder's letters come in as an import's do: in Latin ones where
    // the diary has none of their script.
    script_latin_allow(true);
    SyncReport report;
    // Anything other than "ical" can only be "vcard" here, since read_command_line admits no third
    // format. The request's file field holds the folder.
    const int e = run_vdir_sync(r.format == "ical" ? SYNC_ICAL : SYNC_VCARD, r.file, r.kinds, report);
    for (const std::string& m : report.messages) std::fprintf(stderr, "kemtool: %s\n", m.c_str());
    for (const std::string& l : report.lines) std::printf("%s\n", l.c_str());
    if (r.secret && report.written > 0)
        std::printf("The secret entries are in clear in %s: keep it where only you can read it.\n", r.file.c_str());
    std::fflush(stdout);
    // Checked only after messages and lines are printed, because a sync that stopped midway may
    // already have changed entries or files.
    if (e != 0) {
        std::fprintf(stderr, "kemtool: the sync stopped; run it again to finish (kemtool --undo takes back what it did)\n");
        return EXIT_FAILED;
    }
    // Items left alone are no failure, but they get the status an import uses for refused entries.
    return report.left_alone > 0 ? EXIT_REFUSED : EXIT_DONE;
}

// Lists what will change before changing it. finished_first comes from run_command_line, which has
// already completed an interrupted undo by then.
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
        // Leaves the file out of the printed list only; the restore below is given the whole
        // snapshot and runs even when the list is empty.
        if (undo_file_unchanged(s, f)) continue;
        ++changes;
        const std::string name = f.item ? undo_file_path(s, f) : f.name;
        // An empty copy name records that the file did not exist when the snapshot was taken, so
        // going back means removing it.
        if (f.copy.empty()) std::printf("  removes  %s (it did not exist before)\n", name.c_str());
        else std::printf("  replaces %s\n", name.c_str());
    }
    if (changes == 0) std::printf("  every file is as it was; nothing to replace\n");
    // Brings the list out before the files are touched and before a message on standard error
    // could overtake it.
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

int run_agenda(const CommandRequest& r) {
    std::vector<AgendaItem> items;
    std::string why;
    // The reason is worded to follow "the schedule", so it has to start with a verb.
    if (read_agenda_items(items, why) != 0) {
        std::fprintf(stderr, "kemtool: the schedule %s\n", why.c_str());
        return EXIT_FAILED;
    }
    // The clock is read once and the date passed for both arguments, so that a run across midnight
    // cannot mix two days.
    const Date today = today_from_clock();
    std::fputs(agenda_text(items, today, r.days, today).c_str(), stdout);
    std::fflush(stdout);
    return EXIT_DONE;
}

// --exec's command as the program and its arguments: split at blanks,
// with no shell to read anything else into it.
std::vector<std::string> command_words(const std::string& command) {
    // Quotes and backslashes have no meaning here, so an argument cannot contain a blank. "play
    // a.wav" is cut at 4 into "play"; the search goes on from there, finds the next word at 6 and,
    // with no blank after it, takes the rest, "a.wav".
    std::vector<std::string> words;
    size_t i = 0;
    while ((i = command.find_first_not_of(" \t", i)) != std::string::npos) {
        const size_t end = command.find_first_of(" \t", i);
        words.push_back(command.substr(i, end == std::string::npos ? std::string::npos : end - i));
        // After the last word this is npos, from which the next search finds nothing, and the loop
        // ends.
        i = end;
    }
    return words;
}

// The process number is named only when the lock gave one; 0 or less means it is not known.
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

// Checks the words alone, without looking at the disk. On EXIT_DONE the request is consistent: one
// action at most, a known format where one is needed, modifiers that fit the action, and not both
// a drive and a directory. Otherwise the fault has been printed and the request must not be used.
int read_command_line(int argc, char** argv, CommandRequest& r) {
    r = CommandRequest{};
    std::vector<OptionSpec> table = ACTION_OPTIONS;
    table.insert(table.end(), OTHER_OPTIONS.begin(), OTHER_OPTIONS.end());
    CommandWords line;
    const std::string fault = read_command_words(table, argc, argv, line);
    if (!fault.empty()) return usage(fault);
    // --help and --version answer whatever else the line holds.
    for (const OptionUse& o : line.options) {
        // Returns before the other checks, so "--export vcard --help" shows the help and a clash
        // of actions does not matter. With both on the line, the first one wins.
        if (o.id == OPT_HELP || o.id == OPT_VERSION) {
            r.action = o.id == OPT_HELP ? CommandAction::HELP : CommandAction::VERSION;
            return EXIT_DONE;
        }
    }
    // The action is settled in a pass of its own, because a modifier may stand before it, as in
    // "--days 7 --agenda", and can be judged only once the action is known.
    const OptionUse* action = nullptr;
    for (const OptionUse& o : line.options) {
        const ActionRule* rule = action_rule(o.id);
        if (!rule) continue;
        // The same action given twice is refused here as well.
        if (action) return usage(action->spelled + " and " + o.spelled + " cannot go together: one action at a time");
        action = &o;
        r.action = rule->action;
        if (rule->takes_format) {
            if (!known_format(o.value)) return usage(o.spelled + " takes vcard or ical, not '" + o.value + "'");
            r.format = o.value;
        }
    }
    for (const OptionUse& o : line.options) {
        const OptionRule* rule = option_rule(o.id);
        if (!rule) continue;
        // The mask alone is not enough for --kind: telephone entries and cards exist only in the
        // vCard format, so the format is tested too.
        const bool fits = (rule->actions & bit(r.action)) != 0 &&
                          (o.id != OPT_KIND || r.format == "vcard");
        if (!fits) return usage(o.spelled + " goes with " + rule->with + " only");
        const std::string bad = take_option(o, r);
        if (!bad.empty()) return usage(bad);
    }
    // The word right after --import is its file; any other word is the
    // drive argument.
    const ActionRule* rule = action ? action_rule(action->id) : nullptr;
    // In "B: --import vcard a.vcf" the word B: stands before the action and becomes the drive,
    // while a.vcf becomes the file. Once the file is set, a later word goes to the drives.
    for (size_t i = 0; i < line.words.size(); ++i) {
        if (rule && rule->takes_word && r.file.empty() && line.word_at[i] > action->at) r.file = line.words[i];
        else r.drives.push_back(line.words[i]);
    }
    if (rule && rule->takes_word && r.file.empty())
        return usage(action->spelled + (r.action == CommandAction::SYNC ? " needs the folder to sync with"
                                                                          : " needs the file to read (or - for standard input)"));
    // "-" is a valid file name for an import only; a folder cannot be read from standard input.
    if (r.action == CommandAction::SYNC && r.file == "-") return usage("--sync needs a folder, not standard input");
    if (!r.drives.empty() && !r.data_dir.empty())
        return usage("a drive argument and --data-dir both name the data directory: give one");
    return EXIT_DONE;
}

// Points the global DOS file layer or the settings name at the chosen directory, so it has to run
// before the lock and before the settings are loaded. With neither a drive nor a directory given
// it changes nothing.
int choose_data_directory(const CommandRequest& r) {
    const bool screen = r.action == CommandAction::SCREEN;
    if (!r.data_dir.empty()) {
        if (!host_is_dir(r.data_dir)) {
            std::fprintf(stderr, "kemtool: the data directory %s does not exist\n", r.data_dir.c_str());
            return EXIT_FAILED;
        }
        // A request from read_command_line has no drive argument beside a directory, so the next
        // test ends the function.
        dos.home_dir = r.data_dir;
    }
    if (r.drives.empty()) return EXIT_DONE;
    std::string why;
    // Starts as a refusal, which covers the case of several drive arguments; only set_data_drive
    // can turn it into 0.
    int result = -1;
    if (r.drives.size() > 1) {
        why = "one drive argument at most";
    } else {
        // A zero-terminated copy of its own, because the request is const and the call is given a
        // plain char array.
        std::vector<char> arg(r.drives[0].begin(), r.drives[0].end());
        arg.push_back(0);
        result = set_data_drive(arg.data());
        // The single-drive rule is a fatal error of the screen program.
        if (result == 6 && screen) fatal_error(FATAL_DRIVE_NAME);
        if (result == -1) why = "'" + r.drives[0] + "' is no drive letter with a colon, as B:";
        else if (result == 6) why = r.drives[0] + " is not the drive the single diskette drive answers to";
    }
    std::string dir;
    // An action finds out at once that the drive stands for no directory.
    if (result == 0 && !screen && dos_host_path(prog.settings_name.data(), dir) != DOS_OK) {
        // The first character of the settings name is the drive letter by now, so the message
        // names the variable to set, such as KEM_DRIVE_B for B:.
        why = r.drives[0] + " stands for no directory: KEM_DRIVE_" + std::string(1, prog.settings_name[0]) +
              " names none";
        result = -1;
    }
    if (result == 0) return EXIT_DONE;
    // The full-screen program prints the bare text on standard output; an action adds the reason
    // and uses standard error, leaving its output stream clean.
    if (screen) {
        std::printf("\n%s\n\n", fatal_texts[FATAL_DRIVE_NAME]);
        std::fflush(stdout);
    } else {
        std::fprintf(stderr, "kemtool: %s (%s)\n", fatal_texts[FATAL_DRIVE_NAME], why.c_str());
    }
    return EXIT_FAILED;
}

// Carries out one request from start to end. Help and version are answered first and need no data
// directory. For the rest the order is directory, lock, interrupted undo, settings, password,
// action.
int run_command_line(const CommandRequest& r) {
    if (r.action == CommandAction::HELP) {
        print_help();
        return EXIT_DONE;
    }
    if (r.action == CommandAction::VERSION) {
        std::printf("kemtool %s\n", PROGRAM_VERSION);
        return EXIT_DONE;
    }
    if (const int e = choose_data_directory(r)) return e;
    // The agenda and the reminders only read: they take no lock, so that
    // they work beside a running kemtool.
    const bool reads_only = r.action == CommandAction::AGENDA || r.action == CommandAction::REMIND;
    int other = 0;
    std::string dir;
    bool undo_finished = false;
    if (!reads_only) {
        // Taken before the interrupted undo is finished, since that already writes to the data
        // files.
        const DirLock lock = lock_data_dir(prog.settings_name.data(), other, dir);
        if (lock == DirLock::IN_USE) return refuse_locked(dir, other);
        if (lock == DirLock::BAD_LOCK_FILE) {
            std::fprintf(stderr, "kemtool: the lock file %s/%s is not a plain file (it may be a link put there); nothing was changed\n",
                         dir.c_str(), LOCK_FILE_NAME);
            return EXIT_FAILED;
        }
        // An undo that a crash cut short is finished before anything reads the files.
        undo_finished = finish_interrupted_undo();
        // For --undo itself the news is left to run_undo, which reports it as the result of the
        // run.
        if (undo_finished && r.action != CommandAction::UNDO)
            std::fprintf(stderr, "kemtool: an undo that was cut short has been finished first\n");
    }
    // The screen cells are set up even though no screen is shown: notices are still drawn into
    // them, and close_notice reads them back. The settings follow the finished undo, so they are
    // read from the restored files, and the legacy key has to be loaded before ask_password uses
    // it.
    reset_screen();
    load_settings();
    load_legacy_key_setting();
    register_mode_drivers();
    // Kept so that the caller's hook can be put back at the end.
    void (*const script_end)() = sys.script_end_hook;
    sys.script_end_hook = close_notice;
    int result = EXIT_DONE;
    // A wrong password only skips the action; it does not return, so that the clean-up below still
    // restores the hook and releases the lock.
    if (r.secret) result = ask_password();
    if (result == EXIT_DONE) {
        switch (r.action) {
        case CommandAction::EXPORT: result = run_export(r); break;
        case CommandAction::IMPORT: result = run_import(r); break;
        case CommandAction::SYNC: result = run_sync(r); break;
        case CommandAction::UNDO: result = run_undo(undo_finished); break;
        case CommandAction::AGENDA: result = run_agenda(r); break;
        case CommandAction::REMIND: result = run_reminders(command_words(r.exec)); break;
        default: break;
        }
    }
    sys.script_end_hook = script_end;
    // Undoes the switch made by ask_password, so that a later run in the same process starts in
    // the open area.
    if (kind_state.secret_set_active) set_area(false, 0);
    reset_exchange_text();
    reset_script_latin();
    // Comes after the area is switched back, so the directory stays held until the run is done
    // with it. It is also called for the agenda and the reminders, which took no lock.
    unlock_data_dir();
    return result;
}

}  // namespace kem
