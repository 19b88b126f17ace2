// Feeds random item files of a shared folder to the write-back of a sync:
// the file is read as the diary would hold it, the entry changed a little
// (its mark, or an item's start hour, as the second byte says), and its
// new file made over the old one.  Besides the sanitizers it checks what
// the write-back promises whatever the folder held: the new file reads as
// the changed entry does when written alone, and writing it over itself
// again reads the same.  The first byte chooses the reader (odd: vCard),
// the character code and whether other scripts come in through ICU, as
// for the import's fuzz target, so both share their seeds.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "exchange/exchange_text.h"
#include "exchange/vdir_items.h"
#include "platform/script_latin.h"
#include "screen/program_state.h"

using namespace kem;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

bool read_item(bool vcard, const std::string& text, const ExchangeTitles& titles, ItemContent& out) {
    std::string why;
    return vcard ? read_vcard_item(text, titles, out, why) : read_ical_item(text, out, why);
}

bool item_text(bool vcard, const ItemContent& c, const std::string& original, const ExchangeTitles& titles,
               std::string& out) {
    std::string why;
    return vcard ? vcard_item_text(c, original, titles, out) : ical_item_text(c, original, out, why);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    settings.char_code = static_cast<int16_t>(1 + (data[0] >> 1) % 5);
    script_latin_allow((data[0] & 0x40) != 0);
    const bool vcard = (data[0] & 1) != 0;
    const uint8_t change = data[1];
    const std::string file(reinterpret_cast<const char*>(data + 2), size - 2);
    const ExchangeTitles titles;
    ItemContent c;
    if (read_item(vcard, file, titles, c)) {
        if (c.uid.empty()) c.uid = "fuzz-item";
        ItemContent now = c;
        if (change & 1) {
            if (now.kind == KIND_SCHEDULE) now.item.mark = !now.item.mark;
            else now.marked = !now.marked;
        } else if (now.kind == KIND_SCHEDULE && !now.item.term && now.item.start.present()) {
            now.item.start.hour = static_cast<int16_t>((now.item.start.hour + 1 + change % 23) % 24);
        }
        std::string back, alone;
        // Without libical a calendar cannot be built; then neither can.
        const bool built = item_text(vcard, now, file, titles, back);
        check(built == item_text(vcard, now, "", titles, alone));
        if (built) {
            ItemContent a, b;
            check(read_item(vcard, back, titles, a));
            check(read_item(vcard, alone, titles, b));
            check(content_key(a) == content_key(b));
            std::string again;
            check(item_text(vcard, a, back, titles, again));
            ItemContent d;
            check(read_item(vcard, again, titles, d));
            check(content_key(d) == content_key(a));
        }
    }
    reset_exchange_text();
    return 0;
}
