// The lines of the small text files kept beside the record files (the
// identity files, the sync states): each line carries its own check, so a
// damaged line is told and dropped while the rest of the file is read,
// and a name in it is written so that a line always splits at its spaces.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kem {

// CRC-32 (the one of zip and PNG).
uint32_t crc32_of(const char* bytes, size_t n);
// n hex digits of v, in lower case.
void put_hex(std::string& out, uint64_t v, int digits);
// Appends body, a space, the check of body in 8 hex digits and "\n".
void put_checked_line(std::string& out, const std::string& body);
// The body of a line as put_checked_line wrote it (without "\n"); false
// when its check fails.
bool checked_body(const std::string& line, std::string& body);
// The same as a view into line, for a reader that takes the lines of a
// whole file where they lie.
bool checked_body(std::string_view line, std::string_view& body);
// A name with printable ASCII but for the space and "%" as it is, every
// other byte as %XX; and back (false for a damaged form or an empty name).
std::string escape_name(const std::string& name);
bool unescape_name(const std::string& text, std::string& name);

}  // namespace kem
