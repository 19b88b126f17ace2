// The data directory as hostile ground: at every name of its own that the
// program writes, someone has put a link to a file or to a folder outside
// it.  Whatever the program does there, what the link points to stays as
// it was, byte for byte, and the program either refuses with its own
// message or does its work without following the link.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/host_dirs.h"
#include "secret/secret_support.h"
#include "support/book_files.h"
#include "support/flow.h"
#include "support/transfer_data.h"

namespace kem {
namespace {

using namespace kem::test;

// Every file below a folder, by path relative to it, with its bytes.
std::map<std::string, Bytes> contents(const std::string& dir, const std::string& prefix = "") {
    std::map<std::string, Bytes> m;
    for (const std::string& n : host_dir_names(dir)) {
        const std::string path = dir + "/" + n;
        if (host_is_dir(path)) {
            for (auto& [k, v] : contents(path, prefix + n + "/")) m[k] = v;
        } else {
            m[prefix + n] = read_file_bytes(path);
        }
    }
    return m;
}

bool is_link(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

void write_text(const std::string& path, const std::string& text) { write_file_bytes(path, Bytes(text.begin(), text.end())); }

const std::string VCARD =
    "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:ANNA\r\nTEL:0171\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:BERT\r\nORG:ACME\r\nEND:VCARD\r\n";
const std::string ICAL =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//y//EN\r\nBEGIN:VEVENT\r\nUID:1\r\nDTSTAMP:20260101T000000Z\r\n"
    "DTSTART:20261224T090000\r\nSUMMARY:MEET\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

// What is done in the data directory, and how.
enum class Run { KEYS, CLI };
struct Operation {
    const char* what;
    Run run;
    std::string keys_or_args;
    // Files the directory holds first (beside the planted link).
    std::function<void(const TempDir&)> prepare = {};
};

// A pair whose index lost its first entry: it opens with READ ERROR and is
// copied aside before it is written again.
void damaged_telephone(const TempDir& dir) {
    write_file_bytes(dir.file("KEMTOOL.TEL"), data_file_of({raw_text("ANNA|0171"), raw_text("BERT|0181")}, false, 0));
    write_file_bytes(dir.file("KEMTOOL.TMK"), index_file_of({2}));
}

void legacy_password(const TempDir& dir) { write_file_bytes(dir.file("KEM@SYS"), legacy_settings("OPEN", 0x6B)); }

struct Case {
    const char* name;
    Operation op;
    // The program's own message when it refuses; nullptr: it goes on, and
    // the name is no link afterwards (removed as a link, or made anew).
    const char* refusal;
    // When the program goes on past the link and leaves it alone: where its
    // own file went instead.
    const char* instead = nullptr;
};

const Operation START{"start and quit", Run::KEYS, "F10 F8"};
const Operation TELEPHONE{"a telephone entry stored", Run::KEYS, "F1 F2 'SMITH' F3 '0171' F4"};
const Operation MEMO{"a memo stored", Run::KEYS, "F3 F2 'NOTE' F4"};
const Operation CALENDAR{"a day highlighted", Run::KEYS, "F5 F2 Down F4 F10 F1"};
const Operation VCARDS{"a vCard import", Run::CLI, "--import vcard IN.VCF",
                       [](const TempDir& d) { write_text(d.file("IN.VCF"), VCARD); }};
const Operation ICALENDAR{"an iCalendar import", Run::CLI, "--import ical IN.ICS",
                          [](const TempDir& d) { write_text(d.file("IN.ICS"), ICAL); }};
const Operation REGISTRATION{"a password registered", Run::KEYS, "F1 F9 F2 'PW' Enter"};
const Operation SECRET{"a secret entry stored", Run::KEYS, "F1 F9 'OPEN' Enter F2 'ANNA' F3 '0171' F4", legacy_password};
const Operation DAMAGED{"a damaged pair written again", Run::KEYS, "F1 Esc F2 'CARL' F3 '0191' F4", damaged_telephone};
const Operation UNDO{"an import taken back", Run::CLI, "--undo", [](const TempDir& d) {
                         write_transfer_data_set(d.path);
                         write_text(d.file("IN.VCF"), VCARD);
                         run_program(d.path, {"--import", "vcard", "IN.VCF"}, "");
                     }};

const Case CASES[] = {
    {"KEMTOOL.LCK", START, "is not a plain file"},
    {"@@@@0", START, nullptr},
    {"@@@@5", START, nullptr},
    {"KEM@SYS", START, "OPEN ERROR"},
    {"KEMTOOL.TEL", TELEPHONE, "OPEN ERROR"},
    {"KEMTOOL.TMK", TELEPHONE, "OPEN ERROR"},
    {"KEMTOOL.TMK.kemnew", TELEPHONE, nullptr},
    {"@dmmy", CALENDAR, nullptr},
    {"KEMTOOL.MEM", MEMO, "OPEN ERROR"},
    {"KEMTOOL.MMK.kemnew", MEMO, nullptr},
    {"KEMTOOL.BSI", VCARDS, "the undo snapshot could not be made"},
    {"KEMTOOL.BMK", VCARDS, "the undo snapshot could not be made"},
    {"KEMTOOL.BMK.kemnew", VCARDS, nullptr},
    {"KEMTOOL.SCH", ICALENDAR, "the undo snapshot could not be made"},
    {"KEMTOOL.SMK", ICALENDAR, "the undo snapshot could not be made"},
    {"KEMTOOL.SMK.kemnew", ICALENDAR, nullptr},
    {"KEMTOOL.CAL", CALENDAR, "READ ERROR !!"},
    {"KEMTOOL.CAL.kemnew", CALENDAR, nullptr},
    {"KEMTOOL.CDM", CALENDAR, nullptr},
    {"@dmm2", CALENDAR, nullptr},
    {"KEM@SYS.kemnew", REGISTRATION, nullptr},
    {"HKN@OSM.TEL", SECRET, "OPEN ERROR"},
    {"HKN@OSM.TMK", SECRET, "OPEN ERROR"},
    {"HKN@OSM.TMK.kemnew", SECRET, nullptr},
    {"KEMTOOL.TMK.damaged-20261222-1000", DAMAGED, nullptr, "KEMTOOL.TMK.damaged-20261222-1000-2"},
    {".kemtool-undo", VCARDS, "the undo snapshot could not be made"},
    {"KEMTOOL.TEL.kemundo", UNDO, nullptr},
};

// What the run wrote to standard error (the command line's messages).
std::string with_stderr(const std::function<void()>& run) {
    TempDir aside;
    std::fflush(stderr);
    const int saved = ::dup(2);
    FILE* f = std::fopen(aside.file("err").c_str(), "w");
    ::dup2(::fileno(f), 2);
    run();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::fclose(f);
    const Bytes b = read_file_bytes(aside.file("err"));
    return std::string(b.begin(), b.end());
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> w;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        if (end > at) w.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return w;
}

TEST(HostileNames, ALinkAtAnyNameTheProgramWritesIsNeverFollowed) {
    for (const Case& c : CASES) {
        for (bool to_folder : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + ", " + c.op.what + (to_folder ? ", a link to a folder" : ", a link to a file"));
            TempDir data, outside;
            write_text(outside.file("victim"), "keep me");
            ASSERT_TRUE(host_make_dir(outside.file("folder")));
            write_text(outside.file("folder/inside"), "and me");
            const auto before = contents(outside.path);
            if (c.op.prepare) c.op.prepare(data);
            const std::string target = to_folder ? outside.file("folder") : outside.file("victim");
            ASSERT_EQ(::symlink(target.c_str(), data.file(c.name).c_str()), 0);

            FlowResult r;
            const std::string errors = with_stderr([&] {
                r = c.op.run == Run::KEYS ? run_keys(data.path, c.op.keys_or_args)
                                          : run_program(data.path, words(c.op.keys_or_args), "");
            });
            const std::string said = r.console + errors + "\n" + screen_dump();

            EXPECT_EQ(contents(outside.path), before) << "what the link points to changed";
            if (c.refusal) {
                EXPECT_NE(said.find(c.refusal), std::string::npos) << said;
            } else if (c.instead) {
                EXPECT_TRUE(is_link(data.file(c.name))) << "the link was left alone";
                EXPECT_TRUE(file_exists(data.file(c.instead))) << testing::PrintToString(host_dir_names(data.path));
            } else {
                EXPECT_FALSE(is_link(data.file(c.name))) << "the name is the program's own again\n" << said;
            }
        }
    }
}

}  // namespace
}  // namespace kem
