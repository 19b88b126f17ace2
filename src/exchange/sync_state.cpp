/*
 * Turns a SyncState into lines of text and back. write_sync_state puts out a bare head line, then
 * a checked line for the folder and one for each item; read_sync_state takes them apart again and
 * counts what it cannot use in unreadable instead of failing. The order of the words, their number
 * bases and the escaping of names must stay the same on both sides.
 */
#include "exchange/sync_state.h"

#include <cstdio>
#include <cstdlib>

#include "platform/dos_files.h"
#include "platform/host_dirs.h"
#include "screen/program_state.h"
#include "storage/line_checks.h"
#include "storage/record_files.h"
#include "storage/undo_snapshots.h"

namespace kem {

namespace {

constexpr const char* HEAD = "kemtool sync state 1";

// Splits at single spaces: two in a row give an empty word, which upsets the count of words the
// reader checks.
std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        size_t j = s.find(' ', i);
        if (j == std::string::npos) j = s.size();
        out.push_back(s.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

bool number(const std::string& s, int base, uint64_t& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtoull(s.c_str(), &end, base);
    // The digits must reach the end of the word: "12x" is refused.
    return end && *end == 0;
}

std::string days_text(const std::vector<Date>& days) {
    // A dash stands for no days, so that the item line keeps its ten words.
    if (days.empty()) return "-";
    std::string out;
    char b[16];
    for (const Date& d : days) {
        // Two days come out as "20240131,20240201"; comma, eight digits and the ending zero take
        // 10 of the 16 bytes.
        std::snprintf(b, sizeof b, "%s%04d%02d%02d", out.empty() ? "" : ",", d.year, d.month, d.day);
        out += b;
    }
    return out;
}

bool parse_days(const std::string& s, std::vector<Date>& days) {
    days.clear();
    if (s == "-") return true;
    size_t i = 0;
    while (i < s.size()) {
        const std::string d = s.substr(i, 8);
        uint64_t v = 0;
        if (d.size() != 8 || !number(d, 10, v)) return false;
        // 20240131 / 10000 is 2024, 202401 % 100 is 1, and 20240131 % 100 is 31.
        days.push_back(Date{static_cast<int>(v / 10000), static_cast<int>(v / 100 % 100), static_cast<int>(v % 100)});
        i += 8;
        if (i < s.size() && s[i++] != ',') return false;
    }
    return true;
}

}  // namespace

std::string sync_state_name(bool ical) {
    const char* tel = kind_state.secret_set_active ? prog.secret_names[FILE_TEL].data() : prog.file_names[FILE_TEL].data();
    std::string n = tel;
    const size_t dot = n.rfind('.');
    // A dot with a separator behind it belongs to a directory, not to an extension, and stays.
    if (dot != std::string::npos && n.find_first_of("/\\:", dot) == std::string::npos) n.resize(dot);
    return n + "." + SYNC_STATE_EXTENSIONS[ical ? 1 : 0];
}

uint64_t bytes_hash(const std::string& bytes) {
    // 64-bit FNV-1a: exclusive or first, then multiply. Changing a constant or the order would
    // make the etags already stored match no file.
    uint64_t h = 14695981039346656037ull;
    for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

void read_sync_state(const std::string& dos_name, SyncState& out) {
    out = SyncState{};
    std::string path;
    std::vector<unsigned char> bytes;
    // A name that cannot be resolved and a read that fails count as missing too.
    if (dos_host_path(dos_name.c_str(), path) != DOS_OK || !host_exists(path) || !host_read_file(path, bytes)) {
        out.missing = true;
        return;
    }
    const std::string text(bytes.begin(), bytes.end());
    size_t i = 0;
    int n = 0;
    while (i < text.size()) {
        size_t end = text.find('\n', i);
        // The writer ends each line with a line break, so a last line without one was cut short
        // and is not used.
        if (end == std::string::npos) {
            ++out.unreadable;
            break;
        }
        const std::string line = text.substr(i, end - i);
        i = end + 1;
        if (n++ == 0) {
            // A first line that is not the head goes on to the checks below, so a record standing
            // there is still read.
            if (line != HEAD) ++out.unreadable;
            else continue;
        }
        std::string body;
        if (!checked_body(line, body)) {
            ++out.unreadable;
            continue;
        }
        const std::vector<std::string> w = words(body);
        if (w.size() == 2 && w[0] == "folder") {
            if (!unescape_name(w[1], out.folder)) ++out.unreadable;
            continue;
        }
        SyncItem it;
        uint64_t kind = 0, size = 0, mtime = 0;
        // The ten words: "item", kind, UID, file name, etag, size, time, inode, base hash, days.
        // Etag and base are hexadecimal, the other numbers decimal. One bad word drops the whole
        // item, so no half-filled one reaches the list.
        if (w.size() != 10 || w[0] != "item" || !number(w[1], 10, kind) || kind < 1 || kind > 5 ||
            !unescape_name(w[2], it.uid) || !unescape_name(w[3], it.href) || !number(w[4], 16, it.etag) ||
            !number(w[5], 10, size) || !number(w[6], 10, mtime) || !number(w[7], 10, it.inode) ||
            !number(w[8], 16, it.base) || !parse_days(w[9], it.days)) {
            ++out.unreadable;
            continue;
        }
        it.kind = static_cast<int>(kind);
        it.size = static_cast<int64_t>(size);
        it.mtime_ns = static_cast<int64_t>(mtime);
        out.items.push_back(std::move(it));
    }
}

int write_sync_state(const std::string& dos_name, const SyncState& state, unsigned mode) {
    std::string text = std::string(HEAD) + "\n";
    put_checked_line(text, "folder " + escape_name(state.folder));
    for (const SyncItem& it : state.items) {
        std::string l = "item " + std::to_string(it.kind) + " " + escape_name(it.uid) + " " + escape_name(it.href) + " ";
        put_hex(l, it.etag, 16);
        l += " " + std::to_string(it.size) + " " + std::to_string(it.mtime_ns) + " " + std::to_string(it.inode) + " ";
        put_hex(l, it.base, 16);
        l += " " + days_text(it.days);
        put_checked_line(text, l);
    }
    unsigned done = 0;
    const int e = dos_replace_file(dos_name.c_str(), text.data(), static_cast<unsigned>(text.size()), done, nullptr, nullptr,
                                   mode);
    if (e != DOS_OK) return e;
    // A write that reports success but stored fewer bytes than the text has is an error as well.
    return done == text.size() ? DOS_OK : DOS_ACCESS_DENIED;
}

}  // namespace kem
