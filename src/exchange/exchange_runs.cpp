/*
 * Runs the exports to vCard and iCalendar text and the imports from them, kind by kind. An import
 * has two steps: a parse function fills a PendingImport without storing anything, then
 * store_pending_import opens the files of each kind, stores what is new or changed and closes them
 * again. An export opens each kind for reading, copies its entries out and closes it before the
 * next, since all kinds share kind_state. Outcomes gather in the ExchangeReport; once its failed
 * flag is set, the kinds still to be stored are skipped. Reasons for a failure come from
 * exchange_notices.last, which is cleared before the steps whose notice matters.
 */
#include "exchange/exchange_runs.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "addressbook/entry_store.h"
#include "addressbook/entry_text.h"
#include "comm/receive_run.h"
#include "comm/received_store.h"
#include "comm/run_kinds.h"
#include "platform/dos_files.h"
#include "exchange/entry_changes.h"
#include "exchange/entry_fields.h"
#include "schedule/calendar_data.h"
#include "screen/program_state.h"
#include "storage/entry_ids.h"
#include "storage/record_files.h"
#include "storage/record_texts.h"

namespace kem {

// Shared by all runs here: the code clears last before a step that may fail, and fail() or
// read_failure() puts what it then holds into the report. Without the clearing, an old notice
// would be given as the reason for a new failure.
ExchangeNotices exchange_notices;

namespace {

const char* kind_name(int kind) {
    switch (kind) {
    case KIND_TELEPHONE: return "telephone entries";
    case KIND_BUSINESS_CARD: return "business cards";
    case KIND_MEMO: return "memos";
    case KIND_SCHEDULE: return "schedule items";
    default: return "highlighted months";
    }
}


// The text of the entry at index position pos as the record files keep
// it (the record cache only for a record not kept).
const uint8_t* kept_text_at(int pos) {
    static const EntryText empty{};
    // Record numbers in the index count from 1 and slots from 0, so number 5 is slot 4. Number 0
    // gives -1, which is not looked up and yields the empty text.
    const int slot = index_record_number(index_word(pos)) - 1;
    const uint8_t* r = slot >= 0 ? record_text(slot) : nullptr;
    return r ? r : empty.data();
}

void message(ExchangeReport& report, const std::string& file, int line, const std::string& text) {
    report.messages.push_back(format_text("%s:%d: %s", file.c_str(), line, text.c_str()));
}

// What a stored entry or item lost or changed on its way in.
void note_stored(const std::string& file, int line, int cut, int transliterated, int unknown,
                 const std::vector<std::string>& notes, ExchangeReport& report) {
    bool named_cut = false;
    // A note that already speaks of "383 bytes" explains the cut, so the general message about it
    // is left out below; the cut is still counted. Changing that wording in the notes would bring
    // the cut up twice.
    for (const std::string& n : notes) named_cut = named_cut || n.find("383 bytes") != std::string::npos;
    if (cut > 0) {
        ++report.cut;
        if (!named_cut) message(report, file, line, format_text("cut at 383 bytes (%d bytes left out)", cut));
    }
    for (const std::string& n : notes) message(report, file, line, n);
    report.transliterated += transliterated;
    report.unknown += unknown;
    if (transliterated > 0)
        message(report, file, line,
                format_text("%d character%s came in as %s plain Latin form", transliterated, transliterated == 1 ? "" : "s",
                       transliterated == 1 ? "its" : "their"));
    if (unknown > 0)
        message(report, file, line,
                format_text("%d character%s the diary cannot show came in as \"?\"", unknown, unknown == 1 ? "" : "s"));
}

void refuse(ExchangeReport& report, const std::string& file, int line, const std::string& reason) {
    // A refusal concerns one entry and the run goes on, unlike fail(), which sets the failed flag
    // and so ends the import.
    ++report.refused;
    message(report, file, line, "not imported: " + reason);
}

// The end of a kind's run after a failed store: the notice's text when
// one came up.
void fail(ExchangeReport& report, const std::string& file, int line, const char* what) {
    report.failed = true;
    std::string why = exchange_notices.last.empty() ? what : exchange_notices.last;
    message(report, file, line, "stopped: " + why);
}

// The kind's files opened for storing; false (reported) when they cannot be had.
bool open_for_import(int kind, const std::string& file, ExchangeReport& report) {
    if (open_run_kind(kind, true) == 0) return true;
    // The close is needed after a failed opening too, as the opening may have got part of the way.
    close_run_kind(kind, true);
    fail(report, file, 0, "the files could not be opened (or the disk is full)");
    return false;
}

// The run's last group committed, then the files closed.  A failed commit
// was reported (the notice's text ends the kind's lines).
void close_after_import(int kind, int imported, int duplicates, const std::string& file, ExchangeReport& report,
                        int updated = 0) {
    exchange_notices.last.clear();
    // The calendar is left out because store_months begins no store run. When the kind has already
    // failed, the run is still ended here, but no second reason is reported.
    if (kind != KIND_CALENDAR && end_store_run() != 0 && !report.failed) {
        fail(report, file, 0, "the last entries could not be written");
    }
    close_run_kind(kind, true);
    report.imported += imported;
    report.duplicates += duplicates;
    report.updated += updated;
    report.lines.push_back(format_text("%s: %d imported, %d duplicate%s skipped", kind_name(kind), imported, duplicates,
                                       duplicates == 1 ? "" : "s") +
                           (updated ? format_text(", %d updated", updated) : std::string()));
}

// The entry of the open pair that holds the UID an entry came with, -1 none.
int holder_of(const std::string& uid) { return uid.empty() ? -1 : find_entry_uid(uid); }

// Entries of one kind of the book (telephone, cards, memos).
void store_book_kind(int kind, const std::vector<ImportedEntry>& entries, const std::string& file,
                     ExchangeReport& report) {
    // The list mixes the three kinds of the book, so it is searched first: the files of a kind
    // that the import does not touch are never opened.
    bool any = false;
    for (const ImportedEntry& e : entries) any = any || e.kind == kind;
    if (!any || report.failed) return;
    if (!open_for_import(kind, file, report)) return;
    // The entries are committed in groups: an import is one run of stores.
    begin_store_run();
    // Starts with the keys of what the pair already holds and grows with each entry stored, so an
    // entry that comes twice in the same file is also caught as a duplicate.
    std::set<std::string> stored;
    stored_keys(kind, stored);
    int imported = 0, duplicates = 0, updated = 0;
    for (const ImportedEntry& e : entries) {
        if (e.kind != kind) continue;
        std::array<uint8_t, RECORD_SIZE> text = e.text;
        // The text has to be tidied before its key is made; otherwise it could differ from the
        // stored form of the same entry and come in a second time.
        normalize_entry(text.data());
        const std::string key = entry_key(text.data());
        // A UID that is already held decides before the text does. Without a holder, an equal text
        // is a duplicate even if its mark differs; with one, text and mark must both be equal, so
        // an entry whose mark alone changed is updated in place.
        const int holder = holder_of(e.uid);
        if (holder < 0 && stored.count(key)) {
            ++duplicates;
            continue;
        }
        if (holder >= 0 && stored_content_key(kind, holder) == book_content_key(text.data(), e.marked)) {
            ++duplicates;
            continue;
        }
        // Only a new entry needs room. With 15000 entries stored, one that has a holder can still
        // be changed.
        if (holder < 0 && kind_state.entry_count >= MAX_ENTRIES) {
            fail(report, file, e.line, "DATA FULL !! (15000 entries)");
            break;
        }
        exchange_notices.last.clear();
        int position = -1;
        const int r = holder >= 0 ? change_book_entry(kind, holder, text.data(), e.marked, position)
                                  : store_book_entry(kind, text.data(), e.marked, e.uid, position);
        commit_open_pair();
        if (r == CHANGE_OK) {
            ++(holder >= 0 ? updated : imported);
            stored.insert(key);
            note_stored(file, e.line, e.cut, e.transliterated, e.unknown, e.left_out, report);
        } else if (r == CHANGE_REFUSED) {
            // The kind does not take this text, but the files are sound, so the loop goes on with
            // the next entry. Any other bad result stops the kind.
            refuse(report, file, e.line, "the diary does not keep this text");
        } else {
            fail(report, file, e.line, "the entry could not be written");
            break;
        }
    }
    close_after_import(kind, imported, duplicates, file, report, updated);
}

void store_schedule(const std::vector<ImportedItem>& items, const std::string& file, ExchangeReport& report) {
    if (items.empty() || report.failed) return;
    if (!open_for_import(KIND_SCHEDULE, file, report)) return;
    begin_store_run();
    std::set<std::string> stored;
    stored_keys(KIND_SCHEDULE, stored);
    int imported = 0, duplicates = 0, updated = 0;
    for (const ImportedItem& it : items) {
        ScheduleItem item = it.item;
        // Made while the item still has the alarm it came with. If the alarm is dropped further
        // down, the item is looked up again under a new key.
        const std::string key = schedule_item_key(item);
        const int holder = holder_of(it.uid);
        if (holder < 0 && stored.count(key)) {
            ++duplicates;
            continue;
        }
        if (holder >= 0) {
            // The item it came from before: changed in place.
            if (stored_content_key(KIND_SCHEDULE, holder) == schedule_content_key(item)) {
                ++duplicates;
                continue;
            }
            exchange_notices.last.clear();
            int position = -1;
            std::vector<std::string> notes = it.notes;
            int r = change_schedule_entry(holder, item, position);
            if (r == CHANGE_ALARM_TAKEN) {
                // The note has to be written before the alarm is cleared, because it prints the
                // time. The item is then tried once more without its alarm.
                notes.push_back(format_text("its alarm at %02d:%02d is left out: another item of the date rings then",
                                       item.alarm.hour, item.alarm.minute));
                item.alarm = ClockTime{};
                item.alarm_set = false;
                // Without its alarm it may be what came before.
                if (stored_content_key(KIND_SCHEDULE, holder) == schedule_content_key(item)) {
                    ++duplicates;
                    continue;
                }
                r = change_schedule_entry(holder, item, position);
            }
            commit_open_pair();
            if (r != CHANGE_OK) {
                fail(report, file, it.line, "the item could not be written");
                break;
            }
            ++updated;
            // The key is made again here instead of reusing the one from above, since the alarm
            // may have been dropped since then.
            stored.insert(schedule_item_key(item));
            note_stored(file, it.line, it.cut, it.transliterated, it.unknown, notes, report);
            continue;
        }
        if (kind_state.entry_count >= MAX_SCHEDULE_ENTRIES) {
            fail(report, file, it.line, "DATA FULL !! (2500 schedule items)");
            break;
        }
        exchange_notices.last.clear();
        int position = -1;
        // Stays set across both attempts below, so that the item keeps its UID when it is stored
        // without its alarm. Each way out has to clear it, the duplicate's continue included.
        give_next_entry_uid(it.uid);
        int r = store_received_schedule_item(item, 0, position);
        std::vector<std::string> notes = it.notes;
        if (r == RECEIVED_ALARM_TAKEN) {
            // Two meetings at one time, each with its reminder: the second
            // one comes in all the same, without its alarm (and is a
            // duplicate when it came so before).
            notes.push_back(format_text("its alarm at %02d:%02d is left out: another item of the date rings then",
                                   item.alarm.hour, item.alarm.minute));
            item.alarm = ClockTime{};
            item.alarm_set = false;
            // Say an earlier import left out this item's 10:15 alarm. The key with the alarm is
            // then not among the stored ones, and the clash comes up again, but the key without it
            // is found and the item counts as a duplicate.
            if (stored.count(schedule_item_key(item))) {
                give_next_entry_uid("");
                ++duplicates;
                continue;
            }
            r = store_received_schedule_item(item, 0, position);
        }
        give_next_entry_uid("");
        commit_open_pair();
        if (r == RECEIVED_STORED) {
            ++imported;
            stored.insert(key);
            note_stored(file, it.line, it.cut, it.transliterated, it.unknown, notes, report);
        } else {
            fail(report, file, it.line, "the item could not be written");
            break;
        }
    }
    close_after_import(KIND_SCHEDULE, imported, duplicates, file, report, updated);
}

void store_months(const std::vector<ImportedMonth>& months, const std::string& file, ExchangeReport& report) {
    if (months.empty() || report.failed) return;
    // Each month is refused on its own, so that the report gives the line of every one, and the
    // calendar is not opened at all.
    if (kind_state.secret_set_active) {
        for (const ImportedMonth& m : months) refuse(report, file, m.line, "the secret area has no calendar");
        return;
    }
    if (!open_for_import(KIND_CALENDAR, file, report)) return;
    int imported = 0, duplicates = 0;
    for (const ImportedMonth& m : months) {
        int index = -1;
        // The table keeps years as an offset from YEAR_BASE. A month that is in the table but has
        // no highlighted day counts as free and is stored like a new one.
        if (find_calendar_month(m.year - YEAR_BASE, m.month, index) == 0 && month_day_bits(index) != 0) {
            if (month_day_bits(index) == m.day_bits) {
                ++duplicates;
            } else {
                // As a receive run does: a month with highlights keeps its own.
                refuse(report, file, m.line,
                       format_text("%04d-%02d already has highlighted days; kept as it is", m.year, m.month));
            }
            continue;
        }
        exchange_notices.last.clear();
        const int r = store_received_month(m.year, m.month, m.day_bits);
        if (r == MONTH_STORED) {
            ++imported;
        } else {
            fail(report, file, m.line, r == MONTH_NO_ROOM ? "DATA FULL !! (the calendar holds no more months)"
                                                          : "the calendar could not be written");
            break;
        }
    }
    close_after_import(KIND_CALENDAR, imported, duplicates, file, report);
}

// A kind without either of its files in a directory that is there holds
// nothing: an export reads it as empty and makes no files for it.  (A
// drive or directory that is not there is left to the opening's notice.)
bool kind_files_absent(int kind) {
    // The state is set up and the kind selected first, because that is what gives kind_state the
    // file names tested below. One file of the two being there is enough to make this false, and
    // the opening then deals with the pair.
    init_kind_state();
    select_kind_files(kind);
    std::string path;
    if (dos_host_path(kind_state.data_name.data(), path) != DOS_OK) return false;
    return !dos_exists(kind_state.data_name.data()) && !dos_exists(kind_state.index_name.data());
}

// An export that cannot read a kind's files: the notice that said why.
int read_failure(int kind, ExchangeReport& report) {
    close_run_kind(kind, false);
    // Sets the failed flag but adds to lines, not messages, since an export has no input file or
    // line to point at.
    report.failed = true;
    std::string why = exchange_notices.last.empty() ? "" : " (" + exchange_notices.last + ")";
    report.lines.push_back(format_text("%s: the files could not be read%s", kind_name(kind), why.c_str()));
    return -1;
}

void report_errors(const std::string& file, const std::vector<ExchangeError>& errors, ExchangeReport& report) {
    for (const ExchangeError& e : errors) message(report, file, e.line, e.text);
}

}  // namespace

// Walks the chosen kinds in order and appends each entry to out.text. After every entry
// out.full_piece() gets the chance to pass on what has gathered; when it returns false the kind is
// closed and the export ends with EXPORT_UNWRITTEN, without counting that kind as written.
int export_vcard(int kinds, ExportOut& out, ExchangeReport& report) {
    ExchangeTitles titles;
    load_exchange_titles(titles);
    VcardWriter writer(titles);
    std::string& text = out.text;
    for (int kind = KIND_TELEPHONE; kind <= KIND_BUSINESS_CARD; ++kind) {
        if (!(kinds & (kind == KIND_TELEPHONE ? EXPORT_TELEPHONE : EXPORT_CARDS))) continue;
        exchange_notices.last.clear();
        if (kind_files_absent(kind)) {
            report.lines.push_back(format_text("%s: 0 written", kind_name(kind)));
            continue;
        }
        if (open_run_kind(kind, false) != 0) return read_failure(kind, report);
        int n = 0;
        out.make_room(static_cast<size_t>(kind_state.entry_count));
        // The texts kept since the load: the file was read once, in slot order.
        for (int pos = 0; pos < kind_state.entry_count; ++pos, ++n) {
            writer.append(text, kind, kept_text_at(pos), (index_word(pos) & mark_bit) != 0, entry_uid(pos));
            if (!out.full_piece()) {
                close_run_kind(kind, false);
                report.failed = true;
                return EXPORT_UNWRITTEN;
            }
        }
        close_run_kind(kind, false);
        report.written += n;
        report.lines.push_back(format_text("%s: %d written", kind_name(kind), n));
    }
    return EXPORT_DONE;
}

namespace {

// An export held whole in memory.
class WholeText : public ExportOut {
    // Takes nothing away and reports success, so the text stays where it is and goes on growing
    // until the export is done.
    bool take(std::string&) override { return true; }
};

}  // namespace

int export_vcard_text(int kinds, std::string& text, ExchangeReport& report) {
    WholeText out;
    const int e = export_vcard(kinds, out, report);
    text = std::move(out.text);
    return e;
}

int export_ical_text(std::string& text, ExchangeReport& report) {
    // Everything is copied into this before the text is built, because the next kind's opening
    // replaces the state that the entries are read from.
    CalendarOut out;
    exchange_notices.last.clear();
    const bool no_schedule = kind_files_absent(KIND_SCHEDULE);
    if (!no_schedule && open_run_kind(KIND_SCHEDULE, false) != 0) return read_failure(KIND_SCHEDULE, report);
    for (int pos = 0; !no_schedule && pos < kind_state.entry_count; ++pos) {
        CalendarItemOut it;
        std::memcpy(it.entry.data(), schedule_entry(pos), SCHEDULE_ENTRY_SIZE);
        // Makes the text empty from the start, so an item whose record cannot be had is still
        // exported, with its dates and no text.
        it.text[0] = TEXT_END;
        if (const uint8_t* r = record_text(entry_slot(it.entry.data()))) std::memcpy(it.text.data(), r, RECORD_SIZE);
        it.uid = entry_uid(pos);
        out.items.push_back(it);
    }
    if (!no_schedule) close_run_kind(KIND_SCHEDULE, false);
    const bool no_memos = kind_files_absent(KIND_MEMO);
    if (!no_memos && open_run_kind(KIND_MEMO, false) != 0) return read_failure(KIND_MEMO, report);
    for (int pos = 0; !no_memos && pos < kind_state.entry_count; ++pos) {
        CalendarMemoOut m;
        std::memcpy(m.text.data(), kept_text_at(pos), RECORD_SIZE);
        m.marked = (index_word(pos) & mark_bit) != 0;
        m.uid = entry_uid(pos);
        out.memos.push_back(m);
    }
    if (!no_memos) close_run_kind(KIND_MEMO, false);
    int days = 0;
    if (!kind_state.secret_set_active) {
        if (open_run_kind(KIND_CALENDAR, false) == 0) {
            for (int i = 0; i < calendar_data.month_count; ++i) {
                const uint32_t bits = month_day_bits(i);
                if (bits == 0) continue;
                // An entry of the table takes 6 bytes, the year's offset first and the month
                // second: the entry with i = 3 begins at byte 18, with its month at byte 19.
                const size_t at = static_cast<size_t>(i) * 6;
                out.months.push_back({calendar_data.table[at] + YEAR_BASE, calendar_data.table[at + 1], bits, {}});
                // Each pass clears the lowest bit that is set, so the passes count the days: 1011
                // in binary becomes 1010, 1000 and 0, which is three days.
                for (uint32_t b = bits; b; b &= b - 1) ++days;
            }
        }
        close_run_kind(KIND_CALENDAR, false);
    }
    DosDate d;
    DosTime t;
    get_dos_date(d);
    get_dos_time(t);
    std::string error;
    if (!build_calendar_text(out, d, t, text, error)) {
        report.failed = true;
        report.lines.push_back(error);
        return -1;
    }
    report.written += static_cast<int>(out.items.size() + out.memos.size()) + days;
    report.lines.push_back(format_text("schedule items: %zu written", out.items.size()));
    report.lines.push_back(format_text("memos: %zu written", out.memos.size()));
    if (!kind_state.secret_set_active) report.lines.push_back(format_text("highlighted days: %d written", days));
    return 0;
}

int import_exit_code(const ExchangeReport& report) {
    // 0 means that nothing was refused, 3 that some entries were refused while others came in or
    // were there already, and 1 a failure. With 5 imported and 2 refused the result is 3; with
    // nothing imported, no duplicates and 2 refused it is 1.
    if (report.failed) return 1;
    if (report.refused == 0) return 0;
    return report.imported + report.duplicates > 0 ? 3 : 1;
}

int parse_vcard_import(const std::string& data, PendingImport& pending, ExchangeReport& report) {
    std::vector<VcardCard> cards;
    std::vector<ExchangeError> errors;
    const bool any = parse_vcard_file(data, cards, errors);
    report_errors(pending.file, errors, report);
    if (!any) return IMPORT_BAD_FILE;
    ExchangeTitles titles;
    load_exchange_titles(titles);
    for (const VcardCard& c : cards) {
        ImportedEntry e;
        std::string reason;
        // A card that cannot become an entry is refused by itself, and the others still go into
        // pending.
        if (vcard_to_entry(c, titles, e, reason)) pending.entries.push_back(e);
        else refuse(report, pending.file, c.line, reason);
    }
    return IMPORT_PARSED;
}

int parse_ical_import(const std::string& data, PendingImport& pending, ExchangeReport& report) {
    std::vector<ExchangeError> errors;
    const bool any = parse_calendar_text(data, pending.calendar, errors);
    // The file's own faults (vCalendar 1.0, say) count as refusals when
    // the rest of it came in.
    for (const ExchangeError& e : errors) {
        // When nothing in the file could be used, the errors are only messages and the caller
        // learns of it through IMPORT_BAD_FILE; refusals are counted only for a file that was
        // otherwise read.
        if (any) refuse(report, pending.file, e.line, e.text);
        else message(report, pending.file, e.line, e.text);
    }
    if (!any) return IMPORT_BAD_FILE;
    report_errors(pending.file, pending.calendar.notes, report);
    for (const ExchangeError& e : pending.calendar.refused) refuse(report, pending.file, e.line, e.text);
    report.cancelled += pending.calendar.cancelled;
    // Memos from a calendar file join the entries of the book, so store_book_kind stores them with
    // the same duplicate and UID rules as the rest.
    for (const ImportedEntry& m : pending.calendar.memos) pending.entries.push_back(m);
    return IMPORT_PARSED;
}

void store_pending_import(const PendingImport& pending, ExchangeReport& report) {
    // Each kind goes through the whole list and picks its own entries. A failure in one makes the
    // later ones return at once, while what was stored before it stays.
    for (int kind = KIND_TELEPHONE; kind <= KIND_MEMO; ++kind) store_book_kind(kind, pending.entries, pending.file, report);
    store_schedule(pending.calendar.items, pending.file, report);
    store_months(pending.calendar.months, pending.file, report);
    sort_messages(pending.file, report);
}

void sort_messages(const std::string& file, ExchangeReport& report) {
    // What was said while reading and while storing, in the file's order.
    auto line_of = [&file](const std::string& m) {
        // Reads the number behind the file name: "a.vcf:12: text" gives 12. A message that does
        // not begin with this file's name gives 0 and so comes before those with a line number.
        return m.compare(0, file.size() + 1, file + ":") == 0 ? std::atoi(m.c_str() + file.size() + 1) : 0;
    };
    // The sort must be stable, so that several messages about one line keep the order in which
    // they were said.
    std::stable_sort(report.messages.begin(), report.messages.end(),
                     [&](const std::string& a, const std::string& b) { return line_of(a) < line_of(b); });
}

}  // namespace kem
