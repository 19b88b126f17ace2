// The content lines of vCard and iCalendar files (RFC 6350 and 5545 share
// them, and so do vCard 2.1 and vCalendar 1.0), read once for both
// formats: any line ends (CR LF, LF, CR, and CR CR LF of one phone's
// exports), folded lines, quoted-printable values with their soft line
// breaks, and the BEGIN ... END nesting of components.  Every property is
// kept as written, those the diary has no field for too, so that a caller
// can keep what the diary leaves out.  The reading is linear in the size
// of the file, however long a line is.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace kem {

struct ExchangeError {
    int line = 0;
    std::string text;
};

struct ContentLine {
    std::string group;  // "item1" of "item1.EMAIL", as written
    std::string name;   // upper case, without its group
    // Parameter names upper case (a bare vCard 2.1 parameter such as
    // "HOME" is a TYPE), values as written without their quotes.
    std::vector<std::pair<std::string, std::string>> params;
    std::string value;  // as written, quoted-printable undone
    std::string text;   // the whole unfolded line as written
    size_t value_at = 0;  // where the value begins in text
    // The line as the file broke it (its physical lines joined by CR LF),
    // when put_folded_line would write it otherwise: folded elsewhere than
    // after 75 octets, or left long; empty when it would write it so, or
    // when it was a quoted-printable value broken by soft line breaks.
    // What writes a line back as it was writes this while it still
    // unfolds to text.
    std::string folded;
    int line = 0;       // where it began in the file
    // The first value of a parameter, nullptr when there is none.
    const std::string* param(const char* name) const;
};

struct Component {
    std::string name;  // upper case: VCARD, VCALENDAR, VEVENT, ...
    int line = 0;      // its BEGIN line
    int end_line = 0;  // its END line, 0 when the file has none
    std::vector<ContentLine> properties;
    std::vector<Component> children;
    // The value of the first property of that name, nullptr when none.
    const ContentLine* property(const char* name) const;
};

struct ContentFile {
    std::vector<Component> components;  // the top level, in the file's order
    // Lines outside every component, ENDs without their BEGIN, lines
    // without a ":".
    std::vector<ExchangeError> errors;
    int lines = 0;  // physical lines
};
void read_content_lines(const std::string& data, ContentFile& out);

// A value's text as UTF-8: a CHARSET parameter (vCard 2.1 and 3.0) is
// converted through iconv; a text that is not UTF-8 and names no charset
// is read as Windows-1252, the superset of Latin-1 that older programs
// wrote.  note says what was done ("" when the text was UTF-8 as it came),
// false only when the named charset is unknown and the text is not UTF-8.
bool value_utf8(const ContentLine& l, const std::string& raw, std::string& utf8, std::string& note);

std::string upper_ascii(std::string s);

// Appends a content line folded after 75 octets (never inside a UTF-8
// sequence) and its CR LF, as both formats write them.
void put_folded_line(std::string& out, const std::string& line);
// The same for a line already appended to out from start on: it is folded
// where it lies (most lines are short and only get their CR LF), so a
// writer can build each line straight into its output.
void end_folded_line(std::string& out, size_t start);
// Appends a line as the file it was read from broke it (its folded form
// while that still unfolds to its text), else folded as put_folded_line
// does.
void put_line_as_read(std::string& out, const ContentLine& line);

// printf into a string, for the reports of the exchange runs.
std::string format_text(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kem
