// diary_peer: the diary peer of the tests as a program a person can run
// against kemtool.  It opens a pty pair (or a real port), says which
// device to give kemtool as KEM_COM1, keeps what kemtool transmits and can
// send items back as a diary does.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <poll.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/diary_peer.h"

namespace {

using kem::test::DiaryPeer;
using kem::test::PeerItem;
using kem::test::PeerLog;

// Goes to standard output with exit code 0 for --help, to standard error with code 2 for a bad
// argument, and to standard output again for a command that is not known, "help" among them.
const char* const USAGE =
    "usage: diary_peer [--port DEVICE] [--parity none|even|odd] [--bits 7|8]\n"
    "                  [--speed 1200|2400|4800|9600] [--refuse KIND]...\n"
    "  Without --port a pty pair is opened; start kemtool with KEM_COM1 set to\n"
    "  the device it names.  --parity, --bits and --speed set a real port\n"
    "  (default none, 7, 9600, as kemtool starts).  KIND is a kind word in hex\n"
    "  (9000 telephone, C000 business card, A000 memo, B000 schedule, 8000\n"
    "  calendar) that the peer refuses with \"$\".\n"
    "commands on standard input:\n"
    "  list         the items received so far\n"
    "  send         send the items received so far back to kemtool\n"
    "  send FILE    send the items of FILE\n"
    "  save FILE    write the items received so far to FILE\n"
    "  clear        forget the items received\n"
    "  quit\n";

// Serves the display alone: an item with another kind word is still listed, saved and sent under
// its number.
const char* kind_name(uint16_t word) {
    switch (word) {
    case 0x9000: return "telephone";
    case 0xC000: return "business card";
    case 0xA000: return "memo";
    case 0xB000: return "schedule";
    case 0x8000: return "calendar";
    default: return "unknown kind";
    }
}

// The item's data as readable text: LF as " | ", CR as " / ", other
// bytes outside printable ASCII as \xNN.
std::string shown(const std::vector<uint8_t>& data) {
    // The bytes 41 0A 42 80 come out as "A | B\x80". A backslash in the data is printed as it is,
    // so the text is for reading and cannot be turned back into bytes.
    std::string out;
    for (uint8_t b : data) {
        if (b == 0x0A) {
            out += " | ";
        } else if (b == 0x0D) {
            out += " / ";
        } else if (b >= 0x20 && b < 0x7F) {
            out += static_cast<char>(b);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    return out;
}

void print_item(size_t n, const PeerItem& item) {
    std::printf("item %zu: %s%s: %s\n", n, kind_name(item.kind), item.marked ? ", marked" : "",
                shown(item.data()).c_str());
}

// One item a line: the kind word in hex, "*" when marked or "-", then the
// item's data records back to back.
bool save_items(const std::string& path, const std::vector<PeerItem>& items) {
    // load_items reads this form back, so the two must change together.
    std::ofstream out(path);
    for (const PeerItem& item : items) {
        char head[16];
        std::snprintf(head, sizeof head, "%04X %c ", item.kind, item.marked ? '*' : '-');
        out << head;
        // No separator is written: the ":" that begins a record is what load_items splits at.
        for (const std::string& r : item.records) out << r;
        out << '\n';
    }
    // An open that failed leaves the stream in its failed state through the writes that follow, so
    // the one test here covers it too.
    return static_cast<bool>(out);
}

// Adds to items without emptying it first. False means that the file could not be opened; odd
// lines inside it do not make it fail.
bool load_items(const std::string& path, std::vector<PeerItem>& items) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string word, mark, records;
        // Blank lines and lines with fewer than two words are passed over.
        if (!(fields >> word >> mark)) continue;
        // May find nothing: an item saved without records comes back as one with an empty list.
        fields >> records;
        PeerItem item;
        // A word that does not begin with hex digits gives kind 0.
        item.kind = static_cast<uint16_t>(std::strtoul(word.c_str(), nullptr, 16));
        item.marked = mark == "*";
        for (size_t at = 0; at < records.size();) {
            // The search starts one past the current ":", or it would find that one again and not
            // move on. ":01:02" is cut at 0 and 3 into ":01" and ":02". Checksums are not looked
            // at here.
            size_t next = records.find(':', at + 1);
            if (next == std::string::npos) next = records.size();
            item.records.push_back(records.substr(at, next - at));
            at = next;
        }
        items.push_back(item);
    }
    return true;
}

// Packs the settings into one byte: speed index times 32, parity code times 8, a fixed 4, and 3 or
// 2 for 8 or 7 bits. The defaults give 7 x 32 + 0 + 4 + 2 = 230; 1200, even and 8 bits give 128 +
// 24 + 4 + 3 = 159. Values not listed fall back to 9600, no parity and 7 bits.
uint8_t line_param(const std::string& parity, int bits, int speed) {
    int code = parity == "even" ? 3 : parity == "odd" ? 1 : 0;
    int index = speed == 1200 ? 4 : speed == 2400 ? 5 : speed == 4800 ? 6 : 7;
    return static_cast<uint8_t>(index * 32 + code * 8 + 4 + (bits == 8 ? 3 : 2));
}

// What the peer did since the last look, told to the person running it.
void report(const PeerLog& now, PeerLog& told) {
    // Starts behind the items already told, so an item is printed once; this needs told.items to
    // shrink whenever the peer's list does.
    for (size_t i = told.items.size(); i < now.items.size(); ++i) print_item(i + 1, now.items[i]);
    // Compares counters, so several refusals between two looks give one line.
    if (now.headers_refused > told.headers_refused) std::printf("refused a kind with \"$\"\n");
    if (now.repeats_asked > told.repeats_asked) std::printf("a spoiled record: asked for it again\n");
    if (now.end_of_transmission && !told.end_of_transmission) std::printf("end of transmission\n");
    if (now.stopped && !told.stopped) std::printf("kemtool stopped the transfer (\"!\")\n");
    if (now.aborted && !told.aborted) std::printf("kemtool aborted the transfer after an error\n");
    // When more than one session ended since the last look, the result shown is that of the
    // latest.
    if (now.sessions_done > told.sessions_done)
        std::printf("send finished: %s (%d items taken)\n",
                    now.last_session == 0 ? "all sent" : now.last_session == 1 ? "stopped by kemtool" : "failed",
                    now.items_sent);
    std::fflush(stdout);
    // Becomes the basis of the next comparison; without it the same news would be printed at each
    // look.
    told = now;
}

}  // namespace

int main(int argc, char** argv) {
    std::string port, parity = "none";
    int bits = 7, speed = 9600;
    std::vector<uint16_t> refused;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option that stands last without its value matches no branch below and ends in the
        // usage text.
        bool has_value = i + 1 < argc;
        if (a == "--port" && has_value) {
            port = argv[++i];
        } else if (a == "--parity" && has_value) {
            parity = argv[++i];
        } else if (a == "--bits" && has_value) {
            bits = std::atoi(argv[++i]);
        } else if (a == "--speed" && has_value) {
            speed = std::atoi(argv[++i]);
        } else if (a == "--refuse" && has_value) {
            refused.push_back(static_cast<uint16_t>(std::strtoul(argv[++i], nullptr, 16)));
        } else {
            std::fputs(USAGE, a == "--help" ? stdout : stderr);
            return a == "--help" ? 0 : 2;
        }
    }
    DiaryPeer peer;
    // Filled in before peer_start, while no second thread uses the peer yet.
    peer.script.refused_kinds = refused;
    // Parity, bits and speed matter for a real port alone; with a pty pair they are ignored.
    bool opened = port.empty() ? kem::test::peer_open_pty(peer)
                               : kem::test::peer_open_port(peer, port, line_param(parity, bits, speed));
    if (!opened) {
        std::fprintf(stderr, "diary_peer: cannot open %s\n", port.empty() ? "a pty pair" : port.c_str());
        return 1;
    }
    std::printf("diary peer on %s\n", peer.slave_path.c_str());
    if (port.empty()) std::printf("start kemtool with KEM_COM1=%s\n", peer.slave_path.c_str());
    std::printf("type \"help\" for the commands\n");
    // Sends the device name out at once even when standard output is a pipe, where it would
    // otherwise stay in the buffer.
    std::fflush(stdout);
    kem::test::peer_start(peer);

    // Begins as an empty log, so the first report covers whatever happened since the start.
    PeerLog told;
    std::string line;
    while (true) {
        pollfd in{STDIN_FILENO, POLLIN, 0};
        // Waits at most 200 ms for a command, so that the peer's news is shown about five times a
        // second while nobody types.
        int r = ::poll(&in, 1, 200);
        report(kem::test::peer_log(peer), told);
        if (r <= 0) continue;
        // At the end of input poll reports the descriptor ready and getline fails, which ends the
        // program as quit does.
        if (!std::getline(std::cin, line)) break;
        std::istringstream words(line);
        std::string cmd, arg;
        words >> cmd >> arg;
        // A fresh copy, taken after the command line was read: it may hold items that report has
        // not shown yet, and the peer can go on receiving while the command works on it.
        PeerLog log = kem::test::peer_log(peer);
        if (cmd == "quit") {
            break;
        } else if (cmd == "list") {
            for (size_t i = 0; i < log.items.size(); ++i) print_item(i + 1, log.items[i]);
            if (log.items.empty()) std::printf("no items\n");
        } else if (cmd == "send") {
            std::vector<PeerItem> items = log.items;
            if (!arg.empty()) {
                // Emptied because load_items adds to what is there; the received items would
                // otherwise be sent along.
                items.clear();
                if (!load_items(arg, items)) std::printf("cannot read %s\n", arg.c_str());
            }
            std::printf("waking kemtool up to send %zu items (kemtool must be receiving)\n", items.size());
            // Only queues the session; how it went is told by a later report, once sessions_done
            // has gone up.
            kem::test::peer_send(peer, items);
        } else if (cmd == "save" && !arg.empty()) {
            // Both texts take the same single count, so one argument serves either. A save without
            // a file name falls through to the usage text.
            std::printf(save_items(arg, log.items) ? "saved %zu items\n" : "cannot write %zu items\n",
                        log.items.size());
        } else if (cmd == "clear") {
            // The list belongs to a log shared with the peer's thread, hence the lock.
            std::lock_guard<std::mutex> lock(peer.mutex);
            peer.log.items.clear();
            // Has to go along with the peer's list: with 3 items told and the list cleared, report
            // would start at index 3 and leave the next three items unprinted.
            told.items.clear();
        } else if (!cmd.empty()) {
            std::fputs(USAGE, stdout);
        }
        std::fflush(stdout);
    }
    // Both quit and the end of input come here, so the thread is told to stop before peer goes out
    // of scope.
    kem::test::peer_stop(peer);
    return 0;
}
