#include "storage/entry_ids.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/host_dirs.h"
#include "platform/random_source.h"
#include "storage/line_checks.h"
#include "storage/record_files.h"
#include "storage/record_io.h"
#include "storage/record_texts.h"

namespace kem {

namespace {

constexpr const char* HEAD = "kemtool identities 1";
constexpr uint64_t FNV_START = 14695981039346656037ull;
constexpr uint64_t FNV_PRIME = 1099511628211ull;

KindState& ks = kind_state;

struct DiskLine {
    uint64_t hash = 0;
    uint32_t key = 0;
    bool present = false;
    bool uid_changed = false;  // the slot's UID is no longer the line's: that one is in disk_uids
};

struct EntryIdState {
    // The UID of the record in each index slot ("" none yet).
    std::vector<std::string> uid_of;
    // The slot whose record holds each UID, so that an entry is found by
    // its UID at once (an import or a sync looks up every one); made at
    // the first look-up, as an export never looks one up.
    std::unordered_map<std::string, int> slot_of;
    bool slots_indexed = false;
    std::string pending;
    bool dirty = false;
    // A UID changed that the next commit must write ahead of the pair: any
    // change but a new entry with a UID of its own making, whose loss in a
    // crash loses nothing (it gets another one).
    bool must_write = false;
    // The load had to rebuild what the file said; written once a UID is
    // read (an export, a sync) or the pair is committed, so that merely
    // looking at a pair of an older kemtool leaves the directory as it was.
    bool rebuilt = false;
    // The current lines of the file as last written (or as the load
    // matched them), by record number - 1: the pair as the disk holds it.
    // A line is kept as its parts, its UID as the slot's own until the
    // slot's UID changes: the lines are only spelt out when the file is
    // written again.
    std::vector<DiskLine> disk_lines;
    std::unordered_map<size_t, std::string> disk_uids;  // by slot
    IdentityLoad last;
    // The pair was loaded and its identities are not matched yet.
    bool due = false;
};
EntryIdState ids;

const std::string NO_UID;

}  // namespace

// The identities of the open pair matched if that is still due.
void matched_when_due();

namespace {

void ensure_table() {
    if (ids.uid_of.empty()) ids.uid_of.assign(static_cast<size_t>(HIGHEST_RECORD_NUMBER) + 2, std::string());
}

// A UID is about to be seen outside: a rebuilt table must then last.
void observed() {
    if (!ids.rebuilt) return;
    ids.rebuilt = false;
    ids.dirty = true;
    ids.must_write = true;
}

const std::string& uid_at_slot(int slot) {
    ensure_table();
    return ids.uid_of[static_cast<size_t>(std::clamp(slot, 0, HIGHEST_RECORD_NUMBER + 1))];
}

// The one way a slot's UID changes, so that slot_of follows.
void assign_uid(int slot, std::string uid) {
    ensure_table();
    const size_t s = static_cast<size_t>(std::clamp(slot, 0, HIGHEST_RECORD_NUMBER + 1));
    std::string& cur = ids.uid_of[s];
    if (s < ids.disk_lines.size() && ids.disk_lines[s].present && !ids.disk_lines[s].uid_changed) {
        ids.disk_uids[s] = cur;
        ids.disk_lines[s].uid_changed = true;
    }
    if (ids.slots_indexed && !cur.empty()) {
        auto it = ids.slot_of.find(cur);
        if (it != ids.slot_of.end() && it->second == static_cast<int>(s)) ids.slot_of.erase(it);
    }
    cur = std::move(uid);
    if (ids.slots_indexed && !cur.empty()) ids.slot_of[cur] = static_cast<int>(s);
}

// slot_of made from the table, the slots in order (a UID two slots held
// is the last one's, as when each was assigned in turn).
void index_slots() {
    if (ids.slots_indexed) return;
    ids.slot_of.clear();
    ids.slot_of.reserve(ids.uid_of.size() / 2);
    for (size_t s = 0; s < ids.uid_of.size(); ++s)
        if (!ids.uid_of[s].empty()) ids.slot_of[ids.uid_of[s]] = static_cast<int>(s);
    ids.slots_indexed = true;
}

uint64_t fnv(const uint8_t* p, size_t n, uint64_t h = FNV_START) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * FNV_PRIME;
    return h;
}

// The record of an index slot as the disk holds it (unscrambled), up to
// its last byte that is not 00h.
uint64_t slot_hash(int slot) {
    int length = 0;
    if (const uint8_t* d = known_disk_record(record_io::physical_slot(slot), length)) {
        while (length > 0 && d[length - 1] == 0) --length;
        return fnv(d, static_cast<size_t>(length));
    }
    const uint8_t* m = record_ptr(slot);
    if (!m) return 0;
    std::array<uint8_t, RECORD_SIZE> disk;
    std::memcpy(disk.data(), m, RECORD_SIZE);
    record_to_disk(disk.data());
    int n = RECORD_SIZE;
    while (n > 0 && disk[static_cast<size_t>(n - 1)] == 0) --n;
    return fnv(disk.data(), static_cast<size_t>(n));
}

// The hashes of the records of many slots (hash[i] of slot number[i] - 1).
// Each hash is a chain of multiplies, one a byte; four records hashed side
// by side keep the multiplier busy where one would wait for each step.
void slot_hashes(const std::vector<int>& number, std::vector<uint64_t>& hash) {
    constexpr size_t WAYS = 4;
    const size_t n = number.size();
    size_t i = 0;
    for (; i + WAYS <= n; i += WAYS) {
        const uint8_t* d[WAYS];
        int length[WAYS];
        bool kept = true;
        for (size_t w = 0; w < WAYS && kept; ++w) {
            d[w] = known_disk_record(record_io::physical_slot(number[i + w] - 1), length[w]);
            kept = d[w] != nullptr;
            while (kept && length[w] > 0 && d[w][length[w] - 1] == 0) --length[w];
        }
        if (!kept) {
            for (size_t w = 0; w < WAYS; ++w) hash[i + w] = slot_hash(number[i + w] - 1);
            continue;
        }
        const int common = std::min(std::min(length[0], length[1]), std::min(length[2], length[3]));
        uint64_t h0 = FNV_START, h1 = FNV_START, h2 = FNV_START, h3 = FNV_START;
        for (int k = 0; k < common; ++k) {
            h0 = (h0 ^ d[0][k]) * FNV_PRIME;
            h1 = (h1 ^ d[1][k]) * FNV_PRIME;
            h2 = (h2 ^ d[2][k]) * FNV_PRIME;
            h3 = (h3 ^ d[3][k]) * FNV_PRIME;
        }
        const uint64_t h[WAYS] = {h0, h1, h2, h3};
        for (size_t w = 0; w < WAYS; ++w)
            hash[i + w] = fnv(d[w] + common, static_cast<size_t>(length[w] - common), h[w]);
    }
    for (; i < n; ++i) hash[i] = slot_hash(number[i] - 1);
}

// A schedule entry's dates, times and flags; 0 for the other kinds, whose
// index words hold nothing that tells equal texts apart.
uint32_t entry_key(int pos) {
    if (ks.kind != KIND_SCHEDULE) return 0;
    const uint8_t* e = ks.index_entries.data() + pos * SCHEDULE_ENTRY_SIZE;
    return static_cast<uint32_t>(fnv(e, SCHEDULE_KEY_SIZE) & 0xFFFFFFFFu);
}

// One current line without its check and end ("NUMBER HASH KEY UID").
std::string line_body(int number, uint64_t hash, uint32_t key, const std::string& uid) {
    std::string l = std::to_string(number);
    l.push_back(' ');
    put_hex(l, hash, 16);
    l.push_back(' ');
    put_hex(l, key, 8);
    l.push_back(' ');
    l += escape_name(uid);
    return l;
}

void put_line(std::string& text, char flag, const std::string& body) {
    put_checked_line(text, std::string(1, flag) + " " + body);
}

// The UID of the line the disk holds for a slot.
const std::string& disk_line_uid(size_t slot) {
    return ids.disk_lines[slot].uid_changed ? ids.disk_uids[slot] : ids.uid_of[slot];
}

// The body of the line the disk holds for a slot.
std::string disk_line_body(size_t slot) {
    const DiskLine& d = ids.disk_lines[slot];
    return line_body(static_cast<int>(slot) + 1, d.hash, d.key, disk_line_uid(slot));
}

struct Line {
    uint64_t hash = 0;
    std::string_view uid;  // in the file's text, or in the unescaped UIDs
    uint32_t key = 0;
    int number = 0;
    int uid_group = 0;      // the same for every line of the same UID
    bool previous = false;  // the pair as it was before the commit that wrote the file
    bool used = false;
};

// The value of each hex digit, in either case; -1 for any other byte.
constexpr std::array<int8_t, 256> HEX_VALUE = [] {
    std::array<int8_t, 256> t{};
    for (int c = 0; c < 256; ++c) t[static_cast<size_t>(c)] = -1;
    for (int d = 0; d < 10; ++d) t[static_cast<size_t>('0' + d)] = static_cast<int8_t>(d);
    for (int d = 0; d < 6; ++d) {
        t[static_cast<size_t>('a' + d)] = static_cast<int8_t>(10 + d);
        t[static_cast<size_t>('A' + d)] = static_cast<int8_t>(10 + d);
    }
    return t;
}();

// Hex digits of exactly n characters, in either case.
bool hex_digits(std::string_view s, size_t n, uint64_t& v) {
    if (s.size() < n) return false;
    v = 0;
    int bad = 0;
    for (size_t i = 0; i < n; ++i) {
        const int d = HEX_VALUE[static_cast<unsigned char>(s[i])];
        bad |= d;
        v = v * 16 + static_cast<uint64_t>(d & 0xF);
    }
    return bad >= 0;
}

// Bytes as escape_name leaves them (printable ASCII but the space): a
// name of other bytes was not written by it, and the scan reads it as it
// always did.
bool plain_name(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
    return true;
}

// "NUMBER HASH KEY UID" as this program writes it, each part once and one
// space between them; false for any other spelling, which the general
// reader below then takes.
bool parse_plain_parts(std::string_view b, int& number, uint64_t& hash, uint32_t& key, std::string_view& uid) {
    size_t i = 0;
    int n = 0;
    while (i < b.size() && i < 9 && b[i] >= '0' && b[i] <= '9') n = n * 10 + (b[i++] - '0');
    if (i == 0 || i >= b.size() || b[i] != ' ') return false;
    b.remove_prefix(i + 1);
    uint64_t h = 0, k = 0;
    if (!hex_digits(b, 16, h) || b.size() < 17 || b[16] != ' ') return false;
    b.remove_prefix(17);
    if (!hex_digits(b, 8, k) || b.size() < 10 || b[8] != ' ') return false;
    b.remove_prefix(9);
    if (!plain_name(b)) return false;
    number = n;
    hash = h;
    key = static_cast<uint32_t>(k);
    uid = b;
    return true;
}

// The UIDs that were written with escapes, unescaped: kept where a view
// into them stays valid while the lines are matched.
using UnescapedUids = std::deque<std::string>;

// One line "c|p NUMBER HASH KEY UID CHECK"; false when it fails its check.
bool parse_line(std::string_view l, Line& out, UnescapedUids& unescaped) {
    std::string_view body;
    if (!checked_body(l, body)) return false;
    constexpr size_t UID_ROOM = 1024;
    if (body.size() >= UID_ROOM) return false;
    if (body.size() < 2 || (body[0] != 'c' && body[0] != 'p') || body[1] != ' ') return false;
    int number = 0;
    uint64_t hash = 0;
    uint32_t key = 0;
    std::string_view uid;
    if (!parse_plain_parts(body.substr(2), number, hash, key, uid)) {
        // Any spelling the scan takes (other spaces, a sign, a prefix).
        const std::string rest(body.substr(2));
        char word[UID_ROOM];
        unsigned long long h = 0;
        unsigned k = 0;
        if (std::sscanf(rest.c_str(), "%d %16llx %8x %1023s", &number, &h, &k, word) != 4) return false;
        hash = h;
        key = k;
        unescaped.emplace_back(word);
        uid = unescaped.back();
    }
    if (number < 1 || number > HIGHEST_RECORD_NUMBER + 1) return false;
    out.previous = body[0] == 'p';
    out.number = number;
    out.hash = hash;
    out.key = key;
    if (uid.find('%') == std::string_view::npos) {
        out.uid = uid;
        return !uid.empty();
    }
    std::string name;
    if (!unescape_name(std::string(uid), name)) return false;
    unescaped.push_back(std::move(name));
    out.uid = unescaped.back();
    return true;
}

std::string name_of_open_pair();

std::string host_path_of(const std::string& dos_name) {
    std::string path;
    if (dos_host_path(dos_name.c_str(), path) != DOS_OK) return {};
    return path;
}

// The file as read, and its sound lines (views into it); missing and
// damaged tell what was wrong.
struct IdentityLines {
    std::vector<unsigned char> bytes;
    UnescapedUids unescaped;
    std::vector<Line> lines;
    int uid_groups = 0;
};

// Gives each line the group of its UID: equal UIDs, one group.
void group_uids(IdentityLines& f) {
    size_t size = 16;
    while (size < f.lines.size() * 2) size *= 2;
    std::vector<int> table(size, -1);  // a line of each UID seen
    for (Line& l : f.lines) {
        size_t at = std::hash<std::string_view>()(l.uid) & (size - 1);
        while (table[at] >= 0 && f.lines[static_cast<size_t>(table[at])].uid != l.uid) at = (at + 1) & (size - 1);
        if (table[at] < 0) {
            table[at] = static_cast<int>(&l - f.lines.data());
            l.uid_group = f.uid_groups++;
        } else {
            l.uid_group = f.lines[static_cast<size_t>(table[at])].uid_group;
        }
    }
}

void read_lines(const std::string& name, IdentityLoad& load, IdentityLines& f) {
    const std::string path = host_path_of(name);
    if (path.empty() || !host_exists(path) || !host_read_file(path, f.bytes)) {
        load.missing = true;
        return;
    }
    const std::string_view text(reinterpret_cast<const char*>(f.bytes.data()), f.bytes.size());
    // A line is about 76 bytes: room for all of them at once.
    f.lines.reserve(text.size() / 64 + 1);
    size_t i = 0;
    bool head = true;
    while (i < text.size()) {
        const size_t end = text.find('\n', i);
        // A last line without its end was cut short.
        if (end == std::string_view::npos) {
            ++load.unreadable;
            break;
        }
        const std::string_view l = text.substr(i, end - i);
        i = end + 1;
        if (head) {
            head = false;
            if (l == HEAD) continue;
            load.damaged = true;
        }
        Line x;
        if (parse_line(l, x, f.unescaped)) f.lines.push_back(x);
        else ++load.unreadable;
    }
    if (head) load.damaged = true;  // not even the first line is there
    if (load.unreadable > 0) load.damaged = true;
    group_uids(f);
}

}  // namespace

std::string identity_file_name(const char* data_name) {
    std::string n = data_name ? data_name : "";
    const size_t dot = n.rfind('.');
    if (dot == std::string::npos || n.find_first_of("/\\:", dot) != std::string::npos) return n + ".ID";
    // The first letter of the extension tells the kind (TEL, BSI, MEM, SCH).
    return n.substr(0, dot + 2) + "ID";
}

namespace {
std::string name_of_open_pair() { return identity_file_name(kind_state.data_name.data()); }
}  // namespace

bool is_identity_extension(const std::string& extension) {
    std::string e = extension;
    for (char& c : e) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return e == "TID" || e == "BID" || e == "MID" || e == "SID";
}

std::string make_entry_uid() {
    std::array<uint8_t, 16> b{};
    if (random_bytes(b.data(), b.size()) != 0) {
        // Without the system's source the clock and a counter still make
        // a UID that no other entry of this program has.
        static uint64_t counter = 0;
        const uint64_t t = static_cast<uint64_t>(clock_ms());
        const uint64_t c = ++counter;
        std::memcpy(b.data(), &t, 8);
        std::memcpy(b.data() + 8, &c, 8);
    }
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
    char s[40];
    std::snprintf(s, sizeof s, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2],
                  b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return s;
}

const std::string& entry_uid(int pos) {
    matched_when_due();
    if (pos < 0 || pos >= ks.entry_count) return NO_UID;
    const int number = entry_record_number(pos);
    if (number < 1) return NO_UID;
    observed();
    if (uid_at_slot(number - 1).empty()) {
        // An entry that came in by a way this file does not see yet.
        assign_uid(number - 1, make_entry_uid());
        ids.dirty = true;
        ids.must_write = true;
    }
    return uid_at_slot(number - 1);
}

int find_entry_uid(const std::string& uid) {
    matched_when_due();
    if (uid.empty() || ids.uid_of.empty()) return -1;
    observed();
    index_slots();
    auto it = ids.slot_of.find(uid);
    if (it == ids.slot_of.end()) return -1;
    // A slot no entry names any more (a deleted entry's) holds nobody.
    for (int pos = 0; pos < ks.entry_count; ++pos)
        if (entry_record_number(pos) == it->second + 1) return pos;
    return -1;
}

void set_entry_uid(int pos, const std::string& uid) {
    matched_when_due();
    if (pos < 0 || pos >= ks.entry_count || uid.empty()) return;
    const int holder = find_entry_uid(uid);
    if (holder == pos) return;
    if (holder >= 0) assign_uid(entry_record_number(holder) - 1, make_entry_uid());
    assign_uid(entry_record_number(pos) - 1, uid);
    ids.dirty = true;
    ids.must_write = true;
}

void give_next_entry_uid(const std::string& uid) { ids.pending = uid; }

const IdentityLoad& last_identity_load() {
    matched_when_due();
    return ids.last;
}

std::string describe_identity_load(const char* data_name) {
    const IdentityLoad& l = last_identity_load();
    if (l.agrees()) return {};
    const std::string file = identity_file_name(data_name);
    std::string why;
    if (l.missing) why = "missing";
    else if (l.damaged) why = "damaged (" + std::to_string(l.unreadable) + " lines failed their check)";
    else why = "behind the record files";
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s was %s: %d entries kept their UID, %d matched again by content, %d given a new UID",
                  file.c_str(), why.c_str(), l.kept, l.matched, l.fresh);
    return buf;
}

namespace {

// Reads the identity file of the open pair and matches its lines to the
// index entries as they stand (slots 1 .. N: the load closed the holes).
void match_entry_ids() {
    ids.due = false;
    ids.uid_of.clear();
    ids.slot_of.clear();
    ids.slots_indexed = false;
    ensure_table();
    ids.dirty = false;
    ids.rebuilt = false;
    ids.must_write = false;
    ids.disk_lines.clear();
    ids.disk_uids.clear();
    ids.last = IdentityLoad{};
    IdentityLoad& load = ids.last;
    const int n = ks.entry_count;
    IdentityLines file;
    read_lines(identity_file_name(ks.data_name.data()), load, file);
    std::vector<Line>& lines = file.lines;
    if (n == 0) {
        // An empty pair needs no file; one that named entries is behind.
        load.missing = false;
        for (const Line& l : lines) load.dropped += l.previous ? 0 : 1;
        ids.rebuilt = load.dropped > 0 || load.damaged;
        return;
    }
    std::vector<int> number(static_cast<size_t>(n));
    std::vector<uint64_t> hash(static_cast<size_t>(n));
    std::vector<uint32_t> key(static_cast<size_t>(n));
    std::vector<int> line_of(static_cast<size_t>(n), -1);
    for (int pos = 0; pos < n; ++pos) {
        number[static_cast<size_t>(pos)] = entry_record_number(pos);
        key[static_cast<size_t>(pos)] = entry_key(pos);
    }
    slot_hashes(number, hash);
    // The passes from the surest match to the weakest; each takes only
    // entries, lines and UIDs that are still free.  The current lines go
    // before the previous ones.
    enum Match { NUMBER_HASH_KEY, HASH_KEY, NUMBER_HASH, HASH, NUMBER };
    // The bucket of a line or entry: the parts the pass compares, mixed
    // (the record hash is itself a hash of the record).
    auto key_of = [](Match m, int num, uint64_t h, uint32_t k) {
        uint64_t x = m == NUMBER ? 0 : h;
        if (m == NUMBER_HASH_KEY || m == NUMBER_HASH || m == NUMBER) x ^= static_cast<uint64_t>(num) * 0x9E3779B97F4A7C15ull;
        if (m == NUMBER_HASH_KEY || m == HASH_KEY) x ^= static_cast<uint64_t>(k) * 0xC2B2AE3D27D4EB4Full;
        x ^= x >> 29;
        x *= 0xBF58476D1CE4E5B9ull;
        return x ^ (x >> 32);
    };
    auto same = [](Match m, const Line& l, int num, uint64_t h, uint32_t k) {
        if ((m == NUMBER_HASH_KEY || m == NUMBER_HASH || m == NUMBER) && l.number != num) return false;
        if (m != NUMBER && l.hash != h) return false;
        if ((m == NUMBER_HASH_KEY || m == HASH_KEY) && l.key != k) return false;
        return true;
    };
    std::vector<char> taken(static_cast<size_t>(file.uid_groups), 0);  // UIDs given, by group
    auto is_free = [&](const Line& l) { return !l.used && !taken[static_cast<size_t>(l.uid_group)]; };
    // The free lines of a pass by the bucket of their key, each bucket a
    // chain in the order the file lists them.
    std::vector<int> head, next(lines.size(), -1);
    for (Match m : {NUMBER_HASH_KEY, HASH_KEY, NUMBER_HASH, HASH, NUMBER}) {
        for (bool previous : {false, true}) {
            // A record changed in place is told by its number only against
            // the pair the file last described, never the one before it.
            if (m == NUMBER && previous) continue;
            size_t count = 0;
            for (const Line& l : lines) count += l.previous == previous && is_free(l) ? 1 : 0;
            if (count == 0) continue;
            size_t buckets = 16;
            while (buckets < count * 2) buckets *= 2;
            head.assign(buckets, -1);
            for (size_t i = lines.size(); i-- > 0;) {
                const Line& l = lines[i];
                if (l.previous != previous || !is_free(l)) continue;
                const size_t b = key_of(m, l.number, l.hash, l.key) & (buckets - 1);
                next[i] = head[b];
                head[b] = static_cast<int>(i);
            }
            for (int pos = 0; pos < n; ++pos) {
                const size_t p = static_cast<size_t>(pos);
                if (line_of[p] >= 0) continue;
                // Equal records are paired in the order the file lists them.
                int best = head[key_of(m, number[p], hash[p], key[p]) & (buckets - 1)];
                while (best >= 0 && !(is_free(lines[static_cast<size_t>(best)]) &&
                                      same(m, lines[static_cast<size_t>(best)], number[p], hash[p], key[p])))
                    best = next[static_cast<size_t>(best)];
                if (best < 0) continue;
                Line& l = lines[static_cast<size_t>(best)];
                l.used = true;
                taken[static_cast<size_t>(l.uid_group)] = 1;
                line_of[p] = best;
                if (m == NUMBER_HASH_KEY && !previous) ++load.kept;
                else ++load.matched;
            }
        }
    }
    ids.disk_lines.assign(static_cast<size_t>(HIGHEST_RECORD_NUMBER) + 2, DiskLine{});
    for (int pos = 0; pos < n; ++pos) {
        const size_t p = static_cast<size_t>(pos);
        if (line_of[p] >= 0) {
            assign_uid(number[p] - 1, std::string(lines[static_cast<size_t>(line_of[p])].uid));
        } else {
            assign_uid(number[p] - 1, make_entry_uid());
            ++load.fresh;
        }
        DiskLine& d = ids.disk_lines[static_cast<size_t>(number[p] - 1)];
        d.present = true;
        d.uid_changed = false;
        d.hash = hash[p];
        d.key = key[p];
    }
    // A current line left over names an entry the pair no longer holds; a
    // previous one is what the last commit replaced, as expected.
    for (const Line& l : lines)
        if (!l.previous && is_free(l)) ++load.dropped;
    // What was rebuilt is written back once it is used or the pair changes.
    ids.rebuilt = !load.agrees();
}

}  // namespace

void matched_when_due() {
    if (ids.due) match_entry_ids();
}

namespace record_io {

void load_entry_ids() {
    forget_entry_ids();
    ids.last = IdentityLoad{};
    ids.due = true;
}

void entry_ids_before_change() { matched_when_due(); }

void move_entry_id(int from, int to) {
    matched_when_due();
    if (from == to || from < 0 || to < 0 || from > HIGHEST_RECORD_NUMBER || to > HIGHEST_RECORD_NUMBER) return;
    std::string moving = uid_at_slot(from);
    assign_uid(from, std::string());
    assign_uid(to, std::move(moving));
    ids.dirty = true;
    ids.must_write = true;
}

void new_entry_id(int slot) {
    matched_when_due();
    if (slot < 0 || slot > HIGHEST_RECORD_NUMBER) return;
    if (!ids.pending.empty()) {
        // An entry that held the wished UID already gives it up.
        const int holder = find_entry_uid(ids.pending);
        if (holder >= 0 && entry_record_number(holder) - 1 != slot)
            assign_uid(entry_record_number(holder) - 1, make_entry_uid());
        assign_uid(slot, std::move(ids.pending));
        ids.pending.clear();
        ids.must_write = true;
    } else {
        assign_uid(slot, make_entry_uid());
    }
    ids.dirty = true;
}

bool entry_ids_dirty() { return ids.dirty; }

int save_entry_ids(bool pair_changes, bool appends_only) {
    if (pair_changes) matched_when_due();
    if (!pair_changes && !ids.dirty) return DOS_OK;
    if (ks.data_handle < 0 || ks.index_handle < 0) return DOS_OK;
    ids.dirty = true;
    // New entries alone, each with a UID of its own making: written with
    // a later commit or at the close (a receive run, a run of stores).
    if (appends_only && !ids.must_write) return DOS_OK;
    const int n = ks.entry_count;
    if (ids.disk_lines.empty()) ids.disk_lines.assign(static_cast<size_t>(HIGHEST_RECORD_NUMBER) + 2, DiskLine{});
    std::vector<DiskLine> now(ids.disk_lines.size());
    std::string text;
    text.reserve(static_cast<size_t>(n) * 76 + 32);
    text += HEAD;
    text += '\n';
    for (int pos = 0; pos < n; ++pos) {
        const int number = entry_record_number(pos);
        if (number < 1 || static_cast<size_t>(number) > now.size()) continue;
        DiskLine& line = now[static_cast<size_t>(number - 1)];
        line.present = true;
        line.hash = slot_hash(number - 1);
        line.key = entry_key(pos);
        put_line(text, 'c', line_body(number, line.hash, line.key, entry_uid(pos)));
    }
    ensure_table();
    // The pair as the disk holds it until the commit is through: the lines
    // that differ from the ones just put (a line is its number, hash, key
    // and UID).
    for (size_t i = 0; i < ids.disk_lines.size(); ++i) {
        const DiskLine& d = ids.disk_lines[i];
        if (!d.present) continue;
        const DiskLine& c = now[i];
        const bool same = c.present && c.hash == d.hash && c.key == d.key && disk_line_uid(i) == ids.uid_of[i];
        if (!same) put_line(text, 'p', disk_line_body(i));
    }
    unsigned done = 0;
    dos.critical_error_code = CRIT_NONE;
    // The secret set's identities are its owner's alone, as its records are.
    const int e = dos_replace_file(name_of_open_pair().c_str(), text.data(), static_cast<unsigned>(text.size()), done,
                                   nullptr, nullptr, pair_file_mode());
    if (e != DOS_OK) return e;
    if (dos.critical_error_code == CRIT_WRITE_PROTECT) return DOS_ACCESS_DENIED;
    if (done == text.size()) {
        ids.dirty = false;
        ids.rebuilt = false;
        ids.must_write = false;
    }
    // The commit that follows makes the lines just written the disk's.
    ids.disk_lines.swap(now);
    ids.disk_uids.clear();
    return DOS_OK;
}

void forget_entry_ids() {
    ids.due = false;
    ids.uid_of.clear();
    ids.slot_of.clear();
    ids.slots_indexed = false;
    ids.must_write = false;
    ids.disk_lines.clear();
    ids.disk_uids.clear();
    ids.dirty = false;
    ids.rebuilt = false;
    ids.pending.clear();
}

void remove_entry_ids_file(const char* data_name) {
    const std::string name = identity_file_name(data_name);
    if (dos_exists(name.c_str())) dos_delete(name.c_str());
}

}  // namespace record_io

}  // namespace kem
