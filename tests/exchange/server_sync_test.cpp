// Through a real server: a Radicale started on 127.0.0.1 for the test,
// vdirsyncer between it and three folders: kemtool A's, kemtool B's (each
// on a data directory of its own) and a third one that stands for another
// client (a phone) writing the server's copy.  Entries go A -> server -> B;
// an edit in B and one in the other client reach A; a deletion travels;
// nothing is ever held twice, over three rounds; and what another client
// wrote that the diary reads with a loss survives a change in kemtool.
// Without radicale or vdirsyncer the test says so and skips.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "exchange/exchange_fixture.h"
#include "exchange/vdir_support.h"
#include "support/book_files.h"
#include "support/flow.h"

extern char** environ;

namespace kem {
namespace {

using test::TempDir;
using test::change_entry;
using test::set_text;

// A port nobody listens on now.
int free_port() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

bool answers(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// Radicale on 127.0.0.1:port over a storage folder, stopped at the end.
struct Server {
    pid_t pid = -1;
    int port = 0;
    Server(const std::string& storage, const std::string& log) {
        port = free_port();
        const std::string folder = "--storage-filesystem-folder=" + storage;
        const std::string hosts = "--server-hosts=127.0.0.1:" + std::to_string(port);
        std::vector<std::string> args = {"radicale", folder, hosts, "--auth-type=none", "--logging-level=warning"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        if (posix_spawnp(&pid, "radicale", &fa, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    // Until its port takes connections (or it died, or a minute went by).
    bool ready() const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (pid > 0 && std::chrono::steady_clock::now() < until) {
            if (answers(port)) return true;
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    ~Server() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
};

// One vdirsyncer client: its folder (contacts/ and calendar/ below it)
// paired with the server's address book "book" and calendar "diary".
struct Client {
    std::string conf;
    std::string contacts, calendar;  // the collections' folders
    Client(const TempDir& home, const std::string& name, int port, bool first) {
        const std::string root = home.file(name);
        contacts = root + "/contacts/book";
        calendar = root + "/calendar/diary";
        conf = root + ".conf";
        // The first client makes the collections from its folders; the
        // others name them.
        const std::string collections = first ? "[\"from a\"]" : "[\"book\"]";
        const std::string cal_collections = first ? "[\"from a\"]" : "[\"diary\"]";
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
        const std::string text = "[general]\nstatus_path = \"" + root + ".status/\"\n\n"
                                 "[pair contacts]\na = \"contacts_local\"\nb = \"contacts_remote\"\ncollections = " + collections + "\n\n"
                                 "[storage contacts_local]\ntype = \"filesystem\"\npath = \"" + root + "/contacts/\"\nfileext = \".vcf\"\n\n"
                                 "[storage contacts_remote]\ntype = \"carddav\"\nurl = \"" + url + "\"\nusername = \"kemtool\"\npassword = \"none\"\n\n"
                                 "[pair calendar]\na = \"calendar_local\"\nb = \"calendar_remote\"\ncollections = " + cal_collections + "\n\n"
                                 "[storage calendar_local]\ntype = \"filesystem\"\npath = \"" + root + "/calendar/\"\nfileext = \".ics\"\n\n"
                                 "[storage calendar_remote]\ntype = \"caldav\"\nurl = \"" + url + "\"\nusername = \"kemtool\"\npassword = \"none\"\n";
        test::write_file_bytes(conf, std::vector<unsigned char>(text.begin(), text.end()));
        test::run_shell("mkdir -p '" + contacts + "' '" + calendar + "'");
    }
    std::string sync() const {
        const std::string c = "'" + conf + "'";
        test::ProcessResult d = test::run_shell("yes | vdirsyncer -c " + c + " discover");
        EXPECT_EQ(d.exit_code, 0) << d.output;
        test::ProcessResult s = test::run_shell("vdirsyncer -c " + c + " sync");
        EXPECT_EQ(s.exit_code, 0) << s.output;
        return s.output;
    }
};

struct Kemtool {
    TempDir data;
    void sync(const Client& c) const {
        for (const auto& [format, folder] : {std::pair{"vcard", c.contacts}, std::pair{"ical", c.calendar}}) {
            test::ProcessResult r = test::run_binary(data.path, {"--sync", format, folder});
            EXPECT_EQ(r.exit_code, 0) << format << ": " << r.output;
        }
    }
    void import(const std::string& file, const char* format) const {
        test::ProcessResult r = test::run_binary(data.path, {"--import", format, file});
        EXPECT_EQ(r.exit_code, 0) << r.output;
    }
    test::Side side(bool ical) const { return test::kemtool_side(data.path, ical); }
};

void write_text(const std::string& path, const std::string& text) {
    test::write_file_bytes(path, std::vector<unsigned char>(text.begin(), text.end()));
}

// A line of an item file replaced, as another client edits it.
void edit_item(const std::string& path, const std::string& begins, const std::string& line) {
    std::string text = test::file_text(path);
    const size_t at = text.find("\n" + begins);
    ASSERT_NE(at, std::string::npos) << begins << " in\n" << text;
    const size_t end = text.find('\n', at + 1);
    text.replace(at + 1, end - at - 1, line);
    write_text(path, text);
}

TEST(ServerSync, EntriesTravelThroughARealServerBothWaysWithoutADuplicate) {
    if (!test::have_program("radicale") || !test::have_program("vdirsyncer"))
        GTEST_SKIP() << "radicale or vdirsyncer is not installed (scripts/setup --test installs them)";
    TempDir home, storage;
    Server server(storage.path, home.file("radicale.log"));
    ASSERT_TRUE(server.ready()) << "radicale did not start: " << test::file_text(home.file("radicale.log"));
    const Client ca(home, "a", server.port, true), cb(home, "b", server.port, false), phone(home, "phone", server.port, false);
    Kemtool a, b;
    write_text(home.file("in.vcf"),
               "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:tel-1\r\nFN:SMITH\r\nTEL:0171 123\r\nEND:VCARD\r\n"
               "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:tel-2\r\nFN:BROWN\r\nTEL:2222\r\nEND:VCARD\r\n"
               "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:card-1\r\nFN:JONES\r\nORG:ACME\r\nTEL:555\r\nEND:VCARD\r\n");
    write_text(home.file("in.ics"),
               "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\n"
               "BEGIN:VEVENT\r\nUID:item-1\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20260505T100000\r\n"
               "DTEND:20260505T110000\r\nSUMMARY:DENTIST\r\nEND:VEVENT\r\n"
               "BEGIN:VJOURNAL\r\nUID:memo-1\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:SHOPPING\r\nEND:VJOURNAL\r\n"
               "END:VCALENDAR\r\n");
    a.import(home.file("in.vcf"), "vcard");
    a.import(home.file("in.ics"), "ical");

    // Round 1: A's entries reach B through the server.
    a.sync(ca);
    ca.sync();
    cb.sync();
    b.sync(cb);
    phone.sync();
    EXPECT_EQ(b.side(false), a.side(false)) << test::describe(b.side(false));
    EXPECT_EQ(b.side(true), a.side(true)) << test::describe(b.side(true));
    ASSERT_EQ(a.side(false).size(), 3u);
    ASSERT_EQ(a.side(true).size(), 2u);

    // Round 2: B changes a number (an import of the card with its UID is
    // kemtool's change in place), the other client an event; both reach A.
    write_text(home.file("b.vcf"), "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:tel-1\r\nFN:SMITH\r\nTEL:0171 999\r\nEND:VCARD\r\n");
    b.import(home.file("b.vcf"), "vcard");
    edit_item(phone.calendar + "/item-1.ics", "SUMMARY", "SUMMARY:DENTIST AT NINE");
    phone.sync();
    b.sync(cb);
    cb.sync();
    ca.sync();
    a.sync(ca);
    const test::Side cards = a.side(false), events = a.side(true);
    EXPECT_EQ(cards.at("tel-1"), "tel SMITH|0171 999");
    EXPECT_EQ(events.at("item-1"), "2026-05-05 0A00-0B00 DENTIST AT NINE");
    EXPECT_EQ(cards.size(), 3u) << test::describe(cards);
    EXPECT_EQ(events.size(), 2u) << test::describe(events);

    // Round 3: the other client deletes a card; the deletion travels to
    // both kemtools, and nothing else moves.
    ASSERT_EQ(::unlink((phone.contacts + "/tel-2.vcf").c_str()), 0);
    phone.sync();
    for (int pass = 0; pass < 2; ++pass) {
        ca.sync();
        a.sync(ca);
        cb.sync();
        b.sync(cb);
    }
    for (bool ical : {false, true}) {
        const test::Side sa = a.side(ical);
        EXPECT_EQ(b.side(ical), sa) << test::describe(b.side(ical));
        EXPECT_EQ(test::folder_side(ical ? ca.calendar : ca.contacts, ical), sa);
        EXPECT_EQ(test::folder_side(ical ? phone.calendar : phone.contacts, ical), sa);
    }
    // The server holds each entry once too.
    test::ProcessResult on_server = test::run_shell("ls '" + storage.path + "/collection-root/kemtool/book' | grep -c '\\.vcf$'");
    EXPECT_EQ(on_server.output, "2\n") << on_server.output;
    EXPECT_EQ(a.side(false).count("tel-2"), 0u);
    EXPECT_EQ(a.side(false).size(), 2u);
    EXPECT_EQ(a.side(true).size(), 2u);

    // Round 4: the other client gives a card an address with a letter the
    // diary lacks and a property of its own; A changes the card's number.
    // What reaches the other client is A's number beside its own lines.
    const std::string phone_card = phone.contacts + "/tel-1.vcf";
    edit_item(phone_card, "FN", "FN:SMITH\r\nEMAIL;TYPE=home:j_smith@example.com\r\nX-PHONE-RINGTONE:bells");
    phone.sync();
    ca.sync();
    a.sync(ca);
    ASSERT_NE(a.side(false).at("tel-1").find("j?smith@example.com"), std::string::npos) << a.side(false).at("tel-1");
    change_entry(a.data.path, KIND_TELEPHONE, "tel-1", [](ItemContent& c) {
        std::string t = test::shown_text(c.text.data());
        const size_t at = t.find("0171 999");
        ASSERT_NE(at, std::string::npos) << t;
        set_text(c, t.replace(at, 8, "0171 998"));
    });
    a.sync(ca);
    ca.sync();
    phone.sync();
    // (The server writes the card again in its own order and line ends.)
    std::string card = test::file_text(phone_card);
    card.erase(std::remove(card.begin(), card.end(), '\r'), card.end());
    for (const char* line : {"\nEMAIL;TYPE=home:j_smith@example.com\n", "\nX-PHONE-RINGTONE:bells\n", ":0171 998\n"})
        EXPECT_NE(card.find(line), std::string::npos) << line << " in\n" << card;
    EXPECT_EQ(card.find("j?smith"), std::string::npos) << card;
    cb.sync();
    b.sync(cb);
    EXPECT_EQ(b.side(false), a.side(false)) << test::describe(b.side(false));
}

}  // namespace
}  // namespace kem
