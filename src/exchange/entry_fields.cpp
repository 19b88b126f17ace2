/*
 * Splits an entry's stored text into a list of fields, joins such a list back into a record, and
 * gathers the field titles the exchange formats need. Joining mirrors splitting, except that it
 * drops empty fields at the end and cuts a text too long for its record.
 */
#include "exchange/entry_fields.h"

#include <cstddef>
#include <cstring>

#include "addressbook/field_titles.h"
#include "exchange/exchange_text.h"
#include "screen/program_state.h"
#include "storage/record_files.h"

namespace kem {

std::vector<FieldCodes> entry_fields(const uint8_t* text) {
    std::vector<FieldCodes> fields;
    FieldCodes cur;
    bool any = false;
    for (int i = 0; i < RECORD_SIZE && text[i] != TEXT_END && text[i] != 0; ++i) {
        any = true;
        if (text[i] == FIELD_END) {
            fields.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(text[i]);
        }
    }
    // The last field has no FIELD_END behind it, so it is added here: A, FIELD_END, B gives two
    // fields, and A, FIELD_END gives A and an empty one.
    if (any) fields.push_back(cur);
    return fields;
}

int build_entry_text(const std::vector<FieldCodes>& fields, uint8_t* record) {
    std::memset(record, 0, RECORD_SIZE);
    size_t last = fields.size();
    while (last > 0 && fields[last - 1].empty()) --last;
    std::vector<uint8_t> all;
    for (size_t f = 0; f < last; ++f) {
        if (f > 0) all.push_back(FIELD_END);
        all.insert(all.end(), fields[f].begin(), fields[f].end());
    }
    int cut = 0;
    // One byte stays free for TEXT_END: 390 bytes of text lose 7 and keep 383. Separators dropped
    // after the cut are not counted in it.
    constexpr size_t room = RECORD_SIZE - 1;
    if (all.size() > room) {
        cut = static_cast<int>(all.size() - room);
        all.resize(room);
    }
    // A cut right behind a separator would leave it dangling.
    while (!all.empty() && (all.back() == FIELD_END || all.back() == LINE_BREAK)) all.pop_back();
    std::memcpy(record, all.data(), all.size());
    record[all.size()] = TEXT_END;
    return cut;
}

void load_exchange_titles(ExchangeTitles& titles) {
    for (int kind = KIND_TELEPHONE; kind <= KIND_BUSINESS_CARD; ++kind) {
        const int data = kind == KIND_TELEPHONE ? FILE_TEL : FILE_BSI;
        const char* name = kind_state.secret_set_active ? prog.secret_names[static_cast<size_t>(data)].data()
                                                        : prog.file_names[static_cast<size_t>(data)].data();
        // A kind's titles must be loaded before field_title is asked for them; the strings are
        // copied out before the next kind is loaded.
        load_titles(kind, name);
        std::vector<std::string>& out = kind == KIND_TELEPHONE ? titles.telephone : titles.card;
        out.clear();
        const int first = first_message_field(kind);
        for (int i = 0; i < MESSAGE_TITLE_COUNT; ++i) {
            const char* t = field_title(first + i);
            out.push_back(codes_to_utf8(reinterpret_cast<const uint8_t*>(t), static_cast<int>(std::strlen(t))));
        }
    }
}

}  // namespace kem
