/*
 * Holds the highlighted days in a table in memory, one entry for each month with its year byte,
 * month and 32 day bits, and carries it to and from the calendar file. open_calendar_data reads
 * the file into the table and keeps an image of its months in cal.saved. The get, set and store
 * functions change memory only; commit_calendar_data writes when the table differs from that image
 * and goes back to it on failure, while save_calendar_data writes and closes. A reserve file takes
 * up the part of CALENDAR_AREA that the calendar file does not use.
 */
#include "schedule/calendar_data.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/dos_files.h"
#include "screen/messages.h"
#include "storage/copies_aside.h"
#include "storage/record_files.h"

namespace kem {

CalendarData calendar_data;

// Assigns to the same object, so the reference cal below stays good.
void reset_calendar_data() { calendar_data = CalendarData{}; }

namespace {

CalendarData& cal = calendar_data;

// The filler of the reserve and probe files; only their lengths matter.
const std::array<uint8_t, CALENDAR_AREA> filler{};

// save_calendar_data also asks for the entry just after the last month, to put the end mark there,
// so the table needs room for one entry more than MAX_CALENDAR_MONTHS.
uint8_t* month_entry(int i) { return cal.table.data() + i * MONTH_ENTRY_SIZE; }

bool sound_month(int year_byte, int month) {
    return year_byte >= FIRST_YEAR - YEAR_BASE && year_byte <= LAST_YEAR - YEAR_BASE && month >= 1 && month <= 12;
}

// The bits of days that the month has: 28 to 31 of the 32.
uint32_t month_bits(int year_byte, int month) {
    int n = days_in_month(YEAR_BASE + year_byte, month);
    // Day 1 is the top bit, so the days are the upper n bits: 30 days give FFFFFFFCh. The test for
    // 32 avoids a shift by the full width, which C++ leaves undefined.
    return n >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> n);
}

uint32_t entry_bits(const uint8_t* e) {
    // Byte 2 comes first, so that day d is the bit 80000000h >> (d - 1), the same bit that
    // highlight_get finds by byte. set_entry_bits must keep to this order.
    return (uint32_t{e[2]} << 24) | (uint32_t{e[3]} << 16) | (uint32_t{e[4]} << 8) | uint32_t{e[5]};
}

void set_entry_bits(uint8_t* e, uint32_t bits) {
    e[2] = static_cast<uint8_t>(bits >> 24);
    e[3] = static_cast<uint8_t>(bits >> 16);
    e[4] = static_cast<uint8_t>(bits >> 8);
    e[5] = static_cast<uint8_t>(bits);
}

// Takes every sound month of what was read, wherever it stands: a bit
// flipped in one entry (a year byte become FFh, the end mark, among them)
// costs that entry and no other.  True when the file is as this program
// writes it: sound months, each once, and the end entry last.
bool take_months(const uint8_t* bytes, int count) {
    cal.table.fill(0);
    cal.month_count = 0;
    const int entries = count / MONTH_ENTRY_SIZE;
    // The last entry is looked at only when there is one and the length is a whole number of
    // entries. An empty file therefore counts as sound.
    bool sound = count % MONTH_ENTRY_SIZE == 0 && (entries == 0 || bytes[count - MONTH_ENTRY_SIZE] == CALENDAR_END);
    std::array<bool, 200 * 13> seen{};
    for (int i = 0; i < entries; ++i) {
        const uint8_t* b = bytes + i * MONTH_ENTRY_SIZE;
        // An end mark before the last entry marks the file as damaged, but the months after it are
        // still taken.
        if (b[0] == CALENDAR_END) {
            if (i != entries - 1) sound = false;
            continue;
        }
        size_t key = static_cast<size_t>(b[0] * 13 + b[1]);
        // sound_month has to be asked before seen[key]: a year byte of 254 would give 254 * 13 =
        // 3302, past the 2600 places of the array. Of two entries for one month the first wins.
        if (!sound_month(b[0], b[1]) || seen[key] || cal.month_count >= MAX_CALENDAR_MONTHS) {
            sound = false;
            continue;
        }
        seen[key] = true;
        uint8_t* e = month_entry(cal.month_count++);
        std::memcpy(e, b, MONTH_ENTRY_SIZE);
        // Bits of days the month does not have, such as February 30, are cleared and make the file
        // count as damaged.
        uint32_t bits = entry_bits(b) & month_bits(b[0], b[1]);
        if (bits != entry_bits(b)) sound = false;
        set_entry_bits(e, bits);
    }
    return sound;
}

// The whole file, up to a limit far above any calendar file's length;
// false on a read error.
bool read_whole(int h, std::vector<uint8_t>& bytes) {
    constexpr size_t LIMIT = 1 << 20;
    std::array<uint8_t, 4096> piece{};
    bytes.clear();
    while (bytes.size() < LIMIT) {
        unsigned done = 0;
        if (dos_read(h, piece.data(), static_cast<unsigned>(piece.size()), done) != DOS_OK) return false;
        if (done == 0) break;
        bytes.insert(bytes.end(), piece.begin(), piece.begin() + done);
    }
    return true;
}

// A damaged file goes aside before it is first written over or deleted;
// false after the failure was reported (the file then stays as it is).
bool set_damaged_file_aside() {
    // One copy is enough for each opening: once it is made, a write that fails and is tried again
    // does not copy a second time.
    if (!cal.damaged || cal.copied_aside) return true;
    const int e = copy_file_aside(cal.name.data(), damaged_suffix());
    if (e == 0) {
        cal.copied_aside = true;
        return true;
    }
    report_file_result(e, FILE_OP_WRITE);
    return false;
}

// The months that have a highlighted day, as the file holds them.
std::vector<uint8_t> months_image() {
    // The end entry is left out, and so is a month whose days were all cleared. Highlighting a day
    // in a new month and clearing it again thus gives an image equal to cal.saved, and nothing is
    // written.
    std::vector<uint8_t> image;
    for (int i = 0; i < cal.month_count; ++i) {
        const uint8_t* e = month_entry(i);
        if (entry_bits(e) != 0) image.insert(image.end(), e, e + MONTH_ENTRY_SIZE);
    }
    return image;
}

void copy_name(std::array<char, FILE_NAME_SIZE>& to, const char* from) {
    std::snprintf(to.data(), to.size(), "%s", from);
}

// A name in the directory of the calendar file.
void beside_calendar(const char* leaf, char* out, size_t size) {
    const char* name = cal.name.data();
    const char* rest = name[0] && name[1] == ':' ? name + 2 : name;
    const char* sep = std::strrchr(rest, '\\');
    const char* base = sep ? sep + 1 : rest;
    std::snprintf(out, size, "%.*s%s", static_cast<int>(base - name), name, leaf);
}

// SHORT is a write without an error that took fewer bytes than asked, which the callers treat as a
// full disk.
enum class Fill { OK, SHORT, FAILED };

struct FillResult {
    Fill fill = Fill::OK;
    int status = DOS_OK;
    int16_t critical = CRIT_NONE;
    // Tells the caller whether there is a file to delete, and whether a failure came from creating
    // the file or from writing it.
    bool created = false;
};

// Creates a file and writes n filler bytes into it.
FillResult create_filled(const char* name, int n) {
    FillResult r;
    dos.critical_error_code = CRIT_NONE;
    int h = -1;
    r.status = dos_create_new(name, h);
    r.critical = dos.critical_error_code;
    if (r.status != DOS_OK) {
        r.fill = Fill::FAILED;
        return r;
    }
    r.created = true;
    unsigned done = 0;
    // n must not be above CALENDAR_AREA, the length of filler.
    if (n > 0) r.status = dos_write(h, filler.data(), static_cast<unsigned>(n), done);
    r.critical = dos.critical_error_code;
    dos_close(h);
    // Write protection is tested before the byte count, so that a short write on a protected disk
    // is not taken for a full one.
    if (r.status != DOS_OK || r.critical == CRIT_WRITE_PROTECT)
        r.fill = Fill::FAILED;
    else if (done < static_cast<unsigned>(n))
        r.fill = Fill::SHORT;
    return r;
}

// A probe that could not be created or written for another reason than a
// full disk.  A directory that takes no new files is a write-protected disk
// here, not a reason to end the program.
void report_fill_failure(const FillResult& r) {
    // The probes have been deleted since the failure, so the code noted at that moment is put back
    // for the report.
    dos.critical_error_code = r.critical;
    if (r.created)
        report_file_result(r.status, FILE_OP_WRITE);
    else if (r.status == DOS_ACCESS_DENIED && r.critical == CRIT_NONE)
        notice_box(NOTICE_WRITE_PROTECT);
    else
        report_file_result(r.status, FILE_OP_OPEN);
}

void space_missing(int quiet) {
    if (quiet)
        close_calendar_data(1);
    else
        handle_disk_full(1);
    kind_state.space_short = 1;
}

}  // namespace

// Returns 0, or -1 after a failure. A missing file is no failure: the calendar opens empty.
int open_calendar_data(int reserve, int quiet) {
    copy_name(cal.name, prog.file_names[FILE_CAL].data());
    copy_name(cal.reserve_name, prog.file_names[FILE_CDM].data());
    cal.table.fill(0);
    cal.month_count = 0;
    cal.keep_file = false;
    cal.file_bytes = 0;
    cal.file_found = false;
    cal.open = false;
    cal.damaged = false;
    cal.copied_aside = false;
    cal.saved.clear();

    dos.critical_error_code = CRIT_NONE;
    int h = -1;
    int r = dos_open(cal.name.data(), OPEN_READ_WRITE, h);
    if (r == DOS_FILE_NOT_FOUND) {
        // Nothing highlighted yet: the file is written when there is.
        cal.open = true;
        return reserve ? reserve_calendar_space(CALENDAR_AREA, quiet) : 0;
    }
    if (r != DOS_OK) {
        // cal.open stays false here, so save, commit and close leave the unread file alone.
        cal.keep_file = true;
        if (r == DOS_ACCESS_DENIED) {
            // The calendar then has no months; the program goes on.
            int16_t crit = dos.critical_error_code;
            report_file_result(r, crit == CRIT_WRITE_PROTECT || crit == CRIT_NOT_READY ? FILE_OP_OPEN : FILE_OP_READ);
        }
        return -1;
    }
    std::vector<uint8_t> bytes;
    const bool read = read_whole(h, bytes);
    dos_close(h);
    if (!read) {
        cal.keep_file = true;
        report_file_result(DOS_ACCESS_DENIED, FILE_OP_READ);
        return -1;
    }
    const int done = static_cast<int>(bytes.size());
    cal.damaged = !take_months(bytes.data(), done);
    // A damaged file may yield no months at all; keep_file stops close_calendar_data from deleting
    // it as empty.
    cal.keep_file = cal.damaged;
    // Taken from the repaired table, not from the bytes read, so a damaged file is not rewritten
    // by a commit until the user changes something.
    cal.saved = months_image();
    cal.file_found = true;
    // Capped because the reserve is CALENDAR_AREA less this number, and a damaged file can be of
    // any length.
    cal.file_bytes = std::min(done, CALENDAR_READ_LIMIT);
    cal.open = true;
    if (cal.damaged) report_file_result(DOS_ACCESS_DENIED, FILE_OP_READ);
    return reserve ? reserve_calendar_space(CALENDAR_AREA - cal.file_bytes, quiet) : 0;
}

// Only tests for the room: the probes are deleted again, and the reserve file itself is written by
// save_calendar_data. The old reserve goes first, since its space counts as free for the calendar.
int reserve_calendar_space(int n, int quiet) {
    if (dos_exists(cal.reserve_name.data())) dos_delete(cal.reserve_name.data());
    char probe[FILE_NAME_SIZE + 8], probe2[FILE_NAME_SIZE + 8];
    beside_calendar("@dmmy", probe, sizeof probe);
    beside_calendar("@dmm2", probe2, sizeof probe2);
    FillResult a = create_filled(probe, n);
    FillResult b;
    // A new calendar needs room for its own first bytes beside the area.
    if (a.fill == Fill::OK && n >= CALENDAR_AREA) b = create_filled(probe2, 1);
    // Deleted only after both were written, because the disk must hold the two at the same time. A
    // probe that was created but not filled goes as well.
    if (a.created) dos_delete(probe);
    if (b.created) dos_delete(probe2);
    const FillResult& r = a.fill != Fill::OK ? a : b;
    if (r.fill == Fill::OK) return 0;
    if (r.fill == Fill::SHORT) {
        space_missing(quiet);
        return -1;
    }
    report_fill_failure(r);
    kind_state.space_short = 1;
    return -1;
}

// Once past the first test the calendar ends up closed, even when the write fails; it must be
// opened again before another save or commit.
int save_calendar_data() {
    if (!cal.open) return -1;
    // Months without a highlighted day are not kept.
    int kept = 0;
    for (int i = 0; i < cal.month_count; ++i) {
        const uint8_t* e = month_entry(i);
        if (entry_bits(e) == 0) continue;
        if (kept != i) std::memmove(month_entry(kept), e, MONTH_ENTRY_SIZE);
        ++kept;
    }
    // Clears the entries left over and one more for the end mark: with 5 months of which 3 are
    // kept, entries 3, 4 and 5.
    std::memset(month_entry(kept), 0, static_cast<size_t>((cal.month_count - kept + 1) * MONTH_ENTRY_SIZE));
    cal.month_count = static_cast<int16_t>(kept);

    // The new file is written beside the old one before it takes its name,
    // so the reserve gives way first.
    dos_delete(cal.reserve_name.data());
    int result = 0;
    // Changes only when the disk does, so after a failure the reserve is still measured against
    // the old file.
    int32_t on_disk = cal.file_bytes;
    if (!set_damaged_file_aside()) {
        result = -1;
    } else if (kept == 0) {
        dos_delete(cal.name.data());
        cal.damaged = false;
        on_disk = 0;
    } else {
        uint8_t* end = month_entry(kept);
        // The end mark is in the table only for the write and is not counted in month_count. Three
        // months are written as four entries.
        end[0] = CALENDAR_END;
        unsigned count = static_cast<unsigned>((kept + 1) * MONTH_ENTRY_SIZE);
        unsigned done = 0;
        dos.critical_error_code = CRIT_NONE;
        int r = dos_replace_file(cal.name.data(), cal.table.data(), count, done);
        std::memset(end, 0, MONTH_ENTRY_SIZE);
        if (r != DOS_OK) {
            report_file_result(r, FILE_OP_WRITE);
            result = -1;
        } else if (dos.critical_error_code == CRIT_WRITE_PROTECT) {
            report_file_result(0, FILE_OP_WRITE);
            result = -1;
        } else if (done < count) {
            // The old file is still whole under its name.
            handle_disk_full(1);
            result = -1;
        } else {
            on_disk = static_cast<int32_t>(count);
            cal.keep_file = false;
            cal.damaged = false;
            // Without the end entry, the form months_image gives, since commit_calendar_data
            // compares the two.
            cal.saved.assign(cal.table.begin(), cal.table.begin() + kept * MONTH_ENTRY_SIZE);
        }
    }
    if (kept == 0) cal.saved.clear();
    cal.file_found = kept > 0 || (result != 0 && cal.file_found);
    cal.file_bytes = on_disk;
    cal.open = false;
    // File and reserve together fill CALENDAR_AREA. This runs after a failed save too, as the old
    // reserve was deleted above.
    if (CALENDAR_AREA - on_disk > 0) create_filled(cal.reserve_name.data(), CALENDAR_AREA - on_disk);
    return result;
}

// Returns 0 when the file agrees with memory and -1 when it could not be written; in contrast to
// save_calendar_data, the calendar stays open.
int commit_calendar_data() {
    if (!cal.open) return -1;
    std::vector<uint8_t> image = months_image();
    if (image == cal.saved) return 0;
    if (!set_damaged_file_aside()) {
        calendar_back_to_saved();
        return -1;
    }
    if (image.empty()) {
        dos_delete(cal.name.data());
        cal.damaged = false;
        cal.file_found = false;
        cal.file_bytes = 0;
        cal.keep_file = false;
        cal.saved.clear();
        return 0;
    }
    image.push_back(CALENDAR_END);
    // Fills the end entry up to full size with zeros, as take_months accepts only whole entries.
    image.resize(image.size() + MONTH_ENTRY_SIZE - 1, 0);
    const auto count = static_cast<unsigned>(image.size());
    unsigned done = 0;
    dos.critical_error_code = CRIT_NONE;
    const int r = dos_replace_file(cal.name.data(), image.data(), count, done);
    const int16_t crit = dos.critical_error_code;
    if (r == DOS_OK && crit != CRIT_WRITE_PROTECT && done == count) {
        image.resize(image.size() - MONTH_ENTRY_SIZE);
        cal.saved = std::move(image);
        cal.file_found = true;
        cal.file_bytes = static_cast<int32_t>(count);
        cal.keep_file = false;
        cal.damaged = false;
        return 0;
    }
    // The disk still holds the old file: so does memory, before the
    // notice gives the screen back.
    calendar_back_to_saved();
    dos.critical_error_code = crit;
    if (r != DOS_OK) {
        report_file_result(r, FILE_OP_WRITE);
    } else if (crit == CRIT_WRITE_PROTECT) {
        report_file_result(0, FILE_OP_WRITE);
    } else {
        kind_state.space_short = 1;
        notice_box(NOTICE_DISK_FULL);
    }
    return -1;
}

void calendar_back_to_saved() {
    cal.table.fill(0);
    // cal.saved holds whole entries without the end entry, so the division below gives the number
    // of months.
    const size_t n = std::min(cal.saved.size(), static_cast<size_t>(MAX_CALENDAR_MONTHS * MONTH_ENTRY_SIZE));
    std::copy(cal.saved.begin(), cal.saved.begin() + static_cast<long>(n), cal.table.begin());
    cal.month_count = static_cast<int16_t>(n / MONTH_ENTRY_SIZE);
}

void close_calendar_data(int delete_when_empty) {
    if (!cal.open) return;
    cal.open = false;
    // month_count counts entries, not highlights: a month whose days were all cleared still keeps
    // the file from being deleted here.
    if (delete_when_empty && cal.month_count == 0 && !cal.keep_file && cal.file_found) {
        dos_delete(cal.name.data());
        cal.file_found = false;
    }
}

// index is a month only when 0 is returned; otherwise it is the place where the search stopped.
int find_calendar_month(int year_byte, int month, int& index) {
    int i = 0;
    for (; i < cal.month_count; ++i) {
        const uint8_t* e = month_entry(i);
        if (e[0] == 0 || e[0] == CALENDAR_END) break;
        if (e[0] == year_byte && e[1] == month) {
            index = i;
            return 0;
        }
    }
    index = i;
    return -1;
}

int highlight_get(int index, int day) {
    if (index < 0 || index >= cal.month_count || day < 1 || day > 32) return 0;
    const uint8_t* e = month_entry(index);
    // Day 10 is in byte 2 + 9 / 8 = 3, under the mask 80h >> 1 = 40h.
    return (e[2 + (day - 1) / 8] & (0x80 >> ((day - 1) % 8))) ? 1 : 0;
}

void highlight_set(int index, int day, int on) {
    if (index < 0 || index >= cal.month_count || day < 1 || day > 32) return;
    uint8_t* e = month_entry(index);
    uint8_t bit = static_cast<uint8_t>(0x80 >> ((day - 1) % 8));
    uint8_t& b = e[2 + (day - 1) / 8];
    b = static_cast<uint8_t>(b & ~bit);
    // The bit was cleared above, so a value of on other than 1 switches the day off.
    if (on == 1) b = static_cast<uint8_t>(b | bit);
}

int calendar_month_entry(int year_byte, int month) {
    if (!sound_month(year_byte, month)) return -1;
    int index = 0;
    if (find_calendar_month(year_byte, month, index) == 0) return index;
    if (cal.month_count >= MAX_CALENDAR_MONTHS) return -1;
    // New months go to the end, so the table need not be in date order. The entry has no
    // highlighted day yet and is not written until it gets one.
    index = cal.month_count++;
    uint8_t* e = month_entry(index);
    std::memset(e, 0, MONTH_ENTRY_SIZE);
    e[0] = static_cast<uint8_t>(year_byte);
    e[1] = static_cast<uint8_t>(month);
    return index;
}

uint32_t month_day_bits(int index) {
    if (index < 0 || index >= cal.month_count) return 0;
    return entry_bits(month_entry(index));
}

void set_month_day_bits(int index, uint32_t bits) {
    if (index < 0 || index >= cal.month_count) return;
    uint8_t* e = month_entry(index);
    set_entry_bits(e, bits & month_bits(e[0], e[1]));
}

void drop_months_before(int year_byte, int month) {
    // Both sides of the comparison use the year byte, not the full year; mixing the two would drop
    // the wrong months.
    const int32_t limit = date_key(year_byte, month, 1);
    int kept = 0;
    for (int i = 0; i < cal.month_count; ++i) {
        const uint8_t* e = month_entry(i);
        if (date_key(e[0], e[1], 1) < limit) continue;
        if (kept != i) std::memmove(month_entry(kept), e, MONTH_ENTRY_SIZE);
        ++kept;
    }
    std::memset(month_entry(kept), 0, static_cast<size_t>((cal.month_count - kept) * MONTH_ENTRY_SIZE));
    cal.month_count = static_cast<int16_t>(kept);
}

void load_month_pair(int year, int month, std::array<std::array<uint8_t, 32>, 2>& flags) {
    // Days past the end of a month, and months without an entry, stay 0. Only a search is made, so
    // loading adds no entries.
    for (auto& half : flags) half.fill(0);
    int y = year, m = month;
    for (int k = 0; k < 2; ++k) {
        int index = 0;
        if (sound_month(y - YEAR_BASE, m) && find_calendar_month(y - YEAR_BASE, m, index) == 0) {
            for (int d = 1; d <= days_in_month(y, m); ++d)
                flags[static_cast<size_t>(k)][static_cast<size_t>(d - 1)] = static_cast<uint8_t>(highlight_get(index, d));
        }
        next_month(y, m);
    }
}

int store_month_pair(const MonthPairDays& pair) {
    int y = pair.year, m = pair.month;
    int result = 0;
    for (int k = 0; k < 2; ++k) {
        const int yb = y - YEAR_BASE;
        // Months outside the calendar's years are passed over without an error; -1 means only that
        // the table was full. The other month of the pair is stored all the same.
        if (sound_month(yb, m)) {
            const int index = calendar_month_entry(yb, m);
            if (index < 0) {
                result = -1;
                next_month(y, m);
                continue;
            }
            for (int d = 1; d <= days_in_month(y, m); ++d)
                highlight_set(index, d, pair.highlight[static_cast<size_t>(k)][static_cast<size_t>(d - 1)] ? 1 : 0);
        }
        next_month(y, m);
    }
    return result;
}

}  // namespace kem
