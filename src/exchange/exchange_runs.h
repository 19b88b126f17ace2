// The command line's export and import runs over the files of the area
// now selected: the telephone directory and the business cards as vCard,
// the schedule, the memos and the calendar's highlights as iCalendar.
// Imports store through the same routines as a receive run, as one run of
// stores whose entries are committed in groups (a crash loses at most the
// group under way).  An entry keeps the UID it came with; one whose UID an
// entry of its kind holds already is that entry again: changed in place
// when it differs, else a duplicate.  Another entry equal to one already
// stored (its text and, for a schedule item, its dates and times) is
// counted as a duplicate and not stored again.
#pragma once
#include <string>
#include <vector>

#include "exchange/ical_format.h"
#include "exchange/vcard_format.h"

namespace kem {

enum ExportKinds : int { EXPORT_TELEPHONE = 1, EXPORT_CARDS = 2, EXPORT_BOTH = 3 };

// What a run did, for the report: a summary line per kind, and a message
// "FILE:LINE: ..." per refusal and per thing left out, cut or changed.
struct ExchangeReport {
    std::vector<std::string> lines;     // the summary
    std::vector<std::string> messages;  // FILE:LINE: ...
    int written = 0;
    int imported = 0;
    int duplicates = 0;
    int updated = 0;         // entries found by their UID and changed in place
    int refused = 0;
    int cut = 0;             // entries cut at the 383-byte limit
    int transliterated = 0;  // characters that came in as a plain form
    int unknown = 0;         // characters that came in as "?"
    int cancelled = 0;       // cancelled events, left out
    bool failed = false;     // the run could not go on (a write failed, the file is full)
};

// Where an export's text goes while it is made: the cards gather in text,
// and whenever it holds piece bytes or more, take is given it to write
// away (and to empty).  With piece 0 the whole text stays in text.
class ExportOut {
public:
    explicit ExportOut(size_t piece = 0) : piece_(piece) {}
    virtual ~ExportOut() = default;
    std::string text;
    // Hands on what text holds once it has grown to a piece; false when
    // it could not be written away (the export stops).
    bool full_piece() { return piece_ == 0 || text.size() < piece_ || take(text); }
    // Room taken at once for cards entries more (a card of a full record is
    // about 512 bytes), so that the text never moves while it grows: a
    // piece's worth and one card over it when written in pieces.
    void make_room(size_t cards) { text.reserve(piece_ ? piece_ + 8192 : text.size() + cards * 512); }

protected:
    // Writes text away and empties it; false when it could not.
    virtual bool take(std::string& text) = 0;

private:
    size_t piece_;
};
enum ExportResult : int { EXPORT_DONE = 0, EXPORT_UNREAD = -1, EXPORT_UNWRITTEN = -2 };
// The vCards of the kinds chosen (ExportKinds) into out: EXPORT_UNREAD
// (reported) when a kind's files could not be read, EXPORT_UNWRITTEN when
// out refused a piece.  What is left in out.text at the end is for the
// caller to write.
int export_vcard(int kinds, ExportOut& out, ExchangeReport& report);
// The same as one text.
int export_vcard_text(int kinds, std::string& text, ExchangeReport& report);
// The schedule, the memos and (open area only) the highlights as one text.
int export_ical_text(std::string& text, ExchangeReport& report);

enum ImportStage : int {
    IMPORT_PARSED = 0,
    IMPORT_BAD_FILE = -1,  // the file is not one of its format: nothing was stored
};
// The exit code an import's report calls for: 0 when everything was
// imported (a duplicate skipped counts as done), 3 when some was and some
// was refused, 1 when nothing was because of errors.
int import_exit_code(const ExchangeReport& report);
// A file's contents read into what is to be stored.
struct PendingImport {
    std::string file;  // as the user named it, for the messages
    std::vector<ImportedEntry> entries;  // telephone entries and cards (vCard)
    CalendarIn calendar;                 // items, memos, highlights (iCalendar)
};
// IMPORT_BAD_FILE after messages "FILE:LINE: ..." for every fault.
int parse_vcard_import(const std::string& data, PendingImport& pending, ExchangeReport& report);
int parse_ical_import(const std::string& data, PendingImport& pending, ExchangeReport& report);
// Stores what was read, kind by kind, in the order of the file.
void store_pending_import(const PendingImport& pending, ExchangeReport& report);
// The messages about file in the order of its lines.
void sort_messages(const std::string& file, ExchangeReport& report);

// The text of the notice box the last store showed, "" when none came up
// (set by the command line's stand-in for the key that closes it).
struct ExchangeNotices {
    std::string last;
};
extern ExchangeNotices exchange_notices;

}  // namespace kem
