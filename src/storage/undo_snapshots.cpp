#include "storage/undo_snapshots.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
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

// The data directory: where the settings file and the lock file lie.
std::string data_dir() {
    std::string path;
    if (dos_host_path(prog.settings_name.data(), path) != 0) return {};
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string undo_root() {
    const std::string dir = data_dir();
    return dir.empty() ? std::string() : dir + "/" + UNDO_FOLDER;
}

// The files a receive run or an import may change: the record pairs of
// both areas and the calendar with its reserve file.
std::vector<std::string> changeable_files() {
    std::vector<std::string> names;
    auto add = [&](const char* n) {
        if (!n[0]) return;
        for (const std::string& x : names)
            if (x == n) return;
        names.emplace_back(n);
    };
    for (const auto& n : prog.file_names) add(n.data());
    for (const auto& n : prog.secret_names) add(n.data());
    // The UIDs of every pair's entries beside them.
    for (int i = FILE_TEL; i <= FILE_SCH; i += 2) {
        add(identity_file_name(prog.file_names[static_cast<size_t>(i)].data()).c_str());
        add(identity_file_name(prog.secret_names[static_cast<size_t>(i)].data()).c_str());
    }
    return names;
}

std::string base_name(const std::string& path) {
    const size_t slash = path.find_last_of("/\\:");
    return slash == std::string::npos ? path : path.substr(slash + 1);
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

// A list names only files of a data set (the ten extensions of its
// record and calendar files): one that names any other file is taken as
// damaged, so an undo never writes or deletes anything else.
bool data_set_name(const std::string& dos_name) {
    const size_t dot = dos_name.rfind('.');
    if (dot == std::string::npos || dos_name.find_first_of("/\\:", dot) != std::string::npos) return false;
    std::string ext = dos_name.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* e : DATA_FILE_EXTENSIONS)
        if (ext == e) return true;
    for (const char* e : SYNC_STATE_EXTENSIONS)
        if (ext == e) return true;
    return is_identity_extension(ext);
}

// An item of a shared folder: a plain name of a vCard or iCalendar file.
bool item_name(const std::string& name) {
    if (name.empty() || name[0] == '.' || name.find_first_of("/\t\n") != std::string::npos || name.size() < 5) return false;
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
    std::vector<std::string> names = undo_snapshot_names();
    for (size_t i = 0; i + UNDO_KEEP < names.size(); ++i) host_remove_dir(root + "/" + names[i]);
    // What a crash left while a snapshot was being made.
    for (const std::string& n : host_dir_names(root))
        if (n.compare(0, std::string(PARTIAL_PREFIX).size(), PARTIAL_PREFIX) == 0) host_remove_dir(root + "/" + n);
}

}  // namespace

std::vector<std::string> undo_snapshot_names() {
    std::vector<std::string> out;
    const std::string root = undo_root();
    if (root.empty()) return out;
    for (const std::string& n : host_dir_names(root))
        if (complete_name(n) && host_is_dir(root + "/" + n)) out.push_back(n);
    return out;
}

int take_undo_snapshot(const char* reason) { return take_undo_snapshot(reason, UndoExtras{}); }

std::string undo_file_path(const UndoSnapshot& s, const UndoFile& f) {
    if (f.item) return s.item_folder + "/" + f.dos_name;
    std::string path;
    return dos_host_path(f.dos_name.c_str(), path) == 0 ? path : f.dos_name;
}

int take_undo_snapshot(const char* reason, const UndoExtras& extras) {
    const std::string root = undo_root();
    if (root.empty() || !host_make_dir(root)) return UNDO_FAILED;
    std::string name = stamp_name();
    // The names sort in the order the snapshots were taken: a second one
    // in the same second, or one after the clock was set back, goes behind
    // the latest with a number.
    const std::vector<std::string> names = undo_snapshot_names();
    if (!names.empty() && names.back() >= name) {
        const std::string& last = names.back();
        const std::string stem = last.substr(0, name.size());
        const int n = last.size() > name.size() + 1 ? std::atoi(last.c_str() + name.size() + 1) : 1;
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "-%02d", n + 1);
        name = stem + suffix;
    }
    const std::string partial = root + "/" + PARTIAL_PREFIX + name;
    host_remove_dir(partial);
    if (!host_make_dir(partial)) return UNDO_FAILED;
    std::string manifest = std::string(MANIFEST_HEAD) + "\nreason\t" + (reason ? reason : "") + "\n";
    int number = 0;
    std::vector<std::string> files = changeable_files();
    for (const std::string& n : extras.dos_names)
        if (data_set_name(n)) files.push_back(n);
    for (const std::string& dos_name : files) {
        std::string path;
        if (dos_host_path(dos_name.c_str(), path) != 0 || !host_exists(path)) {
            manifest += "absent\t" + dos_name + "\n";
            continue;
        }
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%02d-", ++number);
        const std::string copy = prefix + base_name(path);
        if (host_copy_file(path, partial + "/" + copy) != DOS_OK) {
            host_remove_dir(partial);
            return UNDO_FAILED;
        }
        manifest += "present\t" + dos_name + "\t" + copy + "\n";
    }
    if (!extras.folder.empty() && !extras.items.empty()) {
        if (extras.folder[0] != '/' || extras.folder.find_first_of("\t\n") != std::string::npos) {
            host_remove_dir(partial);
            return UNDO_FAILED;
        }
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
            unsigned done = 0;
            const std::string copy = prefix + item;
            if (r != FOLDER_OK ||
                host_replace_file(partial + "/" + copy, bytes.data(), static_cast<unsigned>(bytes.size()), done, nullptr,
                                  nullptr, 0600) != DOS_OK ||
                done != bytes.size()) {
                host_remove_dir(partial);
                return UNDO_FAILED;
            }
            manifest += "item\t" + item + "\t" + copy + "\n";
        }
    }
    if (!write_host_text(partial + "/" + MANIFEST, manifest) || !host_rename(partial, root + "/" + name)) {
        host_remove_dir(partial);
        return UNDO_FAILED;
    }
    prune(root);
    return UNDO_OK;
}

int latest_undo_snapshot(UndoSnapshot& s) {
    s = UndoSnapshot{};
    const std::vector<std::string> names = undo_snapshot_names();
    if (names.empty()) return UNDO_NOTHING;
    s.name = names.back();
    s.folder = undo_root() + "/" + s.name;
    std::vector<unsigned char> bytes;
    if (!host_read_file(s.folder + "/" + MANIFEST, bytes)) return UNDO_FAILED;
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
            const std::string item = what == "item" && tab2 != std::string::npos ? rest.substr(0, tab2) : rest;
            const std::string copy = what == "item" && tab2 != std::string::npos ? rest.substr(tab2 + 1) : "";
            if (s.item_folder.empty() || !item_name(item)) return UNDO_FAILED;
            if (what == "item" && (copy.empty() || copy.find('/') != std::string::npos || copy[0] == '.')) return UNDO_FAILED;
            s.files.push_back({item, copy, true});
        } else if (what == "absent") {
            if (!data_set_name(rest)) return UNDO_FAILED;
            s.files.push_back({rest, {}});
        } else if (what == "present") {
            const size_t tab2 = rest.find('\t');
            if (tab2 == std::string::npos) return UNDO_FAILED;
            const std::string copy = rest.substr(tab2 + 1);
            if (copy.empty() || copy.find('/') != std::string::npos || copy[0] == '.') return UNDO_FAILED;
            if (!data_set_name(rest.substr(0, tab2))) return UNDO_FAILED;
            s.files.push_back({rest.substr(0, tab2), copy});
        } else {
            return UNDO_FAILED;
        }
    }
    return head ? UNDO_FAILED : UNDO_OK;
}

bool undo_file_unchanged(const UndoSnapshot& s, const UndoFile& f) {
    if (f.item) {
        std::string now;
        const int r = folder_read(s.item_folder, f.dos_name, now);
        if (f.copy.empty()) return r == FOLDER_MISSING;
        std::vector<unsigned char> then;
        return r == FOLDER_OK && host_read_file(s.folder + "/" + f.copy, then) &&
               now == std::string(then.begin(), then.end());
    }
    std::string path;
    const bool exists = dos_host_path(f.dos_name.c_str(), path) == 0 && host_exists(path);
    if (f.copy.empty()) return !exists;
    std::vector<unsigned char> now, then;
    return exists && host_read_file(path, now) && host_read_file(s.folder + "/" + f.copy, then) && now == then;
}

bool drop_unchanged_undo_snapshot() {
    UndoSnapshot s;
    if (latest_undo_snapshot(s) != UNDO_OK) return false;
    for (const UndoFile& f : s.files)
        if (!undo_file_unchanged(s, f)) return false;
    return host_remove_dir(s.folder);
}

int restore_undo_snapshot(const UndoSnapshot& s, std::string& failed_name) {
    // Every copy read before the first file is touched: a snapshot that
    // lost a copy changes nothing.
    std::vector<std::vector<unsigned char>> contents(s.files.size());
    for (size_t i = 0; i < s.files.size(); ++i) {
        if (s.files[i].copy.empty()) continue;
        if (!host_read_file(s.folder + "/" + s.files[i].copy, contents[i])) {
            failed_name = s.files[i].dos_name;
            return UNDO_FAILED;
        }
    }
    for (size_t i = 0; i < s.files.size(); ++i) {
        const UndoFile& f = s.files[i];
        if (f.item) {
            const std::vector<unsigned char>& b = contents[i];
            const int r = f.copy.empty() ? folder_remove(s.item_folder, f.dos_name)
                                         : folder_write(s.item_folder, f.dos_name, std::string(b.begin(), b.end()));
            if (r != FOLDER_OK) {
                failed_name = undo_file_path(s, f);
                return UNDO_FAILED;
            }
            continue;
        }
        if (f.copy.empty()) {
            if (dos_exists(f.dos_name.c_str()) && dos_delete(f.dos_name.c_str()) != DOS_OK) {
                failed_name = f.dos_name;
                return UNDO_FAILED;
            }
            continue;
        }
        unsigned done = 0;
        const std::vector<unsigned char>& b = contents[i];
        if (dos_replace_file(f.dos_name.c_str(), b.data(), static_cast<unsigned>(b.size()), done) != DOS_OK ||
            done != b.size()) {
            failed_name = f.dos_name;
            return UNDO_FAILED;
        }
    }
    host_remove_dir(s.folder);
    host_sync_dir(undo_root());
    return UNDO_OK;
}

}  // namespace kem
