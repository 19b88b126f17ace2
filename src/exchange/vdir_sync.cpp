/*
 * Brings a folder of item files and the diary into step, working from a stored state that holds
 * what both sides had after the last sync. The state, the folder and the diary are read first, in
 * that order, into maps keyed by UID; deciding then compares content hashes three ways and queues
 * work without changing an entry or an item file. The queues are applied after an undo snapshot:
 * the diary's records, then its highlighted days, then the folder's files. The new state is saved
 * last, so a run that fails midway leaves the old one, and the next run finds what was already
 * done by comparing contents again.
 */
#include "exchange/vdir_sync.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "comm/run_kinds.h"
#include "exchange/entry_changes.h"
#include "exchange/exchange_runs.h"
#include "exchange/sync_state.h"
#include "exchange/vdir_items.h"
#include "platform/dos_files.h"
#include "platform/folder_files.h"
#include "schedule/calendar_data.h"
#include "schedule/item_entry.h"
#include "storage/entry_ids.h"
#include "storage/line_checks.h"
#include "storage/record_files.h"
#include "storage/record_texts.h"
#include "storage/undo_snapshots.h"

namespace kem {

namespace {


// The UID of the folder's version of an entry changed on both sides.
std::string copy_uid(const std::string& uid, uint64_t hash) {
    // The low 32 bits of the hash go in as eight hex digits: UID "a1" with hash 0x1122334455667788
    // gives "a1-kemtool-55667788". The same UID and content give the same name again, which is how
    // a repeated run recognises a copy that it has already stored.
    return uid + "-kemtool-" + format_text("%08llx", static_cast<unsigned long long>(hash & 0xFFFFFFFFull));
}

// Goes through an ItemContent, so that days read from the calendar hash the same way as days
// parsed from a file. decide compares the two directly.
uint64_t days_hash(const std::vector<Date>& days) {
    ItemContent c;
    c.kind = KIND_HIGHLIGHT;
    c.days = days;
    return content_hash(c);
}

// An entry as kemtool holds it.
struct KEntry {
    // The kind and hash are enough to decide what happens to an entry; the content is needed when
    // it may have to be written to the folder. A UID found again replaces the one in content as
    // well as the map key.
    int kind = 0;
    int pos = -1;  // its index position when the pair was read
    uint64_t hash = 0;
    bool captured = false;  // content filled (it may have to be written)
    ItemContent content;
};

// An item as the folder holds it.
struct DItem {
    std::string href;
    int kind = 0;
    uint64_t hash = 0;  // of its content
    // Hash of the file's raw bytes, apart from hash, which covers what the diary makes of them. An
    // edit to a property the diary has no field for changes etag and leaves hash as it was.
    uint64_t etag = 0;
    FolderEntry stat;
    // Can be set only when the state has a row for this file name. The file is then not parsed,
    // content stays empty, and kind, hash and days come from the row.
    bool unchanged = false;  // the state's etag: not read, the state's content
    bool read = false;       // text holds its bytes
    std::string text;
    ItemContent content;  // when parsed
    std::vector<Date> days;
};

// One change to the diary's side. CHANGE falls back to storing when the records hold no entry with
// the UID, and STORE does nothing there when one is already present, so a repeated run does not
// store twice.
struct KOp {
    enum What { STORE, CHANGE, DELETE } what;
    std::string uid;
    ItemContent content;
};

// One change to the folder's side. A WRITE carries no text, because apply_folder builds it from
// the entry and the file it replaces; a COPY carries its bytes from the start, since the file they
// come from is about to be overwritten.
struct DOp {
    enum What { WRITE, REMOVE, COPY } what;
    std::string uid;
    std::string href;
    std::string text;  // COPY: the bytes to write
};

// The whole of one run: the maps filled by reading, the queues filled by deciding, and the report
// added to throughout. It is used for a single call of run, as nothing clears the maps or queues
// afterwards.
struct Sync {
    SyncFormat sync_format;
    std::string dir;
    int kinds;
    SyncReport& report;
    ExchangeTitles titles;
    std::string ext;
    std::string state_name;
    std::string real;
    SyncState state;
    // Starts as the old state and is altered in place, so decide must take its comparisons from a
    // row before it records the new one. Rows of kinds outside this run stay as they are and are
    // saved again.
    std::map<std::string, SyncItem> rows;  // by UID: the state, becoming the next one
    // An untouched copy, from which apply puts a row back when the diary refuses an item whose new
    // state decide has already recorded.
    std::map<std::string, SyncItem> before;  // the state as read
    std::map<std::string, std::string> row_of_href;
    std::map<std::string, KEntry> k;
    std::map<std::string, DItem> d;
    std::set<std::string> blocked;  // UIDs left alone this run
    // Also holds the names of links and unreadable files, so that new_href does not pick one of
    // them.
    std::set<std::string> hrefs;    // names the folder holds or will
    std::map<int, std::vector<KOp>> kops;
    // UIDs to be given back to entries. The positions are those seen when the kind was read, so
    // they hold only until the first store or delete.
    std::map<int, std::vector<std::pair<int, std::string>>> adopt;  // kind: (position, UID)
    std::vector<DOp> dops;
    bool state_changed = false;

    Sync(SyncFormat f, const std::string& folder, int k_, SyncReport& r) : sync_format(f), dir(folder), kinds(k_), report(r) {}

    bool ical() const { return sync_format == SYNC_ICAL; }

    // The kinds kept as records, in the order they are read and applied. The kinds mask counts for
    // cards alone; a calendar folder takes both schedule and memos whatever it says.
    std::vector<int> record_kinds() const {
        std::vector<int> out;
        if (ical()) {
            out = {KIND_SCHEDULE, KIND_MEMO};
        } else {
            if (kinds & EXPORT_TELEPHONE) out.push_back(KIND_TELEPHONE);
            if (kinds & EXPORT_CARDS) out.push_back(KIND_BUSINESS_CARD);
        }
        return out;
    }
    // Highlighted days are left out while the secret set is active. Their files are then passed
    // over and their rows stay in the state, so their absence from k is not taken for a deletion.
    bool highlights() const { return ical() && !kind_state.secret_set_active; }
    bool in_scope(int kind) const {
        if (kind == KIND_HIGHLIGHT) return highlights();
        for (int x : record_kinds())
            if (x == kind) return true;
        return false;
    }

    void message(const std::string& href, const std::string& text) {
        report.messages.push_back(dir + "/" + href + ": " + text);
    }
    // Blocking the UID keeps decide from acting on either side. Without it, an entry whose file
    // could not be read would look as if its file had been removed, and would be deleted from the
    // diary. With an empty UID there is nothing to block and only the message is left.
    void leave_alone(const std::string& uid, const std::string& href, const std::string& why) {
        ++report.left_alone;
        message(href, why + ": left alone");
        if (!uid.empty()) blocked.insert(uid);
    }
    // Returns false so that a caller can report and give up in one expression, as in "return
    // fail(...)" or "ok || fail(...)".
    bool fail(const std::string& why) {
        report.failed = true;
        report.messages.push_back(dir + ": " + why);
        return false;
    }

    // ------------------------------------------------------------ reading

    bool open_folder() {
        const int r = folder_make(dir);
        if (r != FOLDER_OK)
            return fail(r == FOLDER_NOT_DIR ? "not a folder (or a file stands in its path)" : "it cannot be made or read");
        // The state remembers this resolved path rather than the one given, so reaching the same
        // folder by another spelling does not count as a different folder.
        real = folder_real_path(dir);
        if (real.empty()) return fail("it cannot be read");
        folder_remove_stale_temps(dir);
        return true;
    }

    void read_state() {
        state_name = sync_state_name(ical());
        read_sync_state(state_name, state);
        if (state.unreadable > 0)
            report.messages.push_back(format_text("%s: %d lines failed their check; their items are synced as on a first meeting",
                                             state_name.c_str(), state.unreadable));
        if (!state.missing && !state.folder.empty() && state.folder != real) {
            report.messages.push_back(state_name + ": the last sync was with " + state.folder + "; this is a first one with " + real);
            // Rows from another folder must go: each of their items missing here would look
            // removed in the folder, and its unchanged entry would be deleted from the diary. With
            // no rows, the two sides are matched by UID and content instead.
            state.items.clear();
            state_changed = true;
        }
        for (const SyncItem& it : state.items) {
            // Of two rows with the same UID, the first is kept, and the second file name is not
            // entered in row_of_href either.
            if (rows.count(it.uid)) continue;
            rows[it.uid] = it;
            row_of_href[it.href] = it.uid;
        }
        before = rows;
        if (state.folder != real) state_changed = true;
    }

    bool parse(const std::string& text, ItemContent& c, std::string& why) {
        return ical() ? read_ical_item(text, c, why) : read_vcard_item(text, titles, c, why);
    }

    void read_folder() {
        std::vector<FolderEntry> list;
        if (folder_list(dir, ext, list) != FOLDER_OK) {
            fail("its items cannot be listed");
            return;
        }
        for (const FolderEntry& e : list) {
            hrefs.insert(e.name);
            auto known = row_of_href.find(e.name);
            const std::string known_uid = known == row_of_href.end() ? "" : known->second;
            if (e.link || !e.regular) {
                leave_alone(known_uid, e.name, e.link ? "a symbolic link" : "not a plain file");
                continue;
            }
            DItem x;
            x.href = e.name;
            x.stat = e;
            const SyncItem* row = known_uid.empty() ? nullptr : &rows[known_uid];
            // Size, time and inode all equal to the row's mean the file is taken as unchanged
            // without being read. If one differs, the bytes are read and hashed, so a file that
            // was merely touched still counts as unchanged.
            if (row && row->size == e.size && row->mtime_ns == e.mtime_ns && row->inode == e.inode) {
                x.unchanged = true;
                x.etag = row->etag;
            } else {
                if (folder_read(dir, e.name, x.text) != FOLDER_OK) {
                    leave_alone(known_uid, e.name, "it cannot be read");
                    continue;
                }
                x.read = true;
                x.etag = bytes_hash(x.text);
                x.unchanged = row && row->etag == x.etag;
            }
            std::string uid;
            if (x.unchanged) {
                uid = known_uid;
                x.kind = row->kind;
                // The row's base is what the diary held after the last sync, which can differ from
                // a fresh parse of the file when the diary cut something. Using it keeps such a
                // file from looking changed on later runs.
                x.hash = row->base;
                x.days = row->days;
            } else {
                std::string why;
                if (!parse(x.text, x.content, why)) {
                    std::string u = item_uid(x.text);
                    // The UID in the text comes first and the one the state has for this file name
                    // second, so a damaged file still protects the entry it belongs to.
                    leave_alone(u.empty() ? known_uid : u, e.name, "not read (" + why + ")");
                    continue;
                }
                for (const std::string& n : x.content.notes) message(e.name, n);
                // An item without a UID goes by its file's name.
                if (x.content.uid.empty()) x.content.uid = e.name.substr(0, e.name.size() - ext.size());
                uid = x.content.uid;
                x.kind = x.content.kind;
                x.days = x.content.days;
                x.hash = content_hash(x.content);
            }
            // Items of kinds this run does not take never enter d, so no later step sees them or
            // queues anything for their files.
            if (!in_scope(x.kind)) continue;
            if (d.count(uid)) {
                // The file the state knows is the item; the other one is
                // named (and the UID left alone on both sides this run).
                auto row = rows.find(uid);
                if (row != rows.end() && row->second.href == e.name) std::swap(d[uid], x);
                leave_alone(uid, x.href, "the same UID as " + d[uid].href);
                continue;
            }
            d[uid] = std::move(x);
        }
    }

    // Needs rows and d filled already, because they settle whether an entry's content is fetched
    // here, while its kind is open. The kind is closed again before anything is decided, and
    // opened anew for writing if there is work for it.
    bool read_kind(int kind) {
        if (open_run_kind(kind, false) != 0) {
            close_run_kind(kind, false);
            return fail(format_text("kemtool's %s could not be read", kind == KIND_TELEPHONE      ? "telephone directory"
                                                                 : kind == KIND_BUSINESS_CARD ? "business cards"
                                                                 : kind == KIND_MEMO          ? "memos"
                                                                                              : "schedule"));
        }
        const std::string rebuilt = describe_identity_load(kind_state.data_name.data());
        if (!rebuilt.empty()) report.messages.push_back(rebuilt);
        for (int pos = 0; pos < kind_state.entry_count; ++pos) {
            std::string uid = entry_uid(pos);
            if (k.count(uid)) {
                // The same UID in two kinds: the second entry is another one.
                set_entry_uid(pos, make_entry_uid());
                uid = entry_uid(pos);
            }
            KEntry e;
            e.kind = kind;
            e.pos = pos;
            // Hashes the stored key without building the entry's content, which is fetched below
            // only for entries that may need writing.
            e.hash = content_hash_of_key(kind, stored_content_key(kind, pos));
            // Only an entry that differs from what both sides held can
            // have to be written.
            auto row = rows.find(uid);
            auto item = d.find(uid);
            const bool same = (row != rows.end() && row->second.base == e.hash) || (item != d.end() && item->second.hash == e.hash);
            if (!same) {
                e.content = stored_item(kind, pos);
                e.captured = true;
            }
            k[uid] = std::move(e);
        }
        close_run_kind(kind, false);
        return true;
    }

    // Puts the kind as one character in front of the key, so equal keys of two kinds hash apart.
    // The result is compared with content_hash and kept in the state as base, so both must stay in
    // agreement; a change here would make entries look changed on the next sync. The
    // multiplication wraps at 64 bits by design of unsigned arithmetic.
    static uint64_t content_hash_of_key(int kind, const std::string& key) {
        const std::string full = std::string(1, static_cast<char>('0' + kind)) + key;
        uint64_t h = 14695981039346656037ull;
        for (unsigned char b : full) h = (h ^ b) * 1099511628211ull;
        return h;
    }

    // The calendar holds bare days with no UIDs, so items are rebuilt from the days set now and
    // the rows of the last sync. All of them are captured at once, since their content is no more
    // than the list of days.
    bool read_highlights() {
        if (!highlights()) return true;
        if (open_run_kind(KIND_CALENDAR, false) != 0) {
            close_run_kind(KIND_CALENDAR, false);
            return fail("kemtool's calendar could not be read");
        }
        std::vector<Date> all;
        for (int i = 0; i < calendar_data.month_count; ++i) {
            // Day 1 is the top bit of the month's word and day 31 the second lowest: day 3 is
            // tested with 0x80000000 >> 2, which is 0x20000000.
            const uint32_t bits = month_day_bits(i);
            const size_t at = static_cast<size_t>(i) * MONTH_ENTRY_SIZE;
            for (int day = 1; day <= 31; ++day)
                if (bits & (0x80000000u >> (day - 1)))
                    all.push_back(Date{calendar_data.table[at] + YEAR_BASE, calendar_data.table[at + 1], day});
        }
        close_run_kind(KIND_CALENDAR, false);
        // A day belongs to the item that highlighted it last time (an item
        // over several days keeps them while they stay one run), else it
        // is an item of its own.
        std::map<int32_t, std::string> owner;
        for (const auto& [uid, row] : rows)
            if (row.kind == KIND_HIGHLIGHT)
                for (const Date& day : row.days) owner.emplace(date_key(day), uid);
        std::map<std::string, std::vector<Date>> owned;
        for (const Date& day : all) {
            auto o = owner.find(date_key(day));
            owned[o == owner.end() ? highlight_uid(day.year, day.month, day.day) : o->second].push_back(day);
        }
        std::map<std::string, std::vector<Date>> split;
        for (auto& [uid, days] : owned) {
            // The run test below compares neighbours, so the days have to be in date order.
            std::sort(days.begin(), days.end(), [](const Date& a, const Date& b) { return date_key(a) < date_key(b); });
            size_t run = 1;
            while (run < days.size() && next_day(days[run - 1]) == days[run]) ++run;
            // The first unbroken run keeps the UID and later days become items of one day. If an
            // item held 3, 4 and 5 May and the 4th is no longer highlighted, the UID keeps the 3rd
            // and the 5th gets a UID made from its date.
            split[uid].assign(days.begin(), days.begin() + static_cast<long>(run));
            for (size_t i = run; i < days.size(); ++i)
                split[highlight_uid(days[i].year, days[i].month, days[i].day)].push_back(days[i]);
        }
        for (auto& [uid, days] : split) {
            KEntry e;
            e.kind = KIND_HIGHLIGHT;
            e.content.kind = KIND_HIGHLIGHT;
            e.content.uid = uid;
            e.content.days = days;
            e.hash = days_hash(days);
            e.captured = true;
            k[uid] = std::move(e);
        }
        return true;
    }

    // ------------------------------------------------------ matching again

    // An entry whose UID neither the state nor the folder knows, and a UID
    // of the state or the folder that no entry holds, with the same
    // content: the entry lost its UID (its identity file was missing or
    // damaged, a run was cut short before the file was written), and gets
    // it back.
    void match_again() {
        std::multimap<uint64_t, std::string> lost;
        for (const auto& [uid, row] : rows)
            if (!k.count(uid) && in_scope(row.kind) && !blocked.count(uid)) lost.emplace(row.base, uid);
        for (const auto& [uid, x] : d)
            if (!k.count(uid) && !rows.count(uid) && !blocked.count(uid)) lost.emplace(x.hash, uid);
        if (lost.empty()) return;
        // The moves are collected first and made afterwards, because they erase from and insert
        // into the map being walked.
        std::vector<std::pair<std::string, std::string>> moves;  // from, to
        for (const auto& [uid, e] : k) {
            if (rows.count(uid) || d.count(uid)) continue;
            auto range = lost.equal_range(e.hash);
            for (auto it = range.first; it != range.second; ++it) {
                const std::string& to = it->second;
                auto row = rows.find(to);
                const int kind = row != rows.end() ? row->second.kind : d[to].kind;
                // The hash finds the candidates and the kind still has to agree before a UID
                // changes hands.
                if (kind != e.kind) continue;
                moves.emplace_back(uid, to);
                // Each lost UID is given out once, so of two entries with equal content one gets
                // the UID and the other stays new.
                lost.erase(it);
                break;
            }
        }
        for (const auto& [from, to] : moves) {
            KEntry e = std::move(k[from]);
            k.erase(from);
            e.content.uid = to;
            // Records need their UID stored again, which apply_record_kind does by position.
            // Highlighted days have no stored UID to set.
            if (e.kind != KIND_HIGHLIGHT) adopt[e.kind].emplace_back(e.pos, to);
            k[to] = std::move(e);
            ++report.matched;
        }
    }

    // -------------------------------------------------------- the decisions

    std::string new_href(const std::string& uid) {
        bool plain = !uid.empty() && uid.size() <= 200;
        for (unsigned char c : uid) plain = plain && (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '@');
        std::string stem = plain ? uid : "kemtool-" + format_text("%016llx", static_cast<unsigned long long>(bytes_hash(uid)));
        std::string name = stem + ext;
        for (int n = 2; hrefs.count(name); ++n) name = stem + "-" + std::to_string(n) + ext;
        hrefs.insert(name);
        return name;
    }

    void write_out(const std::string& uid, const std::string& href) { dops.push_back({DOp::WRITE, uid, href, {}}); }

    // Needs an item that was parsed in this run, since an unchanged one has empty content. decide
    // comes here only for items that are new or changed.
    void store_in(const std::string& uid, const DItem& x) { kops[x.kind].push_back({KOp::STORE, uid, x.content}); }

    // The folder's version of a UID changed on both sides, kept as a new
    // entry and a new file: its UID made from the old one and its content.
    void keep_both(const std::string& uid, const KEntry& e, DItem& x) {
        const std::string copy = copy_uid(uid, x.hash);
        ++report.both;
        if (!x.read) x.read = folder_read(dir, x.href, x.text) == FOLDER_OK;
        // A run cut short may have stored it already, under this UID or,
        // when its identity file was not written, under a new one.
        if (!k.count(copy) && !adopt_orphan(x.kind, x.hash, copy)) {
            ItemContent c = x.content;
            c.uid = copy;
            kops[x.kind].push_back({KOp::STORE, copy, c});
        }
        std::string href = copy_href(copy);
        // The copy is queued ahead of the write to the old name, so the folder's version is on
        // disk under its new name before its file is replaced.
        dops.push_back({DOp::COPY, copy, href, with_uid(x.text, copy)});
        // The zeros are filled in by apply_folder once the copy is written. The base has to be
        // present earlier, because storing the entry may replace it with the hash of what the
        // diary really kept.
        rows[copy] = SyncItem{copy, x.kind, href, 0, 0, 0, 0, x.hash, x.days};
        message(x.href, "changed on both sides: kemtool's version is written here, the folder's is kept as a new entry (" +
                            href + ")");
        (void)e;
        write_out(uid, x.href);
    }

    // A copy the state or the folder already knows keeps its file name, so repeating an
    // interrupted run does not leave a second copy beside the first.
    std::string copy_href(const std::string& copy) {
        auto row = rows.find(copy);
        if (row != rows.end()) return row->second.href;
        auto item = d.find(copy);
        if (item != d.end()) return item->second.href;
        return new_href(copy);
    }

    // An entry that neither the state nor the folder knows, with the
    // content given, takes the UID uid: true when there was one.
    bool adopt_orphan(int kind, uint64_t hash, const std::string& uid) {
        // The entry is erased in mid-walk, which is sound because the function returns without
        // using the iterator again. Pointers that decide holds to other entries stay valid, as
        // std::map does not move its nodes.
        for (auto it = k.begin(); it != k.end(); ++it) {
            const KEntry& e = it->second;
            if (e.kind != kind || e.hash != hash || rows.count(it->first) || d.count(it->first)) continue;
            KEntry moved = std::move(it->second);
            k.erase(it);
            moved.content.uid = uid;
            if (kind != KIND_HIGHLIGHT) adopt[kind].emplace_back(moved.pos, uid);
            k[uid] = std::move(moved);
            ++report.matched;
            return true;
        }
        return false;
    }

    // Compares each side with base, the content both held last. With base 5, diary 7 and folder 5
    // the file is rewritten; diary 5 and folder 9 changes the entry; diary 7 and folder 9 keeps
    // both. Equal contents need no transfer. Nothing is applied here: only the queues and rows
    // change.
    void decide() {
        std::set<std::string> uids;
        for (const auto& [u, e] : k) uids.insert(u);
        for (const auto& [u, x] : d) uids.insert(u);
        for (const auto& [u, r] : rows)
            if (in_scope(r.kind)) uids.insert(u);
        // The copies keep_both makes are handled with the UID they come from.
        std::set<std::string> done;
        for (const std::string& uid : uids) {
            if (blocked.count(uid) || done.count(uid)) continue;
            KEntry* e = k.count(uid) ? &k[uid] : nullptr;
            DItem* x = d.count(uid) ? &d[uid] : nullptr;
            SyncItem* s = rows.count(uid) ? &rows[uid] : nullptr;
            // Without a row a side counts as changed, so on a first meeting two different contents
            // under one UID are both kept rather than one replacing the other.
            const bool kchg = e && (!s || e->hash != s->base);
            const bool dchg = x && !x->unchanged && (!s || x->hash != s->base);
            if (e && x && x->kind != e->kind && dchg && !in_scope(x->kind)) {
                leave_alone(uid, x->href, "no longer of the kinds this sync takes");
                continue;
            }
            if (e && x) {
                if (e->hash == x->hash) {
                    // The same on both sides, whatever the state says.
                    record(uid, *x, x->hash);
                } else if (kchg && !dchg) {
                    write_out(uid, x->href);
                } else if (dchg && !kchg) {
                    // An item that became another kind, such as a memo turned schedule item,
                    // cannot be changed in place: it is deleted from the old kind's records and
                    // stored in the new one's.
                    if (x->kind != e->kind) kops[e->kind].push_back({KOp::DELETE, uid, {}});
                    kops[x->kind].push_back({x->kind != e->kind ? KOp::STORE : KOp::CHANGE, uid, x->content});
                    record(uid, *x, x->hash);
                } else if (kchg && dchg) {
                    done.insert(uid);
                    keep_both(uid, *e, *x);
                    // The copy's UID begins with the old one, so it sorts later in this walk and
                    // would otherwise be decided a second time.
                    done.insert(copy_uid(uid, x->hash));
                } else {
                    // Neither changed; the file may have been touched.
                    record(uid, *x, s ? s->base : x->hash);
                }
            } else if (e && !x) {
                if (s && !kchg) {
                    // Removed in the folder.
                    kops[e->kind].push_back({KOp::DELETE, uid, {}});
                    rows.erase(uid);
                    state_changed = true;
                } else {
                    // New in kemtool, or changed there after the folder
                    // removed it: written (again).
                    if (s && kchg) message(s->href, "removed in the folder but changed in kemtool: written again");
                    write_out(uid, s ? s->href : new_href(uid));
                }
            } else if (!e && x) {
                if (s && !dchg) {
                    // Deleted in kemtool.
                    dops.push_back({DOp::REMOVE, uid, x->href, {}});
                } else {
                    if (s && dchg) message(x->href, "deleted in kemtool but changed in the folder: stored again");
                    store_in(uid, *x);
                    // Records the file as taken before the store has happened; apply then corrects
                    // the base, or puts the old row back if the diary refuses the item.
                    record(uid, *x, x->hash);
                }
            } else if (s) {
                // Gone from both sides.
                rows.erase(uid);
                state_changed = true;
            }
        }
    }

    // Leaves state_changed alone when the row already says the same, so a sync that finds nothing
    // new does not rewrite the state. A file that was merely touched does get its new time and
    // inode recorded, which spares reading it next time.
    void record(const std::string& uid, const DItem& x, uint64_t base) {
        SyncItem r{uid, x.kind, x.href, x.etag, x.stat.size, x.stat.mtime_ns, x.stat.inode, base, x.days};
        auto it = rows.find(uid);
        if (it != rows.end() && it->second.href == r.href && it->second.etag == r.etag && it->second.size == r.size &&
            it->second.mtime_ns == r.mtime_ns && it->second.inode == r.inode && it->second.base == r.base &&
            it->second.days == r.days && it->second.kind == r.kind)
            return;
        rows[uid] = r;
        state_changed = true;
    }

    // ------------------------------------------------------------ changing

    bool snapshot() {
        UndoExtras extras;
        extras.dos_names.push_back(state_name);
        extras.folder = real;
        for (const DOp& op : dops) extras.items.push_back(op.href);
        const std::string reason = "sync with " + real;
        if (take_undo_snapshot(reason.c_str(), extras) != UNDO_OK)
            return fail("the undo snapshot could not be made (is the disk full?); nothing was changed");
        return true;
    }

    bool apply_record_kind(int kind) {
        auto ops = kops.find(kind);
        auto ad = adopt.find(kind);
        // A kind with nothing queued is not opened for writing at all.
        if (ops == kops.end() && ad == adopt.end()) return true;
        if (open_run_kind(kind, true) != 0) {
            close_run_kind(kind, true);
            return fail("kemtool's files could not be opened for writing (or the disk is full)");
        }
        // Its changes committed in groups: what a crash loses, the next
        // run does again.
        begin_store_run(true);
        // The UIDs found again first, while the positions are the ones read.
        if (ad != adopt.end())
            for (const auto& [pos, uid] : ad->second) set_entry_uid(pos, uid);
        bool ok = true;
        if (ops != kops.end()) {
            for (KOp& op : ops->second) {
                ok = apply(kind, op);
                if (!ok) break;
            }
        }
        // The store run is ended and the kind closed after a failed operation too; the failure is
        // reported only once both are done.
        if (end_store_run() != 0) ok = false;
        close_run_kind(kind, true);
        return ok || fail("a write to kemtool's files failed; what was changed stays (kemtool --undo takes the sync back)");
    }

    bool apply(int kind, KOp& op) {
        exchange_notices.last.clear();
        // Looked up anew for each operation, because stores and deletes before it can shift the
        // positions read earlier.
        const int at = find_entry_uid(op.uid);
        int position = -1;
        int r = CHANGE_OK;
        auto href_of = [&] {
            auto x = d.find(op.uid);
            return x != d.end() ? x->second.href : op.uid;
        };
        if (op.what == KOp::DELETE) {
            if (at < 0) return true;
            r = delete_entry_at(kind, at);
            if (r == CHANGE_OK) ++report.deleted;
            return r == CHANGE_OK;
        }
        if (op.what == KOp::STORE && at >= 0) return true;  // a run cut short stored it
        const bool store = at < 0;
        if (kind == KIND_SCHEDULE) {
            r = store ? store_schedule_entry(op.content.item, op.uid, position)
                      : change_schedule_entry(at, op.content.item, position);
            if (r == CHANGE_ALARM_TAKEN) {
                message(href_of(), format_text("its alarm at %02d:%02d is left out: another item of the date rings then",
                                          op.content.item.alarm.hour, op.content.item.alarm.minute));
                op.content.item.alarm = ClockTime{};
                op.content.item.alarm_set = false;
                // The second try, without the alarm, falls through to the same checks as the
                // first, so it can still be refused or find the file full.
                r = store ? store_schedule_entry(op.content.item, op.uid, position)
                          : change_schedule_entry(at, op.content.item, position);
            }
        } else {
            r = store ? store_book_entry(kind, op.content.text.data(), op.content.marked, op.uid, position)
                      : change_book_entry(kind, at, op.content.text.data(), op.content.marked, position);
        }
        if (r == CHANGE_REFUSED || r == CHANGE_FULL) {
            // Not taken: the item stays as it is, and so does its state,
            // so that the next sync tries again (and kemtool's version
            // never goes over it).
            ++report.left_alone;
            message(href_of(), r == CHANGE_FULL ? "not stored: kemtool's file is full"
                                                : "not stored: the diary does not keep this text");
            auto old = before.find(op.uid);
            // decide has already recorded the file's new etag. With the old row back, the file
            // counts as changed again next time; an item that had no row is dropped from the state
            // and counts as new.
            if (old != before.end()) rows[op.uid] = old->second;
            else rows.erase(op.uid);
            return true;
        }
        if (r != CHANGE_OK) return false;
        ++(store ? report.stored : report.changed);
        // The state keeps what kemtool holds now, as it holds it.
        const int now = find_entry_uid(op.uid);
        auto row = rows.find(op.uid);
        // Say the file's content hashed to 9 and the diary, after leaving out an alarm, holds 7.
        // The base becomes 7, so the entry does not look changed next time, while the file is
        // recognised by its etag. With 9 kept, the shortened entry would be written over the
        // fuller file.
        if (now >= 0 && row != rows.end()) row->second.base = content_hash_of_key(kind, stored_content_key(kind, now));
        return true;
    }

    bool apply_highlights() {
        auto ops = kops.find(KIND_HIGHLIGHT);
        if (ops == kops.end()) return true;
        if (open_run_kind(KIND_CALENDAR, true) != 0) {
            close_run_kind(KIND_CALENDAR, true);
            return fail("kemtool's calendar could not be opened for writing (or the disk is full)");
        }
        auto set_days = [](const std::vector<Date>& days, int on) {
            for (const Date& day : days) {
                const int index = calendar_month_entry(day.year - YEAR_BASE, day.month);
                if (index >= 0) highlight_set(index, day.day, on);
            }
        };
        for (const KOp& op : ops->second) {
            auto e = k.find(op.uid);
            // The days the entry had are cleared before the new ones are set: going from 3-5 May
            // to 4-6 May ends with the 3rd off and the 6th on. A STORE clears nothing, as it adds
            // an item beside those already there.
            if (e != k.end() && op.what != KOp::STORE) set_days(e->second.content.days, 0);
            if (op.what != KOp::DELETE) set_days(op.content.days, 1);
            ++(op.what == KOp::DELETE ? report.deleted : op.what == KOp::STORE ? report.stored : report.changed);
        }
        const bool ok = commit_calendar_data() == 0;
        close_run_kind(KIND_CALENDAR, true);
        return ok || fail("kemtool's calendar could not be written");
    }

    bool apply_folder() {
        for (DOp& op : dops) {
            if (op.what == DOp::REMOVE) {
                const int r = folder_remove(dir, op.href);
                if (r != FOLDER_OK) return fail(op.href + " could not be removed");
                ++report.removed;
                rows.erase(op.uid);
                state_changed = true;
                continue;
            }
            std::string text = op.text;
            if (op.what == DOp::WRITE) {
                auto e = k.find(op.uid);
                // A write may have been queued under a UID that adopt_orphan later replaced. The
                // entry is then no longer found here, and the file is not made.
                if (e == k.end() || !e->second.captured) continue;
                ItemContent c = e->second.content;
                c.uid = op.uid;
                std::string original;
                auto x = d.find(op.uid);
                if (x != d.end()) {
                    // A file taken as unchanged was perhaps never read. Its text is needed now,
                    // because the new file keeps from it what the diary has no field for.
                    if (!x->second.read) folder_read(dir, op.href, x->second.text);
                    original = x->second.text;
                }
                std::string why;
                const bool built = ical() ? ical_item_text(c, original, text, why) : vcard_item_text(c, original, titles, text);
                if (!built) return fail(op.href + " could not be built (" + why + ")");
            }
            const int r = folder_write(dir, op.href, text);
            if (r != FOLDER_OK)
                return fail(op.href + (r == FOLDER_FULL ? " could not be written: the disk is full"
                                       : r == FOLDER_LINK ? " is a symbolic link: not written"
                                                          : " could not be written"));
            ++report.written;
            // Taken after the write, so that the row describes the file just made and the next
            // sync can pass over it without reading it.
            FolderEntry st;
            folder_stat(dir, op.href, st);
            auto e = k.find(op.uid);
            SyncItem& row = rows[op.uid];
            // A WRITE puts the diary's content in the folder, so that becomes the base. A COPY
            // leaves kind, base and days alone, as they were set when the copy was planned or
            // stored.
            if (op.what == DOp::WRITE) {
                row.kind = e->second.kind;
                row.base = e->second.hash;
                row.days = e->second.content.days;
            }
            row.uid = op.uid;
            row.href = op.href;
            row.etag = bytes_hash(text);
            row.size = st.size;
            row.mtime_ns = st.mtime_ns;
            row.inode = st.inode;
            state_changed = true;
        }
        return true;
    }

    bool save_state() {
        if (!state_changed) return true;
        SyncState next;
        next.folder = real;
        for (auto& [uid, row] : rows) next.items.push_back(row);
        // With the secret set active the state file is readable and writable by its owner alone;
        // otherwise others may read it.
        const int e = write_sync_state(state_name, next, kind_state.secret_set_active ? 0600 : 0644);
        return e == DOS_OK || fail(state_name + " could not be written; the next sync finds both sides in step all the same");
    }

    void summary() {
        report.lines.push_back(format_text("%s: %d written, %d removed", dir.c_str(), report.written, report.removed));
        report.lines.push_back(format_text("kemtool: %d stored, %d changed, %d deleted", report.stored, report.changed,
                                      report.deleted));
        if (report.both) report.lines.push_back(format_text("changed on both sides: %d (both versions kept)", report.both));
        if (report.matched) report.lines.push_back(format_text("entries that found their UID again by content: %d", report.matched));
        if (report.left_alone) report.lines.push_back(format_text("left alone: %d", report.left_alone));
    }

    int run() {
        load_exchange_titles(titles);
        ext = ical() ? ".ics" : ".vcf";
        if (!open_folder()) return -1;
        read_state();
        read_folder();
        // read_folder returns nothing, so a failed listing shows only in the report. Going on with
        // an empty d would make the unchanged entries look removed in the folder and delete them.
        if (report.failed) return -1;
        for (int kind : record_kinds())
            if (!read_kind(kind)) return -1;
        if (!read_highlights()) return -1;
        match_again();
        decide();
        const bool changes = !kops.empty() || !adopt.empty() || !dops.empty();
        if (changes && !snapshot()) return -1;
        for (int kind : record_kinds())
            if (!apply_record_kind(kind)) return -1;
        if (!apply_highlights()) return -1;
        if (!apply_folder()) return -1;
        if (!save_state()) return -1;
        summary();
        return 0;
    }
};

}  // namespace

int run_vdir_sync(SyncFormat format, const std::string& dir, int kinds, SyncReport& report) {
    Sync s(format, dir, kinds, report);
    const int r = s.run();
    // A run that stopped early still gets its counts reported, since what it had changed by then
    // stays changed.
    if (r != 0) s.summary();
    return r;
}

}  // namespace kem
