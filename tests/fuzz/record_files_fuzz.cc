// Feeds random file pairs to the record files: open, load, read every
// entry, rewrite one in its slot, take one out of the index, store an
// entry, delete one, keep the marked ones (or rebuild the schedule files),
// flush, close, and opens the pair again.  Besides the
// sanitizers it checks that a loaded index only names whole, distinct
// records of the data file, and that after a change and a flush the pair
// opens clean with exactly the entries and record texts it had.  With a
// disk fault (a short or write-protected write) somewhere in the run, the
// pair must still open clean, holding what memory held after the flush.
// A schedule pair also goes through the schedule's screen, marks, store
// and deletions, and the pool through the calendar file and the calendar's
// operations over it: cursor moves, weekdays over a range of months, one
// month cleared, every month up to one cleared, each change committed
// (with a disk fault now and then) and read back.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/dos_files.h"
#include "platform/keyboard.h"
#include "platform/system.h"
#include "calendar/calendar_moves.h"
#include "calendar/month_ranges.h"
#include "schedule/calendar_data.h"
#include "schedule/day_marks.h"
#include "schedule/schedule_driver.h"
#include "schedule/schedule_items.h"
#include "schedule/schedule_screen.h"
#include "schedule/schedule_state.h"
#include "storage/record_files.h"
#include "support/fault_plan.h"
#include "support/flow.h"

using namespace kem;

namespace {

std::string work_dir;

// Every notice waits for Esc: give it one.
void answer_notices() {
    if (bios_keys_waiting() == 0) push_bios_key(BiosKey{27, 1, 0});
}

void write_file(const char* name, const uint8_t* bytes, size_t n) {
    FILE* f = std::fopen(name, "wb");
    if (!f) std::abort();
    if (n) std::fwrite(bytes, 1, n, f);
    std::fclose(f);
}

std::vector<uint8_t> read_all(const std::string& name) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(name.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    return bytes;
}

struct Snapshot {
    std::vector<std::vector<uint8_t>> entries;  // index entry bytes without the record number
    std::vector<std::array<uint8_t, RECORD_SIZE>> records;
};

Snapshot take() {
    Snapshot s;
    int size = index_entry_size();
    for (int i = 0; i < kind_state.entry_count; ++i) {
        std::vector<uint8_t> e(kind_state.index_entries.begin() + i * size, kind_state.index_entries.begin() + (i + 1) * size);
        if (size == 2) e[0] = 0, e[1] = static_cast<uint8_t>(e[1] & 0xC0);
        else e[10] = e[11] = 0;
        s.entries.push_back(e);
        std::array<uint8_t, RECORD_SIZE> r{};
        read_record(r.data(), entry_record_number(i) - 1, RECORD_SIZE);
        s.records.push_back(r);
    }
    return s;
}

void check_loaded() {
    long slots = 0;
    if (FILE* f = std::fopen(kind_state.data_name.data(), "rb")) {
        std::fseek(f, 0, SEEK_END);
        slots = std::ftell(f) / RECORD_SIZE;
        std::fclose(f);
    }
    std::vector<bool> seen(HIGHEST_RECORD_NUMBER + 2, false);
    if (kind_state.entry_count < 0 || kind_state.entry_count > max_entries_of_kind()) std::abort();
    for (int i = 0; i < kind_state.entry_count; ++i) {
        int n = entry_record_number(i);
        if (n < 1 || n > slots || seen[static_cast<size_t>(n)]) std::abort();
        seen[static_cast<size_t>(n)] = true;
    }
}

void open_pair(int kind, bool secret, uint8_t key) {
    reset_kind_state();
    kind_state.secret_set_active = secret ? 1 : 0;
    kind_state.area_key = key;
    select_kind_files(kind);
    init_kind_state();
    open_kind_files();
    load_index();
}

// What an input says: the kind and set of the pair, the operations and
// faults, and the bytes of the two files (the data file's slots are drawn
// from the pool behind the index bytes).
struct FuzzInput {
    int kind = 1;
    bool secret = false;
    int op = 0;
    uint8_t key = 0;
    int fault = 0;
    int edit = 0;
    std::vector<uint8_t> data_file;
    const uint8_t* index = nullptr;
    size_t index_len = 0;
    const uint8_t* pool = nullptr;
    size_t pool_len = 0;
};

bool parse_input(const uint8_t* data, size_t size, FuzzInput& in) {
    if (size < 8) return false;
    in.kind = (data[0] & 3) + 1;
    in.secret = data[0] & 4;
    in.op = data[0] >> 3;
    in.key = data[1];
    int slots = data[2] % 48;
    int tail = data[3] % 8 == 0 ? data[3] % 200 : 0;
    in.index_len = static_cast<size_t>(data[4] | (data[5] << 8));
    in.fault = data[6];
    in.edit = data[7];
    data += 8;
    size -= 8;
    if (in.index_len > size) in.index_len = size;
    in.index = data;
    in.pool = data + in.index_len;
    in.pool_len = size - in.index_len;
    in.data_file.assign(static_cast<size_t>(slots) * RECORD_SIZE + static_cast<size_t>(tail), 0);
    for (size_t i = 0; i < in.data_file.size(); ++i) in.data_file[i] = in.pool_len ? in.pool[i % in.pool_len] : 0x41;
    return true;
}

// The pair of the input under the open or the secret set's names.
void write_pair(const FuzzInput& in) {
    int kind = in.kind;
    prog.current_kind = static_cast<int16_t>(kind);
    select_kind_files(kind);
    write_file(prog.file_names[static_cast<size_t>((kind - 1) * 2)].data(), in.data_file.data(), in.data_file.size());
    write_file(prog.file_names[static_cast<size_t>((kind - 1) * 2 + 1)].data(), in.index, in.index_len);
    if (in.secret) {
        std::rename(prog.file_names[static_cast<size_t>((kind - 1) * 2)].data(), prog.secret_names[static_cast<size_t>((kind - 1) * 2)].data());
        std::rename(prog.file_names[static_cast<size_t>((kind - 1) * 2 + 1)].data(), prog.secret_names[static_cast<size_t>((kind - 1) * 2 + 1)].data());
    }
}

void run(const uint8_t* data, size_t size) {
    FuzzInput in;
    if (!parse_input(data, size, in)) return;
    const int kind = in.kind;
    const bool secret = in.secret;
    const int op = in.op;
    const uint8_t key = in.key;
    int fault = in.fault;
    const int edit = in.edit;
    const size_t index_len = in.index_len;
    const std::vector<uint8_t>& data_file = in.data_file;
    data = in.index;
    write_pair(in);

    open_pair(kind, secret, key);
    check_loaded();
    bool untrusted = kind_state.damaged || kind_state.loaded_untidy;
    std::string data_name = kind_state.data_name.data(), index_name = kind_state.index_name.data();
    std::vector<uint8_t> index_file(data, data + index_len);
    Snapshot before = take();
    bool changed = false;
    if (fault) {
        reset_fault_plan();
        fault_plan.skip_syncs = true;
        int at = (fault & 15) + 1;
        if (fault & 16) fault_plan.write_protect_at = at;
        else fault_plan.short_write_at = at, fault_plan.short_write_bytes = static_cast<unsigned>(fault >> 5) * 60;
    }

    if ((edit & 1) && kind_state.entry_count > 0) {
        int pos = (edit >> 1) % kind_state.entry_count;
        std::array<uint8_t, RECORD_SIZE> rec{};
        const char* text = "EDITED";
        std::memcpy(rec.data(), text, std::strlen(text));
        rec[std::strlen(text)] = TEXT_END;
        if (write_record(rec.data(), entry_record_number(pos) - 1, RECORD_SIZE) == 0) before.records[static_cast<size_t>(pos)] = rec;
        changed = true;
    }
    if ((edit & 2) && kind_state.entry_count > 0) {
        // An entry taken out of the index leaves its record as a hole.
        int pos = (edit >> 2) % kind_state.entry_count;
        remove_index_entry(pos);
        before.entries.erase(before.entries.begin() + pos);
        before.records.erase(before.records.begin() + pos);
        changed = true;
    }
    int n = kind_state.entry_count;

    if ((op & 1) && n < max_entries_of_kind()) {
        // Store: the record at slot N, the end marker behind it, the entry in front.
        std::array<uint8_t, RECORD_SIZE> rec{};
        const char* text = "NEW ENTRY";
        std::memcpy(rec.data(), text, std::strlen(text));
        rec[std::strlen(text)] = TEXT_END;
        if (write_record(rec.data(), n, RECORD_SIZE) == 0) {
            std::array<uint8_t, RECORD_SIZE> end;
            end.fill(0xFF);
            if (secret) end[RECORD_SIZE - 1] = key;
            if (write_record(end.data(), n + 1, RECORD_SIZE) == 0) {
                std::array<uint8_t, 12> e{};
                if (kind == KIND_SCHEDULE) {
                    e[10] = static_cast<uint8_t>((n + 1) & 0xFF);
                    e[11] = static_cast<uint8_t>((n + 1) >> 8);
                } else {
                    e[0] = static_cast<uint8_t>((n + 1) & 0xFF);
                    e[1] = static_cast<uint8_t>((((n + 1) >> 8) & 0x3F) | 0x80);
                }
                insert_index_entry(0, e.data());
                Snapshot s = take();
                before.entries.insert(before.entries.begin(), s.entries[0]);
                before.records.insert(before.records.begin(), s.records[0]);
            }
        }
        changed = true;
    }
    if ((op & 2) && kind_state.entry_count > 0) {
        int pos = (op >> 2) % kind_state.entry_count;
        delete_index_entry(pos);
        before.entries.erase(before.entries.begin() + pos);
        before.records.erase(before.records.begin() + pos);
        changed = true;
    }
    if ((op & 4) && kind != KIND_SCHEDULE && kind_state.entry_count > 0) {
        keep_marked_entries_flagged();
        // Only the marked ones survive; compare counts only.
        before = take();
        changed = true;
    }
    if ((op & 4) && kind == KIND_SCHEDULE && kind_state.entry_count > 0) {
        int pos = (op >> 3) % kind_state.entry_count;
        remove_index_entry(pos);
        before.entries.erase(before.entries.begin() + pos);
        before.records.erase(before.records.begin() + pos);
        rebuild_schedule_files();
        changed = true;
    }
    flush_kind();
    bool fault_hit = fault && fault_plan.write_calls >= (fault & 15) + 1;
    if (fault_hit) before = take();
    close_kind_files();
    reset_fault_plan();
    fault_plan.skip_syncs = true;
    if (!changed) {
        // Nothing is written to a damaged or holed pair that was not changed.
        if (untrusted && (read_all(data_name) != data_file || read_all(index_name) != index_file)) std::abort();
        return;
    }

    // A change that failed on a damaged pair may leave it as it was found;
    // otherwise the pair is clean.  A failed write may leave holes for the
    // next flush, never damage.
    bool untouched = read_all(data_name) == data_file && read_all(index_name) == index_file;
    open_pair(kind, secret, key);
    check_loaded();
    if (kind_state.damaged && !(fault_hit && untrusted && untouched)) std::abort();
    if (kind_state.damaged) return;
    if (!fault_hit && !kind_state.disk.tidy) std::abort();
    Snapshot after = take();
    if (after.entries != before.entries || after.records != before.records) std::abort();
    close_kind_files();
}

// ------------------------------------------------------------ schedule

// A date of 1901-2099 from two bytes.
Date fuzz_date(uint8_t a, uint8_t b) {
    return Date{FIRST_YEAR + (a * 256 + b) % (LAST_YEAR - FIRST_YEAR + 1), b % 12 + 1, a % 28 + 1};
}

uint8_t byte_at(const FuzzInput& in, size_t i) { return in.pool_len ? in.pool[i % in.pool_len] : static_cast<uint8_t>(i); }

// The calendar in memory holds only sound months, each once, with no day
// past its month's end.
void check_calendar() {
    if (calendar_data.month_count < 0 || calendar_data.month_count > MAX_CALENDAR_MONTHS) std::abort();
    std::vector<bool> seen(200 * 13, false);
    for (int i = 0; i < calendar_data.month_count; ++i) {
        const uint8_t* e = calendar_data.table.data() + i * MONTH_ENTRY_SIZE;
        if (e[0] < 1 || e[0] > 199 || e[1] < 1 || e[1] > 12 || seen[static_cast<size_t>(e[0] * 13 + e[1])]) std::abort();
        seen[static_cast<size_t>(e[0] * 13 + e[1])] = true;
        for (int d = days_in_month(1900 + e[0], e[1]) + 1; d <= 32; ++d)
            if (highlight_get(i, d)) std::abort();
    }
}

long file_size(const char* name) {
    FILE* f = std::fopen(name, "rb");
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    long n = std::ftell(f);
    std::fclose(f);
    return n;
}

// The months of the table that have a highlighted day, as year*13+month
// with their bits, in table order.
std::vector<std::pair<int, uint32_t>> months_with_days() {
    std::vector<std::pair<int, uint32_t>> out;
    for (int i = 0; i < calendar_data.month_count; ++i) {
        const uint8_t* e = calendar_data.table.data() + i * MONTH_ENTRY_SIZE;
        if (month_day_bits(i)) out.emplace_back(e[0] * 13 + e[1], month_day_bits(i));
    }
    return out;
}

// The calendar mode's work on the table: the pair follows cursor moves,
// the range operations change whole months, and each change is committed.
// A commit that fails leaves the table as the disk holds it; one that
// succeeds leaves a file that reads back as the table.
void calendar_operations(const FuzzInput& in) {
    CalendarPosition p = pair_showing(fuzz_date(byte_at(in, 23), byte_at(in, 24)).year, byte_at(in, 25) % 12 + 1,
                                      byte_at(in, 26) % 29);
    for (size_t i = 0; i < 24; ++i) {
        const uint8_t b = byte_at(in, 27 + i);
        static const int steps[4] = {-7, -1, 1, 7};
        switch (b % 5) {
        case 0: p = page_down(p); break;
        case 1: p = page_up(p); break;
        case 2: type_day(p, b / 5 % 10); break;
        default: move_cursor(p, steps[b / 5 % 4]); break;
        }
        const int first = (p.year - FIRST_YEAR) * 12 + p.month - 1;
        if (first < 0 || first > (LAST_YEAR - FIRST_YEAR) * 12 + 10 || (p.day && p.day > cursor_month_days(p))) std::abort();
    }
    for (size_t op = 0; op < 4; ++op) {
        const uint8_t b = byte_at(in, 51 + op);
        const Date a = fuzz_date(byte_at(in, 55 + op), b), z = fuzz_date(b, byte_at(in, 59 + op));
        switch (b % 3) {
        case 0: highlight_weekdays(a.year, a.month, z.year, z.month, static_cast<WeekdaySet>(b | 1)); break;
        case 1: clear_month_highlights(a.year, a.month); break;
        default: clear_months_up_to(a.year, a.month); break;
        }
        check_calendar();
        if (any_highlight() != (months_with_days().empty() ? -1 : 0)) std::abort();
        if (b & 0x40) {
            reset_fault_plan();
            fault_plan.skip_syncs = true;
            fault_plan.short_write_at = 1;
            fault_plan.short_write_bytes = b & 0x3F;
        }
        const auto held = months_with_days();
        const bool open = calendar_data.open;
        const int r = commit_calendar_data();
        reset_fault_plan();
        fault_plan.skip_syncs = true;
        kind_state.space_short = 0;
        check_calendar();
        if (!open) continue;
        if (r == 0 && months_with_days() != held) std::abort();
        // What the disk holds now is what memory holds (a damaged file
        // that nothing was saved over yet stays as it was found).
        if (calendar_data.keep_file) continue;
        std::vector<uint8_t> bytes = read_all(prog.file_names[FILE_CAL].data());
        std::vector<std::pair<int, uint32_t>> on_disk;
        for (size_t k = 0; k + MONTH_ENTRY_SIZE <= bytes.size() && bytes[k] != CALENDAR_END; k += MONTH_ENTRY_SIZE) {
            const uint32_t bits = (uint32_t{bytes[k + 2]} << 24) | (uint32_t{bytes[k + 3]} << 16) |
                                  (uint32_t{bytes[k + 4]} << 8) | bytes[k + 5];
            if (bits) on_disk.emplace_back(bytes[k] * 13 + bytes[k + 1], bits);
        }
        if (on_disk != months_with_days()) std::abort();
    }
}

// The schedule over a random pair: its screen drawn for the dates the
// entries name, the marks of their months, an item stored, one deleted,
// the unmarked ones up to a date deleted, and the pair opened clean again;
// then the pool as a calendar file, read, changed, saved and read again.
void run_schedule(const FuzzInput& in) {
    write_pair(in);
    register_schedule_storage_hooks();
    open_pair(KIND_SCHEDULE, in.secret, in.key);
    check_loaded();
    schedule.run.running = true;
    const int n = kind_state.entry_count;
    for (int pos : {0, n / 2, n - 1}) {
        if (pos < 0 || pos >= kind_state.entry_count) continue;
        Date d = clamp_to_range(entry_date(schedule_entry(pos)));
        schedule.run.item.date = d;
        draw_week_strip(d, true);
        draw_date_line(d);
        draw_item_list(d);
        for (int move : {MOVE_DOWN, MOVE_PGDN, MOVE_UP, MOVE_PGUP, MOVE_DOWN}) scroll_list(move);
        MonthPairDays pair;
        day_marks(pair, d.year, d.month, is_leap_year(d.year), 1);
        for (const auto& half : pair.marks)
            for (uint8_t m : half)
                if (m > 3) std::abort();
    }

    ScheduleItem item;
    item.date = fuzz_date(byte_at(in, 0), byte_at(in, 1));
    auto time_of = [&](size_t i) {
        uint8_t h = byte_at(in, i), m = byte_at(in, i + 1);
        return h < 24 && m < 60 ? ClockTime{h, m} : ClockTime{};
    };
    item.start = time_of(2);
    item.end = time_of(4);
    item.alarm = time_of(6);
    item.alarm_set = (in.edit & 8) != 0;
    item.term = (in.edit & 16) != 0;
    item.to = fuzz_date(byte_at(in, 8), byte_at(in, 9));
    item.mark = (in.edit & 32) != 0;
    item.length = static_cast<int16_t>(std::min<size_t>(in.pool_len, RECORD_SIZE));
    for (int i = 0; i < item.length; ++i) item.text[static_cast<size_t>(i)] = byte_at(in, static_cast<size_t>(i) + 10);
    int pos = -1;
    int r = store_schedule_item(item, pos);
    if (r == SCHEDULE_STORED && (pos < 0 || pos >= kind_state.entry_count)) std::abort();
    if (kind_state.entry_count > 0) delete_schedule_item(in.edit % kind_state.entry_count);
    delete_unmarked_items(fuzz_date(byte_at(in, 11), byte_at(in, 12)));
    flush_kind();
    close_kind_files();
    open_pair(KIND_SCHEDULE, in.secret, in.key);
    check_loaded();
    close_kind_files();
    schedule.run.running = false;

    write_file(prog.file_names[FILE_CAL].data(), in.pool, std::min<size_t>(in.pool_len, 16000));
    open_calendar_data(in.op & 1, 1);
    check_calendar();
    MonthPairDays pair;
    Date d = fuzz_date(byte_at(in, 13), byte_at(in, 14));
    pair.year = d.year;
    pair.month = d.month;
    load_month_pair(pair.year, pair.month, pair.highlight);
    for (size_t i = 0; i < 8; ++i) {
        uint8_t b = byte_at(in, 15 + i);
        pair.highlight[b & 1][b % 32] ^= 1;
    }
    store_month_pair(pair);
    check_calendar();
    calendar_operations(in);
    int months_with_days = 0;
    for (int i = 0; i < calendar_data.month_count; ++i)
        for (int day = 1; day <= 32; ++day)
            if (highlight_get(i, day)) {
                ++months_with_days;
                break;
            }
    kind_state.space_short = 0;
    if (calendar_data.open && save_calendar_data() == 0) {
        long cal = file_size(prog.file_names[FILE_CAL].data());
        long cdm = file_size(prog.file_names[FILE_CDM].data());
        if (months_with_days == 0 ? cal != -1 : cal != 6L * (months_with_days + 1)) std::abort();
        if (cdm != 15000 - (cal < 0 ? 0 : cal)) std::abort();
        open_calendar_data(0, 1);
        check_calendar();
        if (calendar_data.month_count != months_with_days || calendar_data.keep_file) std::abort();
    }
    close_calendar_data(1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char tmpl[] = "/tmp/kemfuzz-XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    work_dir = tmpl;
    if (::chdir(tmpl) != 0) std::abort();
    // The pairs of the last input go with the directory when the run ends.
    std::atexit([] {
        std::error_code e;
        std::filesystem::remove_all(work_dir, e);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kem::test::reset_for_test();
    // What reaches the disk is what counts here, not when: the syncs only
    // slow the run down.
    fault_plan.skip_syncs = true;
    sys.pump_hook = answer_notices;
    for (int i = 0; i < 8; ++i) {
        std::remove(prog.file_names[static_cast<size_t>(i)].data());
        std::remove(prog.secret_names[static_cast<size_t>(i)].data());
    }
    std::remove(prog.file_names[FILE_CAL].data());
    std::remove(prog.file_names[FILE_CDM].data());
    try {
        run(data, size);
        FuzzInput in;
        if (parse_input(data, size, in) && in.kind == KIND_SCHEDULE) {
            reset_kind_state();
            run_schedule(in);
        }
    } catch (const kem::test::ProgramExit&) {
        // A fatal error ends the program in order; that is a handled outcome.
    }
    reset_kind_state();
    return 0;
}
