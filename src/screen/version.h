// The version both programs show: in kemtool's title box and in the
// answer of either program to --version.
#pragma once

namespace kem {

constexpr const char* PROGRAM_VERSION = "1.10";

}  // namespace kem
