// Undo for the runs that store what came from elsewhere (a receive run,
// an import): before the first change the files the run may change are
// copied into a snapshot folder of their directory,
// .kemtool-undo/<YYYY-MM-DDTHH-MM-SS>/, and the latest snapshot of the data
// directory can be put back.  The last five are kept.  When FILE CHANGE
// has put the data files into another directory, the files of each
// directory go into a snapshot of that directory, under one name.
//
// A snapshot is made under a hidden name and renamed when every copy and
// its list are on the disk, so a crash leaves either a whole snapshot or
// none.  The list (MANIFEST) names each file of the data set by its plain
// name in that directory and whether it existed: putting a snapshot back
// replaces the files that existed and deletes those that did not, so the
// directory holds what it held before the run.  A list that names anything
// else (a folder, a drive, a file of another set) is damage, and the
// snapshot is left alone.
//
// Putting back is all or nothing across a crash: every file is first
// copied beside its name, then a mark in the snapshot says that the copies
// are whole, and only then are they renamed over the names.  A program that
// starts and finds the mark finishes the renames.
#pragma once
#include <string>
#include <vector>

namespace kem {

constexpr const char* UNDO_FOLDER = ".kemtool-undo";
constexpr int UNDO_KEEP = 5;

enum UndoResult : int {
    UNDO_OK = 0,
    UNDO_FAILED = -1,   // a copy or a file could not be written (nothing was left half done)
    UNDO_NOTHING = -2,  // no snapshot to put back
};

// The extensions of the files in which a sync keeps what both sides held
// when they last agreed (the vCard and the iCalendar sync of a data set).
constexpr const char* SYNC_STATE_EXTENSIONS[2] = {"VSY", "ISY"};

// What a run changes besides the record files and their identity files:
// further files of the data set (by DOS name, one of the extensions
// above) and the items of a folder shared with other programs (by their
// plain names in folder, a host path), which a sync writes.  The items'
// copies go into the data directory's snapshot.
struct UndoExtras {
    std::vector<std::string> dos_names;
    std::string folder;
    std::vector<std::string> items;
};

// Copies the record files of both areas with their identity files and the
// calendar files of the data set now named, and the extras, into a new
// snapshot; reason is written into its list ("receive run", "import of
// contacts.vcf").  UNDO_OK or UNDO_FAILED.
int take_undo_snapshot(const char* reason);
int take_undo_snapshot(const char* reason, const UndoExtras& extras);

struct UndoFile {
    std::string name;  // its plain name in the data directory, or in the item folder
    std::string copy;  // the copy's name in the snapshot, empty when the file did not exist
    bool item = false;  // an item of the shared folder
};
struct UndoSnapshot {
    std::string dir;     // the data directory (host path)
    std::string folder;  // the snapshot's folder (host path)
    std::string name;    // its time stamp
    std::string reason;
    std::string item_folder;  // the shared folder whose items it keeps, "" none
    std::vector<UndoFile> files;
};
// The host path of a snapshot's file.
std::string undo_file_path(const UndoSnapshot& snapshot, const UndoFile& file);
// The latest whole snapshot.  UNDO_OK, UNDO_NOTHING, or UNDO_FAILED when
// its list cannot be read.
int latest_undo_snapshot(UndoSnapshot& snapshot);
// Puts the snapshot's files back (all of them or, across a crash, none
// until the next start finishes it; the files that did not exist deleted)
// and removes the snapshot.  On UNDO_FAILED failed_name names the file
// that could not be put back; the snapshot stays, so the undo can be run
// again.
int restore_undo_snapshot(const UndoSnapshot& snapshot, std::string& failed_name);
// At start-up, under the lock: a putting back that a crash cut short after
// its copies were whole is finished, and the copies of one cut short
// before are removed.  True when a putting back was finished.
bool finish_interrupted_undo();

// Whether the file is now as the snapshot keeps it (absent when it did
// not exist).
bool undo_file_unchanged(const UndoSnapshot& snapshot, const UndoFile& file);
// Removes the latest snapshot when every file is still as it keeps it (a
// run that stored nothing): an undo then goes back to a run that did
// change something.  True when it was removed.
bool drop_unchanged_undo_snapshot();

// The snapshot folders, oldest first.
std::vector<std::string> undo_snapshot_names();

}  // namespace kem
