// vCard 4.0 (RFC 6350) for the telephone directory and the business
// cards: one card per entry written, and the cards of a file (vCard 2.1,
// 3.0 or 4.0) read back into entry texts.
//
// Telephone entry          vCard
//   NAME                   FN, and N (the whole name as the family name)
//   NUMBER                 TEL;TYPE=voice
//   ADDRESS                ADR;TYPE=home (street)
//   FREE 1-6               NOTE "title: text", one per field; a field
//                          holding one e-mail address, web address or
//                          birthday (by its title or by its text:
//                          "EMAIL: x@y", "x@y", "BDAY: 1970-01-31") as
//                          EMAIL, URL or BDAY, X-KEMTOOL-FIELD naming
//                          the field and X-KEMTOOL-HEAD its "EMAIL: "
// Business card
//   EMPLOYER, DEPARTMENT   ORG (name; unit)
//   NAME                   FN, N
//   TEL NUMBER             TEL;TYPE=work,voice
//   JOB POSITION           TITLE (ROLE is read into it when no TITLE came)
//   P.O.BOX, ADDRESS       ADR;TYPE=work (post office box; street)
//   TELEX NUMBER           TEL;TYPE=work,x-telex
//   FAX NUMBER             TEL;TYPE=work,fax
//   FREE 1-6               NOTE "title: text"
// MARK                     CATEGORIES value MARKED
// A card with an ORG is read as a business card, any other as a
// telephone entry.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/content_lines.h"
#include "exchange/entry_fields.h"
#include "storage/record_files.h"

namespace kem {

constexpr const char* MARK_CATEGORY = "MARKED";

// Appends the vCard of one entry of kind (1 or 2) with the entry's UID
// (storage/entry_ids.h), the same in every export and sync.
void append_vcard(std::string& out, int kind, const uint8_t* text, bool marked, const ExchangeTitles& titles,
                  const std::string& uid);

// The same for a whole run of entries: the titles are worked out once and
// each card is built straight into out, with no text of its own.
class VcardWriter {
public:
    explicit VcardWriter(const ExchangeTitles& titles);
    ~VcardWriter();
    VcardWriter(const VcardWriter&) = delete;
    VcardWriter& operator=(const VcardWriter&) = delete;
    void append(std::string& out, int kind, const uint8_t* text, bool marked, const std::string& uid);

private:
    static constexpr size_t FREE_FIELDS = 6;
    static constexpr size_t MAX_FIELDS = 15;  // a business card's
    struct Titles;
    struct Field {
        const uint8_t* codes = nullptr;
        int size = 0;
    };
    void split(const uint8_t* text);
    // The UTF-8 of field n (into, "" for a field the text lacks).
    const std::string& utf8(size_t n, std::string& into) const;
    static void property(std::string& out, std::string_view head, const std::string& text);

    std::unique_ptr<Titles[]> titles_;
    std::array<Field, MAX_FIELDS> field_{};
    size_t fields_ = 0;
    std::string a_, b_;  // the fields being written
};

// A card as read: its content lines, every one kept (content_lines.h).
using VcardCard = Component;
// Unfolds the file's lines and collects its cards.  errors tells the
// lines that belong to no card, and the cards cut short; false only when
// the file holds no card at all.
bool parse_vcard_file(const std::string& data, std::vector<VcardCard>& cards, std::vector<ExchangeError>& errors);

// A card as an entry of the diary.
struct ImportedEntry {
    int kind = 0;
    std::array<uint8_t, RECORD_SIZE> text{};
    bool marked = false;
    int line = 0;
    int cut = 0;                          // bytes left out for the 383-byte limit
    int transliterated = 0, unknown = 0;  // of its letters (exchange_text.h)
    std::string uid;                      // the card's UID, as written
    // What the report says of it once stored: each property cut or left
    // out, by name ("NOTE cut to fit 383 bytes (120 bytes left out)").
    std::vector<std::string> left_out;
    // The properties of its card (by their place in it) that the entry
    // does not hold, whole or in part: what a caller that keeps the card
    // beside the diary has to keep itself.
    std::vector<size_t> unused;
    // Each property the entry's fields are read from, by its place in the
    // card, with the field (MARK_FIELD: the mark), in the order the field
    // holds their values (a property over several fields, such as ORG,
    // once for each; one cut short or left out for room too): what a
    // caller that writes the card again keeps of it where the field has
    // not changed.
    std::vector<std::pair<size_t, int>> places;
};
constexpr int MARK_FIELD = -1;
// False when the card holds nothing the diary can keep (the reason says
// why): no name, or one with no letter the diary can show.  When a card's
// fields do not fit the 383 bytes, they are kept in the order of their
// value to the user: the name, the numbers, the e-mail addresses, the
// organisation and title, the addresses, then the notes and the rest.
bool vcard_to_entry(const VcardCard& card, const ExchangeTitles& titles, ImportedEntry& out, std::string& reason);

// Shared with iCalendar: the value's text with the RFC's backslash
// escapes undone, and the split of a value at its unescaped separators.
std::string unescape_text(const std::string& value);
std::vector<std::string> split_unescaped(const std::string& value, char separator);

}  // namespace kem
