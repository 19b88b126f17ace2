#include "storage/undo_snapshots.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/folder_files.h"
#include "platform/host_dirs.h"
#include "screen/program_state.h"
#include "storage/entry_ids.h"

namespace kem {

namespace {

constexpr const char* MANIFEST = "MANIFEST";
constexpr const char* MANIFEST_HEAD = "kemtool undo snapshot 1";
constexpr const char* PARTIAL_PREFIX = ".partial-";
// In a snapshot being put back: every copy beside its name is whole.
constexpr const char* RESTORING = "RESTORING";
// A file's copy beside it while a snapshot is put back.
constexpr const char* RESTORE_SUFFIX = ".kemundo";

std::string parent_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_name(const std::string& path) {
    const size_t slash = path.find_last_of("/\\:");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The data directory: where the settings file and the lock file lie.
std::string data_dir() {
    std::string path;
    if (dos_host_path(prog.settings_name.data(), path) != 0) return {};
    return parent_of(path);
}

// The data directory's DOS name, as the settings file's name begins.
std::string data_dir_prefix() {
    const std::string settings = prog.settings_name.data();
    return settings.substr(0, settings.size() - base_name(settings).size());
}

std::string root_of(const std::string& dir) { return dir + "/" + UNDO_FOLDER; }

// One directory's files among those a run may change: plain names, host
// paths.
struct Group {
    std::string dir;
    std::vector<std::pair<std::string, std::string>> files;
};

// The files a receive run or an import may change: the record pairs of
// both areas with their identity files and the calendar with its reserve
// file, and the further files given, by directory.
std::vector<Group> changeable_groups(const std::vector<std::string>& more = {}) {
    std::vector<std::string> names;
    auto add = [&](const char* n) {
        if (!n[0]) return;
        for (const std::string& x : names)
            if (x == n) return;
        names.emplace_back(n);
    };
    for (const auto& n : prog.file_names) add(n.data());
    for (const auto& n : prog.secret_names) add(n.data());
    for (int i = FILE_TEL; i <= FILE_SCH; i += 2) {
        add(identity_file_name(prog.file_names[static_cast<size_t>(i)].data()).c_str());
        add(identity_file_name(prog.secret_names[static_cast<size_t>(i)].data()).c_str());
    }
    for (const std::string& n : more) add(n.c_str());
    std::vector<Group> groups;
    for (const std::string& dos_name : names) {
        std::string path;
        // A name whose directory does not exist names no file a run could make.
        if (dos_host_path(dos_name.c_str(), path) != 0) continue;
        std::string dir = parent_of(path);
        if (char* real = ::realpath(dir.c_str(), nullptr)) {
            dir = real;
            std::free(real);
        }
        Group* g = nullptr;
        for (Group& x : groups)
            if (x.dir == dir) g = &x;
        if (!g) {
            groups.push_back(Group{dir, {}});
            g = &groups.back();
        }
        g->files.emplace_back(base_name(path), path);
    }
    return groups;
}

std::string stamp_name() {
    DosDate d;
    DosTime t;
    get_dos_date(d);
    get_dos_time(t);
    char name[32];
    std::snprintf(name, sizeof name, "%04d-%02d-%02dT%02d-%02d-%02d", d.year, d.month, d.day, t.hour, t.minute,
                  t.second);
    return name;
}

bool complete_name(const std::string& n) { return !n.empty() && n[0] != '.'; }

std::vector<std::string> snapshot_names_in(const std::string& root) {
    std::vector<std::string> out;
    for (const std::string& n : host_dir_names(root))
        if (complete_name(n) && host_is_dir(root + "/" + n)) out.push_back(n);
    return out;
}

// A name in one folder: no folder, no drive, nothing hidden (so no "..").
bool plain_name(const std::string& n) {
    return !n.empty() && n[0] != '.' && n.find_first_of("/\\:") == std::string::npos;
}

// A list names only files of a data set (the ten extensions of its record
// and calendar files) by their plain names: one that names any other file
// is taken as damaged, so an undo never writes or deletes anything else.
bool data_set_name(const std::string& name) {
    if (!plain_name(name)) return false;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* e : DATA_FILE_EXTENSIONS)
        if (ext == e) return true;
    for (const char* e : SYNC_STATE_EXTENSIONS)
        if (ext == e) return true;
    return is_identity_extension(ext);
}

// An item of a shared folder: the plain name of a vCard or iCalendar file.
bool item_name(const std::string& name) {
    if (!plain_name(name) || name.find_first_of("\t\n") != std::string::npos || name.size() < 5) return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".vcf" || ext == ".ics";
}

bool write_host_text(const std::string& path, const std::string& text) {
    unsigned done = 0;
    return host_replace_file(path, text.data(), static_cast<unsigned>(text.size()), done, nullptr, nullptr, 0600) ==
               DOS_OK &&
           done == text.size();
}

void prune(const std::string& root) {
    std::vector<std::string> names = snapshot_names_in(root);
    for (size_t i = 0; i + UNDO_KEEP < names.size(); ++i) host_remove_dir(root + "/" + names[i]);
    // What a crash left while a snapshot was being made.
    for (const std::string& n : host_dir_names(root))
        if (n.compare(0, std::string(PARTIAL_PREFIX).size(), PARTIAL_PREFIX) == 0) host_remove_dir(root + "/" + n);
}

// The name a new snapshot takes: the names sort in the order the
// snapshots were taken, so a second one in the same second, or one after
// the clock was set back, goes behind the latest of every directory with
// a number.
std::string next_name(const std::vector<Group>& groups) {
    std::string name = stamp_name();
    const size_t stamp_size = name.size();
    for (const Group& g : groups) {
        const std::vector<std::string> names = snapshot_names_in(root_of(g.dir));
        if (names.empty() || names.back() < name) continue;
        const std::string& last = names.back();
        const std::string stem = last.substr(0, stamp_size);
        const int n = last.size() > stamp_size + 1 ? std::atoi(last.c_str() + stamp_size + 1) : 1;
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "-%02d", n + 1);
        name = stem + suffix;
    }
    return name;
}

// The items of the shared folder into the snapshot being made (folder:
// the partial snapshot's folder), their lines into its list.
bool take_items(const UndoExtras& extras, const std::string& partial, int& number, std::string& manifest) {
    if (extras.folder.empty() || extras.items.empty()) return true;
    if (extras.folder[0] != '/' || extras.folder.find_first_of("\t\n") != std::string::npos) return false;
    manifest += "folder\t" + extras.folder + "\n";
    for (const std::string& item : extras.items) {
        if (!item_name(item)) continue;
        std::string bytes;
        const int r = folder_read(extras.folder, item, bytes);
        if (r == FOLDER_MISSING) {
            manifest += "newitem\t" + item + "\n";
            continue;
        }
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%02d-", ++number);
        const std::string copy = prefix + item;
        if (r != FOLDER_OK || !write_host_text(partial + "/" + copy, bytes)) return false;
        manifest += "item\t" + item + "\t" + copy + "\n";
    }
    return true;
}

// One directory's snapshot, made under a hidden name and then renamed.
bool take_group(const Group& g, const std::string& name, const std::string& reason, const UndoExtras* extras) {
    const std::string root = root_of(g.dir);
    if (!host_make_dir(root)) return false;
    const std::string partial = root + "/" + PARTIAL_PREFIX + name;
    host_remove_dir(partial);
    if (!host_make_dir(partial)) return false;
    std::string manifest = std::string(MANIFEST_HEAD) + "\nreason\t" + reason + "\n";
    int number = 0;
    for (const auto& [file, path] : g.files) {
        if (!host_exists(path)) {
            manifest += "absent\t" + file + "\n";
            continue;
        }
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%02d-", ++number);
        const std::string copy = prefix + file;
        if (host_copy_file(path, partial + "/" + copy) != DOS_OK) {
            host_remove_dir(partial);
            return false;
        }
        manifest += "present\t" + file + "\t" + copy + "\n";
    }
    if (extras && !take_items(*extras, partial, number, manifest)) {
        host_remove_dir(partial);
        return false;
    }
    if (!write_host_text(partial + "/" + MANIFEST, manifest) || !host_rename(partial, root + "/" + name)) {
        host_remove_dir(partial);
        return false;
    }
    return true;
}

// Reads the list of the snapshot folder.
int read_snapshot(const std::string& dir, const std::string& name, UndoSnapshot& s) {
    s = UndoSnapshot{};
    s.dir = dir;
    s.name = name;
    s.folder = root_of(dir) + "/" + name;
    std::vector<unsigned char> bytes;
    if (!host_read_data_file(s.folder + "/" + MANIFEST, bytes)) return UNDO_FAILED;
    const std::string text(bytes.begin(), bytes.end());
    size_t i = 0;
    bool head = true;
    while (i < text.size()) {
        size_t end = text.find('\n', i);
        if (end == std::string::npos) return UNDO_FAILED;  // cut short
        const std::string line = text.substr(i, end - i);
        i = end + 1;
        if (head) {
            if (line != MANIFEST_HEAD) return UNDO_FAILED;
            head = false;
            continue;
        }
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) return UNDO_FAILED;
        const std::string what = line.substr(0, tab), rest = line.substr(tab + 1);
        if (what == "reason") {
            s.reason = rest;
        } else if (what == "folder") {
            if (rest.empty() || rest[0] != '/' || !s.item_folder.empty()) return UNDO_FAILED;
            s.item_folder = rest;
        } else if (what == "newitem" || what == "item") {
            const size_t tab2 = rest.find('\t');
            const bool copied = what == "item";
            if (copied == (tab2 == std::string::npos)) return UNDO_FAILED;
            const std::string item = copied ? rest.substr(0, tab2) : rest;
            const std::string copy = copied ? rest.substr(tab2 + 1) : "";
            if (s.item_folder.empty() || !item_name(item) || (copied && !plain_name(copy))) return UNDO_FAILED;
            s.files.push_back({item, copy, true});
        } else if (what == "absent") {
            if (!data_set_name(rest)) return UNDO_FAILED;
            s.files.push_back({rest, {}});
        } else if (what == "present") {
            const size_t tab2 = rest.find('\t');
            if (tab2 == std::string::npos) return UNDO_FAILED;
            const std::string file = rest.substr(0, tab2), copy = rest.substr(tab2 + 1);
            if (!plain_name(copy) || !data_set_name(file)) return UNDO_FAILED;
            s.files.push_back({file, copy});
        } else {
            return UNDO_FAILED;
        }
    }
    return head ? UNDO_FAILED : UNDO_OK;
}

std::string path_in(const UndoSnapshot& s, const UndoFile& f) {
    return (f.item ? s.item_folder : s.dir) + "/" + f.name;
}

// The renames (and deletions) of a putting back whose copies are whole;
// each one is done at most once, so a second run after a crash goes on
// where the first stopped.
int finish_restore(const UndoSnapshot& s, std::string& failed_name) {
    const std::string prefix = data_dir_prefix();
    for (const UndoFile& f : s.files) {
        const std::string target = path_in(s, f);
        if (f.copy.empty() && f.item) {
            if (folder_remove(s.item_folder, f.name) != FOLDER_OK) {
                failed_name = target;
                return UNDO_FAILED;
            }
            continue;
        }
        if (f.copy.empty()) {
            const std::string dos_name = prefix + f.name;
            if (host_exists(target) && dos_delete(dos_name.c_str()) != DOS_OK) {
                failed_name = f.name;
                return UNDO_FAILED;
            }
            continue;
        }
        const std::string temp = target + RESTORE_SUFFIX;
        if (!host_exists(temp)) continue;
        if (host_rename_file(temp, target) != DOS_OK) {
            failed_name = f.name;
            return UNDO_FAILED;
        }
    }
    // Out of the list first, by a rename that a crash either made or did
    // not; what is left of the folder goes with the next snapshot's tidying.
    const std::string gone = root_of(s.dir) + "/" + PARTIAL_PREFIX + s.name;
    host_remove_dir(gone);
    if (!host_rename(s.folder, gone)) return UNDO_FAILED;
    host_remove_dir(gone);
    return UNDO_OK;
}

void remove_restore_copies(const UndoSnapshot& s) {
    for (const UndoFile& f : s.files)
        if (!f.copy.empty()) host_remove_file(path_in(s, f) + RESTORE_SUFFIX);
}

}  // namespace

std::vector<std::string> undo_snapshot_names() {
    const std::string dir = data_dir();
    if (dir.empty()) return {};
    return snapshot_names_in(root_of(dir));
}

int take_undo_snapshot(const char* reason) { return take_undo_snapshot(reason, UndoExtras{}); }

std::string undo_file_path(const UndoSnapshot& s, const UndoFile& f) { return path_in(s, f); }

int take_undo_snapshot(const char* reason, const UndoExtras& extras) {
    std::vector<std::string> more;
    for (const std::string& n : extras.dos_names)
        if (data_set_name(base_name(n))) more.push_back(n);
    std::vector<Group> groups = changeable_groups(more);
    const std::string home = data_dir();
    if (groups.empty() || home.empty()) return UNDO_FAILED;
    std::string real_home = home;
    if (char* real = ::realpath(home.c_str(), nullptr)) {
        real_home = real;
        std::free(real);
    }
    bool home_listed = false;
    for (const Group& g : groups) home_listed = home_listed || g.dir == real_home;
    if (!home_listed && !extras.items.empty()) groups.push_back(Group{real_home, {}});
    const std::string name = next_name(groups);
    for (size_t g = 0; g < groups.size(); ++g) {
        // The items go with the data directory's snapshot, the one an undo
        // puts back.
        if (take_group(groups[g], name, reason ? reason : "", groups[g].dir == real_home ? &extras : nullptr)) continue;
        // A snapshot is whole or not there, in every directory.
        for (size_t k = 0; k < g; ++k) host_remove_dir(root_of(groups[k].dir) + "/" + name);
        return UNDO_FAILED;
    }
    for (const Group& g : groups) prune(root_of(g.dir));
    return UNDO_OK;
}

int latest_undo_snapshot(UndoSnapshot& s) {
    s = UndoSnapshot{};
    const std::vector<std::string> names = undo_snapshot_names();
    if (names.empty()) return UNDO_NOTHING;
    return read_snapshot(data_dir(), names.back(), s);
}

bool undo_file_unchanged(const UndoSnapshot& s, const UndoFile& f) {
    const std::string path = path_in(s, f);
    const bool exists = host_exists(path);
    if (f.copy.empty()) return !exists;
    std::vector<unsigned char> now, then;
    return exists && host_read_data_file(path, now) && host_read_data_file(s.folder + "/" + f.copy, then) && now == then;
}

bool drop_unchanged_undo_snapshot() {
    // The snapshot just taken is the latest of each directory it copied.
    std::vector<UndoSnapshot> taken;
    for (const Group& g : changeable_groups()) {
        const std::vector<std::string> names = snapshot_names_in(root_of(g.dir));
        if (names.empty()) return false;
        UndoSnapshot s;
        if (read_snapshot(g.dir, names.back(), s) != UNDO_OK) return false;
        if (!taken.empty() && s.name != taken.front().name) return false;
        for (const UndoFile& f : s.files)
            if (!undo_file_unchanged(s, f)) return false;
        taken.push_back(std::move(s));
    }
    bool removed = !taken.empty();
    for (const UndoSnapshot& s : taken) removed = host_remove_dir(s.folder) && removed;
    return removed;
}

int restore_undo_snapshot(const UndoSnapshot& s, std::string& failed_name) {
    // Every copy read before the first file is touched: a snapshot that
    // lost a copy, or holds a link or anything but a file in its place,
    // changes nothing.
    for (const UndoFile& f : s.files) {
        std::vector<unsigned char> bytes;
        // A folder where a file is to go back cannot be replaced: found now,
        // not half way.
        if (host_is_dir(path_in(s, f)) || (!f.copy.empty() && !host_read_data_file(s.folder + "/" + f.copy, bytes))) {
            failed_name = f.name;
            return UNDO_FAILED;
        }
    }
    // The copies beside their names, each whole on the disk.
    for (const UndoFile& f : s.files) {
        if (f.copy.empty()) continue;
        const std::string temp = path_in(s, f) + RESTORE_SUFFIX;
        host_remove_file(temp);
        if (host_copy_file(s.folder + "/" + f.copy, temp) != DOS_OK) {
            remove_restore_copies(s);
            failed_name = f.name;
            return UNDO_FAILED;
        }
    }
    if (!write_host_text(s.folder + "/" + RESTORING, "")) {
        remove_restore_copies(s);
        failed_name = s.files.empty() ? std::string(MANIFEST) : s.files.front().name;
        return UNDO_FAILED;
    }
    return finish_restore(s, failed_name);
}

bool finish_interrupted_undo() {
    UndoSnapshot s;
    if (latest_undo_snapshot(s) != UNDO_OK) return false;
    if (host_exists(s.folder + "/" + RESTORING)) {
        std::string failed;
        return finish_restore(s, failed) == UNDO_OK;
    }
    remove_restore_copies(s);
    return false;
}

}  // namespace kem
