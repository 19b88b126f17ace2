/*
 * Runs the program against the scripted printer in printout, and lets matches_golden compare the
 * returned bytes with a file, using printed_lines to make a failure readable.
 */
#include "print_support.h"

#include <cstdio>

#include "platform/printer.h"
#include "support/flow.h"

namespace kem::test {

namespace {
// Carries setup into the lambda in printout, which captures nothing; each call overwrites it, with
// null when no setup is given.
void (*extra_setup)() = nullptr;
}

std::vector<unsigned char> printout(const std::string& dir, const std::string& keys, void (*setup)()) {
    extra_setup = setup;
    run_program(dir, {}, "Enter " + keys, [] {
        printer.backend = PrinterBackend::SCRIPTED;
        if (extra_setup) extra_setup();
    });
    return printer.scripted.printed;
}

::testing::AssertionResult matches_golden(const std::string& name, const std::vector<unsigned char>& bytes) {
    const std::string path = std::string(KEM_SOURCE_DIR) + "/tests/golden/print/" + name;
    const std::string actual = path + "-ACTUAL";
    // A missing golden file counts as a mismatch, so its printout is left as name-ACTUAL; a match
    // removes a stale one.
    if (file_exists(path) && read_file_bytes(path) == bytes) {
        std::remove(actual.c_str());
        return ::testing::AssertionSuccess();
    }
    write_file_bytes(actual, bytes);
    return ::testing::AssertionFailure() << name << " differs from its golden file; the printout is in " << actual
                                         << ":\n" << printed_lines(bytes);
}

std::string printed_lines(const std::vector<unsigned char>& bytes) {
    std::string s;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The bound check lets a CR in last place fall through to the lone CR case.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            s += '\n';
            ++i;
        } else if (bytes[i] == '\r') {
            s += "<CR>";
        } else if (bytes[i] == '\n') {
            s += "<LF>";
        } else {
            s += static_cast<char>(bytes[i]);
        }
    }
    return s;
}

}  // namespace kem::test
