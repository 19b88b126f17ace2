// Feeds random files to the vCard and the iCalendar readers (the first
// byte chooses which, and the character code): besides the sanitizers it
// checks that every entry and item that would be stored is a sound text
// (TEXT_END within the record, zeros behind it, no separator at its end,
// only codes a record keeps), that items lie within the diary's years,
// and that every property an entry leaves unused is one of its card's.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "exchange/exchange_text.h"
#include "exchange/ical_format.h"
#include "exchange/vcard_format.h"
#include "platform/script_latin.h"
#include "schedule/dates.h"
#include "screen/program_state.h"
#include "storage/record_files.h"

using namespace kem;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void check_text(const uint8_t* e, bool fields) {
    int end = -1;
    for (int i = 0; i < RECORD_SIZE; ++i)
        if (e[i] == TEXT_END) {
            end = i;
            break;
        }
    check(end >= 0 && end < RECORD_SIZE);
    for (int i = end + 1; i < RECORD_SIZE; ++i) check(e[i] == 0);
    if (end > 0) check(e[end - 1] != FIELD_END && e[end - 1] != LINE_BREAK);
    for (int i = 0; i < end; ++i) {
        const uint8_t c = e[i];
        if (c == LINE_BREAK || (fields && c == FIELD_END)) continue;
        check(storable_code(c));
    }
}

void check_entry(const ImportedEntry& e, size_t properties) {
    check(e.kind >= KIND_TELEPHONE && e.kind <= KIND_MEMO);
    check_text(e.text.data(), e.kind != KIND_MEMO);
    for (size_t i : e.unused) check(i < properties);
}

bool in_years(const Date& d) { return d.year >= FIRST_YEAR && d.year <= LAST_YEAR && valid_date(d); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    settings.char_code = static_cast<int16_t>(1 + (data[0] >> 1) % 5);
    script_latin_allow((data[0] & 0x40) != 0);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        std::vector<VcardCard> cards;
        std::vector<ExchangeError> errors;
        parse_vcard_file(text, cards, errors);
        ExchangeTitles titles;
        titles.telephone = {"E-MAIL", "FREE 2", "BIRTHDAY", "FREE 4", "WEB", "FREE 6"};
        titles.card = titles.telephone;
        for (const VcardCard& c : cards) {
            ImportedEntry e;
            std::string reason;
            if (vcard_to_entry(c, titles, e, reason)) check_entry(e, c.properties.size());
            else check(!reason.empty());
        }
    } else {
        CalendarIn in;
        std::vector<ExchangeError> errors;
        parse_calendar_text(text, in, errors);
        for (const ImportedItem& it : in.items) {
            check(in_years(it.item.date));
            if (it.item.term) check(in_years(it.item.to));
            check_text(it.item.text.data(), false);
        }
        for (const ImportedEntry& m : in.memos) check_entry(m, SIZE_MAX);
        for (const ImportedMonth& m : in.months) check(m.day_bits != 0 && m.month >= 1 && m.month <= 12);
    }
    reset_exchange_text();
    return 0;
}
